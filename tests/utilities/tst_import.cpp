// The import of a previous installation: every way it starts blank or stops leaves both
// folders as they were; an import of the club1 tables carries every row over (checked by an
// independent reader) and the next start's check rebuilds; old files from Windows (names in
// any case, both code pages, both memo flavours, other widths, a damaged index) are read; a
// value that does not fit is reported; a failure half way puts everything back.

#include "club/Backup.h"
#include "club/Rebuild.h"
#include "core/Session.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "store/format/DbfFormat.h"
#include "store/io/FaultInjectingFileSystem.h"
#include "support/CapturedMessages.h"
#include "support/Environment.h"
#include "support/Reader.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "utilities/Import.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <fstream>
#include <map>

using namespace utilities;
namespace fs = std::filesystem;
using testsupport::ScriptedMessages;

namespace {

// The five tables whose rows are compared before and after the import; 9 characters hold the
// longest names, such as "Concepto", with their terminating null.
const char kImported[][9] = {"Concepto", "CtasClub", "IngEgrSe", "Juegos", "Jugador"};

// These builders give each message byte for byte, CRLF breaks and spacing included, since the
// scripted messages compare the whole text.
std::string notDetected()
{
    return "MUY IMPORTANTE ANTES DE INICIAR:\r\n\r\nNo detectamos ninguna version anterior de "
           "este sistema.\r\nCuentas con alguna?\r\n(Para mayor informacion oprime [F1])";
}
std::string withoutParameters(const std::string &folder)
{
    return "Se encontro la carpeta: \r\n" + folder
           + "\r\npero no el archivo para detectar la version.\r\nDeseas buscar en OTRA carpeta?";
}
std::string withoutParametersStop(const std::string &folder)
{
    return "Se encontro la carpeta: \r\n" + folder
           + "\r\npero no el archivo para detectar la version.\r\nArranca de nuevo el sistema.";
}
// version arrives as shown on screen, with a leading space (" 3.00"), and folder is the old
// installation's path with no trailing slash.
std::string confirm(const std::string &version, const std::string &folder)
{
    return "Hemos detectado que cuentas con la version: " + version + " en la carpeta:\r\n" + folder
           + "\r\nla cual es anterior a la  4.00 que estas utilizando en este momento.\r\nDeseas "
             "trasladar los datos capturados en aquella version a esta?\r\n(Para mayor "
             "informacion oprime [F1])";
}
const char kAnotherFolder[] = "Deseas trasladar los datos capturados de alguna OTRA "
                              "carpeta?\r\n(Para mayor informacion oprime [F1])";
std::string leave(const std::string &folder)
{
    return "Para importar los datos desde otra carpeta diferente a la:\r\n" + folder
           + "\r\ndeberas cambiarle de nombre a esa carpeta o eliminarla y arrancar de nuevo el "
             "sistema para que te pregunte por otra carpeta.";
}
std::string missing(const std::string &path)
{
    return "No existe en esa carpeta el archivo: \r\n" + path
           + "\r\nImposible hacer la importacion sin el. Intentalo de nuevo.";
}
const char kInstalledOverIt[]
    = "Al paracer instalaste la nueva version en la misma carpeta que la version "
      "anterior.\r\nDeberas volver a instalar el sistema en la carpeta que te sugiere.";
const char kPickedOwn[] = "Seleccionaste la carpeta en donde esta instalado este sistema y no "
                          "la version anterior.\r\nSelecciona otra carpeta.";
// kBlank follows the path where the folder has no parameters and kBlankToo the path where the
// import is declined; the texts differ by a few words and each case expects its own.
const char kBlank[] = "De acuerdo a tus instrucciones, iniciaras el sistema en blanco";
const char kBlankToo[] = "De acuerdo a tus instrucciones, iniciaras con el sistema en blanco";
const char kDone[] = "Arranca de nuevo el sistema para concluir la importacion.";

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Truncates and rewrites the whole file; used to patch single bytes of a table first read with
// slurp.
void spit(const fs::path &p, const std::string &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every file under `folder` with its bytes (the backups and the import's scratch folder left
// out when `all` is false).
std::map<std::string, std::string> snapshot(const fs::path &folder, bool all = true)
{
    // Keys are paths relative to folder, so snapshots of one folder taken at different times
    // compare directly; rfind(prefix, 0) == 0 is a prefix test, and disabling recursion keeps the
    // skipped folders' contents out as well. Only regular files get an entry.
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (!all && (name.rfind(club::kBackupsFolder, 0) == 0 || name.rfind(".import", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[name] = slurp(it->path());
    }
    return files;
}

// The file of `folder` named `name` in any case.
fs::path fileIn(const fs::path &folder, const std::string &name)
{
    return store::findFile(folder.string() + "/", name);
}

// Overwrites field 0 of one record with the table opened exclusively; a failed ASSERT returns from
// this helper only, and the caller carries on.
void setRecord(const fs::path &table, std::uint32_t recno, const std::string &value)
{
    store::TableOpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = store::Table::open(store::FileSystem::native(), table.string(), exclusive);
    ASSERT_TRUE(t) << t.status().toString();
    ASSERT_TRUE((*t)->goTo(recno));
    ASSERT_TRUE((*t)->setString(0, value));
    ASSERT_TRUE((*t)->close());
}

// Reads field 0 of one record through a shared open; it uses EXPECT because ASSERT cannot return
// from a function that returns a value.
std::string recordOf(const fs::path &table, std::uint32_t recno)
{
    store::TableOpenOptions shared;
    auto t = store::Table::open(store::FileSystem::native(), table.string(), shared);
    EXPECT_TRUE(t) << t.status().toString();
    EXPECT_TRUE((*t)->goTo(recno));
    return (*t)->getString(0);
}

// A table of another shape, filled from `from` (fields matched by name).
void reshape(const fs::path &from, const fs::path &to, const std::vector<store::FieldSpec> &fields)
{
    // The target is created with the new fields and filled by one appendFrom; the source is opened
    // read-only and without its index, so a removed or stale index file does not stop the copy.
    ASSERT_TRUE(store::Table::create(store::FileSystem::native(), to.string(), fields));
    store::TableOpenOptions exclusive;
    exclusive.exclusive = true;
    store::TableOpenOptions shared;
    shared.readOnly = true;
    shared.withoutIndex = true;
    auto target = store::Table::open(store::FileSystem::native(), to.string(), exclusive);
    auto source = store::Table::open(store::FileSystem::native(), from.string(), shared);
    ASSERT_TRUE(target && source);
    ASSERT_TRUE((*target)->appendFrom(**source));
    ASSERT_TRUE((*target)->close());
}

// Turns a table's memo file into the other common flavour: 512 bytes of the writer's own
// after the header, so the first memo starts at 1024, and every memo pointer moved along.
void moveMemosToTheSecondKilobyte(const fs::path &dbf, const fs::path &fpt, const char *field)
{
    std::string table = slurp(dbf), memo = slurp(fpt);
    const std::vector<std::uint8_t> bytes(table.begin(), table.end());
    const auto header = store::decodeDbfHeader(bytes, bytes.size(), dbf.filename().string());
    ASSERT_TRUE(header) << header.status().toString();
    // The memo header keeps the block size big-endian in bytes 6 and 7 and the next free block
    // big-endian in bytes 0 to 3; shift is the number of blocks the 512 inserted bytes take, so
    // with 64-byte blocks it is 8.
    const std::uint32_t blockSize = (std::uint8_t(memo[6]) << 8) | std::uint8_t(memo[7]);
    const std::uint32_t shift = 512 / blockSize;
    std::uint32_t next = 0;
    for (int i = 0; i < 4; ++i)
        next = (next << 8) | std::uint8_t(memo[std::size_t(i)]);
    // The next free block moves on by the same shift, since every block after the header now sits
    // that much later.
    next += shift;
    for (int i = 3; i >= 0; --i, next >>= 8)
        memo[std::size_t(i)] = char(next & 0xFF);
    // 512 zero bytes go in at offset 512, right after the header, with an 8-byte marker at 520, so
    // every memo starts 512 bytes later than before.
    memo.insert(512, std::string(512, '\0'));
    memo.replace(520, 8, "OTRAMARC");
    for (const store::FieldDef &f : header->fields) {
        if (f.name != field)
            continue;
        // Each memo pointer is a 10-character decimal block number inside the record; blank
        // pointers (no memo) are left alone, the rest rewritten right-aligned with the shift
        // added, so block 8 with 64-byte blocks becomes 16.
        for (std::uint32_t r = 0; r < header->recordCount; ++r) {
            const std::size_t at
                = header->headerLength + std::size_t(r) * header->recordLength + f.offset;
            const std::string pointer = table.substr(at, 10);
            if (pointer.find_first_not_of(' ') == std::string::npos)
                continue;
            char moved[16];
            std::snprintf(moved, sizeof moved, "%10u", unsigned(std::stoul(pointer) + shift));
            table.replace(at, 10, moved);
        }
    }
    spit(dbf, table);
    spit(fpt, memo);
}

// A blank installation and, in a home folder, a version 3 installation "QOR_Dizuda3" with
// the club1 tables (its parameters' record 1 holding the 6 characters of the margins).
class Import : public testing::Test
{
protected:
    // The blank installation is made inside m_dir first; copyFrom then fills m_dir with club1 and
    // only its regular files move to the old folder, so the installation and home folders stay
    // where they are.
    void SetUp() override
    {
        fs::create_directories(m_home);
        fs::create_directories(m_old);
        ASSERT_TRUE(store::createBlankInstallation(m_installation.string(), {}));
        core::Session::instance().setInstallationFolder(m_installation.string());
        m_dir.copyFrom(testsupport::fixturesDir() / "club1");
        for (const auto &entry : fs::directory_iterator(m_dir.path()))
            if (entry.is_regular_file())
                fs::rename(entry.path(), m_old / entry.path().filename());
        // Record 1 of the old parameters gets the margins, which the import reads as version 3
        // (confirm shows " 3.00"); one case writes "05.10" there instead.
        setRecord(m_old / "PARAMETR.DBF", 1, " 10 15");
        m_platform.searchFolders = {m_home.string()};
        // The picker records the title and start folder of each call and hands out the queued
        // picks in order; once the queue is empty it returns no folder, as a cancelled picker
        // would.
        m_platform.pickFolder = [this](const std::string &title, const std::string &start) {
            m_pickerTitles.push_back(title);
            m_pickerStarts.push_back(start);
            std::optional<std::string> picked;
            if (!m_picks.empty()) {
                picked = m_picks.front();
                m_picks.pop_front();
            }
            return picked;
        };
        // quit only counts its calls; the tests expect each stopping path to call it once and each
        // blank start never.
        m_platform.quit = [this] { ++m_quits; };
    }
    void TearDown() override { store::CIERRA(); }

    // m_dir is declared before the paths because they are built from it during construction.
    testsupport::TempDir m_dir;
    fs::path m_installation = m_dir / "Zarvendo";
    fs::path m_home = m_dir / "casa";
    fs::path m_old = m_home / "QOR_Dizuda3";
    ImportPlatform m_platform;
    std::deque<std::optional<std::string>> m_picks;
    std::vector<std::string> m_pickerTitles, m_pickerStarts;
    int m_quits = 0;
};

} // namespace

TEST_F(Import, EveryWayOfStartingBlankOrStoppingChangesNothing)
{
    const std::string old = m_old.string();
    const std::string empty = (m_dir / "vacia").string();
    fs::create_directories(empty);
    // One scripted message: its kind, its exact text and, for questions, the answer given.
    struct Step
    {
        const char *kind;
        std::string text;
        bool answer = false;
    };
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        std::vector<std::optional<std::string>> picks;
        std::vector<Step> messages;
        ImportOutcome outcome;
    };
    // The old folder is moved aside rather than deleted; the end of each case removes it from
    // m_dir.
    const auto noOldFolder = [this] { fs::rename(m_old, m_dir / "guardada"); };
    const auto emptyOldFolder = [this] {
        fs::rename(m_old, m_dir / "guardada");
        fs::create_directories(m_old);
    };
    const Case cases[] = {
        {"none found, the user has none",
         noOldFolder,
         {},
         {{"YN", notDetected(), false}},
         ImportOutcome::StartedBlank},
        {"found without its parameters, no other folder",
         emptyOldFolder,
         {},
         {{"YN", withoutParameters(old), false}, {"IN", kBlank}},
         ImportOutcome::StartedBlank},
        {"the picker cancelled goes back to the question",
         emptyOldFolder,
         {std::nullopt},
         {{"YN", withoutParameters(old), true},
          {"YN", withoutParameters(old), false},
          {"IN", kBlank}},
         ImportOutcome::StartedBlank},
        {"the folder picked has no parameters",
         noOldFolder,
         {empty},
         {{"YN", notDetected(), true}, {"ST", withoutParametersStop(empty)}},
         ImportOutcome::Stopped},
        {"the program's own folder picked",
         noOldFolder,
         {m_installation.string() + "/"},
         {{"YN", notDetected(), true}, {"AL", kPickedOwn}, {"YN", notDetected(), false}},
         ImportOutcome::StartedBlank},
        {"the program installed in the old folder (found under another name)",
         [this] {
             // The installation is reached through a lower-case link at the old folder's place, so
             // the search must match names in any case and then see that the folder is this
             // program's own.
             fs::remove_all(m_old);
             fs::create_directory_symlink(m_installation, m_home / "qor_dizuda3");
         },
         {},
         {{"AL", kInstalledOverIt}},
         ImportOutcome::Stopped},
        {"declined, no other folder",
         {},
         {},
         {{"YN", confirm(" 3.00", old), false}, {"YN", kAnotherFolder, false}, {"IN", kBlankToo}},
         ImportOutcome::StartedBlank},
        {"declined, another folder wanted",
         {},
         {},
         {{"YN", confirm(" 3.00", old), false}, {"YN", kAnotherFolder, true}, {"ST", leave(old)}},
         ImportOutcome::Stopped},
        {"a later version",
         [this] { setRecord(m_old / "PARAMETR.DBF", 1, "05.10"); },
         {},
         {{"YN", confirm(" 5.10", old), true},
          {"ERRSIS", "No se tiene contemplado la actualizacion desde la version:  5.10"}},
         ImportOutcome::Stopped},
        {"INGEGRSE.DBF missing",
         [this] { fs::remove(m_old / "IngEgrSe.DBF"); },
         {},
         {{"YN", confirm(" 3.00", old), true}, {"ST", missing(old + "/INGEGRSE.DBF")}},
         ImportOutcome::Stopped},
        {"two games tables whose names differ only in case",
         [this] { fs::copy_file(m_old / "Juegos.DBF", m_old / "JUEGOS.DBF"); },
         {},
         {{"YN", confirm(" 3.00", old), true},
          {"ST",
           "En la carpeta: \r\n" + old
               + "\r\nhay archivos cuyos nombres solo difieren en mayusculas y minusculas: "
                 "JUEGOS.DBF y Juegos.DBF\r\nNo se sabe cual importar: deja solo el bueno e "
                 "intentalo de nuevo."}},
         ImportOutcome::Stopped},
        {"a folder named as the games table",
         [this] {
             // A directory under the table's name must be refused with its own message rather than
             // opened.
             fs::remove(m_old / "Juegos.DBF");
             fs::create_directory(m_old / "Juegos.DBF");
         },
         {},
         {{"YN", confirm(" 3.00", old), true},
          {"ST",
           "El archivo: \r\n" + old
               + "/Juegos.DBF\r\nno es un archivo sino una carpeta.\r\nImposible hacer la "
                 "importacion. Intentalo de nuevo."}},
         ImportOutcome::Stopped},
        {"a FIFO for the parameters table",
         [this] {
             // mkfifo is POSIX; this case ends before the confirmation question, so the parameters
             // table is checked before anything is asked.
             fs::remove(m_old / "PARAMETR.DBF");
             ASSERT_EQ(mkfifo((m_old / "PARAMETR.DBF").c_str(), 0600), 0);
         },
         {},
         {{"ST",
           "El archivo: \r\n" + old
               + "/PARAMETR.DBF\r\nno es un archivo sino una tuberia (FIFO).\r\nImposible "
                 "hacer la importacion. Intentalo de nuevo."}},
         ImportOutcome::Stopped},
        {"a text longer than its field",
         [this] {
             // Concepto is rebuilt with a 40-character DESC, and record 2 gets exactly 40
             // characters; the import must stop on that value, naming row 2 and field DESC.
             fs::rename(m_old / "Concepto.DBF", m_dir / "Concepto.DBF");
             reshape(m_dir / "Concepto.DBF",
                     m_old / "Concepto.DBF",
                     {{"CLVE", 'C', 3, 0}, {"DESC", 'C', 40, 0}});
             store::TableOpenOptions exclusive;
             exclusive.exclusive = true;
             auto t = store::Table::open(
                 store::FileSystem::native(), (m_old / "Concepto.DBF").string(), exclusive);
             ASSERT_TRUE(t);
             ASSERT_TRUE((*t)->goTo(2));
             ASSERT_TRUE((*t)->setString(1, "Alquiler del local y de las mesas, anual"));
             ASSERT_TRUE((*t)->close());
         },
         {},
         {{"YN", confirm(" 3.00", old), true},
          {"ST",
           "El archivo: \r\n" + old
               + "/Concepto.DBF\r\ntiene un dato que no cabe en esta version (renglon 2, campo "
                 "DESC).\r\nImposible importarlo sin recortarlo; corrigelo en la version "
                 "anterior e intentalo de nuevo."}},
         ImportOutcome::Stopped},
        {"a code page this program does not read",
         [this] {
             // Byte 29 of a DBF header is its code page mark; a mark the program cannot read must
             // stop the import, quoting the value in hex.
             std::string bytes = slurp(m_old / "Jugador.DBF");
             bytes[29] = char(0x65);
             spit(m_old / "Jugador.DBF", bytes);
         },
         {},
         {{"YN", confirm(" 3.00", old), true},
          {"ST",
           "El archivo: \r\n" + old
               + "/Jugador.DBF\r\nesta escrito en una pagina de codigos (0x65) que este "
                 "sistema no lee; sus acentos se perderian.\r\nImposible hacer la importacion."}},
         ImportOutcome::Stopped},
    };
    // Each case starts from the full old installation, runs the import and checks that neither
    // folder changed and no work area is left open.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            c.prepare();
        // Snapshots are taken after prepare, so what the case itself changed is part of the
        // baseline.
        const auto installation = snapshot(m_installation);
        const auto previous = snapshot(m_home);
        m_picks.assign(c.picks.begin(), c.picks.end());
        m_pickerStarts.clear();
        m_quits = 0;
        {
            // The scripted messages live only for this block, so their checks finish before the
            // quit, picker and folder checks that follow.
            ScriptedMessages messages;
            for (const Step &s : c.messages)
                messages.expect(s.kind, s.text, s.answer);
            EXPECT_EQ(DEF_VERSION(m_platform), c.outcome);
            EXPECT_TRUE(messages.done());
            for (const auto &shown : messages.log())
                if (shown.kind != "ERRSIS") {
                    // Every message but ERRSIS carries the same help key.
                    EXPECT_EQ(shown.help, "IX1V");
                }
        }
        // A blank start goes on running; each stop quits exactly once.
        EXPECT_EQ(m_quits, c.outcome == ImportOutcome::StartedBlank ? 0 : 1);
        // The picker is called once per queued pick and always opens on the home folder, the only
        // search folder set.
        EXPECT_EQ(m_pickerStarts.size(), c.picks.size());
        for (const std::string &start : m_pickerStarts)
            EXPECT_EQ(start, m_home.string());
        EXPECT_TRUE(snapshot(m_installation) == installation);
        EXPECT_TRUE(snapshot(m_home) == previous);
        // The import must close every table it opened, whatever the outcome.
        for (int n = 1; n <= store::kWorkAreas; ++n)
            EXPECT_EQ(store::aliasOf(n), "");
        // Back to the version 3 installation for the next case.
        fs::remove_all(m_home);
        fs::create_directories(m_old);
        fs::remove_all(m_dir / "guardada");
        fs::remove(m_dir / "Concepto.DBF");
        // A fresh copy of club1 refills the old folder, and the margins go back into record 1; the
        // temporary copy is removed when fresh goes out of scope.
        testsupport::TempDir fresh;
        fresh.copyFrom(testsupport::fixturesDir() / "club1");
        for (const auto &entry : fs::directory_iterator(fresh.path()))
            fs::copy_file(entry.path(), m_old / entry.path().filename());
        setRecord(m_old / "PARAMETR.DBF", 1, " 10 15");
    }
}

TEST_F(Import, CarriesEveryRowOverAndTheNextStartRebuilds)
{
    // As a Windows installation may hold them: names in other cases, a table in the other
    // code page mark, an index file the import cannot use.
    fs::rename(m_old / "Jugador.DBF", m_old / "JUGADOR.DBF");
    fs::rename(m_old / "Jugador.CDX", m_old / "JUGADOR.CDX");
    fs::rename(m_old / "IngEgrSe.DBF", m_old / "ingegrse.dbf");
    {
        // Juegos gets a different code page mark and Concepto an index of 1024 junk bytes; both
        // tables must still import.
        std::string bytes = slurp(m_old / "Juegos.DBF");
        bytes[29] = char(0x03);
        spit(m_old / "Juegos.DBF", bytes);
        spit(m_old / "Concepto.CDX", std::string(1024, 'x'));
    }
    // A folder of the organiser's under the name the import's scratch folder once had.
    fs::create_directory(m_installation / ".importacion");
    // A user's file in a folder whose name begins with ".import" must survive the removal of the
    // import's own scratch folder.
    spit(m_installation / ".importacion" / "nota.txt", "kept");
    // The old folder is snapshot and its rows read by the independent reader before the import, to
    // be compared afterwards.
    const auto previous = snapshot(m_home);
    std::map<std::string, std::vector<std::string>> expected;
    for (const char *name : kImported)
        expected[name] = testsupport::readerLiveRows(fileIn(m_old, std::string(name) + ".DBF"));
    // 342 games make sure the row comparison below has data to compare.
    ASSERT_EQ(expected["Juegos"].size(), 342u);

    {
        ScriptedMessages messages;
        messages.expect("YN", confirm(" 3.00", m_old.string()), true).expect("IN", kDone);
        EXPECT_EQ(DEF_VERSION(m_platform), ImportOutcome::Imported);
        ASSERT_TRUE(messages.done());
        EXPECT_EQ(messages.log().back().caption, "Fin de la importacion de datos");
    }
    // The import quits once so that the next start completes it.
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(snapshot(m_home) == previous);
    // Only the scratch folder the import made went.
    for (const auto &entry : fs::directory_iterator(m_installation)) {
        if (entry.path().filename().string().starts_with(".import")) {
            EXPECT_EQ(entry.path().filename(), ".importacion");
        }
    }
    EXPECT_EQ(slurp(m_installation / ".importacion" / "nota.txt"), "kept");
    for (const char *name : kImported)
        EXPECT_EQ(testsupport::readerLiveRows(fileIn(m_installation, std::string(name) + ".DBF")),
                  expected[name])
            << name;
    // Records 2 to 4 as they were, the old margins (record 1) in record 5.
    for (const std::uint32_t r : {2u, 3u, 4u})
        EXPECT_EQ(recordOf(m_installation / "PARAMETR.DBF", r),
                  recordOf(m_old / "PARAMETR.DBF", r));
    // Record 5 starts with the old margins " 10 15" and a space, and record 1 is cleared to 60
    // spaces, the width read back from field 0.
    EXPECT_EQ(recordOf(m_installation / "PARAMETR.DBF", 5).substr(0, 7), " 10 15 ");
    EXPECT_EQ(recordOf(m_installation / "PARAMETR.DBF", 1), std::string(60, ' '));
    // No games index is carried over, which the rebuild below detects.
    EXPECT_FALSE(fs::exists(m_installation / "Juegos.CDX"));
    // The tables replaced, as they were, in a backup.
    const auto taken = club::backups();
    // A single backup holds the installation's tables as they stood; its Juegos table has no live
    // rows because the blank installation had none.
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].reason, "Importacion de datos de la version anterior");
    EXPECT_EQ(testsupport::readerLiveRows(fs::path(taken[0].folder) / "Juegos.DBF"),
              std::vector<std::string>());

    // The next start finds the games index missing and rebuilds indexes and ratings.
    club::RebuildOptions options;
    // Every support file is reported present, so the missing Juegos.CDX is the only reason to
    // rebuild.
    options.supportFilePresent = [](const std::string &) { return true; };
    club::RebuildProgress quiet;
    {
        ScriptedMessages messages;
        messages
            .expect("IN",
                    "No existe el archivo\r\nJuegos.CDX\r\nProcedere a reordenar y reconstruir "
                    "archivos.")
            .expect("IN", "Procedimiento de reordenacion\r\nTERMINADO");
        // The first run rebuilds and the second only checks; the games survive the rebuild
        // unchanged and ratings are produced.
        EXPECT_EQ(club::RESTAURAR(0, quiet, options), club::RebuildOutcome::Rebuilt);
    }
    EXPECT_EQ(club::RESTAURAR(0, quiet, options), club::RebuildOutcome::Checked);
    EXPECT_EQ(testsupport::readerLiveRows(m_installation / "Juegos.DBF"), expected["Juegos"]);
    EXPECT_FALSE(testsupport::readerLiveRows(m_installation / "Ratings.DBF").empty());
}

// Tables of version 3 need not have our shape: wider fields whose values fit, a field kept
// as a memo, fields we do not have, and memo files of either flavour.
TEST_F(Import, ReadsOldTablesOfAnotherShape)
{
    // Expected rows are read from the club1 originals before the tables are reshaped.
    const std::vector<std::string> players = testsupport::readerLiveRows(m_old / "Jugador.DBF");
    const std::vector<std::string> concepts = testsupport::readerLiveRows(m_old / "Concepto.DBF");
    fs::rename(m_old / "Jugador.DBF", m_dir / "Jugador.DBF");
    fs::rename(m_old / "Concepto.DBF", m_dir / "Concepto.DBF");
    // The indexes are removed because the reshaped tables no longer match them.
    fs::remove(m_old / "Jugador.CDX");
    fs::remove(m_old / "Concepto.CDX");
    std::vector<store::FieldSpec> playerFields;
    {
        store::TableOpenOptions reading;
        reading.readOnly = true;
        reading.withoutIndex = true;
        auto t = store::Table::open(
            store::FileSystem::native(), (m_dir / "Jugador.DBF").string(), reading);
        ASSERT_TRUE(t);
        // Every field is made 10 wider than in club1 so its values fit, plus a memo field NOTA the
        // installation does not have.
        for (const store::FieldDef &f : (*t)->fields())
            playerFields.push_back({f.name, f.type, int(f.length) + 10, f.decimals});
        playerFields.push_back({"NOTA", 'M', 10, 0});
    }
    reshape(m_dir / "Jugador.DBF", m_old / "jugador.dbf", playerFields);
    // CLVE widened to 5, DESC held as a memo and an extra memo OTRO; the imported rows must still
    // equal the originals.
    reshape(m_dir / "Concepto.DBF",
            m_old / "CONCEPTO.DBF",
            {{"CLVE", 'C', 5, 0}, {"DESC", 'M', 10, 0}, {"OTRO", 'M', 10, 0}});
    // Memos in the players' table, whose memo file takes the other flavour.
    {
        store::TableOpenOptions exclusive;
        exclusive.exclusive = true;
        auto t = store::Table::open(
            store::FileSystem::native(), (m_old / "jugador.dbf").string(), exclusive);
        ASSERT_TRUE(t);
        const int nota = (*t)->fieldIndex("NOTA");
        // Records 1 to 4 get notes, so the memo file holds data whose pointers are then moved.
        for (std::uint32_t r = 1; r <= 4; ++r) {
            ASSERT_TRUE((*t)->goTo(r));
            ASSERT_TRUE((*t)->setMemo(nota, "Nota larga del jugador " + std::to_string(r)));
        }
        ASSERT_TRUE((*t)->close());
    }
    // fileIn finds the memo file whatever case its name was given when it was created.
    moveMemosToTheSecondKilobyte(m_old / "jugador.dbf", fileIn(m_old, "jugador.fpt"), "NOTA");
    // Byte 29 set to zero leaves both tables with no code page mark.
    for (const char *table : {"jugador.dbf", "CONCEPTO.DBF"}) {
        std::string bytes = slurp(m_old / table);
        bytes[29] = char(0x00);
        spit(m_old / table, bytes);
    }

    ScriptedMessages messages;
    messages.expect("YN", confirm(" 3.00", m_old.string()), true).expect("IN", kDone);
    EXPECT_EQ(DEF_VERSION(m_platform), ImportOutcome::Imported);
    EXPECT_EQ(testsupport::readerLiveRows(m_installation / "Jugador.DBF"), players);
    EXPECT_EQ(testsupport::readerLiveRows(m_installation / "Concepto.DBF"), concepts);
}

// A write that fails anywhere in the import (the backup, the checks, the parameters, the
// tables) leaves the installation's tables as they were.
TEST_F(Import, AFailedWriteAnywhereLeavesTheTablesAsTheyWere)
{
    store::FaultInjectingFileSystem faulty(store::FileSystem::native());
    store::setFileSystem(&faulty);
    // Restore's destructor puts the native file system back even when an ASSERT leaves the test
    // early.
    struct Restore
    {
        ~Restore() { store::setFileSystem(nullptr); }
    } restore;
    const auto before = snapshot(m_installation);
    const fs::path pristine = m_dir / "pristine";
    // pristine is a copy of the blank installation, restored before each failing run.
    fs::copy(m_installation, pristine, fs::copy_options::recursive);

    std::uint64_t writes = 0;
    {
        // A clean run answering yes to everything counts the writes the import makes.
        testsupport::CapturedMessages messages; // answers yes to everything
        messages.answer = true;
        faulty.resetCounts();
        EXPECT_EQ(DEF_VERSION(m_platform), ImportOutcome::Imported);
        writes = faulty.count(store::FaultInjectingFileSystem::Operation::Write);
    }
    const auto imported = snapshot(m_installation, false);
    // More than 50 writes shows the counter saw the import's work; each of them is then failed in
    // turn.
    ASSERT_GT(writes, 50u);
    for (std::uint64_t nth = 1; nth <= writes; ++nth) {
        SCOPED_TRACE("failing write " + std::to_string(nth) + " of " + std::to_string(writes));
        fs::remove_all(m_installation);
        fs::copy(pristine, m_installation, fs::copy_options::recursive);
        testsupport::CapturedMessages messages;
        messages.answer = true;
        faulty.resetCounts();
        // Only the nth write of this run fails, and clearFault right after keeps the test's own
        // file work from failing.
        faulty.inject({store::FaultInjectingFileSystem::Operation::Write, nth});
        const ImportOutcome outcome = DEF_VERSION(m_platform);
        faulty.clearFault();
        ASSERT_FALSE(messages.shown.empty());
        const std::string &last = messages.shown.back();
        // A failure that costs nothing (in the trial of the old rows) lets the import end
        // as without it.
        if (outcome == ImportOutcome::Imported)
            EXPECT_EQ(last, std::string("IN: ") + kDone);
        else
            EXPECT_TRUE(last.rfind("ST: ", 0) == 0 || last.rfind("ERRSIS: ", 0) == 0) << last;
        // A run that still reports Imported must leave the files of the clean run; any other must
        // leave the installation as it was; backups and the scratch folder stay out of both
        // snapshots.
        const auto &expected = outcome == ImportOutcome::Imported ? imported : before;
        const auto after = snapshot(m_installation, false);
        // Changed or missing names are listed plainly and extra ones with "+", so a mismatch names
        // its files at once.
        std::string differing;
        for (const auto &[name, bytes] : expected)
            if (!after.count(name) || after.at(name) != bytes)
                differing += " " + name;
        for (const auto &[name, bytes] : after)
            if (!expected.count(name))
                differing += " +" + name;
        EXPECT_EQ(differing, "") << last;
        // Whatever write failed, no table may be left open.
        for (int n = 1; n <= store::kWorkAreas; ++n)
            EXPECT_EQ(store::aliasOf(n), "");
    }
}
