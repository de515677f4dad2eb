// The profile file and "Torneo.INI" over it: what is written reads back, in the order it was
// written; a damaged or cut-short file is reported with its name and where, never read as
// zeros; a write that fails at any step leaves the old tournament or the new one readable.

#include "core/Session.h"
#include "store/TableAccess.h"
#include "store/io/FaultInjectingFileSystem.h"
#include "support/TempDir.h"
#include "tournament/ProfileFile.h"
#include "tournament/TournamentFile.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tournament;
using Operation = store::FaultInjectingFileSystem::Operation;

namespace {

std::string slurp(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void spit(const std::filesystem::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

class ProfileFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        core::Session::instance().setInstallationFolder(m_dir.path().string());
    }
    void TearDown() override { store::setFileSystem(nullptr); }

    std::filesystem::path ini() const { return m_dir / kTournamentFileName; }

    testsupport::TempDir m_dir;
};

TournamentFile sample()
{
    TournamentFile f;
    f.number = "0007";
    f.date = core::Date::fromYmd(2024, 3, 15);
    f.stakes = meeting::Stakes{{10, 20, 30}, {15, 25, 45}};
    f.tantos = {{0, 0}, {120, 51}, {101, 0}};
    return f;
}

} // namespace

const std::string kSampleText
    = "[TORNEO]\r\nNum=0007\r\nFec=15/03/2024\r\n\r\n"
      "[CUOTAS]\r\nGA1=10\r\nPE1=15\r\nGA2=20\r\nPE2=25\r\nGA3=30\r\nPE3=45\r\n\r\n"
      "[TANTOSxJUEGO]\r\nGanJgo001=0\r\nPerJgo001=0\r\nGanJgo002=120\r\nPerJgo002=51\r\n"
      "GanJgo003=101\r\nPerJgo003=0\r\n";

// The file as written: the sections and keys in the order of the tournament's file, plain
// decimal values, profile lines ended by CR LF, and the check line last (a comment to any
// other reader of profile files).
TEST_F(ProfileFileTest, TournamentFileIsWrittenInItsOrder)
{
    ASSERT_FALSE(tournamentIsOpen());
    ASSERT_TRUE(writeTournamentFile(sample()));
    EXPECT_TRUE(tournamentIsOpen());
    const std::string written = slurp(ini());
    ASSERT_EQ(written.substr(0, kSampleText.size()), kSampleText);
    const std::string check = written.substr(kSampleText.size());
    EXPECT_EQ(check.rfind(";Largo=" + std::to_string(kSampleText.size()) + ";Suma=", 0), 0u)
        << check;
    EXPECT_EQ(check.find("\r\n"), check.size() - 2) << check;
    EXPECT_EQ(slurp(ini().string() + ProfileFile::kSideCopy), written);
    auto number = readTournamentNumber();
    ASSERT_TRUE(number);
    EXPECT_EQ(*number, "0007");
    auto back = readTournamentFile(3);
    ASSERT_TRUE(back) << back.status().toString();
    EXPECT_EQ(back->number, "0007");
    EXPECT_EQ(back->date, core::Date::fromYmd(2024, 3, 15));
    EXPECT_EQ(back->stakes, sample().stakes);
    EXPECT_EQ(back->tantos, sample().tantos);
}

// A file written by hand or by another system: any case of names, LF or CR LF, blanks around
// names and values, comments; the first of a repeated key counts; setting a key keeps its
// place and a new one goes to the end of its section.
TEST_F(ProfileFileTest, ReadsWhatProfileFilesHold)
{
    const std::string text = "; tournament\n[torneo]\r\n  NUM = 0012 \n\n[Cuotas]\nga1=5\nGA1=9\n"
                             "[TANTOSXJUEGO]\nganjgo001=7\n";
    auto profile = ProfileFile::parse(text, "x.ini");
    ASSERT_TRUE(profile) << profile.status().toString();
    EXPECT_EQ(profile->value("TORNEO", "Num"), "0012");
    EXPECT_EQ(profile->value("CUOTAS", "GA1"), "5");
    EXPECT_EQ(profile->value("TANTOSxJUEGO", "GanJgo001"), "7");
    EXPECT_EQ(profile->value("TORNEO", "Fec"), std::nullopt);
    EXPECT_EQ(profile->value("OTRA", "Num"), std::nullopt);
    profile->set("Cuotas", "Ga1", "6");
    profile->set("CUOTAS", "PE1", 8);
    profile->set("NUEVA", "X", "y");
    EXPECT_EQ(profile->text(),
              "[torneo]\r\nNUM=0012\r\n\r\n[Cuotas]\r\nga1=6\r\nPE1=8\r\n\r\n"
              "[TANTOSXJUEGO]\r\nganjgo001=7\r\n\r\n[NUEVA]\r\nX=y\r\n");
}

// Every kind of damage names the file, the line and its byte offset.
TEST_F(ProfileFileTest, DamageIsReportedWhereItIs)
{
    struct Case
    {
        std::string text;
        int line;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"[TORNEO]\r\nNum=0001\r\nbasura\r\n", 3, 20},
        {"Num=0001\r\n", 1, 0},
        {"[TORNEO\r\nNum=0001\r\n", 1, 0},
        {"[TORNEO]\r\n=5\r\n", 2, 10},
        {std::string("[TORNEO]\r\nNum=00\0\0\r\n", 20), 2, 10},
        {"[TORNEO]\nNum=0001\n[]\n", 3, 18},
    };
    for (const Case &c : cases) {
        spit(ini(), c.text);
        auto profile = ProfileFile::read(ini().string());
        ASSERT_FALSE(profile) << c.text;
        EXPECT_TRUE(profile.status().isCorruption());
        EXPECT_EQ(profile.status().file(), ini().string());
        EXPECT_EQ(profile.status().offset(), c.offset) << c.text;
        EXPECT_NE(profile.status().message().find("linea " + std::to_string(c.line) + " "),
                  std::string::npos)
            << profile.status().message();
    }
}

// A tournament file without a key it needs, or with a value that is no number, is refused
// and the organiser is told which file and which key; a missing file says so.
TEST_F(ProfileFileTest, DamagedTournamentFileIsNeverReadAsZeros)
{
    auto missing = readTournamentNumber();
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.status().isNotFound());
    EXPECT_EQ(tournamentFileProblem(missing.status()),
              "El archivo \"Torneo.INI\" del torneo abierto no existe");

    // Written by hand or by another program: no check line, no side copy.
    const std::string whole = kSampleText;
    struct Case
    {
        std::string from, to, complaint;
    };
    const Case cases[] = {
        // Cut short: the last game's tantos are gone.
        {"PerJgo003=0\r\n", "", "falta la clave PerJgo003 de la seccion [TANTOSxJUEGO]"},
        {"GA2=20",
         "GA2=veinte",
         "la clave GA2 de la seccion [CUOTAS] tiene \"veinte\", que no es un numero entero"},
        {"PE3=45",
         "PE3=",
         "la clave PE3 de la seccion [CUOTAS] tiene \"\", que no es un numero "
         "entero"},
        {"Num=0007", "Num=7", "la clave Num de la seccion [TORNEO] tiene \"7\", no cuatro digitos"},
        {"Num=0007\r\n", "", "falta la clave Num de la seccion [TORNEO]"},
    };
    for (const Case &c : cases) {
        std::string text = whole;
        text.replace(text.find(c.from), c.from.size(), c.to);
        spit(ini(), text);
        auto file = readTournamentFile(3);
        ASSERT_FALSE(file) << c.to;
        EXPECT_TRUE(file.status().isCorruption());
        EXPECT_EQ(file.status().message(), c.complaint);
        EXPECT_EQ(tournamentFileProblem(file.status()),
                  "El archivo \"Torneo.INI\" del torneo abierto esta dañado (" + c.complaint + ")");
    }
    // A file of another system in upper case is the same file.
    std::filesystem::remove(ini());
    spit(m_dir / "TORNEO.INI", whole);
    EXPECT_TRUE(tournamentIsOpen());
    EXPECT_TRUE(readTournamentFile(3));
    std::filesystem::remove(m_dir / "TORNEO.INI");

    // Ours, changed after its check line was written, with no whole side copy to fall back
    // on: cut short while written, never read.
    ASSERT_TRUE(writeTournamentFile(sample()));
    std::string text = slurp(ini());
    text.replace(text.find("GA2=20"), 6, "GA2=21");
    spit(ini(), text);
    spit(ini().string() + ProfileFile::kSideCopy, kSampleText.substr(0, 40));
    auto torn = readTournamentFile(3);
    ASSERT_FALSE(torn);
    EXPECT_TRUE(torn.status().isCorruption());
    EXPECT_EQ(torn.status().message(), "el archivo quedo a medio escribir");
}

// A write that fails at any of its steps (the side copy's or the file's own write, truncate or
// sync, with or without a crash after it) leaves a file that reads back as the old tournament
// or as the new one, never anything else; the next write puts it right.
TEST_F(ProfileFileTest, FailedWriteLeavesTheOldOrTheNewTournament)
{
    ASSERT_TRUE(writeTournamentFile(sample()));
    TournamentFile changed = sample();
    changed.tantos[0] = {115, 30};
    const std::string before = slurp(ini());

    store::FaultInjectingFileSystem faults(store::FileSystem::native());
    store::setFileSystem(&faults);
    int old = 0, fresh = 0;
    for (const Operation op : {Operation::Write, Operation::Truncate, Operation::Sync}) {
        for (std::uint64_t nth = 1; nth <= 2; ++nth) {
            for (const bool crash : {false, true}) {
                spit(ini(), before);
                std::filesystem::remove(ini().string() + ProfileFile::kSideCopy);
                faults.clearFault();
                faults.inject({.operation = op, .nth = nth, .crash = crash, .shortWrite = true});
                EXPECT_FALSE(writeTournamentFile(changed));
                EXPECT_TRUE(faults.fired());
                faults.clearFault();
                auto back = readTournamentFile(3);
                ASSERT_TRUE(back) << back.status().toString();
                if (back->tantos == sample().tantos) {
                    ++old;
                } else {
                    EXPECT_EQ(back->tantos, changed.tantos);
                    ++fresh;
                }
            }
        }
    }
    // The side copy's failures keep the old text; the file's own ones fall back on the copy.
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
    faults.clearFault();
    ASSERT_TRUE(writeTournamentFile(changed));
    auto back = readTournamentFile(3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tantos[0], (GameTantos{115, 30}));
}
