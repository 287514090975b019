#pragma once
// Where the programs keep their files. A conf.ini in the program's directory
// makes a portable copy (the build tree is one): the configuration is read
// there and the daily log and screenshots go there. Otherwise the program is
// an installed one and uses the user's folders: conf.ini in
// $XDG_CONFIG_HOME/orvanta-decoder, the daily log in
// $XDG_DATA_HOME/orvanta-decoder (created when the first frame is logged) and
// screenshots in the user's pictures folder. Whether the program's directory
// is writable plays no part.

#include <QString>

namespace orv {

struct FileLocations {
    // conf.ini lies beside the program.
    bool Portable = false;
    // The configuration file to read.
    QString ConfIni;
    // Folder of the daily KISS log.
    QString LogDir;
    // The log folder is made when the first frame is logged (it may not exist
    // yet); a portable copy's folder is the program's own.
    bool CreateLogDir = false;
    // The station archive, archive.sqlite beside the daily log (made, with
    // its folder, when a program that writes it starts).
    QString Archive;
    // Default prefix of screenshot names (IMAGE_PATH replaces it), with a
    // final '/'.
    QString ImageDir;
};

// The station archive's file name.
inline constexpr const char* ArchiveFileName = "archive.sqlite";

// Name of the per-user folders of both programs.
inline constexpr const char* UserFolderName = "orvanta-decoder";

// The locations of a program whose file lies in programDir. The per-user
// folders follow $HOME, $XDG_CONFIG_HOME, $XDG_DATA_HOME and the pictures
// folder of $XDG_CONFIG_HOME/user-dirs.dirs as they are when called.
FileLocations LocateFiles(const QString& programDir);

// The locations of the running program.
FileLocations ProgramFileLocations();

// A portable copy in dir: everything there.
FileLocations PortableFileLocations(const QString& dir);

// Some lines for --help: where the configuration, the daily log and the
// screenshots are, and what would make this a portable copy.
QString FileLocationsText(const FileLocations& files, const QString& programDir);

} // namespace orv
