/*
 * Decides where the configuration, daily log, archive and screenshot prefix lie for a program
 * directory. LocateFiles turns to PortableFileLocations when a conf.ini exists beside the program;
 * otherwise it builds per-user paths from the XDG base directories and the pictures location.
 * ProgramFileLocations applies this to the running program's directory. FileLocationsText renders
 * a result as help lines, checking at that moment whether the configuration exists.
 */
#include "filelocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv {

namespace {
constexpr QLatin1String ConfIniName("conf.ini");

// Adds a final '/' only when it is missing: "/a" gives "/a/", "/a/" stays as it is, and an empty
// dir gives "/".
QString WithSlash(const QString& dir) {
    return dir.endsWith(u'/') ? dir : dir + u'/';
}

// An XDG base directory: the variable when it holds an absolute path (a
// relative one is ignored, as the XDG base-directory rules ask), else the default
// under $HOME.
QString XdgBaseDir(const char* variable, const char* defaultUnderHome) {
    // An unset variable reads as empty, which is not absolute, so it falls back too: with HOME at
    // /home/u and XDG_CONFIG_HOME unset, the result is /home/u/.config.
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1String(defaultUnderHome);
}
} // namespace

FileLocations PortableFileLocations(const QString& dir) {
    FileLocations files;
    files.Portable = true;
    files.ConfIni = QDir(dir).filePath(ConfIniName);
    files.LogDir = dir;
    files.Archive = QDir(dir).filePath(QLatin1String(ArchiveFileName));
    files.ImageDir = WithSlash(dir);
    return files;
}

FileLocations LocateFiles(const QString& programDir) {
    // Only existence is tested here, not whether the file is readable or what it holds.
    if (QFileInfo::exists(QDir(programDir).filePath(ConfIniName)))
        return PortableFileLocations(programDir);
    const QString folder = QLatin1String(UserFolderName);
    FileLocations files;
    files.ConfIni =
        QDir(XdgBaseDir("XDG_CONFIG_HOME", "/.config")).filePath(folder + u'/' + ConfIniName);
    files.LogDir = QDir(XdgBaseDir("XDG_DATA_HOME", "/.local/share")).filePath(folder);
    // Set only for the per-user layout; a portable copy leaves it false.
    files.CreateLogDir = true;
    files.Archive = QDir(files.LogDir).filePath(QLatin1String(ArchiveFileName));
    files.ImageDir = WithSlash(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    return files;
}

FileLocations ProgramFileLocations() {
    return LocateFiles(QCoreApplication::applicationDirPath());
}

QString FileLocationsText(const FileLocations& files, const QString& programDir) {
    const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
    QString text = files.Portable ? QStringLiteral("Files (a portable copy: conf.ini lies beside "
                                                   "the program):\n")
                                  : QStringLiteral("Files:\n");
    // The note shows only when the configuration file is absent at the time of the call.
    text += QStringLiteral("  configuration  %1%2\n")
                .arg(native(files.ConfIni), QFileInfo::exists(files.ConfIni)
                                                ? QString()
                                                : QStringLiteral(" (none yet: defaults)"));
    text += QStringLiteral("  daily log      %1\n").arg(native(WithSlash(files.LogDir)));
    text += QStringLiteral("  archive        %1 unless ARCHIVE = NO in conf.ini\n")
                .arg(native(files.Archive));
    text += QStringLiteral("  screenshots    %1 unless IMAGE_PATH in conf.ini says otherwise\n")
                .arg(native(files.ImageDir));
    // The hint is given only for installed copies.
    if (!files.Portable)
        text += QStringLiteral("A conf.ini beside the program (%1) would make a portable copy\n"
                               "that keeps all of these beside the program.\n")
                    .arg(native(QDir(programDir).filePath(ConfIniName)));
    return text;
}

} // namespace orv
