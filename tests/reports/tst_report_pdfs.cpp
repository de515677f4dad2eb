// Every printed report as the organiser hands it out: written to PDF and read back by an
// independent reader (poppler's pdftotext -bbox and pdftoppm), on clubs of 4, 8 and 12 players
// with months of meetings and an open tournament half played. Every word lies inside the
// printable area (and the tournament report's stored margins), no word is printed over
// another, nothing is inked at the paper's edges; and the player reports count the played
// games only, as if the tournament's unplayed games were not there.

#include "ReportTesting.h"
#include "club/Ratings.h"
#include "club/Rebuild.h"
#include "meeting/Selection.h"
#include "meeting/Text.h"
#include "reports/GameSheets.h"
#include "reports/GamesList.h"
#include "reports/Graphs.h"
#include "reports/HeadToHead.h"
#include "reports/Summary.h"
#include "reports/TournamentReport.h"
#include "support/Process.h"
#include "tournament/Control.h"
#include "tournament/TournamentFixture.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <memory>
#include <random>
#include <sstream>

using namespace reports;
using core::Date;

namespace {

const auto *const kGui = testing::AddGlobalTestEnvironment(new testsupport::GuiEnvironment);

constexpr double kPointsPerMm = 72 / 25.4;

// A word as pdftotext -bbox gives it, in points from the page's top left corner.
struct Word
{
    int page = 0;
    std::string text;
    QRectF box;
};

struct PdfWords
{
    std::vector<QSizeF> pages;
    std::vector<Word> words;
};

PdfWords pdfWords(const std::string &file)
{
    const auto r = testsupport::runProcess({"/usr/bin/pdftotext", "-bbox", file, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    static const QRegularExpression page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    PdfWords out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const QString text = QString::fromStdString(line);
        if (const auto m = page.match(text); m.hasMatch()) {
            out.pages.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
        } else if (const auto w = word.match(text); w.hasMatch()) {
            const QPointF from(w.captured(1).toDouble(), w.captured(2).toDouble());
            const QPointF to(w.captured(3).toDouble(), w.captured(4).toDouble());
            out.words.push_back({int(out.pages.size()), w.captured(5).toStdString(), {from, to}});
        }
    }
    return out;
}

// Every word inside the page less `edge` points at the right and bottom and `left`, `top`
// points at the left and top.
void expectInside(const PdfWords &pdf, double left, double top, double edge)
{
    constexpr double kSlack = 0.01;
    for (const Word &w : pdf.words) {
        const QSizeF page = pdf.pages[std::size_t(w.page - 1)];
        EXPECT_GE(w.box.left(), left - kSlack) << w.text;
        EXPECT_GE(w.box.top(), top - kSlack) << w.text;
        EXPECT_LE(w.box.right(), page.width() - edge + kSlack) << w.text;
        EXPECT_LE(w.box.bottom(), page.height() - edge + kSlack) << w.text;
    }
}

// No word over another: two words on one page may share the blank part of their lines (the
// font's box reaches above its capitals and below its descenders, a fifth of its height in
// all), no more. And a word that pdftotext made of two texts printed over each other is
// narrower than its characters: in the report font every character has the same advance,
// 0.6 of the font's size (the box's height is 1.133 of it).
void expectApart(const PdfWords &pdf)
{
    for (std::size_t i = 0; i < pdf.words.size(); ++i) {
        const Word &a = pdf.words[i];
        const double size = a.box.height() / 1.133;
        const double chars = double(QString::fromStdString(a.text).size());
        EXPECT_NEAR(a.box.width(), chars * 0.6 * size, 0.02 * chars * size)
            << "\"" << a.text << "\" is not as wide as its characters";
        for (std::size_t j = i + 1; j < pdf.words.size(); ++j) {
            const Word &b = pdf.words[j];
            if (a.page != b.page)
                continue;
            const QRectF both = a.box.intersected(b.box);
            const double leading = 0.2 * std::min(a.box.height(), b.box.height());
            EXPECT_FALSE(both.width() > 0.05 && both.height() > leading)
                << "\"" << a.text << "\" and \"" << b.text << "\" overlap on page " << a.page;
        }
    }
}

// Nothing inked within `left`, `top` (and `edge` at the right and bottom) points of the
// paper's edges, as pdftoppm draws each page at 100 dpi: the pixels fully outside are white.
void expectBlankEdges(const std::string &file, double left, double top, double edge)
{
    const QDir dir = QFileInfo(QString::fromStdString(file)).dir();
    const QString prefix = QFileInfo(QString::fromStdString(file)).completeBaseName() + "-png";
    const auto r = testsupport::runProcess(
        {"/usr/bin/pdftoppm", "-r", "100", "-png", file, dir.filePath(prefix).toStdString()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QStringList pages = dir.entryList({prefix + "*.png"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pages.isEmpty());
    auto pixels = [](double points) { return int(points * 100 / 72) - 1; };
    for (const QString &name : pages) {
        const QImage image(dir.filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const int x0 = pixels(left), y0 = pixels(top), end = pixels(edge);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool outside
                    = x < x0 || y < y0 || x >= image.width() - end || y >= image.height() - end;
                if (outside && image.pixel(x, y) != qRgb(255, 255, 255)) {
                    ADD_FAILURE() << name.toStdString() << ": inked at " << x << "," << y;
                    return;
                }
            }
    }
}

class ReportPdfs : public testsupport::TournamentFixture
{
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        core::Session::instance().EMPRESA[0] = "Club de Domino Los Amigos de la Colonia";
    }

    // Forty weekly meetings from May 2023 of the first `players` players, six games each
    // drawn from a fixed seed, each meeting rated as the capture rates it, with the club's tax
    // of the night and a monthly expense in its account.
    void history(int players)
    {
        std::mt19937 random{std::uint32_t(players)};
        auto &aliases = core::Session::instance().aliases;
        const std::vector<std::string> initials = firstPlayers(players);
        Date day = Date::fromYmd(2023, 5, 6);
        for (int meeting = 0; meeting < 40; ++meeting, day = day.addDays(7)) {
            aliases["JUEGOS"] = *store::ABREARCHIVO("Juegos");
            aliases["RATINGS"] = *store::ABREARCHIVO("Ratings");
            store::Table &t = *store::area(aliases["JUEGOS"]);
            for (int g = 0; g < 6; ++g) {
                std::vector<std::string> seats = initials;
                std::shuffle(seats.begin(), seats.end(), random);
                ASSERT_TRUE(store::LOCKR(1, 0, aliases["JUEGOS"]));
                ASSERT_TRUE(store::LOCKR(1, -1, aliases["JUEGOS"]));
                ASSERT_TRUE(t.setDate(t.fieldIndex("FECH"), day));
                for (int i = 0; i < 4; ++i)
                    ASSERT_TRUE(t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)),
                                            seats[std::size_t(i)]));
                ASSERT_TRUE(t.setNumber(t.fieldIndex("JSDT"), double(1 + random() % 3)));
                ASSERT_TRUE(store::LOCKR(0, -1, aliases["JUEGOS"]));
            }
            ASSERT_TRUE(club::CALRATUS(day));
            store::CIERRA();
            aliases.clear();
            ASSERT_TRUE(testsupport::appendRow("CtasClub", [&](store::Table &c) {
                return c.setDate(c.fieldIndex("FECH"), day)
                       && c.setString(c.fieldIndex("CCON"), "@@@")
                       && c.setString(c.fieldIndex("CONC"), "Impuestos")
                       && c.setNumber(c.fieldIndex("INGR"), 60.0 + meeting % 5 * 10);
            }));
            if (meeting % 4 == 3) {
                ASSERT_TRUE(testsupport::appendRow("CtasClub", [&](store::Table &c) {
                    return c.setDate(c.fieldIndex("FECH"), day)
                           && c.setString(c.fieldIndex("CCON"), "REN")
                           && c.setString(c.fieldIndex("CONC"), "Renta del local")
                           && c.setNumber(c.fieldIndex("EGRE"), 400.0);
                }));
            }
        }
        ASSERT_TRUE(club::CALCTASCLUB());
    }

    // The tournament of the first `players` on kToday, its first half of games played: each
    // game's first pair wins, by a Zapato every third game.
    std::unique_ptr<tournament::Control> halfPlayed(int players)
    {
        {
            auto def = openDefinition();
            if (!def)
                return nullptr;
            registerAll(*def, firstPlayers(players));
            def->fees().fee = 100;
            const core::Status generated = def->TORL_GJ(1, 7);
            EXPECT_TRUE(generated) << generated.toString();
        }
        auto c = tournament::Control::open("0001");
        EXPECT_TRUE(c) << c.status().toString();
        if (!c)
            return nullptr;
        const int games = int((*c)->JUETOR().size());
        for (int g = 1; g <= games / 2; ++g) {
            EXPECT_TRUE(*(*c)->TLS_CJ(1, g));
            (*c)->entry().TANPGA = 120;
            EXPECT_TRUE(*(*c)->TLS_CJ(3));
            (*c)->entry().TANPPE = g % 3 == 0 ? 0 : 40;
            EXPECT_TRUE(*(*c)->TLS_CJ(4));
            auto saved = (*c)->TLS_CJ(7);
            EXPECT_TRUE(saved && *saved) << (saved ? "" : saved.status().toString());
        }
        return std::move(*c);
    }

    // The selection rows of the first `players`, as the player selection gives them.
    static std::vector<meeting::SelectionRow> chosenRows(int players)
    {
        auto rows = meeting::selectionRows(Date());
        EXPECT_TRUE(rows) << rows.status().toString();
        std::vector<meeting::SelectionRow> chosen;
        for (const std::string &p : firstPlayers(players))
            for (const meeting::SelectionRow &r :
                 rows ? *rows : std::vector<meeting::SelectionRow>{})
                if (r.initials == meeting::PD_4INI(p))
                    chosen.push_back(r);
        EXPECT_EQ(int(chosen.size()), players);
        return chosen;
    }

    std::string pdf(const std::string &name) const { return (m_dir / (name + ".pdf")).string(); }

    // Writes `report` to a PDF and reads it back: every word inside the printable area and
    // `margins` (left, top) beyond it, none over another, no ink at the edges.
    void checked(const Report &report, const std::string &name, QPointF margins = {})
    {
        SCOPED_TRACE(name);
        const std::string file = pdf(name);
        ASSERT_TRUE(writePdf(report, file));
        const PdfWords words = pdfWords(file);
        ASSERT_FALSE(words.words.empty());
        const double edge = kPdfEdge * kPointsPerMm;
        expectInside(words, edge + margins.x(), edge + margins.y(), edge);
        expectApart(words);
        expectBlankEdges(file, edge + margins.x(), edge + margins.y(), edge);
    }
};

class EveryReport : public ReportPdfs, public testing::WithParamInterface<int>
{};

} // namespace

TEST_P(EveryReport, StaysInsideThePrintableAreaWithNoWordOverAnother)
{
    const int players = GetParam();
    ASSERT_NO_FATAL_FAILURE(history(players));
    // Margins of 1 cm at the top and 1.5 cm at the left for the tournament's report.
    ASSERT_NO_FATAL_FAILURE(testsupport::storeParameter(5, " 10 15"));
    const auto control = halfPlayed(players);
    ASSERT_TRUE(control);

    const std::vector<meeting::SelectionRow> chosen = chosenRows(players);
    auto summary = playerSummary(chosen);
    ASSERT_TRUE(summary) << summary.status().toString();
    checked(SummaryPage(*summary), "resumen");
    auto performance = performanceGraph(chosen);
    ASSERT_TRUE(performance) << performance.status().toString();
    EXPECT_EQ(performance->dates.size(), 40u);
    checked(LineGraphPage(*performance), "desempeno");
    auto accounts = clubAccountsGraph();
    ASSERT_TRUE(accounts) << accounts.status().toString();
    checked(LineGraphPage(*accounts), "cuentas");
    auto face = headToHead(firstPlayers(2)[0], firstPlayers(2)[1], Date(), testsupport::kToday);
    ASSERT_TRUE(face) << face.status().toString();
    checked(HeadToHeadPage(*face), "frente");

    auto report = tournamentReport(*control);
    ASSERT_TRUE(report) << report.status().toString();
    checked(TournamentReportPage(*report),
            "torneo",
            {1.5 * 10 * kPointsPerMm, 1.0 * 10 * kPointsPerMm});
    auto sheets = tournamentSheets();
    ASSERT_TRUE(sheets) << sheets.status().toString();
    checked(SheetPages(*sheets, {1, 2}, 1, sheets->sheets), "hojas-torneo");
    auto blank = meetingSheets(1);
    ASSERT_TRUE(blank) << blank.status().toString();
    checked(SheetPages(*blank, {1, 2}, 1, 1), "hojas");
}

INSTANTIATE_TEST_SUITE_P(Clubs, EveryReport, testing::Values(4, 8, 12));

namespace {

// What the player reports count, as text to compare: the summary's figures and entries, the
// performance graph's list of games, the games list's rows of `first` and his games with
// `second` face to face.
std::string counted(const std::vector<meeting::SelectionRow> &chosen,
                    const std::string &first,
                    const std::string &second)
{
    std::ostringstream out;
    auto summary = playerSummary(chosen);
    EXPECT_TRUE(summary) << summary.status().toString();
    for (const PlayerSummary &p : summary ? summary->players : std::vector<PlayerSummary>{}) {
        out << p.initials << " " << p.played << "/" << p.allGames << " won " << p.won << ":";
        for (const PartnerEntry &e : p.entries)
            out << " " << entryText(e).toStdString();
        out << "\n";
    }
    auto graph = performanceGraph(chosen);
    EXPECT_TRUE(graph) << graph.status().toString();
    for (const std::string &line : graph ? graph->textLines : std::vector<std::string>{})
        out << line << "\n";
    {
        auto list = GamesList::open();
        EXPECT_TRUE(list) << list.status().toString();
        if (list) {
            GamesFilter filter;
            for (const std::string &p : (*list)->players())
                if (meeting::trimmed(p) == meeting::trimmed(first))
                    filter.player = p;
            EXPECT_NE(filter.player, kEverybody);
            EXPECT_TRUE((*list)->rebuild(filter));
            for (std::size_t r = 0; r < (*list)->rows().size(); ++r) {
                for (int c = 1; c <= 20; ++c)
                    out << (*list)->text(r, c) << ",";
                out << "\n";
            }
        }
    }
    auto face = headToHead(first, second, Date(), testsupport::kToday);
    EXPECT_TRUE(face) << face.status().toString();
    for (const HeadToHeadGame &g : face ? face->games : std::vector<HeadToHeadGame>{})
        out << headToHeadGameLine(g).toStdString() << "\n";
    return out.str();
}

} // namespace

// An open tournament's games not played yet (points 0) are no games: every player report
// counts the same with them in the table as without them.
TEST_F(ReportPdfs, UnplayedTournamentGamesCountNowhere)
{
    ASSERT_NO_FATAL_FAILURE(history(8));
    ASSERT_TRUE(halfPlayed(8));
    const std::vector<std::string> two = firstPlayers(2);
    const std::string withUnplayed = counted(chosenRows(8), two[0], two[1]);

    auto juegos = store::ABREARCHIVO("Juegos");
    ASSERT_TRUE(juegos);
    store::Table &t = *store::area(*juegos);
    ASSERT_TRUE(t.setOrder(""));
    int unplayed = 0;
    ASSERT_TRUE(t.goTop());
    while (!t.eof()) {
        if (t.getNumber(t.fieldIndex("JSDT")) == 0) {
            ASSERT_TRUE(store::LOCKR(1, -1, *juegos));
            ASSERT_TRUE(t.deleteRecord());
            ASSERT_TRUE(store::LOCKR(0, -1, *juegos));
            ++unplayed;
        }
        ASSERT_TRUE(t.skip(1));
    }
    store::CIERRA(*juegos);
    EXPECT_EQ(unplayed, 7); // of the 14 games of 8 players

    EXPECT_EQ(withUnplayed, counted(chosenRows(8), two[0], two[1]));
}
