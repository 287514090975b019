#pragma once
// Opening the files the programs read and write by the names users give:
// names that are no UTF-8, files that are no regular files, and outputs that
// replace a file or are written into one.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <string_view>

class QFile;

namespace orv {

// --- File names ---
//
// Qt holds file names as text and turns them into bytes as UTF-8, so a name
// whose bytes are no UTF-8 cannot reach its file through Qt: decoded the usual
// way, each invalid byte becomes U+FFFD, and that text names another file.
// Such names are decoded here without loss instead: each byte that is no part
// of a UTF-8 character becomes the lone surrogate U+DC00 + byte. A name that
// holds one is refused wherever a file is opened.

// The text of a name given as bytes (a command-line argument): the UTF-8 text
// Qt would make of them when they are UTF-8, else the lossless text above.
QString FileNameFromBytes(QByteArrayView bytes);
// The arguments argv[1] .. argv[argc - 1], each decoded so.
QStringList ArgumentsFromArgv(int argc, const char* const* argv);
// Whether the name reaches the file it names when Qt opens it.
bool IsUsableFileName(const QString& path);
// The name for messages: each byte kept from an invalid name as \xHH.
QString FileNameText(const QString& path);
// The path made absolute, as QFileInfo::absoluteFilePath gives it; a name
// that is not usable keeps its bytes (QFileInfo would lose them).
QString AbsoluteFilePath(const QString& path);

// The reasons these functions give.
inline constexpr const char* NoSuchFileReason = "no such file";
inline constexpr const char* DirectoryReason = "is a directory";
inline constexpr const char* NotRegularReason = "not a regular file";
inline constexpr const char* NotUtf8Reason = "the file name is not valid UTF-8";

// --- Reading ---

// Why path cannot be read, found without opening it: a name that is not
// usable, NoSuchFileReason, DirectoryReason, or the system's reason (access
// rights); empty when it looks readable. Pipes and devices count as readable.
QString ReadRefusal(const QString& path);

// Opens file (by its fileName()) for reading when it is a regular file or a
// symbolic link to one, and never waits in the attempt: a FIFO or a device is
// not opened at all. Returns why it is not open: a reason above, or the
// system's reason; empty when it is open. A name holding U+FFFD is refused
// when the folder holds a file whose name only decodes to it (the open
// dialog and drops give such names for files that are no UTF-8).
QString OpenRegularFile(QFile& file);

// --- Writing ---

struct OutputOptions {
    // Whether opening may wait for a program to read a FIFO. Without, a FIFO
    // that nobody reads is refused, and a write that the reader does not take
    // at once fails: the window never waits.
    bool WaitForReader = true;
    // A file that is replaced keeps its mode; with this, also its owner and
    // group, or it is not replaced at all.
    bool KeepOwner = false;
};

// One output file. A regular file, a symbolic link to one, or a new name is
// written beside the file and renamed over it once complete: until then the
// old file stays whole, and after a failure nothing half-written is left. The
// new file keeps the old one's mode (and owner where allowed). An existing
// file that the user may not write is not replaced. Anything else (a device,
// a FIFO, a link to one) is written into as it is and never replaced.
class OutputFile {
  public:
    explicit OutputFile(const QString& path, const OutputOptions& options = {});
    ~OutputFile(); // an output not committed is cancelled
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open();
    bool Write(std::string_view bytes);
    // Completes the output: renames the new file into place, or closes the
    // file written into. False, with ErrorString, when that failed.
    bool Commit();
    // Ends without the output: a new file is removed, the old one stays.
    void Cancel();

    // Whether the output replaces the file at its name (rather than writing
    // into what is there); known once open.
    bool Replaces() const { return replaces_; }
    const QString& ErrorString() const { return error_; }

  private:
    bool Fail(const QString& reason);
    bool OpenReplacement(const QByteArray& target, bool exists);

    QString path_;
    OutputOptions options_;
    int fd_ = -1;
    bool replaces_ = false;
    QByteArray target_; // the file replaced, links followed
    QByteArray temp_;   // the new file beside it
    QString error_;
};

// Whether writing path replaces a file (a regular file, a link to one, or a
// new name) rather than writing into a device or FIFO.
bool OutputReplacesFile(const QString& path);

// Writes bytes as one output; false with error set on failure.
bool WriteOutputFile(const QString& path, std::string_view bytes, const OutputOptions& options,
                     QString* error);

} // namespace orv
