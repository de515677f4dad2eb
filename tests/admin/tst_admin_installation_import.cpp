// `zarvendo-admin import-installation`, run as a real process: the club1 tables of a version
// 3 installation carried over and rebuilt, the first start marked for the desktop program;
// refusals that change nothing; another copy holding a table makes the import wait.

#include "store/engine/Table.h"
#include "support/Environment.h"
#include "support/Process.h"
#include "support/Reader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using testsupport::runProcess;
namespace fs = std::filesystem;

namespace {

// Reads every regular file under folder, at any depth, into a map from its path relative to folder
// to its whole contents. Two snapshots are equal only if no file was added, removed or changed in
// between.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).string()]
                = std::string((std::istreambuf_iterator<char>(in)), {});
        }
    return files;
}

// Opens PARAMETR.DBF exclusively, writes value into field 0 of record recno and closes the table.
// A failed ASSERT here ends only this helper, not the calling test.
void setParameter(const fs::path &folder, std::uint32_t recno, const std::string &value)
{
    store::TableOpenOptions exclusive;
    exclusive.exclusive = true;
    auto t = store::Table::open(
        store::FileSystem::native(), (folder / "PARAMETR.DBF").string(), exclusive);
    ASSERT_TRUE(t) << t.status().toString();
    ASSERT_TRUE((*t)->goTo(recno));
    ASSERT_TRUE((*t)->setString(0, value));
    ASSERT_TRUE((*t)->close());
}

// An installation made by the tool, a version 3 installation beside it, and a configuration
// folder of their own for the first-start marker.
class AdminImport : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(runProcess({ZARVENDO_ADMIN, "init", m_club.string()}).exitCode, 0);
        fs::create_directories(m_old);
        testsupport::TempDir fixture;
        fixture.copyFrom(testsupport::fixturesDir() / "club1");
        for (const auto &entry : fs::directory_iterator(fixture.path()))
            fs::copy_file(entry.path(), m_old / entry.path().filename());
        // Record 1, field 0, is the value the import reads as the old installation's version.
        // RefusalsChangeNothing writes "05.10" there to get the later-version refusal.
        setParameter(m_old, 1, " 10 15");
        // The child processes inherit XDG_CONFIG_HOME, so the marker they write lands inside the
        // temporary folder. The old value is kept here so that TearDown can put it back or remove
        // the variable.
        const char *config = std::getenv("XDG_CONFIG_HOME");
        m_savedConfig = config ? std::optional<std::string>(config) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_savedConfig)
            setenv("XDG_CONFIG_HOME", m_savedConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    // The marker's line for the club's folder, or "".
    std::string marker() const
    {
        std::ifstream in(m_dir / "config" / "Zarvendo" / "inicios.ini");
        // The marker file keys each entry by the canonical club path with a trailing slash,
        // Base64url-encoded, with each '=' written as %3D.
        const std::string key = QByteArray::fromStdString(fs::canonical(m_club).string() + "/")
                                    .toBase64(QByteArray::Base64UrlEncoding)
                                    .replace("=", "%3D")
                                    .toStdString();
        // rfind with position 0 is a prefix test: a line "key=value" returns value.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(key + "=", 0) == 0)
                return line.substr(key.size() + 1);
        return {};
    }

    testsupport::TempDir m_dir;
    // Members are initialised in declaration order, so m_club and m_old depend on m_dir being
    // declared above them.
    fs::path m_club = m_dir / "club";
    fs::path m_old = m_dir / "QOR_Dizuda3";
    std::optional<std::string> m_savedConfig;
};

} // namespace

TEST_F(AdminImport, CarriesEveryRowOverAndTheRebuildFollows)
{
    // Taken before the import to prove afterwards that the old installation was only read.
    const auto previous = snapshot(m_old);
    const char *tables[]
        = {"Concepto.DBF", "CtasClub.DBF", "IngEgrSe.DBF", "Juegos.DBF", "Jugador.DBF"};
    std::map<std::string, std::vector<std::string>> expected;
    // The rows each table should hold are read from the old installation before anything runs.
    for (const char *t : tables)
        expected[t] = testsupport::readerLiveRows(m_old / t);

    const auto r
        = runProcess({ZARVENDO_ADMIN, "import-installation", m_club.string(), m_old.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Arranca de nuevo el sistema para concluir la importacion.\n");
    for (const char *t : tables)
        EXPECT_EQ(testsupport::readerLiveRows(m_club / t), expected[t]) << t;
    // The source folder must be byte for byte as it was.
    EXPECT_TRUE(snapshot(m_old) == previous);
    EXPECT_EQ(marker(), "04.00 (Dic'10)");
    const auto backups = runProcess({ZARVENDO_ADMIN, "backups", m_club.string()});
    EXPECT_NE(backups.out.find("Importacion de datos de la version anterior"), std::string::npos)
        << backups.out;

    // The games index is gone until the rebuild, which the next start runs.
    EXPECT_FALSE(fs::exists(m_club / "Juegos.CDX"));
    EXPECT_EQ(runProcess({ZARVENDO_ADMIN, "rebuild", m_club.string()}).exitCode, 0);
    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", m_club.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    EXPECT_EQ(testsupport::readerLiveRows(m_club / "Juegos.DBF"), expected["Juegos.DBF"]);
}

TEST_F(AdminImport, RefusalsChangeNothing)
{
    const std::string old = m_old.string();
    const fs::path empty = m_dir / "vacia";
    fs::create_directories(empty);
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        std::string from;
        int exitCode;
        std::string err;
    };
    // The cases run in order on the same fixture, and their changes are never undone. IngEgrSe.DBF
    // stays removed for the later cases, yet "a later version" still expects the version message,
    // so the version is checked before that table.
    const Case cases[] = {
        {"INGEGRSE.DBF missing",
         [this] { fs::remove(m_old / "IngEgrSe.DBF"); },
         old,
         1,
         "No existe en esa carpeta el archivo:  " + old
             + "/INGEGRSE.DBF Imposible hacer la importacion sin el. Intentalo de nuevo.\n"},
        {"the installation's own folder",
         {},
         (m_dir / "." / "club").string(),
         1,
         "Seleccionaste la carpeta en donde esta instalado este sistema y no la version "
         "anterior. Selecciona otra carpeta.\n"},
        {"no parameters table",
         {},
         empty.string(),
         1,
         "Se encontro la carpeta:  " + empty.string()
             + " pero no el archivo para detectar la version. Arranca de nuevo el sistema.\n"},
        {"a later version",
         [this] { setParameter(m_old, 1, "05.10"); },
         old,
         1,
         "ERROR DEL SISTEMA: No se tiene contemplado la actualizacion desde la version:  "
         "5.10.\n"},
        {"no such folder",
         {},
         (m_dir / "nada").string(),
         2,
         "no folder " + (m_dir / "nada").string() + "\n"},
    };
    const auto before = snapshot(m_club);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare)
            c.prepare();
        const auto r = runProcess({ZARVENDO_ADMIN, "import-installation", m_club.string(), c.from});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // After each refusal the club folder must be unchanged and no marker may have been
        // written.
        EXPECT_TRUE(snapshot(m_club) == before);
        EXPECT_EQ(marker(), "");
    }
    // Leaving out the source folder is a usage error.
    const auto r = runProcess({ZARVENDO_ADMIN, "import-installation", m_club.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("import-installation takes a folder"), std::string::npos) << r.err;
}

// Another copy of the program with the games table open: nothing is emptied while it has
// it; the import waits, saying so, and goes on once the table is free.
TEST_F(AdminImport, WaitsForAnotherCopyToLeaveItsTable)
{
    // The helper script creates held once it has its lock and creates released after dropping it.
    const fs::path held = m_dir / "held", released = m_dir / "released";
    // The other copy: a shared open of Juegos.DBF is a shared lock of its byte 0x7FFFFFFF,
    // kept for a few seconds.
    const fs::path script = m_dir / "holder.py";
    // lockf is called with length 1 at offset 0x7FFFFFFF. LOCK_NB makes the script fail at once
    // instead of waiting if the byte is already locked.
    std::ofstream(script) << "import fcntl, os, sys, time\n"
                             "fd = os.open(sys.argv[1], os.O_RDWR)\n"
                             "fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, 0x7FFFFFFF)\n"
                             "open(sys.argv[2], 'w').close()\n"
                             "time.sleep(6)\n"
                             "open(sys.argv[3], 'w').close()\n";
    // The trailing & sends the script to the background, so std::system returns 0 at once while
    // the lock is kept. The script's output is thrown away.
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '"
                                + (m_club / "Juegos.DBF").string() + "' '" + held.string() + "' '"
                                + released.string() + "' >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Polls up to 100 times at 50 ms intervals, about 5 seconds, for the lock to be in place.
    for (int i = 0; i < 100 && !fs::exists(held); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(held));

    const auto r
        = runProcess({ZARVENDO_ADMIN, "import-installation", m_club.string(), m_old.string()});
    // If released exists by the time the import returns, the import must have waited the script's
    // 6 seconds, until the lock was dropped.
    EXPECT_TRUE(fs::exists(released)) << "the import did not wait";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("El archivo: \"Juegos\" esta siendo utilizado por otro usuario."),
              std::string::npos)
        << r.err;
    // Once the table is free the import goes on, and the games table ends up filled rather than
    // emptied.
    EXPECT_EQ(testsupport::readerLiveRows(m_club / "Juegos.DBF").size(), 342u);
}
