#include "fileaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 character at p (at most n bytes there), 0 when none
// starts there: no overlong forms, surrogates or code points past U+10FFFF.
int Utf8Length(const unsigned char* p, qsizetype n) {
    const unsigned char c = p[0];
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (n < length) return 0;
    for (int k = 1; k < length; ++k) {
        if (!IsContinuation(p[k])) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

QChar KeptByte(unsigned char byte) {
    return QChar(static_cast<char16_t>(0xDC00 + byte));
}

bool IsKeptByte(const QString& text, qsizetype i) {
    const char16_t u = text[i].unicode();
    return u >= 0xDC80 && u <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The folder holds a file whose name is no UTF-8 and decodes, the usual way,
// to the file name of path: path, which holds U+FFFD, may stand for it.
bool HasUndecodableTwin(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QChar::ReplacementCharacter)) return false;
    DIR* dir = ::opendir(Native(info.absolutePath()).constData());
    if (!dir) return false;
    const QByteArray own = Native(name);
    bool twin = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView raw(entry->d_name);
        if (raw != own && QString::fromUtf8(raw) == name) {
            twin = true;
            break;
        }
    }
    ::closedir(dir);
    return twin;
}

// The file a name leads to: symbolic links followed to their end, a dangling
// one to the name it points to. The name itself when it is no link.
QByteArray FollowLinks(QByteArray path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        if (n <= 0) return path;
        target.truncate(n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            target.prepend(slash < 0 ? QByteArray() : path.left(slash + 1));
        }
        path = target;
    }
    return path;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

QString FileNameFromBytes(QByteArrayView bytes) {
    const QString decoded = QString::fromLocal8Bit(bytes);
    if (Native(decoded) == bytes) return decoded;
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = Utf8Length(p + i, bytes.size() - i);
        if (length == 0) {
            text += KeptByte(p[i]);
            ++i;
        } else {
            text += QString::fromUtf8(reinterpret_cast<const char*>(p + i), length);
            i += length;
        }
    }
    // Should Qt have read some character otherwise, every byte above 0x7F is
    // kept: the name is refused rather than taken for another.
    if (text.isValidUtf16()) {
        text.clear();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            text += p[i] < 0x80 ? QChar(p[i]) : KeptByte(p[i]);
    }
    return text;
}

QStringList ArgumentsFromArgv(int argc, const char* const* argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << FileNameFromBytes(QByteArrayView(argv[i]));
    return args;
}

bool IsUsableFileName(const QString& path) {
    return path.isValidUtf16();
}

QString FileNameText(const QString& path) {
    if (IsUsableFileName(path)) return path;
    QString text;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsKeptByte(path, i))
            text +=
                QStringLiteral("\\x") + QString::number(path[i].unicode() - 0xDC00, 16).toUpper();
        else
            text += path[i];
    }
    return text;
}

QString AbsoluteFilePath(const QString& path) {
    if (IsUsableFileName(path)) return QFileInfo(path).absoluteFilePath();
    if (path.startsWith(u'/')) return path;
    return QDir::currentPath() + u'/' + path;
}

QString ReadRefusal(const QString& path) {
    if (!IsUsableFileName(path)) return QLatin1String(NotUtf8Reason);
    const QByteArray native = Native(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QLatin1String(NoSuchFileReason) : SystemReason(errno);
    if (S_ISDIR(st.st_mode)) return QLatin1String(DirectoryReason);
    if (::access(native.constData(), R_OK) != 0) return SystemReason(errno);
    return {};
}

QString OpenRegularFile(QFile& file) {
    const QString path = file.fileName();
    if (!IsUsableFileName(path) || HasUndecodableTwin(path)) return QLatin1String(NotUtf8Reason);
    const QByteArray native = Native(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QLatin1String(NoSuchFileReason) : SystemReason(errno);
    if (S_ISDIR(st.st_mode)) return QLatin1String(DirectoryReason);
    if (!S_ISREG(st.st_mode)) return QLatin1String(NotRegularReason);
    // Without waiting even if a FIFO took the file's place since.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return SystemReason(errno);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QLatin1String(NotRegularReason);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

OutputFile::OutputFile(const QString& path, const OutputOptions& options)
    : path_(path), options_(options) {}

OutputFile::~OutputFile() {
    Cancel();
}

bool OutputFile::Fail(const QString& reason) {
    if (error_.isEmpty()) error_ = reason;
    Cancel();
    return false;
}

bool OutputFile::Open() {
    error_.clear();
    if (!IsUsableFileName(path_)) return Fail(QLatin1String(NotUtf8Reason));
    const QByteArray native = Native(path_);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        if (errno != ENOENT) return Fail(SystemReason(errno));
        // A new name, or a link to one: the file is made where the link points.
        return OpenReplacement(FollowLinks(native), false);
    }
    if (S_ISDIR(st.st_mode)) return Fail(QLatin1String(DirectoryReason));
    if (S_ISREG(st.st_mode)) {
        const QByteArray target = FollowLinks(native);
        struct stat at;
        if (::stat(target.constData(), &at) == 0 && at.st_dev == st.st_dev &&
            at.st_ino == st.st_ino)
            return OpenReplacement(target, true);
        // Reached through a link that names no path (/dev/fd/N, /proc): the
        // file can only be written into.
    }
    // A device or FIFO: written into, never replaced.
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    if (!options_.WaitForReader) flags |= O_NONBLOCK;
    if (S_ISREG(st.st_mode)) flags |= O_TRUNC;
    fd_ = ::open(native.constData(), flags);
    if (fd_ < 0) {
        if (errno == ENXIO && S_ISFIFO(st.st_mode))
            return Fail(QStringLiteral("no program reads from the FIFO"));
        return Fail(SystemReason(errno));
    }
    replaces_ = false;
    return true;
}

bool OutputFile::OpenReplacement(const QByteArray& target, bool exists) {
    replaces_ = true;
    struct stat old {};
    if (exists) {
        if (::stat(target.constData(), &old) != 0) return Fail(SystemReason(errno));
        // Replacing a file asks for the right to write it, as writing into it
        // would.
        if (::access(target.constData(), W_OK) != 0) return Fail(SystemReason(errno));
    }
    const QByteArray folder = FolderOf(target);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder + "/.orvanta-" +
                QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        // A new file gets the usual rights (the umask applies); a replacement
        // is private until it has the old file's.
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     exists ? 0600 : 0666);
        if (fd_ < 0 && errno != EEXIST) {
            temp_.clear();
            return Fail(SystemReason(errno));
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return Fail(SystemReason(EEXIST));
    }
    target_ = target;
    if (!exists) return true;
    struct stat now {};
    if (::fstat(fd_, &now) != 0) return Fail(SystemReason(errno));
    // The owner first: changing it may clear the set-id bits of the mode.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd_, old.st_uid, old.st_gid) != 0 && options_.KeepOwner)
        return Fail(QStringLiteral("its owner cannot be kept (%1)").arg(SystemReason(errno)));
    if (::fchmod(fd_, old.st_mode & 07777) != 0) return Fail(SystemReason(errno));
    return true;
}

bool OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0) return Fail(QStringLiteral("not open"));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(SystemReason(errno));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return Fail(QStringLiteral("not open"));
    if (replaces_ && ::fsync(fd_) != 0) return Fail(SystemReason(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(SystemReason(errno));
    if (!replaces_) return true;
    if (::rename(temp_.constData(), target_.constData()) != 0) return Fail(SystemReason(errno));
    temp_.clear();
    return true;
}

void OutputFile::Cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(temp_.constData());
        temp_.clear();
    }
}

bool OutputReplacesFile(const QString& path) {
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool WriteOutputFile(const QString& path, std::string_view bytes, const OutputOptions& options,
                     QString* error) {
    OutputFile out(path, options);
    if (out.Open() && out.Write(bytes) && out.Commit()) return true;
    if (error) *error = out.ErrorString();
    return false;
}

} // namespace orv
