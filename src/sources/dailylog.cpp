#include "dailylog.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// -1 with errno set, or the length of the file.
off_t FileLength(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

} // namespace

LogAppendResult AppendLogEntry(const QString& path, std::string_view entry,
                               const LogWriteCall& write) {
    LogAppendResult result;
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.Error = errno;
        result.AtOpen = true;
        return result;
    }
    const off_t before = FileLength(fd);
    const char* at = entry.data();
    std::size_t left = entry.size();
    while (left > 0) {
        const ssize_t n = write ? write(fd, at, left) : ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing of a regular file: the disk is full.
            result.Error = n < 0 ? errno : ENOSPC;
            break;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // Part of the entry may be in the file: take it back.
    if (result.Error != 0 && before >= 0 && FileLength(fd) != before) {
        while (::ftruncate(fd, before) != 0 && errno == EINTR) {
        }
    }
    // close() may report what a delayed write found (a network file system).
    if (::close(fd) != 0 && result.Error == 0 && errno != EINTR) result.Error = errno;
    result.Written = result.Error == 0;
    return result;
}

QString SystemErrorText(int error) {
    return qt_error_string(error);
}

QString LogFailureCaption(const LogAppendResult& result, const QString& path) {
    if (result.Written) return {};
    switch (result.Error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
        // No space left, or the device failed.
        return QStringLiteral("Disk Not Ready");
    default:
        break;
    }
    // The log's folder is gone (a removed or unmounted folder).
    if (result.AtOpen && !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return QStringLiteral("File Not Found");
    return {};
}

} // namespace orv
