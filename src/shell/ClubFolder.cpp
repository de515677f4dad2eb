/*
 * Decides which club folder the program opens. It tries, in order, the folder the request gives,
 * the working folder, the folder remembered in carpeta.ini, and then one the user chooses or has
 * created. A folder holds a club when any schema table file is found in it; otherwise the user may
 * have a blank club laid down there. Opening a folder remembers it. A switch stores the next
 * folder and closes the main window, and takeNextFolder hands that folder over once.
 */
#include "shell/ClubFolder.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "resources/Sounds.h"
#include "store/Schema.h"
#include "store/TableAccess.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace shell {

namespace {

const char kCaption[] = "Carpeta del club";
const char kHelp[] = "Util_Car";

// carpeta.ini sits in the per-user application config folder.
QString settingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath("carpeta.ini");
}

const char kSettingsKey[] = "Club/Carpeta";

// A blank club laid down in `folder` as `zarvendo-admin init` lays it down; false after
// the message when that fails.
bool layDownClub(const std::string &folder)
{
    const core::Status made
        = store::createBlankInstallation(folder, resources::installationFiles());
    if (made)
        return true;
    core::ERROR("No fue posible crear el club en la carpeta:\r\n" + folder + "\r\n("
                    + made.toString() + ")",
                kHelp);
    return false;
}

// The picker from `start`; the folder chosen when it holds a club or the organiser had a
// new one laid down in it.
std::optional<std::string> pickClubFolder(const FolderPlatform &platform, const std::string &start)
{
    // Without a picker, no folder can be chosen.
    if (!platform.pickFolder)
        return std::nullopt;
    const std::optional<std::string> picked = platform.pickFolder(kCaption, start);
    if (!picked || picked->empty())
        return std::nullopt;
    return acceptFolder(absoluteFolder(*picked));
}

std::optional<std::string> &nextFolder()
{
    static std::optional<std::string> next;
    return next;
}

} // namespace

FolderRequest FolderRequest::fromEnvironment(const std::optional<std::string> &carpeta)
{
    FolderRequest request;
    request.carpeta = carpeta;
    // An unset or empty ZARVENDO_HOME leaves `home` unset.
    if (const char *home = std::getenv("ZARVENDO_HOME"); home && *home)
        request.home = home;
    std::error_code ec;
    // With the error code, a failure yields an empty path instead of throwing, and `working` is
    // then "".
    request.working = std::filesystem::current_path(ec).string();
    return request;
}

bool holdsClub(const std::string &folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // One table file is enough to count the folder as a club.
    for (const store::TableSpec &table : store::schema()) {
        if (std::filesystem::is_regular_file(store::findFile(folder, table.fileName), ec))
            return true;
    }
    return false;
}

std::string absoluteFolder(const std::string &folder)
{
    std::error_code ec;
    // lexically_normal collapses "/x/./club/../club/" to "/x/club/". The loop then strips the
    // trailing slash, giving "/x/club", but keeps a lone "/".
    std::filesystem::path path = std::filesystem::absolute(folder, ec).lexically_normal();
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string newClubFolder()
{
    return absoluteFolder(QDir::homePath().toStdString() + "/Zarvendo");
}

std::optional<std::string> acceptFolder(const std::string &folder)
{
    if (holdsClub(folder))
        return folder;
    // Declining the question returns no folder, and nothing is created.
    if (!core::QORMSG("NY",
                      "La carpeta:\r\n" + folder
                          + "\r\nno tiene la informacion de un club.\r\nDeseas crear ahi un "
                            "club nuevo?",
                      kCaption,
                      kHelp))
        return std::nullopt;
    if (!layDownClub(folder))
        return std::nullopt;
    return folder;
}

std::optional<std::string> startFolder(const FolderRequest &request, const FolderPlatform &platform)
{
    // A folder given in the request wins even when it holds no club; the user is then offered a
    // new club there.
    if (const auto &given = request.given())
        return acceptFolder(absoluteFolder(*given));
    if (holdsClub(request.working))
        return absoluteFolder(request.working);
    if (const std::string last = rememberedFolder(); !last.empty()) {
        if (holdsClub(last))
            return last;
        // Most often a network drive that is not connected yet.
        core::QORMSG("AL",
                     "No se encontro la informacion del club en la carpeta que se abrio la "
                     "ultima vez:\r\n"
                         + last
                         + "\r\nSi esta en una unidad de red, revisa que este conectada y "
                           "vuelve a iniciar el sistema, o escoge aqui otra carpeta.",
                     kCaption,
                     kHelp);
    }
    // Loops until the user quits or a folder is settled; a failed creation or a cancelled picker
    // brings the choice back.
    for (;;) {
        const std::string fresh = newClubFolder();
        const bool there = holdsClub(fresh);
        const FolderChoice choice
            = platform.choose ? platform.choose(fresh, there) : FolderChoice::Quit;
        if (choice == FolderChoice::Quit)
            return std::nullopt;
        if (choice == FolderChoice::NewClub) {
            // An existing club in the default folder is opened as is, not laid down again.
            if (there || layDownClub(fresh))
                return fresh;
            continue;
        }
        if (auto picked = pickClubFolder(platform, QDir::homePath().toStdString()))
            return picked;
    }
}

// Resolves the folder without asking anything. The working folder is the fallback even when it
// holds no club.
std::string givenFolder(const FolderRequest &request)
{
    if (const auto &given = request.given())
        return absoluteFolder(*given);
    if (!holdsClub(request.working)) {
        if (const std::string last = rememberedFolder(); holdsClub(last))
            return last;
    }
    return absoluteFolder(request.working);
}

std::optional<std::string> otherClubFolder(const FolderPlatform &platform)
{
    const std::string current = absoluteFolder(core::Session::instance().DIRESTESIST);
    // The picker starts in the parent of the open club; picking the open club itself counts as no
    // change.
    const std::string start = std::filesystem::path(current).parent_path().string();
    const std::optional<std::string> picked = pickClubFolder(platform, start);
    if (!picked || *picked == current)
        return std::nullopt;
    return picked;
}

std::string rememberedFolder()
{
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(kSettingsKey).toString().toStdString();
}

void rememberFolder(const std::string &folder)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(kSettingsKey, QString::fromStdString(folder));
}

void openClubFolder(const std::string &folder, const core::Date &today)
{
    const std::string club = absoluteFolder(folder);
    // The normalized path is the one both opened and remembered.
    core::Session::instance().start(club, today, std::nullopt);
    rememberFolder(club);
}

std::optional<std::string> takeNextFolder()
{
    // Returns the stored folder and clears it, so each switch is taken once.
    return std::exchange(nextFolder(), std::nullopt);
}

void switchToFolder(const std::string &folder)
{
    nextFolder() = folder;
    // Without a close callback, the folder is only stored.
    if (core::Session::instance().closeMainWindow)
        core::Session::instance().closeMainWindow();
}

} // namespace shell
