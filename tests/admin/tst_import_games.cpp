// Games brought on paper, stored by the admin tool through the game capture: what it refuses
// and why, what it stores (amounts, tax rows, ratings), and several copies importing into one
// folder at once.

#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Capture.h"
#include "meeting/Catalogs.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "store/engine/Table.h"
#include "support/ChildProcess.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>

using core::Date;
using testsupport::runProcess;
namespace fs = std::filesystem;

namespace {

// A stored game as a comparable row: date, the four initials, points, Justina, amounts.
using GameTuple = std::
    tuple<std::string, std::string, std::string, std::string, std::string, int, bool, int, int>;

// Returns the fields in the order of GameTuple: date as yyyymmdd text, two winners, two losers,
// points, Justina, then the winners' and losers' amounts. Tuples compare member by member, so
// whole vectors of games can be compared with == and sorted.
GameTuple game(const std::string &dtos,
               const std::string &w1,
               const std::string &w2,
               const std::string &l1,
               const std::string &l2,
               int points,
               bool justina,
               int winner,
               int loser)
{
    return {dtos, w1, w2, l1, l2, points, justina, winner, loser};
}

// One CtasClub row whose concept is "@@@", as taxRows reads it: its date as yyyymmdd text, its
// description, and its income and expense as whole numbers.
struct TaxRow
{
    std::string dtos;
    std::string description;
    int income = 0;
    int expense = 0;
};

// Each test gets a fresh installation in its own temporary folder, with eight players and two
// stake levels. The helpers write CSV files, run the admin tool's import-games on them as a
// separate process, and read the resulting tables back read-only.
class ImportGames : public testing::Test
{
protected:
    // The installation is created first and only then made the session's folder. Only after that
    // are its tables opened through the session's helpers.
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_club.string(), {}));
        core::Session::instance().setInstallationFolder(m_club.string());
        const auto jugador = store::ABREARCHIVO("Jugador");
        ASSERT_TRUE(jugador);
        // Each player's name is its own initials. ZZZZ and QQQQ, used by the tests as unknown
        // players, are not among these eight.
        for (const char *initials : {"ANA", "BETO", "CARL", "DORA", "EVA", "FELI", "GUS", "HUGO"})
            ASSERT_TRUE(meeting::appendPlayer(*jugador, initials, initials, " "));
        // Closes what ABREARCHIVO opened before setStakes opens Parametr on its own.
        store::CIERRA();
        // Winners' amounts are 10/20/30 and losers' 15/25/45 for points 1, 2 and 3. For example, a
        // 1-point game stores 10 and 15, and a Justina doubles both amounts.
        setStakes({{10, 20, 30}, {15, 25, 45}});
    }

    // Writes the stakes into Parametr and closes it again, so the next import, run as its own
    // process, reads them from the table. One test calls it between two imports.
    void setStakes(const meeting::Stakes &stakes)
    {
        const auto parametr = store::ABREARCHIVO("Parametr");
        ASSERT_TRUE(parametr);
        ASSERT_TRUE(meeting::writeStakes(*parametr, stakes));
        store::CIERRA();
    }

    // Binary mode keeps "\r\n" and every other byte of the text as written, so the test controls
    // exactly what the import parses.
    std::string csv(const std::string &name, const std::string &text)
    {
        const fs::path file = m_dir.path() / name;
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

    // The tests rely on three exit codes: 0 when every line was stored, 1 when some lines were
    // refused, and 2 for misuse or for a folder or file that cannot be opened.
    testsupport::ProcessResult import(const std::string &file)
    {
        return runProcess({ZARVENDO_ADMIN, "import-games", m_club.string(), file});
    }

    // Calls `row` for every row of `file` that is not deleted, in row order.
    template<typename Row>
    void eachRow(const char *file, Row row)
    {
        // Opens the table by its path rather than through the session, so it reads what the child
        // process wrote. An ASSERT failing here only returns from this helper; the test goes on
        // and sees fewer rows.
        store::TableOpenOptions readOnly;
        readOnly.readOnly = true;
        auto t
            = store::Table::open(store::FileSystem::native(), (m_club / file).string(), readOnly);
        ASSERT_TRUE(t.isOk()) << t.status().toString();
        auto count = (*t)->recordCount();
        ASSERT_TRUE(count.isOk());
        // Walks record numbers 1 to count in physical order, not index order. The stored order
        // therefore follows the order of appending.
        for (std::uint32_t r = 1; r <= *count; ++r) {
            ASSERT_TRUE((*t)->goTo(r));
            if (!(*t)->deleted())
                row(**t);
        }
    }

    // Trims the field, so padded initials compare equal to the plain ones in the expected tuples.
    static std::string text(store::Table &t, const char *field)
    {
        return t.getTrimmed(t.fieldIndex(field));
    }
    static int number(store::Table &t, const char *field)
    {
        return int(t.getNumber(t.fieldIndex(field)));
    }
    // An empty date becomes "?", which matches no expected date and no key of taxesOf.
    static std::string dtos(store::Table &t, const char *field)
    {
        const auto date = t.getDate(t.fieldIndex(field));
        return date ? date->dtos() : "?";
    }

    // Physical row order, so a test that lists expected games in file order also checks that the
    // import appends them in that order.
    std::vector<GameTuple> games()
    {
        std::vector<GameTuple> out;
        eachRow("Juegos.DBF", [&](store::Table &t) {
            out.push_back(game(dtos(t, "FECH"),
                               text(t, "JUG1"),
                               text(t, "JUG2"),
                               text(t, "JUG3"),
                               text(t, "JUG4"),
                               number(t, "JSDT"),
                               t.getLogical(t.fieldIndex("JUST")).value_or(false),
                               number(t, "IMGA"),
                               number(t, "IMPE")));
        });
        return out;
    }

    // Only the tax rows: rows with any other concept are skipped.
    std::vector<TaxRow> taxRows()
    {
        std::vector<TaxRow> out;
        eachRow("CtasClub.DBF", [&](store::Table &t) {
            if (text(t, "CCON") == "@@@")
                out.push_back(
                    {dtos(t, "FECH"), text(t, "CONC"), number(t, "INGR"), number(t, "EGRE")});
        });
        return out;
    }

    // Per meeting date, how many `Ratings` rows each key (initials, or "RatP") has.
    std::map<std::string, std::map<std::string, int>> ratingRows()
    {
        // A count above 1 means the same player, or the summary "RatP", was rated twice for one
        // meeting.
        std::map<std::string, std::map<std::string, int>> out;
        eachRow("Ratings.DBF", [&](store::Table &t) { ++out[dtos(t, "FECH")][text(t, "NJUG")]; });
        return out;
    }

    // The tax income of each date: two losers pay, two winners receive.
    static std::map<std::string, int> taxesOf(const std::vector<GameTuple> &games)
    {
        // Worked for the first test's 03/01 meeting: games of amounts (10,15), (40,50) and (10,15)
        // give 2*5 + 2*10 + 2*5 = 40. The 10/01 meeting has two games of (30,45), giving 60.
        std::map<std::string, int> out;
        for (const auto &g : games)
            out[std::get<0>(g)] += 2 * (std::get<8>(g) - std::get<7>(g));
        return out;
    }

    testsupport::TempDir m_dir;
    // Declared after m_dir because it is initialised from m_dir's path, and members initialise in
    // declaration order.
    const fs::path m_club = m_dir.path() / "club";
};

} // namespace

// Checks every reason a line is refused, with its number in the file, and that the accepted lines
// are stored exactly as the capture stores them.
TEST_F(ImportGames, RefusedLinesAreReportedAndTheOthersStoredAsTheCaptureStoresThem)
{
    const std::string file = csv("papel.csv",
                                 "Fecha;Ganador 1;Ganador 2;Perdedor 1;Perdedor 2;Puntos;Justina\n"
                                 "03/01/2025,ANA,BETO,CARL,DORA,1,N\n"
                                 " \"03/01/2025\" ; \"ana\" ; beto ; \"EVA\" ; FELI ; 2 ; s \r\n"
                                 "\n"
                                 "03/01/2025,ANA,,CARL,DORA,1,N\n"
                                 "03/01/2025,ANA,BETO,ANA,DORA,1,N\n"
                                 "03/01/2025,ANA,BETO,CARL,DORA,0,N\n"
                                 "03/01/2025,ANA,BETO,CARL,DORA,4,N\n"
                                 "03/01/2025,ANA,BETO,ZZZZ,DORA,1,N\n"
                                 "31/02/2025,ANA,BETO,CARL,DORA,1,N\n"
                                 "03/01/2025,ANA,BETO,CARL,DORA,1,X\n"
                                 "03/01/2025,ANA,BETO,CARL\n"
                                 "10/01/2025,CARL,DORA,ANA,EVA,3,N\n"
                                 "10/01/2025,EVA,CARL,ANA,DORA,3,N\n"
                                 "03/01/2025,FELI,EVA,ANA,BETO,1,N\n");
    const auto r = import(file);
    // One refused line is enough for status 1, even though the other lines were stored.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "5 juegos grabados, 8 lineas rechazadas\n");
    EXPECT_EQ(r.err,
              "linea 5: hay un jugador en blanco\n"
              "linea 6: hay un jugador repetido\n"
              "linea 7: puntos fuera de 1 a 3\n"
              "linea 8: puntos fuera de 1 a 3\n"
              "linea 9: ZZZZ: No existe registrado ningun participante con estas iniciales. "
              "Se agrega?\n"
              "linea 10: fecha invalida\n"
              "linea 11: Justina debe ser S o N\n"
              "linea 12: faltan columnas\n");

    // Stakes W 10/20/30, L 15/25/45; the Justina game of points 2 doubles both amounts.
    const std::vector<GameTuple> expected = {
        game("20250103", "ANA", "BETO", "CARL", "DORA", 1, false, 10, 15),
        game("20250103", "ANA", "BETO", "EVA", "FELI", 2, true, 40, 50),
        game("20250110", "CARL", "DORA", "ANA", "EVA", 3, false, 30, 45),
        game("20250110", "EVA", "CARL", "ANA", "DORA", 3, false, 30, 45),
        game("20250103", "FELI", "EVA", "ANA", "BETO", 1, false, 10, 15),
    };
    EXPECT_EQ(games(), expected);

    const auto tax = taxRows();
    // One tax row per meeting date, not per game, each holding the sum computed as in taxesOf.
    ASSERT_EQ(tax.size(), 2u);
    const std::map<std::string, int> expectedTax = {{"20250103", 40}, {"20250110", 60}};
    for (const auto &row : tax) {
        EXPECT_EQ(row.description, "Impuestos");
        EXPECT_EQ(row.income, expectedTax.at(row.dtos)) << row.dtos;
        EXPECT_EQ(row.expense, 0);
    }
    EXPECT_NE(tax[0].dtos, tax[1].dtos);

    // The ratings of each meeting: one row per player who played there, and its summary.
    const auto ratings = ratingRows();
    // One rating row per player who played that date, plus the "RatP" summary. GUS and HUGO never
    // played, and only ANA, CARL, DORA and EVA played on 10/01.
    const std::map<std::string, int> first
        = {{"ANA", 1}, {"BETO", 1}, {"CARL", 1}, {"DORA", 1}, {"EVA", 1}, {"FELI", 1}, {"RatP", 1}};
    const std::map<std::string, int> second
        = {{"ANA", 1}, {"CARL", 1}, {"DORA", 1}, {"EVA", 1}, {"RatP", 1}};
    EXPECT_EQ(ratings.size(), 2u);
    EXPECT_EQ(ratings.at("20250103"), first);
    EXPECT_EQ(ratings.at("20250110"), second);

    // The tool's own consistency check must pass on the folder the import left.
    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", m_club.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
}

// A level already played in a meeting keeps its old stakes. A level not yet played, and any new
// meeting, use the stakes current at import time.
TEST_F(ImportGames, AMeetingKeepsTheStakesOfTheLevelsItHasPlayed)
{
    auto r = import(csv("first.csv", "10/01/2025,ANA,BETO,CARL,DORA,3,N\n"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Changed between the two imports, after 10/01 has already played level 3 at 30/45.
    setStakes({{12, 22, 32}, {20, 30, 50}});
    r = import(csv("second.csv",
                   "10/01/2025;ANA;CARL;DORA;EVA;3;N\n"
                   "10/01/2025;ANA;CARL;DORA;EVA;2;N\n"
                   "17/01/2025;ANA;CARL;DORA;EVA;3;S\n"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "3 juegos grabados, 0 lineas rechazadas\n");
    EXPECT_EQ(r.err, "");

    const std::vector<GameTuple> expected = {
        game("20250110", "ANA", "BETO", "CARL", "DORA", 3, false, 30, 45),
        game("20250110", "ANA", "CARL", "DORA", "EVA", 3, false, 30, 45), // the meeting's own
        game("20250110", "ANA", "CARL", "DORA", "EVA", 2, false, 22, 30), // new: not yet played
        game("20250117", "ANA", "CARL", "DORA", "EVA", 3, true, 64, 100),
    };
    const auto stored = games();
    EXPECT_EQ(stored, expected);
    // The 10/01 tax becomes 2*15 + 2*15 + 2*8 = 76 over three games. Exactly two rows means the
    // second import updated that meeting's tax row instead of adding another one.
    const auto taxes = taxesOf(stored);
    const auto tax = taxRows();
    ASSERT_EQ(tax.size(), 2u);
    for (const auto &row : tax)
        EXPECT_EQ(row.income, taxes.at(row.dtos)) << row.dtos;
}

TEST_F(ImportGames, MisuseAndWhatCannotBeOpenedEndWithStatusTwo)
{
    const std::string good = csv("good.csv", "03/01/2025,ANA,BETO,CARL,DORA,1,N\n");
    struct Case
    {
        std::vector<std::string> args;
        std::string expectInErr;
    };
    // Missing arguments must show the usage text. A path that cannot be used must be named in the
    // message. The bare temporary folder exists but holds no tables.
    const Case cases[] = {
        {{}, "import-games takes a folder and a CSV file"},
        {{m_club.string()}, "import-games takes a folder and a CSV file"},
        {{(m_dir.path() / "nowhere").string(), good}, (m_dir.path() / "nowhere").string()},
        {{m_club.string(), (m_dir.path() / "missing.csv").string()},
         (m_dir.path() / "missing.csv").string()},
        {{m_dir.path().string(), good}, m_dir.path().string()}, // a folder without tables
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{ZARVENDO_ADMIN, "import-games"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << c.expectInErr << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expectInErr), std::string::npos) << r.err;
    }
    // None of the refused calls stored anything in the club.
    EXPECT_TRUE(games().empty());

    const auto help = runProcess({ZARVENDO_ADMIN, "--help"});
    EXPECT_NE(help.out.find("import-games DIR FILE.csv"), std::string::npos);
}

// Four processes import interleaved meetings into one folder at the same time. Every game must be
// stored exactly once, with one tax row per date and one rating row per player and date.
TEST_F(ImportGames, FourCopiesImportingIntoOneFolderAtOnceStoreEveryGameOnce)
{
    const char *players[] = {"ANA", "BETO", "CARL", "DORA", "EVA", "FELI", "GUS", "HUGO"};
    const std::string dates[] = {"07/03/2025", "14/03/2025"};
    const std::string dtoses[] = {"20250307", "20250314"};
    const int copies = 4, perCopy = 100;
    std::vector<std::string> files;
    std::vector<GameTuple> expected;
    for (int copy = 0; copy < copies; ++copy) {
        std::string text;
        for (int g = 0; g < perCopy; ++g) {
            // Each copy changes date every few games, so that the meetings interleave.
            const int d = (g / (3 + copy)) % 2;
            std::string p[4];
            for (int i = 0; i < 4; ++i)
                p[i] = players[(g + copy + i * 2) % 8];
            const int points = 1 + (g + copy) % 3;
            // For example, with copy 2 and game 5, (g+copy) is 7, so that line is a Justina.
            const bool justina = (g + copy) % 7 == 0;
            text += dates[d];
            for (const auto &initials : p) {
                text += ',';
                text += initials;
            }
            text += ',';
            text += std::to_string(points);
            text += justina ? ",S\n" : ",N\n";
            // These are SetUp's stakes. They never change in this test, so every amount follows
            // from points and Justina alone.
            const int winners[] = {10, 20, 30}, losers[] = {15, 25, 45};
            const int twice = justina ? 2 : 1;
            expected.push_back(game(dtoses[d],
                                    p[0],
                                    p[1],
                                    p[2],
                                    p[3],
                                    points,
                                    justina,
                                    winners[points - 1] * twice,
                                    losers[points - 1] * twice));
        }
        files.push_back(csv("copy" + std::to_string(copy) + ".csv", text));
    }

    // Each copy waits for the word to start, so that all four run together.
    std::vector<std::unique_ptr<testsupport::ChildProcess>> children;
    for (int copy = 0; copy < copies; ++copy) {
        const std::string file = files[std::size_t(copy)];
        const std::string errFile = file + ".err";
        // The child's own exit value tells failures apart: 98 if the start signal never came, 97
        // if runProcess returned a negative code. Otherwise it returns the tool's code. Output
        // goes to a file because the parent cannot otherwise see it.
        children.push_back(std::make_unique<testsupport::ChildProcess>(
            [this, file, errFile](testsupport::ChildProcess &self) {
                if (!self.await())
                    return 98;
                const auto r = import(file);
                std::ofstream(errFile) << r.out << r.err;
                return r.exitCode < 0 ? 97 : r.exitCode;
            }));
    }
    // All four children exist and are waiting before any of them is released.
    for (auto &child : children)
        child->signal();
    for (int copy = 0; copy < copies; ++copy) {
        const int status = children[std::size_t(copy)]->wait();
        std::ifstream in(files[std::size_t(copy)] + ".err");
        const std::string report{std::istreambuf_iterator<char>(in), {}};
        // Status 0 for each copy, because none of the generated lines can be refused.
        EXPECT_EQ(status, 0) << "copy " << copy << ": " << report;
    }

    auto stored = games();
    EXPECT_EQ(stored.size(), expected.size());
    // Sorted, because the row order depends on how the four processes interleaved.
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(stored == expected) << "the stored games are not the games of the four files";

    const auto taxes = taxesOf(stored);
    std::map<std::string, int> taxRowsPerDate;
    for (const auto &row : taxRows()) {
        ++taxRowsPerDate[row.dtos];
        EXPECT_EQ(row.income, taxes.at(row.dtos)) << "tax row of " << row.dtos;
    }
    // Four processes each touched both dates, yet each date must have exactly one tax row.
    EXPECT_EQ(taxRowsPerDate, (std::map<std::string, int>{{dtoses[0], 1}, {dtoses[1], 1}}));

    // Every copy recomputed the ratings of the meetings: still one row per player and date.
    for (const auto &[date, keys] : ratingRows())
        for (const auto &[key, count] : keys)
            EXPECT_EQ(count, 1) << key << " on " << date;

    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", m_club.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
}

namespace {

// The capture's questions answered no, its messages kept aside: the window's path with
// nobody at the keyboard.
class Unattended : public core::Messages
{
public:
    // Installs itself as the global message handler for its own lifetime. The destructor clears
    // it, so each use is kept inside a block that ends before the next step.
    Unattended() { core::setMessages(this); }
    ~Unattended() override { core::setMessages(nullptr); }
    bool qormsg(const std::string &,
                const std::string &,
                const std::string &,
                const std::string &) override
    {
        // Every yes/no question is answered no, so a capture question about unknown initials
        // refuses the game.
        return false;
    }
    void error(const std::string &, const std::string &) override {}
    void errsis(const std::string &, const std::string &) override {}
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &value,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        // Each prompt keeps the value it offered.
        return value;
    }
};

// One game as it will be written to the paper CSV.
struct PaperLine
{
    Date date;
    std::array<std::string, 4> initials;
    int points = 1;
    bool justina = false;
};

// The whole file as raw bytes, for byte-by-byte comparison.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

// The import stores a long file meeting by meeting and rates every meeting once; the window
// stores the same games one "Aceptar" at a time. For a file in date order, every file of the
// installation ends the same, byte for byte: games, tax rows and balances, ratings rows in
// the same order with the same values and weights, the players' rows, and every index.
TEST_F(ImportGames, AFileInDateOrderEndsEveryTableByteForByteAsTheCaptureStoringEachGame)
{
    const fs::path demo = m_dir.path() / "demo";
    // The demo gives a realistic club with players, quick keys and a history of meetings and
    // ratings to build on.
    const auto made = runProcess({ZARVENDO_ADMIN, "demo", demo.string(), "--games", "4000"});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    // The club's players (a quick key where one has it), and its latest meeting.
    std::vector<std::string> players;
    std::string quickKey, quickPlayer;
    Date latest;
    {
        // The block closes the capture and removes Unattended before the demo folder is copied.
        core::Session::instance().setInstallationFolder(demo.string());
        Unattended quiet;
        auto capture = meeting::Capture::open();
        ASSERT_TRUE(capture.isOk()) << capture.status().toString();
        latest = (*capture)->date();
        for (const auto &p : (*capture)->participants())
            if (p.quickKey != " " && p.quickKey != "|" && quickKey.empty()) {
                quickKey = p.quickKey;
                quickPlayer = p.initials;
            }
        // Reads Jugador through the session's alias, in the order of the area opened for the
        // capture.
        const auto jugador = store::area(core::Session::instance().aliases["JUGADOR"]);
        ASSERT_TRUE(jugador->goTop());
        while (!jugador->eof()) {
            players.push_back(jugador->getTrimmed(jugador->fieldIndex("INIC")));
            ASSERT_TRUE(jugador->skip(1));
        }
    }
    // At least 20, since the lines below pick players by an index modulo 20.
    ASSERT_GE(players.size(), 20u);
    ASSERT_FALSE(latest.isEmpty());

    // More games for the latest meeting, then eight new weekly meetings; a few lines refused
    // on the way, and one that names a player by the quick key of the meeting's list.
    std::vector<PaperLine> paper;
    for (int m = 0; m < 9; ++m) {
        const Date date = latest.addDays(7 * m);
        // Meeting 0 adds 6 games to the latest meeting. Meetings 1 to 8 are new weekly ones of 20
        // + 3m games, for example 23 for m = 1.
        const int games = m == 0 ? 6 : 20 + 3 * m;
        for (int g = 0; g < games; ++g) {
            PaperLine line;
            line.date = date;
            for (std::size_t i = 0; i < 4; ++i)
                line.initials[i] = players[std::size_t(m * 5 + g * 3 + int(i) * 7) % 20];
            line.points = 1 + (g + m) % 3;
            line.justina = (g + 2 * m) % 9 == 0;
            paper.push_back(line);
        }
        // One refused line per meeting: the meeting's last game with its third player made unknown
        // (odd m) or a repeat of the first (even m). That gives the 9 refusals reported below.
        PaperLine refused = paper.back();
        refused.initials[2] = m % 2 ? "QQQQ" : refused.initials[0]; // unknown, repeated
        paper.push_back(refused);
        // At m = 4, a copy of the game before the meeting's last one names its fourth player by
        // quick key. It is added only when that player is not already in the line, so the line is
        // stored and not refused.
        if (!quickKey.empty() && m == 4) {
            PaperLine quick = paper[paper.size() - 3];
            if (std::find(quick.initials.begin(), quick.initials.end(), quickPlayer)
                == quick.initials.end()) {
                quick.initials[3] = quickKey;
                paper.push_back(quick);
            }
        }
    }
    std::string text = "Fecha,G1,G2,P1,P2,Puntos,Justina\n";
    for (const PaperLine &line : paper) {
        // The date in the form display() gives, which the import reads as dd/mm/yyyy.
        text += line.date.display();
        for (const auto &initials : line.initials)
            text += "," + initials;
        text += "," + std::to_string(line.points) + (line.justina ? ",S\n" : ",N\n");
    }
    const std::string file = csv("paper.csv", text);

    const fs::path imported = m_dir.path() / "imported";
    const fs::path oneByOne = m_dir.path() / "one-by-one";
    // Both folders start as identical copies of the demo, so any difference comes from the two
    // ways of storing.
    fs::copy(demo, imported, fs::copy_options::recursive);
    fs::copy(demo, oneByOne, fs::copy_options::recursive);

    const auto r = runProcess({ZARVENDO_ADMIN, "import-games", imported.string(), file});
    EXPECT_EQ(r.exitCode, 1) << r.err; // the refused lines
    // Every line except the 9 refused ones is stored, including the quick-key line.
    EXPECT_EQ(r.out, std::to_string(paper.size() - 9) + " juegos grabados, 9 lineas rechazadas\n")
        << r.err;
    // The import really rewrote the ratings, so the byte comparison below is not a trivial one.
    EXPECT_NE(slurp(imported / "Ratings.DBF"), slurp(demo / "Ratings.DBF"));

    // The window's path: the date typed, the four initials, the points, "Aceptar"; a refused
    // game dropped as "Cancelar" drops it.
    {
        core::Session::instance().setInstallationFolder(oneByOne.string());
        Unattended quiet;
        auto opened = meeting::Capture::open();
        ASSERT_TRUE(opened.isOk()) << opened.status().toString();
        meeting::Capture &capture = **opened;
        for (const PaperLine &line : paper) {
            // The date is set only when it changes, as a person would type it once per meeting.
            if (line.date != capture.date()) {
                ASSERT_TRUE(capture.setDate(line.date));
            }
            bool typed = true;
            for (std::size_t i = 0; i < 4 && typed; ++i) {
                std::string initials = line.initials[i];
                initials.resize(4, ' ');
                // CAPJUEDNJ returns false when the capture refuses the initials at that position,
                // and the remaining positions are then left untyped.
                typed = capture.CAPJUEDNJ(int(i) + 1, initials);
            }
            if (typed) {
                capture.entry().points = line.points;
                capture.entry().justina = line.justina;
                // Its result is whether the game was stored. A false result is treated like
                // refused initials.
                const auto accepted = capture.CAPJUEVGR();
                ASSERT_TRUE(accepted.isOk()) << accepted.status().toString();
                typed = *accepted;
            }
            if (!typed) {
                // Reloading discards the half-typed game, the way "Cancelar" would.
                ASSERT_TRUE(capture.reload());
            }
        }
    }

    std::set<std::string> names;
    // The names are gathered from both folders, so a file present in only one folder fails the
    // check below.
    for (const fs::path &dir : {imported, oneByOne})
        for (const auto &entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
    int compared = 0;
    for (const std::string &name : names) {
        const fs::path a = imported / name, b = oneByOne / name;
        ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << name << " is in one folder only";
        std::string ext = fs::path(name).extension().string();
        for (char &c : ext)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Only tables, indexes and memo files are compared; any other file may differ.
        if (ext != ".DBF" && ext != ".CDX" && ext != ".FPT")
            continue;
        ++compared;
        const std::string bytesA = slurp(a), bytesB = slurp(b);
        if (bytesA == bytesB)
            continue;
        std::size_t at = 0;
        // Finds the first differing byte, to report where the files part.
        while (at < std::min(bytesA.size(), bytesB.size()) && bytesA[at] == bytesB[at])
            ++at;
        ADD_FAILURE() << name << " differs from byte " << at << " (sizes " << bytesA.size()
                      << " and " << bytesB.size() << ")";
    }
    EXPECT_GE(compared, 15); // every table, index and memo file
    const auto verify = runProcess({ZARVENDO_ADMIN, "verify", imported.string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
}

namespace {

// Runs a program with its output and errors on a terminal (a pseudo-terminal, as a person's
// window would be) and gives back what the terminal received.
std::string onTerminal(const std::vector<std::string> &argv)
{
    // If the pseudo-terminal cannot be set up, returns text that none of the test's searches will
    // find, so the test fails visibly.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return "no terminal";
    const std::string terminal = ::ptsname(master);
    const pid_t pid = ::fork();
    // The child starts a new session and opens the terminal side. Its input comes from /dev/null,
    // and its output and errors go to the terminal.
    if (pid == 0) {
        ::setsid();
        const int slave = ::open(terminal.c_str(), O_RDWR);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        // execv takes a null-terminated array and does not search PATH, so the first argument must
        // be the program's path.
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        // Once every holder of the terminal side has closed it, read returns 0 or fails (EIO on
        // Linux), which ends the loop.
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // the program has gone and closed the terminal
        shown.append(buffer, std::size_t(n));
    }
    ::close(master);
    // The child is reaped so it does not linger, but its status is not checked.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return shown;
}

} // namespace

// A long file shows how far it has got on a terminal; into a file or a pipe nothing but the
// report goes.
TEST_F(ImportGames, ALongFileShowsItsProgressOnATerminalOnly)
{
    const char *players[] = {"ANA", "BETO", "CARL", "DORA", "EVA", "FELI", "GUS", "HUGO"};
    std::string text;
    for (int g = 0; g < 600; ++g) {
        // Forty games per meeting gives 15 weekly meetings. For example, game 599 falls in week 14
        // after 03/01/2025.
        text += Date::fromYmd(2025, 1, 3).addDays(7 * (g / 40)).display();
        for (int i = 0; i < 4; ++i)
            text += std::string(",") + players[(g + i * 2) % 8];
        text += ",1,N\n";
    }
    const std::string file = csv("long.csv", text);
    const fs::path copy = m_dir.path() / "copy";
    // The club is copied before the terminal run, so the piped run below imports the same file
    // into an untouched copy.
    fs::copy(m_club, copy, fs::copy_options::recursive);

    const std::string shown = onTerminal({ZARVENDO_ADMIN, "import-games", m_club.string(), file});
    // The terminal receives output and errors mixed. The progress must reach the last line, reach
    // the rating phase, and then give the report.
    EXPECT_NE(shown.find("Importando juegos: linea 600 de 600"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Calculando desempe"), std::string::npos) << shown;
    EXPECT_NE(shown.find("600 juegos grabados, 0 lineas rechazadas"), std::string::npos);

    const auto piped = runProcess({ZARVENDO_ADMIN, "import-games", copy.string(), file});
    EXPECT_EQ(piped.exitCode, 0);
    // Through pipes, only the one-line report appears, and nothing goes to standard error.
    EXPECT_EQ(piped.out, "600 juegos grabados, 0 lineas rechazadas\n");
    EXPECT_EQ(piped.err, "");
}
