/*
 * Installs an already verified update package over the running installation, in the way its
 * InstallTarget kind picks. A single file is copied through an AtomicFile and committed over the
 * old one. A folder of files is unpacked with tar into a hidden temporary folder inside that
 * folder, and its files are then staged and committed one by one. A macOS bundle is unpacked
 * beside the old bundle, checked, synced and swapped in, and the old bundle is left in the staging
 * folder. Unpacked content always gets fixed permission modes first. InstallTarget also works out
 * where this process is installed, which feed suffix fits it and which program to start
 * afterwards.
 */
#include "packageinstaller.h"
#include "core/i18n/catalog.h"
#include "host/files/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

namespace {

// One mebibyte per read, so staging a large package never holds more than this much of it in
// memory.
constexpr qint64 kCopyChunk = 1 << 20;
// Five minutes in milliseconds; after that tar counts as failed.
constexpr int kUnpackTimeoutMs = 5 * 60 * 1000;

Result<Ok> failure(const QString &message)
{
    return Result<Ok>::failure(message);
}

// Turns an errno value into the system's readable message, for error texts.
QString osError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString notReplaced(const QString &path, const QString &reason)
{
    return text("updateError.notReplaced",
                {{QStringLiteral("path"), path}, {QStringLiteral("reason"), reason}});
}

// The file is opened read-only just to get a descriptor for fsync; folders open this way as well.
// When the open fails, nothing is synced and no error is reported.
void syncPath(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Every file and folder below `root` reaches the disk before the swap makes it live.
void syncTree(const QString &root)
{
    // Hidden and system entries are included so that nothing in the bundle is skipped. Links are
    // skipped because opening one would reach its target rather than the link itself.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            syncPath(info.filePath());
    }
    // The root is synced last, after everything inside it.
    syncPath(root);
}

// The archive is verified before it gets here, so its content is the publisher's; tar still
// runs without taking over owners from the archive.
Result<Ok> unpack(const QString &archive, const QString &into)
{
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments({QStringLiteral("-xzf"), archive, QStringLiteral("-C"), into,
                      QStringLiteral("--no-same-owner")});
    // Merging stderr into stdout lets the failure message below show tar's own complaint.
    tar.setProcessChannelMode(QProcess::MergedChannels);
    tar.start();
    // A time-out, a crash or a non-zero exit all count as failure. When tar printed nothing, for
    // example because it could not be started, Qt's error string is shown instead.
    if (!tar.waitForFinished(kUnpackTimeoutMs) || tar.exitStatus() != QProcess::NormalExit
        || tar.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(tar.readAll()).trimmed();
        return failure(
            text("updateError.unpackFailed",
                 {{QStringLiteral("reason"), output.isEmpty() ? tar.errorString() : output}}));
    }
    return Ok{};
}

// What was unpacked gets the modes the program sets, never the archive's (tar run by root
// would keep a world-writable 0777 from it): folders and programs 0755, other files 0644.
// Links are left as they are and never followed.
void normaliseModes(const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            continue;
        // lstat reads the entry's own mode without following anything. An entry that cannot be
        // read is left as it is.
        const QByteArray path = QFile::encodeName(info.filePath());
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        // A regular file with any execute bit counts as a program, so 0777 becomes 0755 and 0666
        // becomes 0644. Fifos, devices and other special entries are not touched.
        if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0111)))
            ::chmod(path.constData(), 0755);
        else if (S_ISREG(st.st_mode))
            ::chmod(path.constData(), 0644);
    }
}

// Copies `from` over `to` through a temporary file beside `to`; nothing changes until commit.
Result<Ok> stage(AtomicFile &out, const QString &from, const QString &to)
{
    // The copy goes into the AtomicFile's temporary file, so `to` stays unchanged unless the
    // caller commits.
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(
            text("updateError.packageUnreadable", {{QStringLiteral("reason"), in.errorString()}}));
    if (auto opened = out.open(to); !opened)
        return failure(notReplaced(to, opened.error()));
    while (true) {
        const QByteArray chunk = in.read(kCopyChunk);
        // read() also returns an empty chunk on error, which is why the device error is checked
        // after the loop.
        if (chunk.isEmpty())
            break;
        if (auto written = out.write(chunk); !written)
            return failure(notReplaced(to, written.error()));
    }
    if (in.error() != QFileDevice::NoError)
        return failure(
            text("updateError.packageUnreadable", {{QStringLiteral("reason"), in.errorString()}}));
    return Ok{};
}

// Replaces one existing regular file, such as an AppImage, with the package file.
Result<Ok> installFile(const QString &package, const InstallTarget &target)
{
    const QFileInfo installed(target.path);
    // The target must already exist and must not be a folder; an update never creates a fresh
    // install.
    if (!installed.exists() || installed.isDir())
        return failure(
            text("updateError.installedMissing", {{QStringLiteral("path"), target.path}}));
    // An empty package is refused before anything is opened for writing.
    if (QFileInfo(package).size() == 0)
        return failure(text("updateError.packageEmpty"));
    AtomicFile out;
    if (auto staged = stage(out, package, target.path); !staged)
        return staged;
    if (auto committed = out.commit(); !committed)
        return failure(notReplaced(target.path, committed.error()));
    return Ok{};
}

Result<Ok> installFiles(const QString &package, const InstallTarget &target)
{
    // The staging folder sits inside the install folder under a hidden name, and QTemporaryDir
    // removes it with its content on return.
    QTemporaryDir staging(QDir(target.path).filePath(QStringLiteral(".tavelo-update-XXXXXX")));
    if (!staging.isValid())
        return failure(
            text("updateError.unpackIn", {{QStringLiteral("path"), target.path},
                                          {QStringLiteral("reason"), staging.errorString()}}));
    if (auto unpacked = unpack(package, staging.path()); !unpacked)
        return unpacked;
    normaliseModes(staging.path());
    // Only top-level files are installed; subfolders in the archive are ignored. QDir::Files also
    // lists links to files, hence the isSymLink checks.
    const QFileInfoList files = QDir(staging.path()).entryInfoList(QDir::Files | QDir::Hidden);
    bool hasMain = false;
    // The main program must be a real file, not a link, or the update is refused before any file
    // is staged.
    for (const QFileInfo &f : files)
        hasMain |= f.fileName() == target.mainProgram && !f.isSymLink();
    if (!hasMain)
        return failure(
            text("updateError.missingProgram", {{QStringLiteral("program"), target.mainProgram}}));

    // All new files are written and synced first; only then are they renamed into place, so a
    // failure while writing leaves every installed file as it was.
    std::vector<std::unique_ptr<AtomicFile>> outs;
    // The modes are collected now and applied after the renames, because each rename puts a new
    // file in place of the old one.
    std::vector<std::pair<QString, QFileDevice::Permissions>> modes;
    for (const QFileInfo &f : files) {
        if (f.isSymLink())
            continue;
        const QString to = QDir(target.path).filePath(f.fileName());
        // A replaced file keeps its permissions, plus the execute bits the package gives it.
        constexpr auto exec = QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                              | QFileDevice::ExeOther;
        // Example: an installed file at rw-r--r-- with a package copy at rwxr-xr-x ends as
        // rwxr-xr-x. A file that is new to the folder takes the package's normalised mode.
        modes.emplace_back(to, QFileInfo::exists(to)
                                   ? QFile::permissions(to) | (f.permissions() & exec)
                                   : f.permissions());
        // Each AtomicFile stays alive in `outs` until the commit loop. If staging fails, returning
        // destroys them all before any of them is committed.
        outs.push_back(std::make_unique<AtomicFile>());
        if (auto staged = stage(*outs.back(), f.filePath(), to); !staged)
            return staged;
    }
    for (const auto &out : outs) {
        if (auto committed = out->commit(); !committed)
            return failure(text("updateError.appNotReplaced",
                                {{QStringLiteral("reason"), committed.error()}}));
    }
    for (const auto &[path, permissions] : modes)
        QFile::setPermissions(path, permissions);
    return Ok{};
}

// Swaps two paths in one step where the system can; otherwise moves the old one aside first
// and puts it back when the second rename fails.
Result<Ok> swapIntoPlace(const QString &fresh, const QString &installed, const QString &aside)
{
    // After an exchange, the `fresh` path holds the old bundle. After the fallback, `aside` holds
    // it. Either way it ends up inside the staging folder.
    const QByteArray a = QFile::encodeName(fresh);
    const QByteArray b = QFile::encodeName(installed);
#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return Ok{};
#elif defined(Q_OS_MACOS)
    if (::renamex_np(a.constData(), b.constData(), RENAME_SWAP) == 0)
        return Ok{};
#endif
    // The fallback runs when no exchange call is compiled in, or when the exchange call fails.
    const QByteArray c = QFile::encodeName(aside);
    if (::rename(b.constData(), c.constData()) != 0)
        return failure(notReplaced(installed, osError(errno)));
    if (::rename(a.constData(), b.constData()) != 0) {
        // errno is saved first, because the restoring rename can overwrite it.
        const int error = errno;
        ::rename(c.constData(), b.constData());
        return failure(notReplaced(installed, osError(error)));
    }
    return Ok{};
}

// Replaces a whole .app folder by renaming a newly unpacked bundle into its place.
Result<Ok> installBundle(const QString &package, const InstallTarget &target)
{
    const QFileInfo installed(target.path);
    if (!installed.isDir())
        return failure(
            text("updateError.installedMissing", {{QStringLiteral("path"), target.path}}));
    // Staging goes in the bundle's parent folder, because rename cannot move entries between
    // filesystems.
    QTemporaryDir staging(installed.dir().filePath(QStringLiteral(".tavelo-update-XXXXXX")));
    if (!staging.isValid())
        return failure(
            text("updateError.unpackBeside", {{QStringLiteral("path"), target.path},
                                              {QStringLiteral("reason"), staging.errorString()}}));
    const QString unpackDir = QDir(staging.path()).filePath(QStringLiteral("new"));
    // Unpacking into "new" leaves room for the "old" sibling that the fallback swap uses.
    QDir().mkpath(unpackDir);
    if (auto unpacked = unpack(package, unpackDir); !unpacked)
        return unpacked;
    normaliseModes(unpackDir);
    const QFileInfoList entries = QDir(unpackDir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The archive must hold exactly one real folder named *.app. Its name need not match the
    // installed bundle's name.
    if (entries.size() != 1 || !entries[0].isDir() || entries[0].isSymLink()
        || !entries[0].fileName().endsWith(QLatin1String(".app")))
        return failure(text("updateError.noBundle"));
    const QString bundle = entries[0].filePath();
    const QFileInfo program(
        QDir(bundle).filePath(QStringLiteral("Contents/MacOS/") + target.mainProgram));
    // The program must exist at Contents/MacOS/<mainProgram> and be executable, so that
    // relaunchProgram() points at something that runs.
    if (!program.isFile() || !program.isExecutable())
        return failure(
            text("updateError.bundleNoProgram", {{QStringLiteral("program"), target.mainProgram}}));
    syncTree(bundle);
    if (auto swapped
        = swapIntoPlace(bundle, target.path, QDir(staging.path()).filePath(QStringLiteral("old")));
        !swapped)
        return swapped;
    // Syncing the parent folder makes the swapped entries durable.
    syncPath(installed.absolutePath());
    // The staging folder now holds the old bundle and goes with it.
    return Ok{};
}

} // namespace

// APPIMAGE takes precedence, and the AppImage's own file name serves as mainProgram.
InstallTarget InstallTarget::forThisProcess()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty())
        return {Kind::File, appImage, QFileInfo(appImage).fileName()};
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QDir dir(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
    // <bundle>.app/Contents/MacOS/<program>
    if (dir.dirName() == QLatin1String("MacOS") && dir.cdUp()
        && dir.dirName() == QLatin1String("Contents") && dir.cdUp()
        && dir.dirName().endsWith(QLatin1String(".app")))
        return {Kind::Bundle, dir.absolutePath(), program};
    // The cdUp calls above may have moved `dir`, so it is reset to the executable's folder.
    dir.setPath(QCoreApplication::applicationDirPath());
#endif
    return {Kind::Files, dir.absolutePath(), program};
}

// Kind::Files and any unlisted value both give "files".
QString InstallTarget::feedKind() const
{
    switch (kind) {
    case Kind::File:
        return QStringLiteral("appimage");
    case Kind::Bundle:
        return QStringLiteral("app");
    case Kind::Files:
        break;
    }
    return QStringLiteral("files");
}

// A File target is itself the program. The other kinds join mainProgram onto the bundle's
// Contents/MacOS folder or onto the install folder.
QString InstallTarget::relaunchProgram() const
{
    switch (kind) {
    case Kind::File:
        return path;
    case Kind::Bundle:
        return QDir(path).filePath(QStringLiteral("Contents/MacOS/") + mainProgram);
    case Kind::Files:
        break;
    }
    return QDir(path).filePath(mainProgram);
}

// Dispatches on the kind; the final failure is reached only for a value outside the enum.
Result<Ok> installPackage(const QString &packagePath, const InstallTarget &target)
{
    switch (target.kind) {
    case InstallTarget::Kind::File:
        return installFile(packagePath, target);
    case InstallTarget::Kind::Files:
        return installFiles(packagePath, target);
    case InstallTarget::Kind::Bundle:
        return installBundle(packagePath, target);
    }
    return failure(text("updateError.unknownKind"));
}

} // namespace tavelo
