#pragma once
// Appending one entry to the daily KISS log so that the file only ever holds
// whole entries: the entry goes out in unbuffered writes straight to the file,
// and when the disk fills or fails halfway, what did get written is cut off
// again. Nothing is left behind in a buffer to be written later.

#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace orv {

// The system call that writes the log's bytes: ::write by default. Tests give
// one that fails on demand (ENOSPC after part of an entry, say).
using LogWriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

struct LogAppendResult {
    bool Written = false;
    // The errno of the failure; 0 when written.
    int Error = 0;
    // True when the file could not even be opened (nothing was written).
    bool AtOpen = false;
};

// Opens path for appending (creating it with mode 0666 less the umask),
// writes entry in one piece and closes it. After a failed write the file is
// cut back to its length before, so a reader finds the entries before it and
// nothing of this one.
LogAppendResult AppendLogEntry(const QString& path, std::string_view entry,
                               const LogWriteCall& write = {});

// The system's text for an errno value ("No space left on device").
QString SystemErrorText(int error);

// The message box a failed append shows, or empty for none: "File Not Found"
// when the log's folder is missing, "Disk Not Ready" when the disk is full or
// failed.
QString LogFailureCaption(const LogAppendResult& result, const QString& path);

} // namespace orv
