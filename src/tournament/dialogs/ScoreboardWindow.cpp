// The tournament display for a second screen or a projector, and its entries: the screen
// chooser, the copy of the program that runs it, and `zarvendo --display`.

#include "tournament/dialogs/ScoreboardWindow.h"

#include "core/Clock.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Text.h"
#include "tournament/Definition.h"
#include "ui/Bitmaps.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/DialogParts.h"
#include "ui/EditField.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tournament {

namespace {

using ui::qs;

// Help key handed to the screen chooser dialog and to the error shown when the display copy cannot
// be started.
constexpr char kHelp[] = "Torn_Lar_Pan";
// Interval of the look timer: the folder and the clock are checked once a second.
constexpr int kLookMs = 1000;
// Default interval between two pages of a paged list; setPageSeconds() replaces it.
constexpr int kPageMs = 8000;

// Display colours: navy header band, light grey stripe on every second row of a page, navy list
// titles, black cell text.
const QColor kHeaderBackground = ui::kNavy;
const QColor kStripe{240, 240, 240};
const QColor kTitle = ui::kNavy;
const QColor kText = ui::kBlack;

// Converts Qt's current local date into a core::Date, for the timer names and the session
// countdown.
core::Date today()
{
    const QDate d = QDate::currentDate();
    return core::Date::fromYmd(d.year(), d.month(), d.day());
}

// Whole seconds since midnight from the session's time source, always wrapped into 0 up to
// kSecondsPerDay - 1.
int secondsNow()
{
    const double now = core::Session::instance().timeSource().secondsSinceMidnight();
    const int whole = int(std::floor(now)) % kSecondsPerDay;
    // C++ % keeps the sign of the dividend, so a negative value is moved back into range:
    // floor(-0.5) is -1, which gives kSecondsPerDay - 1.
    return whole < 0 ? whole + kSecondsPerDay : whole;
}

// The application font at the given pixel size, never below 6 px, so very small windows still get
// a usable font.
QFont sized(int pixels, bool bold = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(std::max(pixels, 6));
    f.setBold(bold);
    return f;
}

// One side of a game: two player names, each trimmed, joined by " / ".
QString pair(const std::string &a, const std::string &b)
{
    return qs(meeting::trimmed(a)) + " / " + qs(meeting::trimmed(b));
}

// A difference or balance formatted with the "###,###" pattern, with surrounding blanks trimmed so
// the column's alignment alone places it.
QString signedFigure(int value)
{
    return ui::figure(value, "###,###").trimmed();
}

using ListColumn = ScoreboardColumn;

// The boxes of `columns` across `row`.
std::vector<QRect> cellBoxes(const QRect &row, const std::vector<ListColumn> &columns)
{
    // Positions are summed as doubles and each one is rounded on its own, so rounding errors do
    // not add up along the row. A 1000 px row at x 0 with shares 0.06 and 0.11 gives boxes at 0
    // (60 wide) and 60 (110 wide).
    std::vector<QRect> out;
    double x = row.left();
    for (const ListColumn &c : columns) {
        const double w = c.share * row.width();
        out.emplace_back(int(std::lround(x)), row.top(), int(std::lround(w)), row.height());
        x += w;
    }
    return out;
}

// The largest type, up to `wanted` pixels, in which every text of `rows` fits the width of
// its column's box (less the margins text() leaves).
int fittingSize(const std::vector<std::vector<QString>> &rows,
                const std::vector<QRect> &boxes,
                int wanted)
{
    // Widths are measured once at 100 px bold and scaled. Text that is 600 px wide at 100 px, in a
    // room of 300, gives 300 * 96 / 600 = 48 px. Using 96 instead of 100 keeps 4% slack, and empty
    // texts do not limit the size.
    const QFontMetrics reference(sized(100, true));
    double size = wanted;
    for (const auto &row : rows)
        for (std::size_t c = 0; c < row.size() && c < boxes.size(); ++c) {
            // The same padding text() removes, max(2, height / 8) on each side, so a size that
            // fits here also fits when drawn.
            const int room = boxes[c].width() - 2 * std::max(2, boxes[c].height() / 8);
            const int width = reference.horizontalAdvance(row[c]);
            if (width > 0)
                size = std::min(size, room * 96.0 / width); // hinting may add a little
        }
    return std::max(int(size), 6);
}

// Standings columns; their shares add up to 1.0. The name column does not bound the shared size;
// it gets its own size in paintList().
const std::vector<ListColumn> kStandingColumns = {
    {"Lug", 0.06, Qt::AlignRight},
    {"Inic", 0.11, Qt::AlignLeft},
    {"Nombre del participante", 0.41, Qt::AlignLeft, false},
    {"DifPts", 0.095, Qt::AlignRight},
    {"DifJue", 0.095, Qt::AlignRight},
    {"DifTan", 0.11, Qt::AlignRight},
    {"SALDO", 0.12, Qt::AlignRight},
};

// Game columns; their shares add up to 1.0, and every column bounds the size.
const std::vector<ListColumn> kGameColumns = {
    {"Mesa", 0.14, Qt::AlignHCenter},
    {"Juego", 0.16, Qt::AlignHCenter},
    {"Pareja", 0.35, Qt::AlignHCenter},
    {"Contra", 0.35, Qt::AlignHCenter},
};

} // namespace

// m_timer starts at the idle timer names, so the first look() repaints only if the real names
// differ. That first look() runs before the timers start, so the first paint already shows the
// board's state.
ScoreboardWindow::ScoreboardWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_timer(idleTimerNames())
{
    setObjectName("tournamentDisplay");
    setWindowTitle("Pantalla del torneo");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(640, 360);
    setFocusPolicy(Qt::StrongFocus);
    m_look.setInterval(kLookMs);
    QObject::connect(&m_look, &QTimer::timeout, this, [this] { look(); });
    m_pages.setInterval(kPageMs);
    // Every page tick advances m_turns. pageStart() takes it modulo each list's own page count, so
    // all paged lists turn together.
    QObject::connect(&m_pages, &QTimer::timeout, this, [this] {
        ++m_turns;
        update();
    });
    look();
    m_look.start();
    m_pages.start();
}

// Values below one second become 1000 ms.
void ScoreboardWindow::setPageSeconds(int seconds)
{
    m_pages.setInterval(std::max(seconds, 1) * 1000);
}

// Full screen only when a screen is given and more than one exists. create() comes first so
// windowHandle() exists before the screen is assigned.
void ScoreboardWindow::showOn(QScreen *screen)
{
    if (screen && QGuiApplication::screens().size() > 1) {
        create();
        windowHandle()->setScreen(screen);
        setGeometry(screen->geometry());
        showFullScreen();
    } else {
        // Without a primary screen, a 1366 x 768 area is assumed. The window is capped at 1280 x
        // 720 and centred in the available area.
        const QScreen *own = screen ? screen : QGuiApplication::primaryScreen();
        const QRect room = own ? own->availableGeometry() : QRect(0, 0, 1366, 768);
        resize(std::min(room.width(), 1280), std::min(room.height(), 720));
        move(room.center() - rect().center());
        show();
    }
    // Raised and activated so that it takes keyboard focus and Escape reaches keyPressEvent().
    raise();
    activateWindow();
}

// Looks at the folder and at the clock: repainted only when what it shows moved.
void ScoreboardWindow::look()
{
    // poll() reports whether the board's contents changed. The timer's digit names are compared as
    // well, so a repaint happens only when either one moved.
    bool changed = m_board.poll();
    const TimerNames names = timerNamesAt(m_board.view().timer, today(), secondsNow());
    if (names != m_timer) {
        m_timer = names;
        changed = true;
    }
    if (changed)
        update();
}

// Escape closes the window; every other key goes to QWidget's default handling.
void ScoreboardWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A press of any mouse button closes the window.
void ScoreboardWindow::mousePressEvent(QMouseEvent *)
{
    close();
}

// Draws one text in a box, fills the box's background first when that colour is valid, and records
// the drawing in m_drawn.
void ScoreboardWindow::text(QPainter &p,
                            const QString &area,
                            const QRect &box,
                            const QString &shown,
                            int flags,
                            const QColor &colour,
                            const QColor &background)
{
    if (background.isValid())
        p.fillRect(box, background);
    const int pad = std::max(2, box.height() / 8);
    const QRect inner = box.adjusted(pad, 0, -pad, 0);
    // Word-wrapped text is drawn whole; any other text is elided with "…" to the inner width.
    // m_drawn records the elided form, which is what the tests see.
    const QString fitted = (flags & Qt::TextWordWrap)
                               ? shown
                               : p.fontMetrics().elidedText(shown, Qt::ElideRight, inner.width());
    p.setPen(colour);
    p.drawText(inner, flags, fitted);
    m_drawn.push_back({area, fitted, box, colour, background});
}

// Ceiling division gives the page count. With 25 rows and 10 fitting there are 3 pages; m_turns 4
// selects page 1, which returns 10 with the mark "2/3". With no rows there is 1 page, an empty
// mark and a start of 0.
int ScoreboardWindow::pageStart(int count, int fit, QString &mark) const
{
    fit = std::max(fit, 1);
    const int pages = std::max(1, (count + fit - 1) / fit);
    const int page = m_turns % pages;
    mark = pages > 1 ? QString("%1/%2").arg(page + 1).arg(pages) : QString();
    return page * fit;
}

// Clears m_drawn so it holds only this paint. m_rowHeight, h/17 and at least 18, is set before the
// lists and the nothing-open page use it.
void ScoreboardWindow::paintEvent(QPaintEvent *)
{
    m_drawn.clear();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), ui::kWhite);
    const int h = height(), w = width();
    const int margin = std::max(6, h / 50);
    m_rowHeight = std::max(18, h / 17);
    // The header takes 9% of the height, at least 30 px. The body below it is inset by the margin
    // on every side.
    const QRect header(0, 0, w, std::max(30, h * 9 / 100));
    paintHeader(p, header);
    const QRect body(
        margin, header.bottom() + margin, w - 2 * margin, h - header.height() - 2 * margin);
    const ScoreboardView &v = m_board.view();
    // A reported problem takes the whole body even when a tournament is open.
    if (!v.open() || !v.problem.empty()) {
        paintNothingOpen(p, body);
        return;
    }
    // Standings take the left 56% of the body. The right column holds the timer (24% of its
    // height), the games in play, and the next games in whatever remains.
    const int split = body.left() + body.width() * 56 / 100;
    paintStandings(p, QRect(body.left(), body.top(), split - body.left() - margin, body.height()));
    const QRect right(split + margin, body.top(), body.right() - split - margin, body.height());
    const int timerHeight = right.height() * 24 / 100;
    paintTimer(p, QRect(right.left(), right.top(), right.width(), timerHeight));
    // At least one row, so "Ninguno" has room when no game is in play.
    const int inPlayRows = std::max<int>(1, int(v.inPlay.size()));
    // The title (1 row height) plus the headings (0.8) take 1.8 row heights; the extra rh/3 makes
    // 2 + 1/3, leaving a little gap below. For rh 40 and 3 games: 40 * 5 + 13 = 213 px.
    const int inPlayHeight = m_rowHeight * (inPlayRows + 2) + m_rowHeight / 3;
    const int top = right.top() + timerHeight + margin;
    paintGames(p,
               QRect(right.left(), top, right.width(), inPlayHeight),
               "en juego",
               "Juegos en curso",
               v.inPlay,
               false);
    paintGames(p,
               QRect(right.left(),
                     top + inPlayHeight + margin,
                     right.width(),
                     right.bottom() - top - inPlayHeight - margin),
               "siguientes",
               "Siguientes juegos",
               v.next,
               true);
}

// The club name sits in the left 45% of the padded header; the tournament line is right-aligned in
// the rest, but only while a tournament is open.
void ScoreboardWindow::paintHeader(QPainter &p, const QRect &box)
{
    p.fillRect(box, kHeaderBackground);
    const ScoreboardView &v = m_board.view();
    const int pad = box.height() / 4;
    const QRect inner = box.adjusted(pad, 0, -pad, 0);
    const int split = inner.width() * 45 / 100;
    const QString club = qs(core::Session::instance().EMPRESA[0]);
    const QRect clubBox(inner.left(), inner.top(), split, inner.height());
    const int wanted = box.height() * 45 / 100;
    // The club's size fits its box but never drops below 70% of the wanted size, so a long name is
    // elided instead of shrinking too far.
    p.setFont(sized(std::max(fittingSize({{club}}, {clubBox}, wanted), wanted * 7 / 10), true));
    text(p, "encabezado", clubBox, club, Qt::AlignLeft | Qt::AlignVCenter, ui::kWhite);
    if (!v.open())
        return;
    // The tournament number is shown without leading zeros, followed by the date and the games
    // played out of the total.
    const QString about = QString("Torneo No. %1   %2   Juegos jugados: %3 de %4")
                              .arg(qs(withoutLeadingZeros(v.number)))
                              .arg(qs(v.date.display()))
                              .arg(v.played)
                              .arg(v.games);
    const QRect aboutBox(inner.left() + split, inner.top(), inner.width() - split, inner.height());
    p.setFont(sized(fittingSize({{about}}, {aboutBox}, box.height() * 36 / 100), true));
    text(p, "encabezado", aboutBox, about, Qt::AlignRight | Qt::AlignVCenter, ui::kWhite);
}

void ScoreboardWindow::paintStandings(QPainter &p, const QRect &box)
{
    const std::vector<Standing> &rows = m_board.view().standings;
    std::vector<std::vector<ListCell>> cells;
    for (const Standing &r : rows) {
        // Places for which markedPlace() holds get a yellow background on place, initials and
        // name. The four figures take a colour from ui::signedText() and have no background.
        const QColor marked = markedPlace(r) ? ui::kYellow : QColor();
        std::vector<ListCell> line = {
            {QString::number(r.place), kText, marked},
            {qs(meeting::trimmed(r.initials)), kText, marked},
            {qs(r.name), kText, marked},
        };
        for (const int figure : {r.pointsDiff, r.gamesDiff, r.tantosDiff, r.balance})
            line.push_back({signedFigure(figure), ui::signedText(figure), {}});
        cells.push_back(std::move(line));
    }
    // Few participants take the room there is, in larger type.
    const int roomy = box.height() * 10 / (int(rows.size()) * 10 + 18);
    // Never smaller than the base row height and never above one and a half times it.
    const int rh = std::clamp(roomy, m_rowHeight, m_rowHeight * 3 / 2);
    paintList(p, box, "posiciones", "Posiciones", kStandingColumns, cells, rh, true);
}

void ScoreboardWindow::paintTimer(QPainter &p, const QRect &box)
{
    p.fillRect(box, ui::kBlack);
    // The control window's pictures: four digits of 68 x 100 and the separator of 19 x 100.
    const double scale = std::min(box.height() * 0.82 / 100.0, box.width() * 0.92 / (4 * 68 + 19));
    const QSize digit(int(68 * scale), int(100 * scale)), dots(int(19 * scale), int(100 * scale));
    const int width = 4 * digit.width() + dots.width();
    int x = box.left() + (box.width() - width) / 2;
    const int y = box.top() + (box.height() - digit.height()) / 2;
    for (std::size_t i = 0; i < m_timer.size(); ++i) {
        // Index 2 is the separator, narrower than the digits; the rest of the layout assumes four
        // digits around it.
        const QSize size = i == 2 ? dots : digit;
        const QString name = QString::fromStdString(m_timer[i]);
        p.drawPixmap(x, y, ui::bitmap(name, size));
        // Each picture is recorded under its name, with a black background, for the tests.
        m_drawn.push_back({"cronometro", name, QRect(QPoint(x, y), size), {}, ui::kBlack});
        x += size.width();
    }
}

// One row per game: table, game number, players 0 and 1 as one pair, players 2 and 3 as the other.
void ScoreboardWindow::paintGames(QPainter &p,
                                  const QRect &box,
                                  const QString &area,
                                  const QString &title,
                                  const std::vector<TournamentGame> &games,
                                  bool paged)
{
    std::vector<std::vector<ListCell>> cells;
    for (const TournamentGame &g : games)
        cells.push_back({{QString::number(g.table), kText, {}},
                         {QString::number(g.number), kText, {}},
                         {pair(g.players[0], g.players[1]), kText, {}},
                         {pair(g.players[2], g.players[3]), kText, {}}});
    // The next games, a longer list, in a little less room each.
    paintList(p,
              box,
              area,
              title,
              kGameColumns,
              cells,
              paged ? m_rowHeight * 85 / 100 : m_rowHeight,
              paged);
}

// A list under its title: the headings, then the rows of the page shown (every row when not
// `paged`), striped, in one type size that fits every row of every page; "Ninguno" without
// rows.
void ScoreboardWindow::paintList(QPainter &p,
                                 const QRect &box,
                                 const QString &area,
                                 const QString &title,
                                 const std::vector<ListColumn> &columns,
                                 const std::vector<std::vector<ListCell>> &rows,
                                 int rh,
                                 bool paged)
{
    // Rows that fit below the title (rh) and the headings (0.8 rh), at least one.
    const int fit = std::max(1, (box.height() - rh - rh * 8 / 10) / rh);
    QString mark;
    // An unpaged list starts at row 0 and takes every row.
    const int first = paged ? pageStart(int(rows.size()), fit, mark) : 0;
    const int last = paged ? first + fit : int(rows.size());

    p.setFont(sized(rh * 60 / 100, true));
    const QRect heading(box.left(), box.top(), box.width(), rh);
    text(p, area, heading, title, Qt::AlignLeft | Qt::AlignVCenter, kTitle);
    // The page mark is right-aligned in the same heading box as the title.
    if (!mark.isEmpty())
        text(p, area, heading, mark, Qt::AlignRight | Qt::AlignVCenter, ui::kGrey);

    const QRect heads(box.left(), heading.bottom() + 1, box.width(), rh * 8 / 10);
    const std::vector<QRect> headCells = cellBoxes(heads, columns);
    std::vector<std::vector<QString>> headTexts(1);
    for (const ListColumn &c : columns)
        headTexts[0].push_back(c.heading);
    p.setFont(sized(fittingSize(headTexts, headCells, rh * 36 / 100), true));
    for (std::size_t c = 0; c < columns.size(); ++c)
        text(p,
             area,
             headCells[c],
             columns[c].heading,
             columns[c].align | Qt::AlignBottom,
             ui::kGrey);

    // Type sizes come from every row, not only the shown page, so the size stays the same while
    // pages turn.
    int y = heads.bottom() + 1;
    // One type size for the columns that bound it; each other column in one size of its own,
    // no smaller than three quarters of that.
    std::vector<std::vector<QString>> bounding;
    std::vector<std::vector<std::vector<QString>>> own(columns.size());
    for (const auto &row : rows) {
        bounding.emplace_back();
        for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
            bounding.back().push_back(columns[c].bounds ? row[c].text : QString());
            if (!columns[c].bounds) {
                // A row of its own with only this column's text in place.
                own[c].emplace_back(c + 1, QString());
                own[c].back()[c] = row[c].text;
            }
        }
    }
    const std::vector<QRect> widths = cellBoxes(QRect(box.left(), y, box.width(), rh), columns);
    // The bounding columns share one size, fitted to 55% of the row height.
    const int size = fittingSize(bounding, widths, rh * 55 / 100);
    std::vector<QFont> fonts;
    for (std::size_t c = 0; c < columns.size(); ++c)
        fonts.push_back(sized(
            columns[c].bounds ? size
                              : std::clamp(fittingSize(own[c], widths, size), size * 3 / 4, size),
            true));
    p.setFont(fonts[0]);
    // An empty list shows only "Ninguno", in the first column's font, below the headings.
    if (rows.empty()) {
        text(p,
             area,
             QRect(box.left(), y, box.width(), rh),
             "Ninguno",
             Qt::AlignHCenter | Qt::AlignVCenter,
             ui::kGrey);
        return;
    }
    for (int i = first; i < int(rows.size()) && i < last; ++i, y += rh) {
        const QRect line(box.left(), y, box.width(), rh);
        // Stripes count from the page's first row, so every page begins with an unstriped row.
        if ((i - first) % 2 == 1)
            p.fillRect(line, kStripe);
        const std::vector<QRect> at = cellBoxes(line, columns);
        const auto &row = rows[std::size_t(i)];
        for (std::size_t c = 0; c < columns.size() && c < row.size(); ++c) {
            p.setFont(fonts[c]);
            text(p,
                 area,
                 at[c],
                 row[c].text,
                 columns[c].align | Qt::AlignVCenter,
                 row[c].colour,
                 row[c].background);
        }
    }
}

// A problem is word-wrapped in dark red across both bands. Otherwise there is a large grey notice
// in the upper band and a smaller wrapped hint in the lower band.
void ScoreboardWindow::paintNothingOpen(QPainter &p, const QRect &box)
{
    const ScoreboardView &v = m_board.view();
    // The upper band starts a quarter of the way down and is a quarter of the height; the lower
    // band starts at its bottom and is a third of the height.
    const QRect upper(box.left(), box.top() + box.height() / 4, box.width(), box.height() / 4);
    const QRect lower(box.left(), upper.bottom(), box.width(), box.height() / 3);
    if (!v.problem.empty()) {
        p.setFont(sized(m_rowHeight * 55 / 100, true));
        text(p,
             "aviso",
             upper.united(lower),
             qs(v.problem),
             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
             ui::kDarkRed);
        return;
    }
    p.setFont(sized(m_rowHeight * 80 / 100, true));
    text(p,
         "aviso",
         upper,
         "No hay un torneo abierto",
         Qt::AlignHCenter | Qt::AlignBottom,
         ui::kGrey);
    p.setFont(sized(m_rowHeight * 45 / 100));
    text(p,
         "aviso",
         lower,
         "En cuanto se abra uno aparecera aqui. Esc o un clic cierran esta pantalla.",
         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
         ui::kGrey);
}

// TIS and TFS both zero means no countdown runs, so an empty SharedTimer is returned.
SharedTimer sessionCountdown()
{
    const core::Session &s = core::Session::instance();
    if (s.TIS == 0 && s.TFS == 0)
        return {};
    return {today(), s.TIS, s.TFS};
}

// ---- the module's entries ----------------------------------------------------------------

std::function<bool(const QStringList &)> &scoreboardLauncher()
{
    // Static, so a launcher that tests assign through the returned reference stays in use for
    // every later call. It starts the same executable detached, with "--carpeta" and the folder
    // before the given arguments, and the folder as working directory.
    static std::function<bool(const QStringList &)> launcher = [](const QStringList &arguments) {
        // On this copy's club folder, however this copy was given it.
        const QString folder = qs(core::Session::instance().DIRESTESIST);
        return QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                       QStringList{"--carpeta", folder} + arguments,
                                       folder);
    };
    return launcher;
}

std::optional<QScreen *> chooseScoreboardScreen()
{
    // With one screen or none, nullptr is returned without a dialog.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() <= 1)
        return nullptr;
    ui::Dialog dlg("Pantalla del torneo", kHelp);
    auto *choice = dlg.addComboBox(1);
    const QString tip = "Selecciona la pantalla o el proyector donde se mostrara el torneo";
    choice->setToolTip(tip);
    ui::setStatusText(choice, tip);
    // Offered first: a screen other than the one the program works on.
    const QScreen *own = ui::programScreen(core::Session::instance().OWNDPRIN);
    int offered = -1;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *s = screens[i];
        choice->addItem(QString("%1: %2 (%3 x %4)")
                            .arg(i + 1)
                            .arg(s->name())
                            .arg(s->geometry().width())
                            .arg(s->geometry().height()));
        // The first screen other than the program's own is offered; if there is none, the index
        // stays -1 and the first item is selected.
        if (offered < 0 && s != own)
            offered = i;
    }
    choice->setCurrentIndex(std::max(offered, 0));
    // Set only by the accept button; closing the dialog any other way leaves it false, which gives
    // nullopt.
    bool chosen = false;
    auto *accept = dlg.addBitmapButton(
        151,
        "BACEPTAR",
        "Mostrar el torneo en esta pantalla",
        [&] {
            chosen = true;
            dlg.end();
        },
        ui::Dialog::Normal,
        "Aceptar");
    auto *cancel = dlg.addBitmapButton(
        161,
        "BCANCELAR",
        "No mostrar el torneo",
        [&] { dlg.end(); },
        ui::Dialog::Cancel,
        "Cancelar");
    auto *form = new QFormLayout;
    form->addRow("Mostrar el torneo en:", choice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(form);
    v->addLayout(buttons);
    dlg.addMessageLine();
    dlg.onStart([choice] { choice->setFocus(); });
    dlg.run();
    if (!chosen)
        return std::nullopt;
    // Items were added in the order of screens, so the combo index selects the same screen.
    return screens[choice->currentIndex()];
}

void openScoreboard()
{
    // nullopt means the chooser was cancelled. nullptr, which means one screen, gives a plain
    // "--display".
    const auto screen = chooseScoreboardScreen();
    if (!screen)
        return;
    // By its number in the list: two screens may have one name.
    const QString argument
        = *screen ? QString("--display=%1").arg(QGuiApplication::screens().indexOf(*screen) + 1)
                  : QString("--display");
    // A false result from the launcher shows an error carrying the help key.
    if (!scoreboardLauncher()({argument}))
        core::ERROR("No fue posible abrir la pantalla del torneo", kHelp);
}

void runScoreboard(const std::string &screenName)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *screen = nullptr;
    bool number = false;
    // A number is tried first as a 1-based position, so "2" picks screens[1] when there are at
    // least two screens; otherwise the name is matched.
    const int at = QString::fromStdString(screenName).toInt(&number);
    if (number && at >= 1 && at <= screens.size())
        screen = screens[at - 1];
    for (QScreen *s : screens)
        if (!screen && s->name().toStdString() == screenName)
            screen = s;
    // When nothing matched and several screens exist, the organiser is asked; cancelling returns
    // without showing anything. With a single screen, screen stays null and showOn() opens a
    // normal window.
    if (!screen && screens.size() > 1) {
        const auto chosen = chooseScoreboardScreen();
        if (!chosen)
            return;
        screen = *chosen;
    }
    // The window lives on the stack while QApplication::exec() runs the event loop until the
    // application quits.
    ScoreboardWindow window;
    window.showOn(screen);
    QApplication::exec();
}

} // namespace tournament
