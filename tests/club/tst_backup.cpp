// Backups and restores of an installation on real files: what a backup holds, a restore
// giving the folder back byte for byte (after a rebuild cut short by an injected failure
// too), restores refused while another process uses the tables, a restore cut short by the
// death of its process and finished at the next start, and damaged or unfinished backups.

#include "club/Backup.h"
#include "club/Rebuild.h"
#include "core/Session.h"
#include "store/TableAccess.h"
#include "store/io/FaultInjectingFileSystem.h"
#include "support/CapturedMessages.h"
#include "support/ChildProcess.h"
#include "support/Environment.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "support/TreeState.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace club;
using store::FaultInjectingFileSystem;
namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void spit(const fs::path &p, const std::string &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every file of the installation folder with its bytes; the backups themselves left out,
// and the marker of a copy working alone, which holds no data (a process that dies holding
// it leaves it behind, and the next check of the marker clears it).
Snapshot snapshot(const fs::path &folder)
{
    Snapshot files;
    for (const auto &e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() != "TodFuera.DBF")
            files[e.path().filename().string()] = slurp(e.path());
    return files;
}

using Captured = testsupport::CapturedMessages;

RebuildOptions rebuildOptions(const std::string &backupReason = {})
{
    RebuildOptions o;
    o.supportFilePresent = [](const std::string &) { return true; };
    o.backupReason = backupReason;
    return o;
}

class Backups : public testing::Test
{
protected:
    void SetUp() override
    {
        m_dir.copyFrom(testsupport::fixturesDir() / "club1");
        use(m_dir.path());
    }
    void TearDown() override
    {
        store::CIERRA();
        store::setFileSystem(nullptr);
        core::Session::instance().aliases.clear();
        core::Session::instance().closeMainWindow = nullptr;
        core::Session::instance().FINORM = true;
    }
    static void use(const fs::path &folder)
    {
        core::Session::instance().setInstallationFolder(folder.string());
    }
    fs::path at(const std::string &name) const { return m_dir.path() / name; }

    // Changes across the folder: a table and its index, a new index, a file gone, the
    // tournament file made.
    void changeEverything()
    {
        std::string games = slurp(at("Juegos.DBF"));
        games[games.size() / 2] ^= 0x5a;
        spit(at("Juegos.DBF"), games + "x");
        spit(at("Jugador.CDX"), "not an index");
        spit(at("OTRO.CDX"), "left by someone");
        fs::remove(at("Concepto.DBF"));
        spit(at("Torneo.INI"), "[Torneo]\nNumero=0001\n");
    }

    testsupport::TempDir m_dir;
};

TEST_F(Backups, AWholeBackupIsListedAndItsRestoreGivesTheFolderBackByteForByte)
{
    const Snapshot before = snapshot(m_dir.path());
    auto taken = backup({}, "Antes de probar");
    ASSERT_TRUE(taken.isOk()) << taken.status().toString();
    EXPECT_TRUE(taken->whole);
    EXPECT_EQ(taken->folder, m_dir.path().string() + "/Respaldos/" + taken->name + "/");
    EXPECT_EQ(taken->name.size(), 15u);
    EXPECT_EQ(taken->name[8], '-');
    // Every table, index and memo file, and the tournament file noted as absent.
    std::map<std::string, bool> files;
    for (const BackupFile &f : taken->files) {
        files[f.name] = f.present;
        if (f.present) {
            EXPECT_EQ(slurp(fs::path(taken->folder) / f.name), before.at(f.name)) << f.name;
            EXPECT_EQ(f.size, before.at(f.name).size());
        }
    }
    std::map<std::string, bool> expected{{"Torneo.INI", false}};
    for (const auto &[name, bytes] : before)
        expected[name] = true;
    EXPECT_EQ(files, expected);

    // Listed with its reason and moment; a second backup of the same second comes first.
    auto second = backup({"Juegos.DBF"}, "Otro");
    ASSERT_TRUE(second.isOk());
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, second->name);
    EXPECT_EQ(listed[1].name, taken->name);
    EXPECT_EQ(listed[1].reason, "Antes de probar");
    EXPECT_EQ(listed[1].taken, taken->taken);
    EXPECT_EQ(listed[1].bytes(), taken->bytes());
    EXPECT_EQ(listed[1].files.size(), taken->files.size());

    changeEverything();
    testsupport::ScriptedMessages none;
    int placed = 0;
    RestoreOptions options;
    options.placed = [&](const std::string &) { ++placed; };
    ASSERT_TRUE(restore(taken->name, options));
    EXPECT_EQ(snapshot(m_dir.path()), before);
    EXPECT_EQ(placed, int(taken->files.size()) + 1); // OTRO.CDX removed as well
    for (int n = 1; n <= store::kWorkAreas; ++n)
        EXPECT_EQ(store::aliasOf(n), "");
}

TEST_F(Backups, APartialBackupPutsBackOnlyItsFilesAndRemovesThoseItFoundAbsent)
{
    const Snapshot before = snapshot(m_dir.path());
    // Names in any case; the folder's own spelling is kept.
    auto taken = backup({"juegos.dbf", "JUEGOS.CDX", "torneo.ini"}, "Cierre del torneo");
    ASSERT_TRUE(taken.isOk()) << taken.status().toString();
    ASSERT_EQ(taken->files.size(), 3u);
    EXPECT_EQ(taken->files[0].name, "Juegos.DBF");
    EXPECT_EQ(taken->files[1].name, "Juegos.CDX");
    EXPECT_FALSE(taken->files[2].present);
    EXPECT_FALSE(taken->whole);

    changeEverything();
    Snapshot expected = snapshot(m_dir.path());
    expected["Juegos.DBF"] = before.at("Juegos.DBF");
    expected.erase("Torneo.INI");
    ASSERT_TRUE(restore(taken->name));
    EXPECT_EQ(snapshot(m_dir.path()), expected);
}

// The backup the rebuild takes first gives back the folder as it was before a rebuild that
// failed half way; the failure is injected at the middle of the rebuild's own writes.
TEST_F(Backups, TheRebuildsBackupUndoesARebuildCutShortHalfWay)
{
    const Snapshot before = snapshot(m_dir.path());
    FaultInjectingFileSystem faulty(store::FileSystem::native());
    store::setFileSystem(&faulty);
    std::uint64_t backupWrites = 0, allWrites = 0;
    {
        // Counted on copies: the backup alone, then the backup and the rebuild.
        testsupport::TempDir first, second;
        first.copyFrom(m_dir.path());
        second.copyFrom(m_dir.path());
        Captured messages;
        use(first.path());
        faulty.resetCounts();
        ASSERT_TRUE(backup({}, "Reordenar").isOk());
        backupWrites = faulty.count(FaultInjectingFileSystem::Operation::Write);
        use(second.path());
        faulty.resetCounts();
        RebuildProgress quiet;
        ASSERT_EQ(RESTAURAR(1, quiet, rebuildOptions("Reordenar")), RebuildOutcome::Rebuilt);
        allWrites = faulty.count(FaultInjectingFileSystem::Operation::Write);
        ASSERT_GT(allWrites, backupWrites + 10);
    }
    use(m_dir.path());
    {
        Captured messages;
        faulty.inject({FaultInjectingFileSystem::Operation::Write,
                       backupWrites + (allWrites - backupWrites) / 2,
                       true});
        RebuildProgress quiet;
        EXPECT_EQ(RESTAURAR(1, quiet, rebuildOptions("Reordenar")), RebuildOutcome::Failed);
        EXPECT_TRUE(faulty.fired());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].rfind("ERRSIS: No fue posible reconstruir", 0), 0u);
    }
    faulty.clearFault();
    EXPECT_NE(snapshot(m_dir.path()), before);
    const auto listed = backups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, "Reordenar");
    ASSERT_TRUE(restore(listed[0].name));
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

TEST_F(Backups, ARestoreIsRefusedWhileAnotherProcessUsesTheTables)
{
    auto taken = backup({}, "Prueba");
    ASSERT_TRUE(taken.isOk());
    changeEverything();
    // Concepto.DBF is gone: put it back so that the other process can open every table.
    fs::copy_file(fs::path(taken->folder) / "Concepto.DBF", at("Concepto.DBF"));
    const Snapshot changed = snapshot(m_dir.path());

    struct Case
    {
        const char *what;
        std::function<bool()> hold;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"a table open", [] { return store::ABREARCHIVO("CtasClub").isOk(); }, {}},
        {"the marker of working alone",
         [] { return store::TODOSFUERA("M"); },
         {"ERROR: El usuario:  esta ocupando el sistema por completo.\r\nIntenta entrar mas "
          "tarde"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildProcess other([&](testsupport::ChildProcess &self) {
            if (!c.hold())
                return 1;
            self.signal();
            self.await();
            store::CIERRA();
            return 0;
        });
        ASSERT_TRUE(other.await());
        {
            Captured messages;
            const core::Status st = restore(taken->name);
            EXPECT_TRUE(st.isBusy()) << st.toString();
            EXPECT_EQ(messages.shown, c.messages);
        }
        EXPECT_EQ(snapshot(m_dir.path()), changed);
        other.signal();
        EXPECT_EQ(other.wait(), 0);
    }
    // Once the other process has gone, the restore goes through.
    store::TODOSFUERA("D");
    ASSERT_TRUE(restore(taken->name));
    EXPECT_NE(snapshot(m_dir.path()), changed);
}

// A backup folder copied under another name, its list then edited by `edit`.
std::string craftedCopy(const BackupInfo &of,
                        const std::string &name,
                        const std::function<void(const fs::path &list)> &edit)
{
    const fs::path copy = fs::path(of.folder).parent_path().parent_path() / name;
    fs::copy(of.folder, copy);
    edit(copy / "Respaldo.txt");
    return name;
}

// The installation three folders down in the test's folder, so that a name climbing out of
// it or out of its backups still lands inside the test's folder, where it is watched.
class Untrusted : public Backups
{
protected:
    void SetUp() override
    {
        Backups::SetUp();
        fs::create_directories(m_club);
        for (const auto &e : fs::directory_iterator(m_dir.path()))
            if (e.is_regular_file())
                fs::rename(e.path(), m_club / e.path().filename());
        use(m_club);
        spit(m_dir / "victim.DBF", "not the club's");
        spit(m_dir / "a" / "victim.DBF", "not the club's either");
    }
    fs::path m_club = m_dir / "a" / "b" / "club";
};

TEST_F(Untrusted, AListNamingAnythingButTheInstallationsOwnFilesIsDamagedAndNothingIsTouched)
{
    auto taken = backup({}, "Prueba");
    ASSERT_TRUE(taken.isOk()) << taken.status().toString();
    // The copy of the games table climbing out of the backup reads as a good copy would.
    std::string gamesLine;
    {
        std::istringstream list(slurp(fs::path(taken->folder) / "Respaldo.txt"));
        for (std::string line; std::getline(list, line);)
            if (line.ends_with(" Juegos.DBF"))
                gamesLine = line.substr(0, line.size() - std::string("Juegos.DBF").size());
    }
    ASSERT_FALSE(gamesLine.empty());
    fs::copy_file(fs::path(taken->folder) / "Juegos.DBF", m_dir / "a" / "b" / "outside.DBF");
    spit(m_club / "Notas.txt", "the organiser's own notes");
    const auto appendLine = [](const std::string &line) {
        return [line](const fs::path &list) { spit(list, slurp(list) + line + "\n"); };
    };
    struct Case
    {
        const char *what;
        std::function<void(const fs::path &)> edit;
        std::string damage;
    };
    const Case cases[] = {
        {"a copy from outside the backup",
         appendLine(gamesLine + "../../../outside.DBF"),
         "nombra un archivo que no es de la instalacion: ../../../outside.DBF"},
        {"a file to remove outside the installation",
         appendLine("ausente=../../../victim.DBF"),
         "nombra un archivo que no es de la instalacion: ../../../victim.DBF"},
        {"a file of no table, index, memo or tournament",
         appendLine("ausente=Notas.txt"),
         "nombra un archivo que no es de la instalacion: Notas.txt"},
        {"a file named twice", appendLine("ausente=JUEGOS.DBF"), "nombra dos veces el archivo"},
        {"larger than any list",
         [](const fs::path &list) { fs::resize_file(list, 200ULL << 30); },
         "mide 214748364800 bytes"},
        {"a FIFO for a list",
         [](const fs::path &list) {
             fs::remove(list);
             ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
         },
         "a FIFO (named pipe), not a file"},
        {"no list", [](const fs::path &list) { fs::remove(list); }, "open (No such file"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name
            = craftedCopy(*taken, "21000101-00000" + std::to_string(n++), c.edit);
        const auto before = testsupport::treeState(m_dir.path());
        Captured messages;
        const auto listed = backups();
        ASSERT_EQ(listed.size(), std::size_t(n + 1)); // the good one listed as well
        EXPECT_EQ(listed.back().name, taken->name);
        EXPECT_EQ(listed.back().damage, "");
        EXPECT_EQ(listed.front().name, name);
        EXPECT_NE(listed.front().damage.find(c.damage), std::string::npos) << listed.front().damage;
        EXPECT_TRUE(listed.front().files.empty());
        RestoreOptions options;
        options.undoReason = "Antes de restaurar";
        const core::Status st = restore(name, options);
        EXPECT_TRUE(st.isCorruption() || st.isIOError()) << st.toString();
        EXPECT_NE(st.toString().find("Respaldo.txt"), std::string::npos) << st.toString();
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(testsupport::treeChanges(before, testsupport::treeState(m_dir.path())), "");
    }
}

// A journal of renames that cannot be carried through (names climbing out of the folder,
// too large, a FIFO) changes nothing, refuses every write, and names the backup to restore:
// the one it was putting back, or else the newest whole one; that restore mends the folder.
TEST_F(Untrusted, ARestoreThatCannotBeFinishedLeavesTheProgramReadingUntilItsBackupIsBack)
{
    auto older = backup({}, "Completo");
    auto partial = backup({"Juegos.DBF"}, "Solo juegos");
    auto newer = backup({}, "Otro completo");
    ASSERT_TRUE(older.isOk() && partial.isOk() && newer.isOk());
    const std::string journal = (m_club / "Restauracion.pendiente").string();
    struct Case
    {
        const char *what;
        std::function<void()> write;
        const BackupInfo &advised;
    };
    const Case cases[] = {
        {"a copy put outside the installation",
         [&] {
             spit(journal,
                  "respaldo=" + older->name
                      + "\nponer=../../../victim.DBF.restaurando/../../../victim.DBF\n");
             spit(m_dir / "victim.DBF.restaurando", "would take the victim's place");
         },
         *older},
        {"a file removed outside the installation, no backup named",
         [&] { spit(journal, "quitar=../../../victim.DBF\n"); },
         *newer},
        {"the partial backup named, a line of another kind",
         [&] { spit(journal, "respaldo=" + partial->name + "\nborrar=Juegos.DBF\n"); },
         *partial},
        {"larger than any journal",
         [&] {
             spit(journal, "respaldo=" + older->name + "\n");
             fs::resize_file(journal, 200ULL << 30);
         },
         *newer},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }, *newer},
    };
    RebuildProgress quiet;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string games = slurp(m_club / "Juegos.DBF");
        games[games.size() - 10] ^= 0x11;
        spit(m_club / "Juegos.DBF", games);
        c.write();
        const auto before = testsupport::treeState(m_dir.path());
        const std::string advice = "Para dejar la informacion como estaba restaura el respaldo del "
                                   + c.advised.taken + " (" + c.advised.name
                                   + ") en Utilerias->Respaldos";
        {
            Captured messages;
            EXPECT_EQ(RESTAURAR(0, quiet, rebuildOptions()), RebuildOutcome::ReadOnly);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].rfind("ERROR: No fue posible terminar de restaurar el "
                                              "respaldo:\r\n",
                                              0),
                      0u);
            EXPECT_TRUE(messages.shown[0].ends_with(
                advice + "\r\nEl sistema inicia solo para consultar la informacion"))
                << messages.shown[0];
        }
        const std::string readOnly = "El sistema solo permite consultar la informacion: no pudo "
                                     "terminar de restaurar un respaldo.\r\n"
                                     + advice;
        EXPECT_EQ(core::Session::instance().readOnly, readOnly);
        {
            // Every write refused, saying so: a row, a table held alone, a backup, a rebuild,
            // the restore of another partial backup.
            Captured messages;
            auto alias = store::ABREARCHIVO("Jugador");
            ASSERT_TRUE(alias.isOk());
            EXPECT_FALSE(store::LOCKR(1, -1, *alias));
            EXPECT_FALSE(store::LOCKR(1, 0, *alias));
            store::CIERRA();
            EXPECT_FALSE(store::ABREARCHIVO("Juegos", false).isOk());
            EXPECT_EQ(messages.shown, std::vector<std::string>(3, "ERROR: " + readOnly));
            const auto refused = backup({}, "Prueba");
            ASSERT_FALSE(refused.isOk());
            EXPECT_TRUE(refused.status().message().ends_with(advice))
                << refused.status().toString();
            EXPECT_EQ(RESTAURAR(1, quiet, rebuildOptions()), RebuildOutcome::Failed);
            if (&c.advised != &*partial) {
                EXPECT_FALSE(restore(partial->name));
            }
        }
        EXPECT_EQ(testsupport::treeChanges(before, testsupport::treeState(m_dir.path())), "");

        ASSERT_TRUE(restore(c.advised.name)) << c.advised.name;
        EXPECT_EQ(core::Session::instance().readOnly, "");
        EXPECT_FALSE(fs::exists(journal));
        for (const BackupFile &f : c.advised.files) {
            if (f.present) {
                EXPECT_EQ(slurp(m_club / f.name), slurp(fs::path(c.advised.folder) / f.name));
            }
        }
        EXPECT_EQ(slurp(m_dir / "victim.DBF"), "not the club's");
        fs::remove(m_dir / "victim.DBF.restaurando");
        Captured none;
        EXPECT_EQ(RESTAURAR(0, quiet, rebuildOptions()), RebuildOutcome::Checked);
        EXPECT_TRUE(none.shown.empty());
    }
}

// A restore whose process dies between two renames leaves a mix of two moments; the next
// start-up check carries it through.
TEST_F(Backups, ARestoreCutShortByTheDeathOfItsProcessIsFinishedAtTheNextStart)
{
    auto taken = backup({}, "Prueba");
    ASSERT_TRUE(taken.isOk());
    const Snapshot backedUp = snapshot(m_dir.path());
    changeEverything();
    const Snapshot changed = snapshot(m_dir.path());

    testsupport::ChildProcess restoring([&](testsupport::ChildProcess &) {
        RestoreOptions options;
        int placed = 0;
        options.placed = [&](const std::string &) {
            if (++placed == 4)
                _exit(7);
        };
        restore(taken->name, options);
        return 0;
    });
    ASSERT_EQ(restoring.wait(), 7);
    const Snapshot mixed = snapshot(m_dir.path());
    EXPECT_NE(mixed, changed);
    EXPECT_NE(mixed, backedUp);

    testsupport::ScriptedMessages none;
    RebuildProgress quiet;
    EXPECT_EQ(RESTAURAR(0, quiet, rebuildOptions()), RebuildOutcome::Checked);
    EXPECT_EQ(snapshot(m_dir.path()), backedUp);
}

// A restore that fails while copying its files in has changed nothing; its copies are
// cleared away by the next look.
TEST_F(Backups, ARestoreThatFailsWhileCopyingChangesNothing)
{
    auto taken = backup({}, "Prueba");
    ASSERT_TRUE(taken.isOk());
    changeEverything();
    const Snapshot changed = snapshot(m_dir.path());
    FaultInjectingFileSystem faulty(store::FileSystem::native());
    store::setFileSystem(&faulty);
    // Each copy coming in is synced once it is whole: the fifth of them fails.
    faulty.inject({FaultInjectingFileSystem::Operation::Sync, 5, true});
    EXPECT_FALSE(restore(taken->name));
    faulty.clearFault();
    int incoming = 0;
    for (const auto &e : fs::directory_iterator(m_dir.path()))
        incoming += e.path().extension() == ".restaurando";
    EXPECT_GT(incoming, 0);
    ASSERT_TRUE(finishInterruptedRestore());
    EXPECT_EQ(snapshot(m_dir.path()), changed);
}

TEST_F(Backups, ADamagedOrUnfinishedBackupIsNeverRestored)
{
    const Snapshot before = snapshot(m_dir.path());
    // A backup that fails while copying leaves nothing behind.
    {
        FaultInjectingFileSystem faulty(store::FileSystem::native());
        store::setFileSystem(&faulty);
        faulty.inject({FaultInjectingFileSystem::Operation::Write, 2, false});
        EXPECT_FALSE(backup({}, "Prueba").isOk());
        store::setFileSystem(nullptr);
        EXPECT_TRUE(backups().empty());
        EXPECT_TRUE(fs::is_empty(at("Respaldos")));
    }
    auto taken = backup({}, "Prueba");
    ASSERT_TRUE(taken.isOk());
    changeEverything();
    const Snapshot changed = snapshot(m_dir.path());

    struct Case
    {
        const char *what;
        std::function<void()> damage;
    };
    const fs::path copy = fs::path(taken->folder) / "Jugador.DBF";
    const std::string good = slurp(copy);
    const Case cases[] = {
        {"a copy altered",
         [&] {
             std::string bytes = good;
             bytes[40] ^= 1;
             spit(copy, bytes);
         }},
        {"a copy missing", [&] { fs::remove(copy); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const core::Status st = restore(taken->name);
        EXPECT_TRUE(st.isCorruption()) << st.toString();
        EXPECT_NE(st.file().find("Jugador.DBF"), std::string::npos) << st.toString();
        EXPECT_EQ(snapshot(m_dir.path()), changed);
        spit(copy, good);
    }
    ASSERT_TRUE(restore(taken->name));
    EXPECT_EQ(snapshot(m_dir.path()), before);
}

} // namespace
