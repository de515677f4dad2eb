// The game sheets: what blank meeting forms and tournament forms gather from the tables and
// "Torneo.INI", where their fronts and backs put each cell, line and text (the drawing log
// and the pixels), the two passes with their questions, and the PDF's text.

#include "ReportTesting.h"
#include "SheetQuestions.h"
#include "core/Session.h"
#include "reports/GameSheets.h"
#include "resources/Pictures.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "support/PdfText.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "tournament/TournamentData.h"
#include "tournament/TournamentFile.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using namespace reports;
using core::Date;
using testsupport::drawn;
using testsupport::textDrawn;
using Kind = reports::Drawn::Kind;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

const QColor kDarkBlue(0, 0, 128), kGreen(0, 128, 0), kDarkRed(128, 0, 0), kOlive(128, 128, 0);
const Date kDay = Date::fromYmd(2024, 3, 15);
constexpr int kDpi = 150;

double mm(double millimetres, int dpi = kDpi)
{
    return millimetres * dpi / 25.4;
}

// A tournament game as a test writes it: seats 1-2 win once it is played.
struct Game
{
    std::array<const char *, 4> seats;
    int points = 0;
    bool justina = false;
    int won = 0, lost = 0; // tantos written down
};

class GameSheetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createBlankInstallation(m_dir.path().string(), {}));
        core::Session &session = core::Session::instance();
        session.setInstallationFolder(m_dir.path().string());
        session.FHOY = kDay;
    }
    void TearDown() override { store::CIERRA(); }

    // Tournament 1 on kDay for `participants`, with its games and "Torneo.INI".
    static void
    tournament(int participants, const std::vector<Game> &games, const meeting::Stakes &stakes)
    {
        ASSERT_TRUE(testsupport::addTournament(1, kDay, participants, {}));
        tournament::TournamentFile file{"0001", kDay, stakes, {}};
        for (const Game &g : games) {
            const int times = g.justina ? 2 : 1;
            ASSERT_TRUE(testsupport::appendRow("Juegos", [&](store::Table &t) {
                bool ok = t.setDate(t.fieldIndex("FECH"), kDay)
                          && t.setNumber(t.fieldIndex("JSDT"), g.points)
                          && t.setLogical(t.fieldIndex("JUST"), g.justina);
                for (int i = 0; i < 4; ++i)
                    ok = ok
                         && t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)),
                                        g.seats[std::size_t(i)]);
                if (g.points > 0)
                    ok = ok && t.setNumber(t.fieldIndex("IMGA"), stakes.winner(g.points) * times)
                         && t.setNumber(t.fieldIndex("IMPE"), stakes.loser(g.points) * times);
                return ok;
            }));
            file.tantos.push_back({g.won, g.lost});
        }
        ASSERT_TRUE(tournament::writeTournamentFile(file));
    }

    static GameSheets loadedTournament()
    {
        auto sheets = tournamentSheets();
        EXPECT_TRUE(sheets) << sheets.status().toString();
        return sheets ? *sheets : GameSheets();
    }

    static std::vector<QImage> render(const GameSheets &sheets,
                                      std::vector<int> parts,
                                      int first,
                                      int last,
                                      DrawingLog &log,
                                      int dpi = kDpi)
    {
        return renderPages(SheetPages(sheets, std::move(parts), first, last), dpi, &log);
    }

    testsupport::TempDir m_dir;
};

const meeting::Stakes kStakes{{10, 20, 30}, {15, 25, 45}};

// The texts drawn on `page`, in drawing order.
std::vector<reports::Drawn> textsOn(const DrawingLog &log, int page)
{
    std::vector<reports::Drawn> out;
    for (const reports::Drawn &d : drawn(log, Kind::Text))
        if (d.page == page)
            out.push_back(d);
    return out;
}

std::vector<std::string> stringsOf(const std::vector<reports::Drawn> &texts)
{
    std::vector<std::string> out;
    for (const reports::Drawn &d : texts)
        out.push_back(d.text.toStdString());
    return out;
}

// The texts of `page` in 13 point bold on the money grid's heading row of the form at `top`.
std::vector<reports::Drawn> gridHeadings(const DrawingLog &log, int page, double top)
{
    std::vector<reports::Drawn> out;
    for (const reports::Drawn &d : textsOn(log, page))
        if (d.bold && d.points == 13 && d.rect.top() > top + mm(28) && d.rect.top() < top + mm(35))
            out.push_back(d);
    return out;
}

// A four-player game.
Game game(const char *a, const char *b, const char *c, const char *d, int points = 0)
{
    return Game{{a, b, c, d}, points};
}

} // namespace

// The front of blank meeting forms: 24 cells, each with its bar 10 mm below its top, its
// middle line over its height and an ellipse on their crossing, white inside, as wide as "00"
// (13 bold) and as high as a 12-point line; the numbers 01..12 in each form, centred there.
TEST_F(GameSheetsTest, TheFrontOfBlankMeetingForms)
{
    auto sheets = meetingSheets(1);
    ASSERT_TRUE(sheets) << sheets.status().toString();
    DrawingLog log;
    const auto pages = render(*sheets, {1}, 1, 1, log, 300);
    ASSERT_EQ(pages.size(), 1u);
    const QImage &page = pages[0];
    const QFontMetricsF bold13(reportFont(13, true), &page), plain12(reportFont(12), &page);
    // Inside the ellipse, between the number's top and the inner edge of the 8-pixel pen.
    const double inside
        = (QFontMetricsF(reportFont(8), &page).height() / 2 + plain12.height() / 2 - 4) / 2;

    const double tops[] = {9.4, 74.56, 144.56, 209.72};
    const double lefts[] = {6.4, 40.24, 74.08, 107.92, 141.76, 175.6};
    const auto ellipses = drawn(log, Kind::Ellipse);
    const auto numbers = drawn(log, Kind::Text);
    ASSERT_EQ(ellipses.size(), 24u);
    ASSERT_EQ(numbers.size(), 24u);
    EXPECT_EQ(drawn(log, Kind::Line, Qt::black).size(), 48u);
    for (int cell = 0; cell < 24; ++cell) {
        SCOPED_TRACE(cell);
        const double x = mm(lefts[cell % 6] + 31.25 / 2, 300), y = mm(tops[cell / 6] + 10, 300);
        const reports::Drawn &e = ellipses[std::size_t(cell)];
        EXPECT_NEAR(e.rect.center().x(), x, 0.01);
        EXPECT_NEAR(e.rect.center().y(), y, 0.01);
        EXPECT_NEAR(e.rect.width(), bold13.horizontalAdvance("00"), 0.01);
        EXPECT_NEAR(e.rect.height(), plain12.height(), 0.01);
        EXPECT_EQ(e.penWidth, 8);
        const reports::Drawn &n = numbers[std::size_t(cell)];
        EXPECT_EQ(n.text, QString::asprintf("%02d", cell % 12 + 1));
        EXPECT_EQ(n.points, 8);
        EXPECT_NEAR(n.rect.center().x(), x, 0.01);
        EXPECT_NEAR(n.rect.center().y(), y, 0.01);
        // The middle line shows above the ellipse and is hidden inside it, over the number.
        EXPECT_EQ(page.pixelColor(int(x), int(y - plain12.height())), QColor(Qt::black));
        EXPECT_EQ(page.pixelColor(int(x), int(y - inside)), QColor(Qt::white));
        // The bar runs across the cell.
        EXPECT_EQ(page.pixelColor(int(mm(lefts[cell % 6] + 2, 300)), int(y)), QColor(Qt::black));
        EXPECT_EQ(page.pixelColor(int(mm(lefts[cell % 6] + 2, 300)), int(y + mm(2, 300))),
                  QColor(Qt::white));
    }
}

// The back of blank meeting forms with three frequent players: their initials head the first
// three money columns (short-key order), the other nine stay blank; the stakes table, the
// heading to fill in by hand, the grid and the cut lines; all of it again in the lower half.
TEST_F(GameSheetsTest, TheBackOfBlankMeetingFormsWithFewerThanTwelveFrequentPlayers)
{
    ASSERT_TRUE(testsupport::addPlayer("BETO", "Jugador BETO", 500, "2"));
    ASSERT_TRUE(testsupport::addPlayer("ANA", "Jugador ANA", 500, "1"));
    ASSERT_TRUE(testsupport::addPlayer("LUIS", "Jugador LUIS", 500, "|"));
    ASSERT_TRUE(testsupport::addPlayer("CARL", "Jugador CARL", 500, "3"));
    ASSERT_TRUE(meeting::saveStakes(kStakes));
    auto sheets = meetingSheets(1);
    ASSERT_TRUE(sheets) << sheets.status().toString();
    EXPECT_EQ(sheets->columns, (std::vector<std::string>{"ANA ", "BETO", "CARL"}));

    DrawingLog log;
    const auto pages = render(*sheets, {2}, 1, 1, log);
    ASSERT_EQ(pages.size(), 1u);
    const QImage &image = pages[0];
    const double half = image.height() / 2.0;
    const double w00 = QFontMetricsF(reportFont(13, true), &image).horizontalAdvance("00");
    const double h12 = QFontMetricsF(reportFont(12), &image).height();
    for (const double top : {0.0, half}) {
        SCOPED_TRACE(top);
        const auto headings = gridHeadings(log, 1, top);
        ASSERT_EQ(stringsOf(headings),
                  (std::vector<std::string>{"Ref ", "Imp ", "ANA ", "BETO", "CARL"}));
        EXPECT_NEAR(headings[0].rect.right(), mm(20), 0.01);
        EXPECT_NEAR(headings[1].rect.right(), mm(35), 0.01);
        for (std::size_t i = 2; i < 5; ++i) {
            EXPECT_NEAR(headings[i].rect.right(), mm(50 + 15 * double(i - 2)) - w00 / 3, 0.01);
            EXPECT_NEAR(headings[i].rect.top(), top + mm(28) + h12 / 3, 0.01);
            EXPECT_EQ(headings[i].colour, QColor(Qt::black));
        }
    }
    const std::vector<std::string> stakes = {"Juego   Ganad Perded TotImp",
                                             "Sencillo    10    -15      10",
                                             "Doble       20    -25      10",
                                             "Zapato      30    -45      30"};
    for (const std::string &line : stakes) {
        int seen = 0;
        for (const reports::Drawn &d : textsOn(log, 1))
            if (d.text.toStdString() == line) {
                EXPECT_NEAR(d.rect.left(), mm(60), 0.01);
                EXPECT_EQ(d.colour, kDarkBlue);
                ++seen;
            }
        EXPECT_EQ(seen, 2) << line;
    }
    const reports::Drawn heading = textDrawn(log, "Fecha:   /   /    Hoja:  /  ");
    EXPECT_NEAR(heading.rect.right(), image.width(), 0.01);
    EXPECT_NEAR(heading.rect.top(), mm(7), 0.01);
    EXPECT_EQ(heading.points, 12);
    const reports::Drawn rates = textDrawn(log, "Tarifas por persona segun tipo de juegos");
    EXPECT_NEAR(rates.rect.left(), mm(63), 0.01);
    EXPECT_EQ(rates.points, 8);
    EXPECT_TRUE(drawn(log, Kind::Picture).empty()); // no "LogoClub.JPG" in this installation

    // Per form: 6 black and 12 dark blue lines across, 1 black and 13 dark blue down; and the
    // two dashed cut lines once.
    int across = 0, down = 0, dashed = 0;
    for (const reports::Drawn &d : drawn(log, Kind::Line)) {
        if (d.penStyle != Qt::SolidLine) {
            ++dashed;
            EXPECT_EQ(d.colour, kDarkBlue);
            EXPECT_EQ(d.penWidth, 3);
            continue;
        }
        EXPECT_EQ(d.penWidth, d.colour == kDarkBlue ? 3 : 8);
        (d.line.dy() == 0 ? across : down) += 1;
    }
    EXPECT_EQ(across, 2 * 18);
    EXPECT_EQ(down, 2 * 14);
    EXPECT_EQ(dashed, 2);
    // The cut across the middle: dashes 20 pixels long every 41.
    int blue = 0, white = 0;
    for (int x = int(mm(10)); x < int(mm(10)) + 41 * 10; ++x)
        (image.pixelColor(x, int(half)) == QColor(Qt::white) ? white : blue) += 1;
    EXPECT_NEAR(blue, 200, 12);
    EXPECT_NEAR(white, 210, 12);
    // Every fourth grid line is black, the others dark blue.
    const int x = int(mm(42));
    EXPECT_EQ(image.pixelColor(x, int(mm(41 + 6 * 3))), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(x, int(mm(41 + 6 * 2))), kDarkBlue);
}

// Stakes of 0 show 0 and a club total of 0; winners collecting more than losers pay give a
// negative total.
TEST_F(GameSheetsTest, TheStakesTable)
{
    const struct
    {
        meeting::Stakes stakes;
        std::vector<std::string> rows;
    } cases[] = {
        {{}, {"Sencillo     0      0       0", "Doble        0      0       0"}},
        {{{1500, 0, 0}, {1000, 0, 0}}, {"Sencillo 1,500 -1,000  -1,000"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(meeting::saveStakes(c.stakes));
        auto sheets = meetingSheets(1);
        ASSERT_TRUE(sheets);
        DrawingLog log;
        render(*sheets, {2}, 1, 1, log, 50);
        const auto shown = testsupport::texts(log);
        for (const std::string &row : c.rows)
            EXPECT_EQ(std::count(shown.begin(), shown.end(), row), 2) << row;
    }
}

// Twelve participants play at 3 tables: 2 sheets; each table fills one form ("Hoja: n/3",
// "Mesa: n"), and the lower form of sheet 2 shows "  /" after "Hoja:" and has no games.
TEST_F(GameSheetsTest, ThreeTablesMakeTwoSheetsAndAnEmptyLastForm)
{
    const char *p[] = {"AA", "BB", "CC", "DD", "EE", "FF", "GG", "HH", "II", "JJ", "KK", "LL"};
    std::vector<Game> games;
    for (int k = 0; k < 33; ++k)
        games.push_back(
            game(p[k % 12], p[(k + 1) % 12], p[(k + 5) % 12], p[(k + 7) % 12], k == 4 ? 2 : 0));
    tournament(12, games, kStakes);
    const GameSheets sheets = loadedTournament();
    EXPECT_EQ(sheets.tables, 3);
    EXPECT_EQ(sheets.sheets, 2);
    EXPECT_EQ(sheets.forms, 3);
    ASSERT_EQ(sheets.cells.size(), 48u);
    for (int table = 1; table <= 3; ++table)
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(sheets.cells[std::size_t((table - 1) * 12 + i)], i < 11 ? table + 3 * i : 0);
    EXPECT_TRUE(
        std::all_of(sheets.cells.begin() + 36, sheets.cells.end(), [](int n) { return n == 0; }));

    DrawingLog log;
    const auto pages = render(sheets, {1, 2}, 1, 2, log);
    ASSERT_EQ(pages.size(), 4u);
    const double half = pages[0].height() / 2.0;
    // Fronts: the game numbers of sheet 2 are table 3's, in its upper form only.
    std::vector<std::string> numbers;
    for (const reports::Drawn &d : textsOn(log, 2))
        if (d.points == 8)
            numbers.push_back(d.text.toStdString());
    EXPECT_EQ(numbers,
              (std::vector<std::string>{
                  "03", "06", "09", "12", "15", "18", "21", "24", "27", "30", "33"}));
    for (const reports::Drawn &d : textsOn(log, 2))
        EXPECT_LT(d.rect.top(), half);
    EXPECT_EQ(drawn(log, Kind::Ellipse).size(), 48u); // every cell is drawn, games or not

    // Backs: the headings and the tournament line of each form.
    struct Form
    {
        int page;
        std::string heading;
        const char *tournamentLine;
    };
    const Form forms[] = {{3, "Fecha: 15/Mar/24  Hoja: 1/3", "Torneo: 0001   Mesa: 1"},
                          {3, "Fecha: 15/Mar/24  Hoja: 2/3", "Torneo: 0001   Mesa: 2"},
                          {4, "Fecha: 15/Mar/24  Hoja: 3/3", "Torneo: 0001   Mesa: 3"},
                          {4, "Fecha: 15/Mar/24  Hoja:  /", nullptr}};
    for (std::size_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        const double top = f % 2 ? half : 0;
        std::vector<std::string> seen;
        for (const reports::Drawn &d : textsOn(log, forms[f].page))
            if (d.rect.top() >= top && d.rect.top() < top + mm(20) && d.rect.left() > mm(140)) {
                seen.push_back(d.text.toStdString());
                EXPECT_EQ(d.colour, d.text.startsWith("Torneo") ? kOlive : kDarkBlue);
            }
        std::vector<std::string> expected = {forms[f].heading};
        if (forms[f].tournamentLine)
            expected.insert(expected.begin(), forms[f].tournamentLine);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(gridHeadings(log, forms[f].page, top).size(), forms[f].tournamentLine ? 14u : 2u);
    }
    // The one played game (5, table 2) is the second form's only row, and its sum.
    EXPECT_EQ(ESTADIMPTHJS(sheets, 1).size(), 3u);
    EXPECT_TRUE(ESTADIMPTHJS(sheets, 3).empty());
}

// A table of 13 games: its first 12, all played, fill one form whose accounts end with "STot"
// right after the 12th game; the 13th starts another form. Played games show the pairs in
// green and dark red, the points and the tantos written down.
TEST_F(GameSheetsTest, TwelvePlayedGamesInAFormAndTheirSums)
{
    std::vector<Game> games;
    const char *seats[3][4] = {{"ANA", "BETO", "CARL", "DORA"},
                               {"ANA", "CARL", "BETO", "DORA"},
                               {"DORA", "ANA", "BETO", "CARL"}};
    for (int k = 0; k < 13; ++k) {
        Game g{{seats[k % 3][0], seats[k % 3][1], seats[k % 3][2], seats[k % 3][3]}};
        if (k < 12) {
            g.points = k % 3 + 1;
            g.justina = k == 5;
            g.won = 100 + k;
            g.lost = 40 + k;
        }
        games.push_back(g);
    }
    tournament(4, games, kStakes);
    const GameSheets sheets = loadedTournament();
    EXPECT_EQ(sheets.tables, 1);
    EXPECT_EQ(sheets.forms, 2);
    EXPECT_EQ(sheets.sheets, 1);

    const auto accounts = ESTADIMPTHJS(sheets, 0);
    ASSERT_EQ(accounts.size(), 14u);
    EXPECT_EQ(accounts[0],
              (std::vector<std::string>{"Ref", "Imp", "ANA ", "BETO", "CARL", "DORA"}));
    // Game 1: a single, ANA and BETO collect 10, CARL and DORA pay 15; the club keeps 10.
    EXPECT_EQ(accounts[1],
              (std::vector<std::string>{"Ju01", "   10", "   10", "   10", "  -15", "  -15"}));
    // Game 6: a Justina triple of DORA and ANA: 60 each, 90 each, 60 for the club.
    EXPECT_EQ(accounts[6],
              (std::vector<std::string>{"Ju06", "   60", "   60", "  -90", "  -90", "   60"}));
    // The sums: 4 singles (10), 4 doubles (10), 3 triples (30) and the Justina (60).
    EXPECT_EQ(accounts[13][0], "STot");
    EXPECT_EQ(accounts[13][1], "  230");
    long long column = 0;
    for (std::size_t r = 1; r < 13; ++r)
        column += std::stoll(accounts[r][2]);
    EXPECT_EQ(std::stoll(accounts[13][2]), column);
    EXPECT_EQ(ESTADIMPTHJS(sheets, 1).size(), 1u); // game 13, not played

    DrawingLog log;
    const auto pages = render(sheets, {1, 2}, 1, 1, log);
    const QImage &image = pages[0];
    const double h12 = QFontMetricsF(reportFont(12), &image).height();
    const reports::Drawn total = textDrawn(log, "STot");
    EXPECT_TRUE(total.bold);
    EXPECT_NEAR(total.rect.top(), mm(41 + 6 * 12) - h12, 0.01);
    EXPECT_NEAR(total.rect.left(), mm(8), 0.01);
    const reports::Drawn last = textDrawn(log, "Ju12");
    EXPECT_FALSE(last.bold);
    EXPECT_NEAR(last.rect.top(), mm(41 + 6 * 11) - h12, 0.01);
    // The values: dark red when negative, at 22, 37, 52, ... mm.
    for (const reports::Drawn &d : textsOn(log, 2)) {
        if (d.rect.top() < mm(36) || d.rect.top() > mm(131) || d.rect.left() < mm(21))
            continue;
        EXPECT_EQ(d.colour, d.text.trimmed().toInt() < 0 ? kDarkRed : QColor(Qt::black));
        const double column = (d.rect.left() / mm(1) - 7) / 15;
        EXPECT_NEAR(column, std::round(column), 1e-6) << d.text.toStdString();
    }
    EXPECT_EQ(textDrawn(log, "  -90").colour, kDarkRed);

    // The front of game 1: ANA, BETO in green to the left, CARL, DORA in dark red to the
    // right, "+1" and "-1", and the tantos 100 and 40 in dark blue below the bar.
    const QFontMetricsF bold13(reportFont(13, true), &image);
    const double w = bold13.horizontalAdvance("0"), h = bold13.height();
    const reports::Drawn number = textDrawn(log, "01");
    const QPointF corner = number.rect.topLeft();
    struct Expected
    {
        const char *text;
        double dx, dy;
        QColor colour;
    };
    const Expected front[] = {{"ANA ", -4.5 * w, -1.7 * h, kGreen},
                              {"BETO", -4.5 * w, -0.7 * h, kGreen},
                              {"CARL", 1.7 * w, -1.7 * h, kDarkRed},
                              {"DORA", 1.7 * w, -0.7 * h, kDarkRed},
                              {"+1", -3.1 * w, -2.2 * h, kGreen},
                              {"-1", 3.1 * w, -2.2 * h, kDarkRed},
                              {"100", -3.1 * w, 0.7 * h, kDarkBlue},
                              {" 40", 2.1 * w, 0.7 * h, kDarkBlue}};
    for (const Expected &e : front) {
        const reports::Drawn d = textDrawn(log, e.text);
        EXPECT_EQ(d.page, 1) << e.text;
        EXPECT_NEAR(d.rect.left(), corner.x() + e.dx, 0.01) << e.text;
        EXPECT_NEAR(d.rect.top(), corner.y() + e.dy, 0.01) << e.text;
        EXPECT_EQ(d.colour, e.colour) << e.text;
    }
    // Game 13, not played, in the lower form: its pairs in black, no points.
    const reports::Drawn thirteenth = textDrawn(log, "13");
    EXPECT_GT(thirteenth.rect.top(), image.height() / 2.0);
    int black = 0;
    for (const reports::Drawn &d : textsOn(log, 1))
        if (d.rect.top() > image.height() / 2.0 && d.bold) {
            EXPECT_EQ(d.colour, QColor(Qt::black));
            ++black;
        }
    EXPECT_EQ(black, 4);
    // The pixels: a green initial and a dark red one.
    auto inks = [&](const reports::Drawn &d, const QColor &colour) {
        for (int y = int(d.rect.top()); y < int(d.rect.bottom()); ++y)
            for (int x = int(d.rect.left()); x < int(d.rect.right()); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(inks(textDrawn(log, "ANA "), kGreen));
    EXPECT_TRUE(inks(textDrawn(log, "CARL"), kDarkRed));
}

// A tournament none of whose games is played: the fronts show the pairs in black and no
// points; the backs only the players' initials over the money columns.
TEST_F(GameSheetsTest, UnplayedForms)
{
    const char *p[] = {"AA", "BB", "CC", "DD", "EE", "FF", "GG", "HH"};
    std::vector<Game> games;
    for (int k = 0; k < 14; ++k)
        games.push_back(game(p[k % 8], p[(k + 3) % 8], p[(k + 4) % 8], p[(k + 6) % 8]));
    tournament(8, games, kStakes);
    const GameSheets sheets = loadedTournament();
    EXPECT_EQ(sheets.sheets, 1);
    DrawingLog log;
    render(sheets, {1, 2}, 1, 1, log);
    for (const reports::Drawn &d : drawn(log, Kind::Text)) {
        if (d.page == 1) {
            EXPECT_EQ(d.colour, QColor(Qt::black)) << d.text.toStdString();
            EXPECT_FALSE(d.text.startsWith("+") || d.text.startsWith("-"));
            EXPECT_NE(d.points, 12) << d.text.toStdString();
        } else {
            const bool gameRow
                = d.text.size() == 4 && d.text.startsWith("Ju") && d.text[2].isDigit();
            EXPECT_FALSE(gameRow || d.text == "STot") << d.text.toStdString();
        }
    }
    EXPECT_EQ(stringsOf(gridHeadings(log, 2, 0)),
              (std::vector<std::string>{
                  "Ref ", "Imp ", "AA  ", "DD  ", "EE  ", "GG  ", "CC  ", "FF  ", "HH  ", "BB  "}));
    for (std::size_t form = 0; form < 2; ++form)
        EXPECT_EQ(ESTADIMPTHJS(sheets, int(form)).size(), 1u);
}

// The club logo of the pictures folder stands 7 mm from the top and left of each form, 20.37
// mm high and as wide as its proportions make it.
TEST_F(GameSheetsTest, TheClubLogo)
{
    const store::PictureFiles pictures = resources::installationPictures();
    testsupport::TempDir other;
    ASSERT_TRUE(store::createBlankInstallation(other.path().string(), pictures));
    core::Session::instance().setInstallationFolder(other.path().string());
    auto sheets = meetingSheets(1);
    ASSERT_TRUE(sheets);
    sheets->logo = clubLogo();
    ASSERT_FALSE(sheets->logo.isNull());
    DrawingLog log;
    const auto pages = render(*sheets, {2}, 1, 1, log);
    const auto logos = drawn(log, Kind::Picture);
    ASSERT_EQ(logos.size(), 2u);
    const double ratio = double(sheets->logo.width()) / sheets->logo.height();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(logos[i].rect.left(), mm(7), 0.01);
        EXPECT_NEAR(logos[i].rect.top(), mm(7) + i * pages[0].height() / 2.0, 0.01);
        EXPECT_NEAR(logos[i].rect.height(), mm(20.37), 0.01);
        EXPECT_NEAR(logos[i].rect.width(), mm(20.37 * ratio), 0.01);
    }
}

// The two passes and their questions; the jobs each pass sends to the printer.
class SheetPrinting : public GameSheetsTest
{
protected:
    struct Job
    {
        std::string title;
        int pages = 0;
    };
    PrintJob recorder(bool prints = true)
    {
        return [this, prints](const Report &report) {
            m_jobs.push_back(
                {report.setup().jobTitle.toStdString(), int(renderPages(report, 20).size())});
            return prints;
        };
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const Job &j : m_jobs)
            out.push_back(j.title + " (" + std::to_string(j.pages) + ")");
        return out;
    }
    std::vector<Job> m_jobs;
};

using testsupport::kSheetsHowMany;
using testsupport::kSheetsPause1;
using testsupport::kSheetsPause2;
using testsupport::kSheetsTurnOver;

TEST_F(SheetPrinting, NoSheetsPrintsNothing)
{
    testsupport::ScriptedMessages messages;
    messages.expectQuestion(kSheetsHowMany, 0.0).expect("IN", "No se imprimira ninguna");
    printGameSheets(false, recorder());
    EXPECT_TRUE(messages.done());
    EXPECT_TRUE(m_jobs.empty());
}

TEST_F(SheetPrinting, OneJobWithoutPauseThenOneJobPerSheetUntilNo)
{
    testsupport::ScriptedMessages messages;
    messages.expectQuestion(kSheetsHowMany, 3.0)
        .expect("YN", kSheetsPause1, false)
        .expect("YN", kSheetsTurnOver, true)
        .expect("YN", kSheetsPause2, true)
        .expect("YN", "Deseas que imprima ahora la pagina 1/3?", true)
        .expect("YN", "Deseas que imprima ahora la pagina 2/3?", true)
        .expect("YN", "Deseas que imprima ahora la pagina 3/3?", false);
    printGameSheets(false, recorder());
    EXPECT_TRUE(messages.done());
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Imprimiendo parte 1 Hoja: 1/3 (3)",
                                        "Imprimiendo parte 2 Hoja: 1/3 (1)",
                                        "Imprimiendo parte 2 Hoja: 2/3 (1)"}));
}

TEST_F(SheetPrinting, AJobThatPrintsNothingEndsItsPartAndTheBacksMayBeLeft)
{
    testsupport::ScriptedMessages messages;
    messages.expectQuestion(kSheetsHowMany, 2.0)
        .expect("YN", kSheetsPause1, true)
        .expect("YN", "Deseas que imprima ahora la pagina 1/2?", true)
        .expect("YN", kSheetsTurnOver, false)
        .expect("IN", "Se cancela la impresion de la 2da parte");
    printGameSheets(false, recorder(false));
    EXPECT_TRUE(messages.done());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Imprimiendo parte 1 Hoja: 1/2 (1)"}));
}

TEST_F(SheetPrinting, TournamentFormsNeedTheTournamentFile)
{
    {
        testsupport::ScriptedMessages messages;
        messages.expect("ERROR",
                        "No existe el archivo TORNEO.INI que contiene la informacion del torneo");
        printGameSheets(true, recorder());
        EXPECT_TRUE(messages.done());
    }
    // A file cut short is reported, not read as zeros.
    tournament(4, {game("AA", "BB", "CC", "DD", 1)}, kStakes);
    tournament::TournamentFile file{"0001", kDay, kStakes, {}};
    ASSERT_TRUE(tournament::writeTournamentFile(file));
    {
        testsupport::ScriptedMessages messages;
        messages.expect("ERROR",
                        "El archivo \"Torneo.INI\" del torneo abierto esta dañado (falta la clave "
                        "GanJgo001 de la seccion [TANTOSxJUEGO])");
        printGameSheets(true, recorder());
        EXPECT_TRUE(messages.done());
    }
    EXPECT_TRUE(m_jobs.empty());
    // Tournament forms ask no number of sheets: one per two tables.
    file.tantos = {{100, 20}};
    ASSERT_TRUE(tournament::writeTournamentFile(file));
    testsupport::ScriptedMessages messages;
    messages.expect("YN", kSheetsPause1, false)
        .expect("YN", kSheetsTurnOver, true)
        .expect("YN", kSheetsPause2, false);
    printGameSheets(true, recorder());
    EXPECT_TRUE(messages.done());
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Imprimiendo parte 1 Hoja: 1/1 (1)",
                                        "Imprimiendo parte 2 Hoja: 1/1 (1)"}));
}

// The PDF of a tournament's sheets, read back by pdftotext: fronts, then backs.
TEST_F(GameSheetsTest, ThePdfOfTournamentSheets)
{
    const char *p[] = {"ANA", "BETO", "CARL", "DORA", "EDUA", "FELI", "GABY", "HUGO"};
    std::vector<Game> games;
    for (int k = 0; k < 14; ++k) {
        Game g = game(p[k % 8], p[(k + 1) % 8], p[(k + 2) % 8], p[(k + 5) % 8], k < 2 ? 3 : 0);
        g.won = k < 2 ? 100 : 0;
        games.push_back(g);
    }
    tournament(8, games, kStakes);
    const GameSheets sheets = loadedTournament();
    const std::string pdf = (m_dir.path() / "hojas.pdf").string();
    ASSERT_TRUE(writePdf(SheetPages(sheets, {1, 2}, 1, sheets.sheets), pdf));
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Pages"), "2");
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Title"), "Hojas del torneo No. 1");
    const std::string text = testsupport::squeezedPdfText(pdf);
    for (const char *expected : {"Fecha: 15/Mar/24 Hoja: 1/2",
                                 "Fecha: 15/Mar/24 Hoja: 2/2",
                                 "Mesa: 1",
                                 "Mesa: 2",
                                 "Juego Ganad Perded TotImp",
                                 "Zapato 30 -45 30",
                                 "Ju01",
                                 "Ju02",
                                 "STot",
                                 "ANA"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_LT(text.find("ANA"), text.find("Tarifas")); // the fronts come first
}
