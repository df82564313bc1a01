#pragma once

#include "core/result.h"

#include <QString>

namespace tavelo {

// What an update replaces, and how.
//  - File: one self-contained executable (an AppImage): the package is the new file; it is
//    written beside the old one, synced and renamed over it.
//  - Files: the executables in the application's folder: the package is a .tar.gz of files;
//    each one that it holds replaces its namesake the same way. It must hold `mainProgram`.
//  - Bundle: a macOS application bundle: the package is a .tar.gz holding one .app folder;
//    it is unpacked beside the bundle, checked, and swapped in with one rename.
struct InstallTarget
{
    enum class Kind { File, Files, Bundle };
    Kind kind = Kind::File;
    QString path;        // the file, the folder of files, or the bundle folder
    QString mainProgram; // Files: the executable's name; Bundle: its name in Contents/MacOS

    // This process as installed: $APPIMAGE when set, the enclosing .app bundle on macOS,
    // otherwise the folder holding the executable.
    static InstallTarget forThisProcess();
    // "appimage", "app" or "files": the suffix of the feed's most specific target names.
    QString feedKind() const;
    // The program to start after an update.
    QString relaunchProgram() const;
};

// Installs a package that has already been verified. On any failure the installed
// application is left as it was.
Result<Ok> installPackage(const QString &packagePath, const InstallTarget &target);

} // namespace tavelo
