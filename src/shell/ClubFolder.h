#pragma once

#include "core/Date.h"

#include <functional>
#include <optional>
#include <string>

namespace shell {

// The club's folder: the folder whose tables a run of the program works on. A start takes,
// in order: the folder of "--carpeta DIR", the variable ZARVENDO_HOME, the working folder
// when it holds a club, the folder opened last on this computer (Qt's settings) while it
// still holds one; otherwise the organiser chooses: a new club in ~/Zarvendo or an existing
// club's folder (a local one or one on a network drive, the same).

// What a start is given: "--carpeta DIR", ZARVENDO_HOME (when set and not empty) and the
// working folder.
struct FolderRequest
{
    std::optional<std::string> carpeta;
    std::optional<std::string> home;
    std::string working;

    // The request of this process: `carpeta` from the command line, the rest from the
    // environment.
    static FolderRequest fromEnvironment(const std::optional<std::string> &carpeta);
    // The folder named on the command line, or else in the environment.
    const std::optional<std::string> &given() const { return carpeta ? carpeta : home; }
};

// The three answers of the first start's window.
enum class FolderChoice { NewClub, OpenFolder, Quit };

// What choosing a folder needs of the windows; tests give their own.
struct FolderPlatform
{
    // The first start's window: a new club in `newClubFolder` (when `holdsClub`, the club
    // already there is opened instead), an existing club's folder, or leaving.
    std::function<FolderChoice(const std::string &newClubFolder, bool holdsClub)> choose;
    // The folder picker: its title and the folder it starts at; nullopt when cancelled.
    std::function<std::optional<std::string>(const std::string &title, const std::string &start)>
        pickFolder;

    // The program's windows: the first start's window and Qt's own folder picker.
    static FolderPlatform windows();
};

// Whether `folder` holds a club: one of its tables is enough (a club missing some is a
// damaged one, which the start-up check reports).
bool holdsClub(const std::string &folder);

// `folder` absolute, without "." and ".." steps nor a final "/".
std::string absoluteFolder(const std::string &folder);

// The folder of a new club: "Zarvendo" in the user's home folder.
std::string newClubFolder();

// `folder` taken as a club's folder: when it holds no club, the organiser is asked whether
// to create a new one there, and a blank club is laid down when he says so. The folder, or
// nullopt when refused (or when the new club could not be laid down, after its message).
std::optional<std::string> acceptFolder(const std::string &folder);

// The club's folder of a start, asking what it must (see above); nullopt when the organiser
// left, or refused the folder of "--carpeta" or ZARVENDO_HOME.
std::optional<std::string> startFolder(const FolderRequest &request,
                                       const FolderPlatform &platform);

// The club's folder of a start that never asks nor creates anything (the tournament's
// display): as startFolder() without the choice, falling back on the working folder.
std::string givenFolder(const FolderRequest &request);

// "Utilerias", "Abrir otro club": the folder picker from beside the folder now open; the
// folder chosen (another one that holds a club, or a new club laid down in it), nullopt
// when cancelled, the same folder, or refused.
// REQUIRES: the session's installation folder is set.
std::optional<std::string> otherClubFolder(const FolderPlatform &platform);

// The club's folder opened last by the desktop program on this computer, "" for none.
// REQUIRES: the application's name is set.
std::string rememberedFolder();
// Makes `folder` the one the next start opens ("" for none: the next start asks).
void rememberFolder(const std::string &folder);

// Makes `folder` the club's folder of this run: a fresh session on it started `today` (see
// core::Session::start), remembered as the one opened last. Whatever the start-up must
// check of a folder before working on it belongs here.
// REQUIRES: no table open; the application's name is set.
void openClubFolder(const std::string &folder, const core::Date &today);

// The folder "Abrir otro club" asked for, taken (so asked once): the main window has closed
// and the program goes on with it.
std::optional<std::string> takeNextFolder();
// Asks for `folder` to be opened next, and closes the main window.
void switchToFolder(const std::string &folder);

} // namespace shell
