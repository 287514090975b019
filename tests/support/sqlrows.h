#pragma once
// Plain SQL on an archive file, as any other program reads it: every value as
// text ("" for NULL). Header only; the tests that use it link SQLite.

#include <QString>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace orv::test {

using SqlRows = std::vector<std::vector<std::string>>;

// The rows of sql; a single row {"<error: ...>"} when it cannot be run.
inline SqlRows QueryRows(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    SqlRows rows;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
            while (sqlite3_step(s) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(s); ++c) {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                    row.emplace_back(t ? t : "");
                }
                rows.push_back(row);
            }
        } else {
            rows.push_back({std::string("<error: ") + sqlite3_errmsg(db) + ">"});
        }
        sqlite3_finalize(s);
    } else {
        rows.push_back({"<error: cannot open>"});
    }
    sqlite3_close(db);
    return rows;
}

// The first value of the first row, "<none>" when there is none.
inline std::string QueryOne(const QString& path, const std::string& sql) {
    const SqlRows rows = QueryRows(path, sql);
    return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

} // namespace orv::test
