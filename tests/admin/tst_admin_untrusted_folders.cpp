// zarvendo-admin over folders crafted to mislead it, each run a real process bounded by a
// timeout: backup lists and journals naming places outside the installation, a list of
// 200 GB, FIFOs and a folder where files should be, two tables whose names differ only in
// case, a folder the import did not make under its scratch name, an old folder that cannot
// be read, an import into a folder without an installation. Every refusal says why, exits
// with a status that is not 0 and leaves every file inside and around the installation as
// it was; nothing outside the installation ever changes; the program still starts after.

#include "store/engine/Table.h"
#include "support/Environment.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/TreeState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testsupport::State;

namespace {

// Far beyond any run of these commands, even on a loaded machine; a run that blocks (on a
// FIFO, say) is killed at the end of it.
constexpr int kTimeoutSeconds = 120;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path &p, const std::string &bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// An installation three folders down in the test's folder (so that names climbing out of it,
// or out of its backups, still land where the test looks), with a whole backup; beside it a
// version 3 installation "QOR_Dizuda3" with the club1 tables.
struct Folders
{
    Folders()
    {
        fs::create_directories(club.parent_path());
        EXPECT_EQ(testsupport::runProcess({ZARVENDO_ADMIN, "init", club.string()}).exitCode, 0);
        EXPECT_EQ(testsupport::runProcess({ZARVENDO_ADMIN, "backup", club.string()}).exitCode, 0);
        const auto listed = testsupport::runProcess({ZARVENDO_ADMIN, "backups", club.string()});
        backup = listed.out.substr(0, listed.out.find(' '));
        EXPECT_EQ(backup.size(), 15u) << listed.out;
        fs::create_directories(old);
        for (const auto &entry : fs::directory_iterator(testsupport::fixturesDir() / "club1"))
            fs::copy_file(entry.path(), old / entry.path().filename());
        fs::permissions(old, fs::perms::owner_all, fs::perm_options::add);
        for (const auto &entry : fs::directory_iterator(old))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        // Version 3 kept its print margins in record 1 of its parameters.
        auto t = store::Table::open(store::FileSystem::native(),
                                    (old / "PARAMETR.DBF").string(),
                                    store::TableOpenOptions{.exclusive = true});
        EXPECT_TRUE(t && (*t)->goTo(1) && (*t)->setString(0, " 10 15") && (*t)->close());
    }
    ~Folders() { fs::permissions(old, fs::perms::owner_all, fs::perm_options::add); }

    fs::path backupFolder() const { return club / "Respaldos" / backup; }
    // A copy of the backup under another name, its list then edited by `edit`.
    std::string craftedBackup(const std::function<void(const fs::path &list)> &edit) const
    {
        const std::string name = "21000101-000000";
        fs::copy(backupFolder(), club / "Respaldos" / name);
        edit(club / "Respaldos" / name / "Respaldo.txt");
        return name;
    }
    // The list's line of the games table, without the name.
    std::string gamesLine() const
    {
        std::istringstream list(slurp(backupFolder() / "Respaldo.txt"));
        for (std::string line; std::getline(list, line);)
            if (line.ends_with(" Juegos.DBF"))
                return line.substr(0, line.size() - std::string("Juegos.DBF").size());
        return {};
    }

    testsupport::TempDir root;
    fs::path club = root / "a" / "b" / "club";
    fs::path old = root / "QOR_Dizuda3";
    std::string backup;
    std::string crafted;            // the name of a crafted backup
    State kept;                     // what a case keeps to compare afterwards
    std::vector<std::string> runAs; // a command that runs the admin tool (empty: directly)
    std::string cannot;             // why the case cannot be made on this machine
};

// One run of the tool: its arguments, the exit status, texts it must print (out or err),
// and whether it must leave everything as it was (otherwise only the installation may
// change, and the first-start marker of a finished import).
struct ToolRun
{
    std::function<std::vector<std::string>(const Folders &)> args;
    int exitCode;
    std::vector<std::function<std::string(const Folders &)>> says;
    bool refused = true;
};

std::function<std::string(const Folders &)> text(const std::string &t)
{
    return [t](const Folders &) { return t; };
}

// The command that keeps a run from reading what its permissions forbid although the tests
// run as root (who reads everything): the capabilities that override them dropped. nullopt
// when the folder cannot be made unreadable here.
std::optional<std::vector<std::string>> withoutOverridingPermissions(const fs::path &locked)
{
    std::vector<std::string> command;
    if (geteuid() == 0)
        command = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search"};
    std::vector<std::string> probe = command;
    probe.insert(probe.end(), {"/bin/ls", locked.string()});
    if (testsupport::runProcess(probe, {}, kTimeoutSeconds).exitCode == 0)
        return std::nullopt;
    return command;
}

struct Case
{
    const char *what;
    std::function<void(Folders &)> craft;
    std::vector<ToolRun> runs;
    // After the runs: what else must hold.
    std::function<void(const Folders &)> check;
};

const char kImported[] = "Arranca de nuevo el sistema para concluir la importacion.";

std::vector<std::string> importFromOld(const Folders &f)
{
    return {"import-installation", f.club.string(), f.old.string()};
}

ToolRun refusedImport(std::function<std::string(const Folders &)> says)
{
    return {importFromOld, 1, {std::move(says)}};
}

} // namespace

TEST(UntrustedFolders, RefusedClearlyChangingNothingAndTheProgramStillStarts)
{
    const char *savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> config
        = savedConfig ? std::optional<std::string>(savedConfig) : std::nullopt;
    const auto damagedBackup = [](const std::string &why) {
        return std::vector<ToolRun>{
            {[](const Folders &f) {
                 return std::vector<std::string>{"backups", f.club.string()};
             },
             0,
             {[why](const Folders &f) { return f.crafted + "  respaldo danado: "; },
              text(why),
              [](const Folders &f) { return f.backup + "  "; }}},
            {[](const Folders &f) {
                 return std::vector<std::string>{"restore", f.club.string(), f.crafted};
             },
             1,
             {[](const Folders &f) {
                 return "ERROR: El respaldo " + f.crafted + " esta danado y no se puede restaurar";
             }}},
        };
    };
    const auto startsReadOnly
        = [](const Folders &f) { return "(" + f.backup + ") en Utilerias->Respaldos"; };
    const Case cases[] = {
        {"a list of 200 GB",
         [](Folders &f) {
             f.crafted = f.craftedBackup(
                 [](const fs::path &list) { fs::resize_file(list, 200ULL << 30); });
         },
         damagedBackup("mide 214748364800 bytes")},
        {"a FIFO for a list",
         [](Folders &f) {
             f.crafted = f.craftedBackup([](const fs::path &list) {
                 fs::remove(list);
                 ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
             });
         },
         damagedBackup("a FIFO (named pipe), not a file")},
        {"a list copying a file from outside the backup",
         [](Folders &f) {
             fs::copy_file(f.backupFolder() / "Juegos.DBF", f.club.parent_path() / "outside.DBF");
             const std::string line = f.gamesLine() + "../../../outside.DBF\n";
             f.crafted
                 = f.craftedBackup([&](const fs::path &list) { spit(list, slurp(list) + line); });
         },
         damagedBackup("nombra un archivo que no es de la instalacion: ../../../outside.DBF")},
        {"a list removing a file outside the installation",
         [](Folders &f) {
             spit(f.club.parent_path() / "victim.DBF", "not the club's");
             f.crafted = f.craftedBackup(
                 [](const fs::path &list) { spit(list, slurp(list) + "ausente=../victim.DBF\n"); });
         },
         damagedBackup("nombra un archivo que no es de la instalacion: ../victim.DBF")},
        {"a journal of renames naming a place outside, left by a failing rename",
         [](Folders &f) {
             spit(f.root / "outside.txt.restaurando", "not the club's");
             spit(f.club / "Restauracion.pendiente",
                  "respaldo=" + f.backup
                      + "\nponer=../../../outside.txt.restaurando/../../../outside.txt\n");
         },
         {{[](const Folders &f) {
               return std::vector<std::string>{"startup-check", f.club.string()};
           },
           1,
           {text("El sistema inicia solo para consultar la informacion"), startsReadOnly}},
          {[](const Folders &f) {
               return std::vector<std::string>{"backup", f.club.string()};
           },
           1,
           {startsReadOnly}},
          {[](const Folders &f) {
               return std::vector<std::string>{"rebuild", f.club.string()};
           },
           1,
           {startsReadOnly}},
          {[](const Folders &f) {
               return std::vector<std::string>{"restore", f.club.string(), f.backup};
           },
           0,
           {text("La informacion quedo como estaba el")},
           false}},
         [](const Folders &f) { EXPECT_FALSE(fs::exists(f.club / "Restauracion.pendiente")); }},
        {"two games tables whose names differ only in case",
         [](Folders &f) {
             store::TableOpenOptions reading{.readOnly = true, .withoutIndex = true};
             auto games = store::Table::open(
                 store::FileSystem::native(), (f.old / "Juegos.DBF").string(), reading);
             ASSERT_TRUE(games);
             std::vector<store::FieldSpec> fields;
             for (const store::FieldDef &d : (*games)->fields())
                 fields.push_back({d.name, d.type, int(d.length), d.decimals});
             ASSERT_TRUE(store::Table::create(
                 store::FileSystem::native(), (f.old / "JUEGOS.DBF").string(), fields));
         },
         {refusedImport([](const Folders &f) {
             return "En la carpeta:  " + f.old.string()
                    + " hay archivos cuyos nombres solo difieren en mayusculas y minusculas: "
                      "JUEGOS.DBF y Juegos.DBF";
         })}},
        {"a folder .importacion of the organiser's in the installation",
         [](Folders &f) {
             fs::create_directories(f.club / ".importacion");
             spit(f.club / ".importacion" / "nota.txt", "kept");
             f.kept = testsupport::treeState(f.club / ".importacion");
         },
         {{importFromOld, 0, {text(kImported)}, false}},
         [](const Folders &f) {
             EXPECT_EQ(
                 testsupport::treeChanges(f.kept, testsupport::treeState(f.club / ".importacion")),
                 "");
             for (const auto &entry : fs::directory_iterator(f.club))
                 EXPECT_TRUE(entry.path().filename() == ".importacion"
                             || !entry.path().filename().string().starts_with(".import"))
                     << entry.path();
         }},
        {"the old installation itself in the installation, named .importacion",
         [](Folders &f) {
             fs::rename(f.old, f.club / ".importacion");
             f.old = f.club / ".importacion";
             f.kept = testsupport::treeState(f.old);
         },
         {{importFromOld, 0, {text(kImported)}, false}},
         [](const Folders &f) {
             EXPECT_EQ(testsupport::treeChanges(f.kept, testsupport::treeState(f.old)), "");
         }},
        {"a FIFO for the parameters table",
         [](Folders &f) {
             fs::remove(f.old / "PARAMETR.DBF");
             ASSERT_EQ(mkfifo((f.old / "PARAMETR.DBF").c_str(), 0600), 0);
         },
         {refusedImport([](const Folders &f) {
             return "El archivo:  " + (f.old / "PARAMETR.DBF").string()
                    + " no es un archivo sino una tuberia (FIFO).";
         })}},
        {"a folder named as the games table",
         [](Folders &f) {
             fs::remove(f.old / "Juegos.DBF");
             fs::create_directory(f.old / "Juegos.DBF");
         },
         {refusedImport([](const Folders &f) {
             return "El archivo:  " + (f.old / "Juegos.DBF").string()
                    + " no es un archivo sino una carpeta.";
         })}},
        {"an old folder that cannot be read",
         [](Folders &f) {
             fs::permissions(f.old, fs::perms::none);
             if (auto command = withoutOverridingPermissions(f.old))
                 f.runAs = *command;
             else
                 f.cannot = "a folder cannot be made unreadable here";
         },
         {refusedImport([](const Folders &f) {
             return "No fue posible leer la carpeta:  " + f.old.string()
                    + " (no hay permiso de leerla) Imposible hacer la importacion.";
         })}},
        {"an import into a folder without an installation",
         [](Folders &f) { fs::create_directory(f.root / "vacia"); },
         {{[](const Folders &f) {
               return std::vector<std::string>{
                   "import-installation", (f.root / "vacia").string(), f.old.string()};
           },
           1,
           {[](const Folders &f) {
               return "La carpeta:  " + (f.root / "vacia").string()
                      + " no tiene una instalacion de este sistema (falta el archivo "
                        "Concepto.DBF).";
           }}}}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        setenv("XDG_CONFIG_HOME", (f.root / "config").c_str(), 1);
        c.craft(f);
        if (!f.cannot.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << f.cannot << "\n";
            continue;
        }
        for (const ToolRun &run : c.runs) {
            std::vector<std::string> argv = f.runAs;
            argv.push_back(ZARVENDO_ADMIN);
            for (const std::string &a : run.args(f))
                argv.push_back(a);
            SCOPED_TRACE(argv[f.runAs.size() + 1]);
            const State before = testsupport::treeState(f.root.path());
            const auto r = testsupport::runProcess(argv, {}, kTimeoutSeconds);
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitCode, run.exitCode) << r.out << r.err;
            for (const auto &says : run.says)
                EXPECT_NE((r.out + r.err).find(says(f)), std::string::npos)
                    << says(f) << "\nnot in:\n"
                    << r.out << r.err;
            const State after = testsupport::treeState(f.root.path());
            if (run.refused)
                EXPECT_EQ(testsupport::treeChanges(before, after), "");
            else
                EXPECT_EQ(
                    testsupport::treeChanges(before, after, {"a/b/club/", "+a/b/club/", "+config"}),
                    "");
        }
        if (c.check)
            c.check(f);
        const auto start = testsupport::runProcess(
            {ZARVENDO_ADMIN, "startup-check", f.club.string()}, {}, kTimeoutSeconds);
        EXPECT_FALSE(start.timedOut);
        EXPECT_EQ(start.exitCode, 0) << start.out << start.err;
    }
    if (config)
        setenv("XDG_CONFIG_HOME", config->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
