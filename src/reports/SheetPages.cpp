// The pages of the game sheets: the score cells on the front of each sheet, the stakes, the
// heading and the money grid on its back, each twice (upper and lower form).

#include "core/Helpers.h"
#include "reports/GameSheets.h"

#include <cstdio>

namespace reports {

namespace {

const QColor kDarkBlue(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kDarkRed(128, 0, 0);
const QColor kOlive(128, 128, 0);

// The front: 4 rows of 6 cells, in millimetres from the page's edges; rows 1-2 are the upper
// form, 3-4 the lower.
constexpr double kCellTops[] = {9.4, 74.56, 144.56, 209.72};
// Columns start 33.84 mm apart and are 31.25 mm wide, leaving 2.59 mm between cells.
constexpr double kCellLefts[] = {6.4, 40.24, 74.08, 107.92, 141.76, 175.6};
constexpr double kCellWidth = 31.25;
constexpr double kCellHeight = 59.81;
// Where the bar of a cell crosses its middle line, below its top.
constexpr double kCellBar = 10;

// The back, in millimetres from the top of its form.
constexpr double kGridTop = 28, kGridHeadingsBottom = 35, kGridFirstLine = 41, kGridLineGap = 6;
constexpr int kGridLines = 16;
constexpr double kGridBottom = 137;
constexpr double kLogoHeight = 20.37, kLogoMostWidth = 51;

// Black 8 pixels and dark blue 3 pixels wide.
QPen blackPen()
{
    return Page::pen(Qt::black, 8);
}
QPen bluePen()
{
    return Page::pen(kDarkBlue, 3);
}

QString number2(int value)
{
    // Zero-padded to two digits, 7 giving "07"; number3 pads with blanks to three, 42 giving "
    // 42", so amounts line up in the fixed-width font.
    return QString::asprintf("%02d", value);
}

QString number3(int value)
{
    return QString::asprintf("%3d", value);
}

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// Each entry of `parts` is 1 for the fronts or anything else for the backs; every part covers
// sheets `first` to `last`.
SheetPages::SheetPages(const GameSheets &sheets, std::vector<int> parts, int first, int last)
    : m_sheets(sheets)
    , m_parts(std::move(parts))
    , m_first(first)
    , m_last(last)
{}

PageSetup SheetPages::setup() const
{
    PageSetup setup;
    // Without parts the titles speak of part 1. Parts {2}, first 3, 10 sheets give the job
    // "Imprimiendo parte 2 Hoja: 3/10".
    const int part = m_parts.empty() ? 1 : m_parts.front();
    setup.jobTitle
        = QString("Imprimiendo parte %1 Hoja: %2/%3").arg(part).arg(m_first).arg(m_sheets.sheets);
    // The tournament number goes through toInt, so "007" prints as 7.
    setup.documentTitle = m_sheets.tournament ? "Hojas del torneo No. "
                                                    + QString::number(qs(m_sheets.number).toInt())
                                              : QString("Hojas para jugadas de domino");
    // The part is named only when there is one part, and the sheet only when a single sheet of
    // several is printed.
    if (m_parts.size() == 1)
        setup.documentTitle += QString(" - parte %1").arg(part);
    if (m_first == m_last && m_sheets.sheets > 1)
        setup.documentTitle += QString(", hoja %1 de %2").arg(m_first).arg(m_sheets.sheets);
    return setup;
}

void SheetPages::paint(Canvas &canvas) const
{
    Page page(canvas);
    // The device starts on a page, so nextPage comes only before each later one; when the device
    // has no next page the rest is not painted. Parts {1, 2} and sheets 1-3 give six pages: fronts
    // 1, 2, 3, then backs 1, 2, 3.
    bool first = true;
    for (int part : m_parts)
        for (int sheet = m_first; sheet <= m_last; ++sheet) {
            if (!first && !page.nextPage())
                return;
            first = false;
            // The forms are laid out on the whole sheet.
            page.fitPaper();
            if (part == 1)
                paintFront(page, sheet);
            else
                paintBack(page, sheet);
        }
}

void SheetPages::paintFront(Page &page, int sheet) const
{
    const QFont f8 = reportFont(8), f12 = reportFont(12), f13b = reportFont(13, true);
    const QPen black = blackPen();
    const double ellipseWidth = page.textWidth("00", f13b), ellipseHeight = page.textHeight(f12);
    // The tournament's texts stand off the game number by the size of a "0" in 13 bold.
    const double w = page.textWidth("0", f13b), h = page.textHeight(f13b);
    const double h8 = page.textHeight(f8);
    const int cellsPerRow = int(std::size(kCellLefts));
    for (int row = 0; row < int(std::size(kCellTops)); ++row)
        for (int col = 0; col < cellsPerRow; ++col) {
            // Cells are numbered 0 to 23 along the rows, top row first.
            const int cell = row * cellsPerRow + col;
            const double left = page.mmX(kCellLefts[col]), top = page.mmY(kCellTops[row]);
            const double right = page.mmX(kCellLefts[col] + kCellWidth);
            const double bottom = page.mmY(kCellTops[row] + kCellHeight);
            const double x = page.mmX(kCellLefts[col] + kCellWidth / 2);
            const double y = page.mmY(kCellTops[row] + kCellBar);
            page.line({left, y}, {right, y}, black);
            page.line({x, top}, {x, bottom}, black);
            // The white inside hides the crossing lines under the game number.
            page.ellipse(
                QRectF(x - ellipseWidth / 2, y - ellipseHeight / 2, ellipseWidth, ellipseHeight),
                black,
                Qt::white);

            const SheetGame *game = nullptr;
            // Outside a tournament numbering starts again with each form.
            int number = cell % kGamesPerForm + 1;
            if (m_sheets.tournament) {
                // Each earlier sheet holds kFormsPerSheet times kGamesPerForm slots, so this is
                // the cell's slot among all the tournament's games.
                const std::size_t slot
                    = std::size_t((sheet - 1) * kFormsPerSheet * kGamesPerForm + cell);
                game = m_sheets.gameIn(slot);
                // An empty slot keeps its lines and ellipse but gets no number.
                if (!game)
                    continue;
                number = game->number;
            }
            const QString text = number2(number);
            // The game number's top-left corner, the number centred on the crossing.
            const double x0 = x - page.textWidth(text, f8) / 2, y0 = y - h8 / 2;
            if (game) {
                const bool played = game->played();
                // Seats 0 and 1 (the winners) go left of the bar, 2 and 3 right; even seats stand
                // 1.7 lines up and odd seats 0.7. Unplayed games are black, played ones green for
                // winners and dark red for losers.
                for (std::size_t seat = 0; seat < 4; ++seat) {
                    const bool winner = seat < 2;
                    const QColor colour = !played ? QColor(Qt::black) : winner ? kGreen : kDarkRed;
                    page.text(x0 + (winner ? -4.5 : 1.7) * w,
                              y0 - (seat % 2 == 0 ? 1.7 : 0.7) * h,
                              qs(game->seats[seat]),
                              f13b,
                              colour);
                }
                // The game's points, signed, go above the names; each side's tantos go below the
                // bar.
                if (played) {
                    const QString points = QString::number(game->points);
                    page.text(x0 - 3.1 * w, y0 - 2.2 * h, "+" + points, f8, kGreen);
                    page.text(x0 + 3.1 * w, y0 - 2.2 * h, "-" + points, f8, kDarkRed);
                    page.text(
                        x0 - 3.1 * w, y0 + 0.7 * h, number3(game->winnersTantos), f12, kDarkBlue);
                    page.text(
                        x0 + 2.1 * w, y0 + 0.7 * h, number3(game->losersTantos), f12, kDarkBlue);
                }
            }
            // Written last so it lies over the white ellipse.
            page.text(x0, y0, text, f8, Qt::black);
        }
}

void SheetPages::paintBack(Page &page, int sheet) const
{
    // The upper form fills the top half and the lower form starts at half the page height.
    const int upper = (sheet - 1) * kFormsPerSheet;
    paintBackForm(page, upper, 0);
    paintBackForm(page, upper + 1, page.height() / 2);
    // Where the sheet is cut, and the margin strip.
    const QPen dashed = Page::dashedPen(kDarkBlue, 3, 20, 41);
    page.line({0, page.height() / 2}, {page.width(), page.height() / 2}, dashed);
    page.line({page.mmX(6.5), 0}, {page.mmX(6.5), page.height()}, dashed);
}

void SheetPages::paintBackForm(Page &page, int form, double top) const
{
    const QFont f8 = reportFont(8), f12 = reportFont(12), f12b = reportFont(12, true),
                f13b = reportFont(13, true);
    // Millimetres from the form's top, in page units.
    auto y = [&](double millimetres) { return top + page.mmY(millimetres); };
    const auto games = m_sheets.formGames(form);
    // The first game present in the form; an absent entry is passed over.
    const SheetGame *firstGame = nullptr;
    for (const SheetGame *g : games)
        if (!firstGame)
            firstGame = g;

    // At most as wide as the room left of the stakes, whatever the picture's shape.
    page.picture(m_sheets.logo,
                 QRectF(page.mmX(7), y(7), page.mmX(kLogoMostWidth), page.mmY(kLogoHeight)));
    page.text(page.mmX(63), y(7), "Tarifas por persona segun tipo de juegos", f8, kDarkBlue);

    // Outside a tournament the heading stays blank, to be filled in by hand.
    QString heading = "Fecha:   /   /    Hoja:  /  ";
    if (m_sheets.tournament) {
        const core::Date &d = m_sheets.date;
        const int formNumber = form + 1;
        // With formNumber 2 of 5 forms, the sheet part reads "Hoja: 2/5"; forms past
        // m_sheets.forms leave it as "  /".
        heading = "Fecha: " + number2(d.day()) + "/" + qs(core::NOMMES(d)).left(3) + "/"
                  + number2(d.year() % 100) + "  Hoja:"
                  + (formNumber <= m_sheets.forms ? QString::asprintf("%2d", formNumber) + "/"
                                                        + QString::number(m_sheets.forms)
                                                  : QString("  /"));
        if (firstGame)
            page.text(page.mmX(155),
                      y(12),
                      "Torneo: " + qs(m_sheets.number)
                          + "   Mesa: " + QString::number(firstGame->table),
                      f12,
                      kOlive);
    }
    page.text(page.width(), y(7), heading, f12, kDarkBlue, Page::Align::Right);

    // The stakes per person and the club's part of each game.
    page.text(page.mmX(60), y(10), "Juego   Ganad Perded TotImp", f13b, kDarkBlue);
    const char *kinds[] = {"Sencillo", "Doble   ", "Zapato  "};
    for (int level = 1; level <= 3; ++level) {
        const meeting::Stakes &s = m_sheets.stakes;
        // The loser's stake is printed negated between the winner's and the club's amount.
        const std::string line = kinds[level - 1] + core::formatNumber(s.winner(level), "##,###")
                                 + core::formatNumber(-s.loser(level), "###,###") + "  "
                                 + core::formatNumber(s.tax(level), "##,###");
        page.text(page.mmX(60), y(11 + 4 * level), qs(line), f12, kDarkBlue);
    }

    // The money grid: a heading row, then 16 rows, every fourth line heavier; the lines across
    // the sheet end where their round ends reach its edges.
    auto across = [&](double at, const QPen &pen) {
        // Inset by half the pen width so the round caps end at the edge: 4 units for the 8-pixel
        // pen.
        const double end = pen.widthF() / 2;
        page.line({end, at}, {page.width() - end, at}, pen);
    };
    across(y(kGridTop), blackPen());
    across(y(kGridHeadingsBottom), blackPen());
    for (int i = 0; i < kGridLines; ++i)
        across(y(kGridFirstLine + kGridLineGap * i), i % 4 == 3 ? blackPen() : bluePen());
    auto column = [&](double millimetres, const QPen &pen) {
        page.line(
            {page.mmX(millimetres), y(kGridTop)}, {page.mmX(millimetres), y(kGridBottom)}, pen);
    };
    column(20, bluePen());
    column(35, blackPen());
    // The money columns are ruled at 50, 65, 80 mm and on, 15 mm apart.
    for (int i = 0; i < kMoneyColumns; ++i)
        column(50 + 15 * i, bluePen());

    const std::vector<std::vector<std::string>> accounts = ESTADIMPTHJS(m_sheets, form);
    std::vector<std::string> initials = m_sheets.columns;
    // In a tournament the column headings are the first accounts row less its first two cells;
    // with no accounts there are none.
    if (m_sheets.tournament)
        initials = accounts.empty()
                       ? std::vector<std::string>()
                       : std::vector<std::string>(accounts[0].begin() + 2, accounts[0].end());
    // A third of a line below the grid's top.
    const double headings = y(kGridTop) + page.textHeight(f12) / 3;
    page.text(page.mmX(20), headings, "Ref ", f13b, Qt::black, Page::Align::Right);
    page.text(page.mmX(35), headings, "Imp ", f13b, Qt::black, Page::Align::Right);
    const double gap = page.textWidth("00", f13b) / 3;
    for (std::size_t i = 0; i < initials.size() && i < std::size_t(kMoneyColumns); ++i)
        page.text(page.mmX(50 + 15 * double(i)) - gap,
                  headings,
                  qs(initials[i]),
                  f13b,
                  Qt::black,
                  Page::Align::Right);

    // Each played game just above its line, then the sums.
    const double h12 = page.textHeight(f12);
    // Row 0 of accounts is the heading row, so row r is written above grid line r - 1, and only
    // the first 16 lines get rows. The last row, bold, holds the sums.
    for (std::size_t r = 1; r < accounts.size() && r <= std::size_t(kGridLines); ++r) {
        const std::vector<std::string> &row = accounts[r];
        const bool total = r + 1 == accounts.size();
        const QFont &font = total ? f12b : f12;
        // The text's top is one line height above its grid line, so it rests on the line.
        const double at = y(kGridFirstLine + kGridLineGap * double(r - 1)) - h12;
        page.text(page.mmX(8), at, qs(row[0]), font, Qt::black);
        for (std::size_t c = 1; c < row.size(); ++c) {
            if (row[c].empty())
                continue;
            // A cell that does not read as a number counts as 0 and stays black.
            const bool negative = qs(row[c]).trimmed().toLongLong() < 0;
            // Cell c starts at 7 + 15c mm: cell 1 at 22 mm, cell 2 at 37 mm.
            page.text(page.mmX(7 + 15 * double(c)),
                      at,
                      qs(row[c]),
                      font,
                      negative ? kDarkRed : QColor(Qt::black));
        }
    }
}

} // namespace reports
