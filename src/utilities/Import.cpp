/*
 * Brings the data of a previous installation into this one, on the first start of a version
 * (DEF_VERSION) or for a folder the user names (importFrom). Both reach importInstallation(),
 * which accepts only version 3 data and checks every old table before anything changes. It then
 * makes a backup of the replaced files, carries the parameters and five tables over, and restores
 * the backup if any step fails. Old files are found without regard to case, and every problem
 * stops the import with its own message through QORMSG. A settings file keyed by installation
 * folder records which version last started there.
 */
#include "utilities/Import.h"

#include "club/Backup.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "store/format/Codepage.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

namespace utilities {

namespace fs = std::filesystem;
using core::Status;

namespace {

// The help key every message of the import passes to QORMSG.
const char kHelp[] = "IX1V";
// The folder searched for directly under each search place, with case ignored.
const char kExpectedFolder[] = "QOR_Dizuda3";
// The tables the import needs, as the previous version named them.
const char *const kNeeded[] = {"CONCEPTO", "CTASCLUB", "INGEGRSE", "JUEGOS", "JUGADOR", "PARAMETR"};
// The tables emptied and filled from the old ones, in this order.
const char *const kImported[] = {"CONCEPTO", "CTASCLUB", "INGEGRSE", "JUEGOS", "JUGADOR"};
// Records of the old parameters table and where they go: the stakes, the club name, and the
// print margins (version 3 kept them in record 1).
const std::pair<int, int> kParameters[] = {{2, 2}, {3, 3}, {4, 4}, {1, 5}};

// Each byte is cast to unsigned char before std::toupper, which needs a value in that range.
std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An empty folder becomes "/".
std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A version number as the messages show it: 5 characters with 2 decimals (" 3.00").
std::string versionText(double version)
{
    // Example 3.0 gives " 3.00"; 10.5 gives "10.50".
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", version);
    return text;
}

// The number in the first five characters of VERSION.
double thisVersion()
{
    // std::atof reads the leading number of the first five characters; text that is not a number
    // gives 0.
    return std::atof(core::Session::instance().VERSION.substr(0, 5).c_str());
}

void stop(const std::string &text, const std::string &caption)
{
    // Every stop of the import shares this message kind and the help key.
    core::QORMSG("ST", text, caption, kHelp);
}

// What a folder holds under a name, found without regard to case (an old installation
// comes from a system that did not tell names apart by case).
struct Found
{
    enum class Kind {
        File,     // one regular file: `path`
        Missing,  // nothing of that name
        Unlisted, // the folder cannot be read: `detail` says why
        Several,  // names that differ only in case: `detail` lists them
        NotAFile, // one entry that is not a regular file: `path`, and `detail` what it is
    };
    Kind kind = Kind::Missing;
    std::string path;
    std::string detail;
};

std::string whyUnreadable(const std::error_code &ec)
{
    // Permission errors get a message for the user; any other error keeps the system's own text.
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return "no hay permiso de leerla";
    return ec.message();
}

// What an entry that is not a regular file is, for the user.
std::string whatItIs(const fs::file_status &status)
{
    switch (status.type()) {
    case fs::file_type::directory:
        return "una carpeta";
    case fs::file_type::fifo:
        return "una tuberia (FIFO)";
    case fs::file_type::block:
    case fs::file_type::character:
        return "un dispositivo";
    case fs::file_type::socket:
        return "un socket";
    // The entry's status follows links, so not_found here means a link whose target is gone.
    case fs::file_type::not_found:
        return "un enlace a algo que no existe";
    default:
        return "un archivo especial";
    }
}

// The whole folder is scanned, each name compared in upper case with the one asked for. An error
// opening or advancing the listing gives Unlisted; two or more matches give Several with their
// names sorted and joined by " y ".
Found lookFor(const std::string &folder, const std::string &name)
{
    Found found;
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) {
        found.kind = Found::Kind::Unlisted;
        found.detail = whyUnreadable(ec);
        return found;
    }
    std::vector<fs::directory_entry> alike;
    // Advancing with an error code keeps a failing listing from throwing; the error is checked
    // once the loop ends.
    for (; entries != fs::directory_iterator(); entries.increment(ec))
        if (upper(entries->path().filename().string()) == upper(name))
            alike.push_back(*entries);
    if (ec) {
        found.kind = Found::Kind::Unlisted;
        found.detail = whyUnreadable(ec);
        return found;
    }
    if (alike.empty())
        return found;
    if (alike.size() > 1) {
        found.kind = Found::Kind::Several;
        std::vector<std::string> names;
        for (const auto &entry : alike)
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string &n : names)
            found.detail += (found.detail.empty() ? "" : " y ") + n;
        return found;
    }
    // The path takes the entry's real spelling, so later opens work on a system that tells case
    // apart.
    found.path = withSlash(folder) + alike.front().path().filename().string();
    // status() follows links, so a link to a regular file counts as a File; a status error leaves
    // a type that is not regular and gives NotAFile.
    const fs::file_status status = alike.front().status(ec);
    if (fs::is_regular_file(status)) {
        found.kind = Found::Kind::File;
    } else {
        found.kind = Found::Kind::NotAFile;
        found.detail = whatItIs(status);
    }
    return found;
}

std::string unreadableFolder(const std::string &folder, const Found &found)
{
    return "No fue posible leer la carpeta: \r\n" + folder + "\r\n(" + found.detail + ")";
}

// Stops the import over what `folder` holds under `name` unless it is one regular file.
bool usable(const std::string &folder, const std::string &name, const Found &found)
{
    switch (found.kind) {
    case Found::Kind::File:
        return true;
    case Found::Kind::Missing:
        stop("No existe en esa carpeta el archivo: \r\n" + withSlash(folder) + name
                 + "\r\nImposible hacer la importacion sin el. Intentalo de nuevo.",
             "Falta archivo");
        break;
    case Found::Kind::Unlisted:
        stop(unreadableFolder(folder, found)
                 + "\r\nImposible hacer la importacion. Intentalo de nuevo.",
             "Carpeta erronea");
        break;
    case Found::Kind::Several:
        stop("En la carpeta: \r\n" + folder
                 + "\r\nhay archivos cuyos nombres solo difieren en mayusculas y minusculas: "
                 + found.detail
                 + "\r\nNo se sabe cual importar: deja solo el bueno e intentalo de nuevo.",
             "Archivos repetidos");
        break;
    case Found::Kind::NotAFile:
        stop("El archivo: \r\n" + found.path + "\r\nno es un archivo sino " + found.detail
                 + ".\r\nImposible hacer la importacion. Intentalo de nuevo.",
             "Archivo erroneo");
        break;
    }
    return false;
}

// The old folder's file `name`, once usable() has accepted it.
std::string oldFile(const std::string &folder, const std::string &name)
{
    // The folder is scanned again; if the file has gone since usable() accepted it, the path is
    // empty and the open fails.
    return lookFor(folder, name).path;
}

// An old table, opened only to be read, in record order (its index is not ours).
core::Result<std::unique_ptr<store::Table>> openOld(const std::string &path)
{
    // Read-only and without its index, so the old table's index files are neither used nor
    // changed.
    store::TableOpenOptions options;
    options.readOnly = true;
    options.withoutIndex = true;
    return store::Table::open(store::fileSystem(), path, options);
}

std::optional<std::string> findExpectedFolder(const std::vector<std::string> &places)
{
    // Places are tried in order and the first matching directory wins; a place that cannot be
    // listed gives no entries.
    for (const std::string &place : places) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(place, ec)) {
            std::error_code dirError;
            if (upper(entry.path().filename().string()) == upper(kExpectedFolder)
                && entry.is_directory(dirError))
                return entry.path().string();
        }
    }
    return std::nullopt;
}

void ownFolderChosen()
{
    core::QORMSG("AL",
                 "Seleccionaste la carpeta en donde esta instalado este sistema y no la version "
                 "anterior.\r\nSelecciona otra carpeta.",
                 "Carpeta erronea",
                 kHelp);
}

void unreadable(const std::string &path, const Status &why)
{
    stop("No fue posible leer el archivo: \r\n" + path + "\r\n(" + why.toString()
             + ")\r\nImposible hacer la importacion. Intentalo de nuevo.",
         "Archivo danado");
}

// "row 3 of Juegos: field IMGA cannot take the value" -> "renglon 3, campo IMGA".
std::string whereItDoesNotFit(const std::string &engineMessage)
{
    // Example: "row 3 of Juegos: field IMGA cannot take the value" gives "renglon 3, campo IMGA";
    // a message that does not match is shown as the engine wrote it.
    static const std::regex kRowField("row ([0-9]+) of .*: field ([A-Za-z0-9_]+)");
    std::smatch m;
    if (std::regex_search(engineMessage, m, kRowField))
        return "renglon " + m[1].str() + ", campo " + m[2].str();
    return engineMessage;
}

void doesNotFit(const std::string &path, const std::string &where)
{
    stop("El archivo: \r\n" + path + "\r\ntiene un dato que no cabe en esta version (" + where
             + ").\r\nImposible importarlo sin recortarlo; corrigelo en la version anterior e "
               "intentalo de nuevo.",
         "Dato que no cabe");
}

// Every check of the old tables before anything changes: each readable, in a code page this
// program reads, and each row of the five tables taken by this version's fields (tried by
// appending them to empty copies of the new tables in a scratch folder inside the
// installation); the parameters fitting their field.
bool checkOldTables(const std::string &folder)
{
    // A folder of its own, under a name no one else has: whatever the installation already
    // holds (a folder of the same name, the old installation itself) is never touched.
    std::string pattern = core::Session::instance().DIRESTESIST + ".importacion-XXXXXX";
    // mkdtemp() replaces the XXXXXX in place, creating a folder no one else has, so pattern then
    // holds its real name for the messages and the cleanup.
    if (!::mkdtemp(pattern.data())) {
        core::ERRSIS("No fue posible revisar los datos a importar en la carpeta del sistema:\r\n"
                     + pattern + ": " + std::strerror(errno));
        return false;
    }
    const std::string scratch = pattern + "/";
    // Only what the checks made goes: the trial tables, then the folder.
    struct Cleanup
    {
        std::string folder;
        std::vector<std::string> made;
        ~Cleanup()
        {
            std::error_code ignored;
            for (const std::string &table : made)
                fs::remove(table, ignored);
            fs::remove(folder, ignored);
        }
    } cleanup{scratch, {}};

    // All six tables are opened read-only; the first one that fails any check stops the loop.
    for (const char *name : kNeeded) {
        const std::string path = oldFile(folder, std::string(name) + ".DBF");
        auto old = openOld(path);
        if (!old) {
            unreadable(path, old.status());
            return false;
        }
        const std::uint8_t codePage = (*old)->header().codePage;
        // Only the two code page marks 0x00 and 0x03 are accepted; any other is written in the
        // message as two hex digits.
        if (codePage != 0x00 && codePage != 0x03) {
            char mark[8];
            std::snprintf(mark, sizeof mark, "0x%02X", codePage);
            stop("El archivo: \r\n" + path + "\r\nesta escrito en una pagina de codigos (" + mark
                     + ") que este sistema no lee; sus acentos se perderian.\r\nImposible hacer "
                       "la importacion.",
                 "Archivo danado");
            return false;
        }
        const store::TableSpec *layout = store::tableSpec(name);
        // The parameters are not trial-copied: each of the four mapped old records is measured
        // against the length of the new layout's first field. A missing field or record is
        // skipped, as carryOver() skips it.
        if (std::string(name) == "PARAMETR") {
            const store::FieldSpec &para = layout->fields.front();
            const int field = (*old)->fieldIndex(para.name);
            for (const auto &[from, to] : kParameters) {
                if (field < 0 || !(*old)->goTo(std::uint32_t(from)) || (*old)->eof())
                    continue;
                std::string value = (*old)->getString(field);
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
                // The length is counted in CP1252 bytes after trailing blanks are dropped; a
                // 45-byte value against a field of length 40 stops the import.
                if (store::utf8ToCp1252(value).size() > std::size_t(para.length)) {
                    doesNotFit(path, "registro " + std::to_string(from) + ", campo " + para.name);
                    return false;
                }
            }
            continue;
        }
        // The trial file is listed for cleanup before it is created, so a partly made file is
        // removed too.
        const std::string trial = scratch + layout->fileName;
        cleanup.made.push_back(trial);
        // Creating, opening exclusively and appending are gathered into one Status;
        // STORE_RETURN_IF_ERROR returns from the lambda, not from checkOldTables().
        const Status st = [&]() -> Status {
            STORE_RETURN_IF_ERROR(store::Table::create(store::fileSystem(), trial, layout->fields));
            store::TableOpenOptions exclusive;
            exclusive.exclusive = true;
            auto copy = store::Table::open(store::fileSystem(), trial, exclusive);
            if (!copy)
                return copy.status();
            return (*copy)->appendFrom(**old);
        }();
        // An invalid-argument status is taken as a value that does not fit this version's fields,
        // and its message is narrowed to the row and field.
        if (st.isInvalidArgument()) {
            doesNotFit(path, whereItDoesNotFit(st.message()));
            return false;
        }
        if (!st) {
            // The trial copy is this installation's own file: a failure there is no fault of
            // the old table.
            if (st.toString().find(scratch) != std::string::npos)
                core::ERRSIS("No fue posible revisar los datos a importar en la carpeta del "
                             "sistema:\r\n"
                             + st.toString());
            else
                unreadable(path, st);
            return false;
        }
    }
    return true;
}

// Steps 10 to 12: the parameters, the five tables, the games index.
Status carryOver(const std::string &folder)
{
    {
        // The parameters go first: each mapped old record's PARA value is written to its new
        // record. The loop ends at the first failure, skips old records that do not exist, and
        // fails if the new record is missing.
        auto old = openOld(oldFile(folder, "PARAMETR.DBF"));
        if (!old)
            return old.status();
        auto alias = store::ABREARCHIVO("PARAMETR");
        if (!alias)
            return alias.status();
        store::Table &table = *store::area(*alias);
        const int from = (*old)->fieldIndex("PARA"), to = table.fieldIndex("PARA");
        Status st;
        for (const auto &[oldRecord, newRecord] : kParameters) {
            if (!st || from < 0 || to < 0)
                break;
            st = (*old)->goTo(std::uint32_t(oldRecord));
            if (!st || (*old)->eof())
                continue;
            const std::string value = (*old)->getString(from);
            st = table.goTo(std::uint32_t(newRecord));
            if (st && table.eof())
                st = Status::notFound("PARAMETR.DBF no tiene el registro "
                                      + std::to_string(newRecord));
            if (st)
                st = store::LOCKR(1, -1, *alias);
            if (st) {
                st = table.setString(to, value);
                if (st)
                    st = table.flush();
                store::LOCKR(0, -1, *alias);
            }
        }
        // The work area is closed before any error is returned.
        store::CIERRA(*alias);
        STORE_RETURN_IF_ERROR(st);
    }
    for (const char *name : kImported) {
        auto old = openOld(oldFile(folder, std::string(name) + ".DBF"));
        if (!old)
            return old.status();
        auto alias = store::ABREARCHIVO(name, false, false, true);
        if (!alias)
            return alias.status();
        store::Table &table = *store::area(*alias);
        // Each table is emptied, then filled from the old one and closed; the first failure
        // returns at once, leaving later tables as they were for importInstallation() to restore
        // from the backup.
        Status st = table.zap();
        if (st)
            st = table.appendFrom(**old);
        if (st)
            st = table.close();
        store::CIERRA(*alias);
        STORE_RETURN_IF_ERROR(st);
    }
    // The next start finds an index missing and rebuilds every index and the ratings.
    const std::string games = store::findFile(core::Session::instance().DIRESTESIST, "Juegos.CDX");
    if (store::fileSystem().exists(games))
        STORE_RETURN_IF_ERROR(store::fileSystem().remove(games));
    return Status::ok();
}

// The files the import replaces: the six tables with their index files.
std::vector<std::string> replacedFiles()
{
    // Per needed table, its data file and, when the layout has tags, its .CDX index; these are the
    // files backed up before the import.
    std::vector<std::string> files;
    for (const char *name : kNeeded) {
        const store::TableSpec *layout = store::tableSpec(name);
        files.push_back(layout->fileName);
        if (!layout->tags.empty())
            files.push_back(layout->name + ".CDX");
    }
    return files;
}

// Whether the installation folder holds the tables the import replaces; the stop message
// when not, so that nothing (not even a backup) is made in a folder without them.
bool holdsInstallation()
{
    // Each needed table is looked for in the installation folder; the first one that is not a
    // single regular file stops with its reason. The folder's last character, its slash, is left
    // out of the message.
    const std::string &folder = core::Session::instance().DIRESTESIST;
    for (const char *name : kNeeded) {
        const std::string file = store::tableSpec(name)->fileName;
        const Found found = lookFor(folder, file);
        if (found.kind == Found::Kind::File)
            continue;
        std::string why = "falta el archivo " + file;
        if (found.kind == Found::Kind::Unlisted)
            why = found.detail;
        else if (found.kind == Found::Kind::Several)
            why = "archivos repetidos: " + found.detail;
        else if (found.kind == Found::Kind::NotAFile)
            why = file + " es " + found.detail;
        stop("La carpeta: \r\n" + folder.substr(0, folder.size() - 1)
                 + "\r\nno tiene una instalacion de este sistema (" + why
                 + ").\r\nImposible hacer la importacion.",
             "Carpeta erronea");
        return false;
    }
    return true;
}

} // namespace

namespace {

// One settings file in the application's configuration folder, shared by every installation
// folder.
QString markerFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath("inicios.ini");
}

QString markerKey()
{
    // One key per installation folder; '/' would make QSettings groups of it.
    const QString folder = QString::fromStdString(core::Session::instance().DIRESTESIST);
    // Base64Url encoding keeps '/' and '+' out of the key, so each folder gets one flat key under
    // the Version group.
    return "Version/" + QString(folder.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

bool isFirstStartOfVersion()
{
    // A first start whenever the stored text differs from VERSION; a missing key reads as empty
    // text and is compared the same way.
    QSettings settings(markerFile(), QSettings::IniFormat);
    return settings.value(markerKey()).toString().toStdString()
           != core::Session::instance().VERSION;
}

void markVersionStarted()
{
    QSettings settings(markerFile(), QSettings::IniFormat);
    // Stores this VERSION for the installation folder, so isFirstStartOfVersion() is false from
    // then on.
    settings.setValue(markerKey(), QString::fromStdString(core::Session::instance().VERSION));
}

std::vector<std::string> usualSearchFolders()
{
    std::vector<std::string> places;
    // HOME comes first when it is set and not empty, then the root folder.
    if (const char *home = std::getenv("HOME"); home && *home)
        places.push_back(home);
    places.push_back("/");
    return places;
}

bool isOwnFolder(const std::string &folder)
{
    std::error_code ec;
    // std::filesystem::equivalent compares the file identity, not the spelling; any error, such as
    // a folder that does not exist, gives false.
    return fs::equivalent(folder, core::Session::instance().DIRESTESIST, ec);
}

// Record 1's PARA value, with trailing blanks dropped, decides the version. Exactly six characters
// gives 3.0. A leading number such as " 3.01 ..." gives 3.01. Anything else, an empty record 1
// included, gives 4.0, which importInstallation() refuses.
core::Result<double> oldVersion(const std::string &folder)
{
    const std::string path = oldFile(folder, "PARAMETR.DBF");
    auto old = openOld(path);
    if (!old)
        return old.status();
    const int field = (*old)->fieldIndex("PARA");
    if (field < 0)
        return Status::corruption(path, 0, "no tiene el campo PARA");
    STORE_RETURN_IF_ERROR((*old)->goTo(1));
    std::string first = (*old)->eof() ? std::string() : (*old)->getString(field);
    while (!first.empty() && first.back() == ' ')
        first.pop_back();
    if (first.size() == 6)
        return 3.0;
    static const std::regex kNumber(" *([0-9]{1,2}\\.[0-9]{2}).*");
    std::smatch m;
    if (std::regex_match(first, m, kNumber))
        return std::atof(m[1].str().c_str());
    return 4.0;
}

std::optional<double> previousVersion(const std::string &folder)
{
    const Found parameters = lookFor(folder, "PARAMETR.DBF");
    // A missing PARAMETR.DBF gets its own message; any other problem with it goes through
    // usable(), and a read failure names the file.
    if (parameters.kind == Found::Kind::Missing) {
        stop("Se encontro la carpeta: \r\n" + folder
                 + "\r\npero no el archivo para detectar la version.\r\nArranca de nuevo el "
                   "sistema.",
             "Carpeta erronea");
        return std::nullopt;
    }
    if (!usable(folder, "PARAMETR.DBF", parameters))
        return std::nullopt;
    auto version = oldVersion(folder);
    if (!version) {
        unreadable(oldFile(folder, "PARAMETR.DBF"), version.status());
        return std::nullopt;
    }
    return *version;
}

ImportOutcome importInstallation(const std::string &folder, double version)
{
    // 8. Only the data of version 3 can be brought over.
    if (std::floor(version) != 3) {
        core::ERRSIS("No se tiene contemplado la actualizacion desde la version: "
                     + versionText(version));
        return ImportOutcome::Stopped;
    }
    // 9. Every table it needs, each one regular file.
    for (const char *name : kNeeded) {
        const std::string file = std::string(name) + ".DBF";
        if (!usable(folder, file, lookFor(folder, file)))
            return ImportOutcome::Stopped;
    }
    // Nothing is emptied before every row is known to fit.
    if (!checkOldTables(folder))
        return ImportOutcome::Stopped;
    // The backup is taken only after every check passes, so a refused import leaves no backup
    // behind.
    auto backup = club::backup(replacedFiles(), "Importacion de datos de la version anterior");
    if (!backup) {
        core::ERRSIS("No fue posible respaldar la informacion antes de importar:\r\n"
                     + backup.status().toString());
        return ImportOutcome::Stopped;
    }
    // 10 to 12.
    if (const Status st = carryOver(folder); !st) {
        // Every work area is closed before the backup is restored; the message then says whether
        // the data went back or where to restore the backup by hand.
        store::CIERRA();
        const Status undone = club::restore(backup->name);
        core::ERRSIS("La importacion no pudo terminar:\r\n" + st.toString()
                     + (undone ? "\r\nLa informacion quedo como estaba antes de importar"
                               : "\r\nNo fue posible regresar la informacion (" + undone.toString()
                                     + "); restaura el respaldo del " + backup->taken
                                     + " en Utilerias->Respaldos"));
        return ImportOutcome::Stopped;
    }
    // 13.
    core::QORMSG("IN",
                 "Arranca de nuevo el sistema para concluir la importacion.",
                 "Fin de la importacion de datos",
                 kHelp);
    return ImportOutcome::Imported;
}

ImportOutcome importFrom(const std::string &folder)
{
    // The installation is checked first, so nothing is done in a folder without its tables; unlike
    // DEF_VERSION, no quit callback is called here.
    if (!holdsInstallation())
        return ImportOutcome::Stopped;
    if (isOwnFolder(folder)) {
        ownFolderChosen();
        return ImportOutcome::Stopped;
    }
    const std::optional<double> version = previousVersion(folder);
    if (!version)
        return ImportOutcome::Stopped;
    return importInstallation(folder, *version);
}

ImportOutcome DEF_VERSION(const ImportPlatform &platform)
{
    // Every Stopped outcome and the end of the import call platform.quit when it is set;
    // StartedBlank returns without calling it.
    const auto quit = [&platform](ImportOutcome outcome) {
        if (platform.quit)
            platform.quit();
        return outcome;
    };
    // The picker opens at the first search folder, or at "/" when there is none.
    const std::string start
        = platform.searchFolders.empty() ? std::string("/") : platform.searchFolders.front();
    std::optional<std::string> folder = findExpectedFolder(platform.searchFolders);
    for (;;) {
        // Each pass decides on the current folder: none found asks whether an old installation
        // exists, an automatically found folder that is this installation quits, and a missing or
        // unreadable PARAMETR.DBF asks to look elsewhere. Any other folder leaves the loop, and
        // previousVersion() then reports repeated files or entries that are not files.
        if (!folder) {
            // 1.
            if (!core::QORMSG("YN",
                              "MUY IMPORTANTE ANTES DE INICIAR:\r\n\r\nNo detectamos ninguna "
                              "version anterior de este sistema.\r\nCuentas con alguna?\r\n(Para "
                              "mayor informacion oprime [F1])",
                              "MUY IMPORTANTE, CONFIRMA",
                              kHelp))
                return ImportOutcome::StartedBlank;
        } else if (isOwnFolder(*folder)) {
            // 2.
            core::QORMSG("AL",
                         "Al paracer instalaste la nueva version en la misma carpeta que la "
                         "version anterior.\r\nDeberas volver a instalar el sistema en la carpeta "
                         "que te sugiere.",
                         "Carpeta erronea al instalar",
                         kHelp);
            return quit(ImportOutcome::Stopped);
        } else if (const Found parameters = lookFor(*folder, "PARAMETR.DBF");
                   parameters.kind == Found::Kind::Missing
                   || parameters.kind == Found::Kind::Unlisted) {
            // 3. (A folder that cannot be read says so instead.)
            const std::string why = parameters.kind == Found::Kind::Missing
                                        ? "Se encontro la carpeta: \r\n" + *folder
                                              + "\r\npero no el archivo para detectar la version."
                                        : unreadableFolder(*folder, parameters);
            if (!core::QORMSG(
                    "YN", why + "\r\nDeseas buscar en OTRA carpeta?", "Carpeta erronea", kHelp)) {
                core::QORMSG("IN",
                             "De acuerdo a tus instrucciones, iniciaras el sistema en blanco",
                             "Aviso",
                             kHelp);
                return ImportOutcome::StartedBlank;
            }
        } else {
            break;
        }
        // 4. The folder picker; cancelling it goes back to step 1 with the folder as it was.
        std::optional<std::string> picked;
        if (platform.pickFolder)
            picked = platform.pickFolder("Carpeta de la version anterior de QOR_Dizuda", start);
        // Cancelling keeps the folder as it was, so a found but unusable folder asks step 3 again.
        if (!picked)
            continue;
        if (isOwnFolder(*picked)) {
            ownFolderChosen();
            folder.reset();
            continue;
        }
        // A picked folder leaves the loop without step 3's check; previousVersion() reports a
        // missing file for it.
        folder = *picked;
        break;
    }
    // 5 and 6.
    const std::optional<double> version = previousVersion(*folder);
    if (!version)
        return quit(ImportOutcome::Stopped);
    // 7.
    const std::string title = "Confirma si deseas hacerlo";
    if (!core::QORMSG("YN",
                      "Hemos detectado que cuentas con la version: " + versionText(*version)
                          + " en la carpeta:\r\n" + *folder + "\r\nla cual es anterior a la "
                          + versionText(thisVersion())
                          + " que estas utilizando en este momento.\r\nDeseas trasladar los "
                            "datos capturados en aquella version a esta?\r\n(Para mayor "
                            "informacion oprime [F1])",
                      title,
                      kHelp)) {
        // Declining this folder offers another one, but this routine never asks for it: a yes
        // stops, tells the user to rename or delete the folder, and quits.
        if (!core::QORMSG("YN",
                          "Deseas trasladar los datos capturados de alguna OTRA carpeta?\r\n(Para "
                          "mayor informacion oprime [F1])",
                          title,
                          kHelp)) {
            core::QORMSG("IN",
                         "De acuerdo a tus instrucciones, iniciaras con el sistema en blanco",
                         "Aviso",
                         kHelp);
            return ImportOutcome::StartedBlank;
        }
        stop("Para importar los datos desde otra carpeta diferente a la:\r\n" + *folder
                 + "\r\ndeberas cambiarle de nombre a esa carpeta o eliminarla y arrancar de "
                   "nuevo el sistema para que te pregunte por otra carpeta.",
             "Se abandona el sistema");
        return quit(ImportOutcome::Stopped);
    }
    return quit(importInstallation(*folder, *version));
}

} // namespace utilities
