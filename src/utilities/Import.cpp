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

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

namespace utilities {

namespace fs = std::filesystem;
using core::Status;

namespace {

const char kHelp[] = "IX1V";
const char kExpectedFolder[] = "QOR_Dizuda3";
// The tables the import needs, as the previous version named them.
const char *const kNeeded[] = {"CONCEPTO", "CTASCLUB", "INGEGRSE", "JUEGOS", "JUGADOR", "PARAMETR"};
// The tables emptied and filled from the old ones, in this order.
const char *const kImported[] = {"CONCEPTO", "CTASCLUB", "INGEGRSE", "JUEGOS", "JUGADOR"};
// Records of the old parameters table and where they go: the stakes, the club name, and the
// print margins (version 3 kept them in record 1).
const std::pair<int, int> kParameters[] = {{2, 2}, {3, 3}, {4, 4}, {1, 5}};

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string withSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A version number as the messages show it: 5 characters with 2 decimals (" 3.00").
std::string versionText(double version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", version);
    return text;
}

// The number in the first five characters of VERSION.
double thisVersion()
{
    return std::atof(core::Session::instance().VERSION.substr(0, 5).c_str());
}

// The old folder's file `name` (found without regard to case), or "" when it has none.
std::string oldFile(const std::string &folder, const std::string &name)
{
    const std::string path = store::findFile(withSlash(folder), name);
    return store::fileSystem().exists(path) ? path : std::string();
}

bool holdsParameters(const std::string &folder)
{
    return !oldFile(folder, "PARAMETR.DBF").empty();
}

// An old table, opened only to be read, in record order (its index is not ours).
core::Result<std::unique_ptr<store::Table>> openOld(const std::string &path)
{
    store::TableOpenOptions options;
    options.readOnly = true;
    options.withoutIndex = true;
    return store::Table::open(store::fileSystem(), path, options);
}

std::optional<std::string> findExpectedFolder(const std::vector<std::string> &places)
{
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

void stop(const std::string &text, const std::string &caption)
{
    core::QORMSG("ST", text, caption, kHelp);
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
    const std::string scratch = core::Session::instance().DIRESTESIST + ".importacion/";
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch, ec);
    struct Cleanup
    {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{scratch};

    for (const char *name : kNeeded) {
        const std::string path = oldFile(folder, std::string(name) + ".DBF");
        auto old = openOld(path);
        if (!old) {
            unreadable(path, old.status());
            return false;
        }
        const std::uint8_t codePage = (*old)->header().codePage;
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
        if (std::string(name) == "PARAMETR") {
            const store::FieldSpec &para = layout->fields.front();
            const int field = (*old)->fieldIndex(para.name);
            for (const auto &[from, to] : kParameters) {
                if (field < 0 || !(*old)->goTo(std::uint32_t(from)) || (*old)->eof())
                    continue;
                std::string value = (*old)->getString(field);
                while (!value.empty() && value.back() == ' ')
                    value.pop_back();
                if (store::utf8ToCp1252(value).size() > std::size_t(para.length)) {
                    doesNotFit(path, "registro " + std::to_string(from) + ", campo " + para.name);
                    return false;
                }
            }
            continue;
        }
        const std::string trial = scratch + layout->fileName;
        const Status st = [&]() -> Status {
            STORE_RETURN_IF_ERROR(store::Table::create(store::fileSystem(), trial, layout->fields));
            store::TableOpenOptions exclusive;
            exclusive.exclusive = true;
            auto copy = store::Table::open(store::fileSystem(), trial, exclusive);
            if (!copy)
                return copy.status();
            return (*copy)->appendFrom(**old);
        }();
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
    std::vector<std::string> files;
    for (const char *name : kNeeded) {
        const store::TableSpec *layout = store::tableSpec(name);
        files.push_back(layout->fileName);
        if (!layout->tags.empty())
            files.push_back(layout->name + ".CDX");
    }
    return files;
}

} // namespace

namespace {

QString markerFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath("inicios.ini");
}

QString markerKey()
{
    // One key per installation folder; '/' would make QSettings groups of it.
    const QString folder = QString::fromStdString(core::Session::instance().DIRESTESIST);
    return "Version/" + QString(folder.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

bool isFirstStartOfVersion()
{
    QSettings settings(markerFile(), QSettings::IniFormat);
    return settings.value(markerKey()).toString().toStdString()
           != core::Session::instance().VERSION;
}

void markVersionStarted()
{
    QSettings settings(markerFile(), QSettings::IniFormat);
    settings.setValue(markerKey(), QString::fromStdString(core::Session::instance().VERSION));
}

std::vector<std::string> usualSearchFolders()
{
    std::vector<std::string> places;
    if (const char *home = std::getenv("HOME"); home && *home)
        places.push_back(home);
    places.push_back("/");
    return places;
}

bool isOwnFolder(const std::string &folder)
{
    std::error_code ec;
    return fs::equivalent(folder, core::Session::instance().DIRESTESIST, ec);
}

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
    if (!holdsParameters(folder)) {
        stop("Se encontro la carpeta: \r\n" + folder
                 + "\r\npero no el archivo para detectar la version.\r\nArranca de nuevo el "
                   "sistema.",
             "Carpeta erronea");
        return std::nullopt;
    }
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
    // 9. Every table it needs.
    for (const char *name : kNeeded)
        if (oldFile(folder, std::string(name) + ".DBF").empty()) {
            stop("No existe en esa carpeta el archivo: \r\n" + withSlash(folder) + name
                     + ".DBF\r\nImposible hacer la importacion sin el. Intentalo de nuevo.",
                 "Falta archivo");
            return ImportOutcome::Stopped;
        }
    // Nothing is emptied before every row is known to fit.
    if (!checkOldTables(folder))
        return ImportOutcome::Stopped;
    auto backup = club::backup(replacedFiles(), "Importacion de datos de la version anterior");
    if (!backup) {
        core::ERRSIS("No fue posible respaldar la informacion antes de importar:\r\n"
                     + backup.status().toString());
        return ImportOutcome::Stopped;
    }
    // 10 to 12.
    if (const Status st = carryOver(folder); !st) {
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
    const auto quit = [&platform](ImportOutcome outcome) {
        if (platform.quit)
            platform.quit();
        return outcome;
    };
    const std::string start
        = platform.searchFolders.empty() ? std::string("/") : platform.searchFolders.front();
    std::optional<std::string> folder = findExpectedFolder(platform.searchFolders);
    for (;;) {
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
        } else if (!holdsParameters(*folder)) {
            // 3.
            if (!core::QORMSG("YN",
                              "Se encontro la carpeta: \r\n" + *folder
                                  + "\r\npero no el archivo para detectar la version.\r\nDeseas "
                                    "buscar en OTRA carpeta?",
                              "Carpeta erronea",
                              kHelp)) {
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
        if (!picked)
            continue;
        if (isOwnFolder(*picked)) {
            ownFolderChosen();
            folder.reset();
            continue;
        }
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
