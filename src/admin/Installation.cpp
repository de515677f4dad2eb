/*
 * Admin commands that back up, list backups, restore and import an installation. Each one first
 * checks that the folder exists and makes it the session's installation folder, returning 2 when
 * it does not. Backup, restore and import then show progress and messages on the given streams
 * while the utilities call runs. They return 0 on success and 1 on failure.
 */
#include "admin/Installation.h"

#include "admin/Console.h"
#include "club/Backup.h"
#include "core/Session.h"
#include "utilities/Backups.h"
#include "utilities/Import.h"

#include <QCoreApplication>

#include <filesystem>

namespace admin {

namespace {

// The installation folder made the session's; false (reported) when there is none.
bool useFolder(const std::string &folder, std::ostream &err)
{
    // The error_code overload never throws, so an unreadable path is reported as a missing folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "no folder " << folder << "\n";
        return false;
    }
    core::Session::instance().setInstallationFolder(folder);
    return true;
}

} // namespace

int backup(const std::string &folder, std::ostream &out, std::ostream &err)
{
    if (!useFolder(folder, err))
        return 2;
    // Progress and messages reach `out` and `err` only while these objects are in scope, which
    // covers the utilities call.
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    return utilities::backupNow() ? 0 : 1;
}

int listBackups(const std::string &folder, std::ostream &out, std::ostream &err)
{
    if (!useFolder(folder, err))
        return 2;
    for (const club::BackupInfo &b : club::backups()) {
        if (!b.damage.empty()) {
            out << b.name << "  respaldo danado: " << b.damage << "\n";
            continue;
        }
        // Only files still present are counted: `present` adds 0 or 1, so three listed files with
        // one missing shows 2.
        int files = 0;
        for (const club::BackupFile &f : b.files)
            files += f.present;
        out << b.name << "  " << b.taken << "  " << files << " archivos  "
            << utilities::sizeText(b.bytes()) << "  " << b.reason << "\n";
    }
    return 0;
}

int restore(const std::string &folder,
            const std::string &name,
            std::ostream &out,
            std::ostream &err)
{
    if (!useFolder(folder, err))
        return 2;
    // The first backup whose name matches is restored, and its result ends the command at once.
    for (const club::BackupInfo &b : club::backups()) {
        if (b.name != name)
            continue;
        LineProgress progress(out);
        LineMessages messages(out, err, progress);
        return utilities::restoreWithUndo(b) ? 0 : 1;
    }
    // Reached only when no backup carries the name; the folder exists, so this returns 1 rather
    // than 2.
    err << "no backup " << name << " in " << folder << " (see: zarvendo-admin backups " << folder
        << ")\n";
    return 1;
}

int importInstallation(const std::string &folder,
                       const std::string &oldFolder,
                       std::ostream &out,
                       std::ostream &err)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(oldFolder, ec)) {
        err << "no folder " << oldFolder << "\n";
        return 2;
    }
    if (!useFolder(folder, err))
        return 2;
    // The folder as the desktop program names it (its working folder, links resolved): the
    // first-start marker is kept under that name.
    core::Session::instance().setInstallationFolder(
        std::filesystem::canonical(folder, ec).string());
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    // Any outcome other than Imported returns 1 before the first-start marker is written.
    if (utilities::importFrom(oldFolder) != utilities::ImportOutcome::Imported)
        return 1;
    // The marker of the desktop program, kept in its configuration folder.
    QCoreApplication::setApplicationName("Zarvendo");
    utilities::markVersionStarted();
    return 0;
}

} // namespace admin
