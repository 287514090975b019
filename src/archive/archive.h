#pragma once
// The station archive: one SQLite file that keeps every beacon once, every
// reception of it, and the channels' decoded values in columns of their own
// (the schema is in archiveschema.h).
//
// Opening never harms a file that is not an archive of this program: a file
// of another kind, another program's SQLite database, a damaged archive or one
// written by a newer version is reported and left exactly as it is. A new
// archive is made only in place of nothing (or of an empty file). Archives are
// kept in WAL mode with a busy timeout, so several programs (the window,
// orvanta-tlm listen, an import) can use one at the same time.
//
// An Archive is one connection: use it on one thread at a time.

#include "archiveschema.h"
#include "reception.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace orv {

class SqliteStatement;

// A set of 64-bit hashes, kept as 32-bit fingerprints (4 to 5.4 bytes a
// beacon at most three quarters full): open addressing, 0 marks an empty
// slot, so the fingerprint 0 is kept as 1. It may answer "maybe" for a hash it
// does not hold (one with the same fingerprint), never "no" for one it holds;
// the archive settles a "maybe" by looking the frame up.
class HashSet {
  public:
    bool MayHold(std::uint64_t hash) const {
        if (slots_.empty()) return false;
        const std::uint32_t print = Fingerprint(hash);
        for (std::size_t i = print & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == print) return true;
            if (slots_[i] == 0) return false;
        }
    }
    void Add(std::uint64_t hash) {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        Put(Fingerprint(hash));
    }

  private:
    static std::uint32_t Fingerprint(std::uint64_t hash) {
        const auto print = static_cast<std::uint32_t>(hash ^ (hash >> 32));
        return print == 0 ? 1 : print;
    }
    void Put(std::uint32_t print) {
        std::size_t i = print & mask_;
        while (slots_[i] != 0 && slots_[i] != print) i = (i + 1) & mask_;
        if (slots_[i] == 0) {
            slots_[i] = print;
            ++count_;
        }
    }
    void Grow() {
        std::vector<std::uint32_t> old(slots_.empty() ? 1024 : slots_.size() * 2, 0);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (std::uint32_t print : old)
            if (print != 0) Put(print);
    }
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};

enum class ArchiveErrorKind {
    None,
    Missing,  // no archive at the place (reading only)
    Foreign,  // not an archive of this program: left alone
    Damaged,  // an archive, but damaged: left alone
    Newer,    // written by a newer version: left alone
    ReadOnly, // the file or its folder cannot be written
    Full,     // the disk (or the archive's size limit) is full
    Busy,     // another program held the archive past the busy timeout
    Failed,   // anything else
};

struct ArchiveError {
    ArchiveErrorKind Kind = ArchiveErrorKind::None;
    // One line that names the file and says what is wrong.
    QString Text;
    explicit operator bool() const { return Kind != ArchiveErrorKind::None; }
};

struct ArchiveOpenOptions {
    // Read and write, making a new archive where there is none; false: read
    // only, and the archive must exist.
    bool Write = true;
    // Makes the archive's folder when it is missing (the per-user data folder).
    bool CreateDir = false;
    int BusyTimeoutMs = 30000;
    // A limit on the file's pages (PRAGMA max_page_count), 0 for none: a
    // full disk for tests.
    std::int64_t MaxPageCount = 0;
    // The steps to the current version (tests give others).
    std::span<const ArchiveMigration> Migrations = ArchiveMigrations();
};

class Archive {
  public:
    // Opens (or makes) the archive at path; null with error set when it
    // cannot be used.
    static std::unique_ptr<Archive> Open(const QString& path, const ArchiveOpenOptions& options,
                                         ArchiveError& error);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const QString& Path() const { return path_; }
    sqlite3* Db() const { return db_; }
    // The schema version of the file.
    int Version() const { return version_; }

    // --- Writing: everything between BeginWrite and CommitWrite is one
    // transaction. After any failure, RollbackWrite.
    bool BeginWrite();
    bool CommitWrite();
    void RollbackWrite();
    bool InWrite() const { return inWrite_; }

    // The ids of an origin and a station, added when new.
    std::optional<std::int64_t> OriginId(const ReceptionOrigin& origin);
    std::optional<std::int64_t> StationId(std::string_view callsign);

    enum class Added { Failed, Nothing, Reception, BeaconAndReception };
    // Adds one reception of a 90-byte frame: a new beacon when the frame is
    // new, the earliest known time as the beacon's time, and a reception
    // unless the beacon has one at that time (or, without a time, one without
    // a time) from that station already.
    Added Add(std::string_view frame, std::optional<std::int64_t> utcMs, std::int64_t originId,
              std::int64_t stationId);
    // The id of the reception Add added last.
    std::int64_t LastReceptionId() const { return lastReceptionId_; }

    // What went wrong last.
    const ArchiveError& LastError() const { return error_; }
    // Sets LastError from an SQLite result code and returns it.
    const ArchiveError& Fail(int code);

  private:
    // One try at Open; Open tries again while another program is making or
    // bringing up the same file.
    static std::unique_ptr<Archive> OpenOnce(const QString& path, const ArchiveOpenOptions& options,
                                             ArchiveError& error);
    Archive(sqlite3* db, const QString& path);
    bool Prepare();
    SqliteStatement& Statement(int which);

    sqlite3* db_;
    QString path_;
    int version_ = 0;
    bool inWrite_ = false;
    std::int64_t lastReceptionId_ = 0;
    // The hashes of every beacon with an id up to knownUpTo_ (-1: none read
    // yet), so that a new frame needs no lookup.
    HashSet known_;
    std::int64_t knownUpTo_ = -1;
    std::int64_t knownAtBegin_ = -1;
    ArchiveError error_;
    std::vector<std::unique_ptr<SqliteStatement>> statements_;
};

// The error text of a file that the archive leaves alone, and of the other
// kinds, in one place.
ArchiveError MakeArchiveError(ArchiveErrorKind kind, const QString& path,
                              const QString& detail = {});

// Whether a file at path may be opened as an archive without harming it:
// nothing there, an empty file, or an SQLite file. Otherwise the error.
ArchiveError CheckArchiveFile(const QString& path);

} // namespace orv
