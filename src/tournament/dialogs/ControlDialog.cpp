// The control of an open tournament (`TORNEOLS`, template CAP_TOR): the window where its
// games are captured, its stakes, fee and prizes adjusted, the standings and the money shown,
// and the club rows of the date kept; and its two account dialogs (`TLS_CXS`, `TLS_CXP`).

#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Text.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "tournament/Control.h"
#include "tournament/GameTimer.h"
#include "tournament/TournamentFile.h"
#include "tournament/dialogs/ScoreboardWindow.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/DialogParts.h"
#include "ui/EditField.h"
#include "ui/Image.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tournament {

namespace {

using ui::qs;
using ui::rounded;

// Help topic for the control window, for every failure it reports and for the messages `TORNEOLS`
// raises. The participant's account dialog uses `kAccountHelp` instead.
constexpr char kHelp[] = "Torn_Lar_Ca_CJT";
constexpr char kAccountHelp[] = "Torn_Lar_Ca_CP";
// How often `watchOthers` looks for changes made by other copies: every 2000 ms, that is every two
// seconds, while the window is open.
constexpr int kRefreshMs = 2000;

// Every failure in the control window goes through here, so each report carries the window's help
// topic.
void report(const core::Status &st)
{
    ui::reportFailure(st, kHelp);
}

// Whether a step that may fail went through: a failure is reported.
bool done(const core::Result<bool> &result)
{
    // A failed step counts as not accepted, so a field whose handler returns this keeps the focus.
    // A step that went through returns the bool it gave.
    if (!result) {
        report(result.status());
        return false;
    }
    return *result;
}

// Puts the same text in the tooltip and in the dialog's status line.
void tip(QWidget *w, const QString &text)
{
    w->setToolTip(text);
    ui::setStatusText(w, text);
}

// A field shows `value`, unless it holds it already or the user is typing in it.
void showNumber(ui::EditField *field, double value, const QString &picture)
{
    // The periodic refresh from `watchOthers` and `showAll` pass through here, so a field being
    // typed in (focused and modified) is left untouched.
    if (field->hasFocus() && field->isModified())
        return;
    // The field is only set when it does not yet hold a number or holds a different one. An equal
    // value is left as it is.
    if (field->kind() != ui::EditField::Kind::Number || field->numberValue() != value)
        field->setNumberValue(value, picture);
}

// The label's text is recomputed from `value` each time the dialog refreshes. Its minimum width
// fits "999,999" plus 8 pixels, so figures up to that size never clip.
QLabel *figureLabel(ui::Dialog &dlg,
                    int id,
                    std::function<int()> value,
                    const QString &picture,
                    const QColor &colour = {})
{
    auto *label = dlg.addText(id, [value, picture] { return ui::figure(value(), picture); });
    ui::styleFigure(label, colour);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("999,999") + 8);
    return label;
}

// Pixels for a column of the window's dense lists: the width the template gives it, or what
// its heading or its widest content needs, with a narrow margin.
int tight(const QWidget *w, const QString &heading, const QString &sample, int width)
{
    // The largest of the three wins. For example, a template width of 20 with a heading needing 30
    // px gives 38.
    const QFontMetrics fm = w->fontMetrics();
    return std::max({width, fm.horizontalAdvance(heading) + 8, fm.horizontalAdvance(sample) + 8});
}

// `games` is captured by reference, so the colour follows the list as it is when painted. Rows out
// of range, or games not yet played, get an invalid `QColor`, which leaves the default colour.
ui::CellColour whenPlayed(const std::vector<TournamentGame> &games, const QColor &colour)
{
    return [&games, colour](const QVariant &, int row) {
        return ui::isRow(games, row) && games[std::size_t(row)].played() ? colour : QColor();
    };
}

// The stakes grid: one row per points level with its two fields and its tax.
struct StakesRow
{
    // The points level, 1, 2 or 3, passed to `stakes().winner`/`loser` and `setStake`.
    int points;
    const char *label;
    // Control id of the row's winner field. The loser field is the next id and the tax label the
    // one after it.
    int firstControl;
};
// Ids run 20–22, 23–25 and 26–28. The tab order in `build` lists only the two edit fields of each
// row, not the tax labels.
const StakesRow kStakesRows[] = {{1, "Sencillo:", 20}, {2, "Doble:", 23}, {3, "Zapato:", 26}};

// `GameTimer` drives this view through `load` and `refresh`, but only between the `windowOpened`
// and `windowClosed` calls in `run`.
class ControlWindow : public TimerView
{
public:
    // Everything is built here, before `run`. The window keeps a reference to `control`, which
    // must outlive it.
    explicit ControlWindow(Control &control)
        : m_c(control)
        , m_dlg("Captura de juegos del torneo", kHelp)
    {
        build();
    }

    // The game timer's display: images 80 to 84.
    void load(int image, const std::string &name) override
    {
        // `image` is an index into `m_timer`, so it must be 0 to 4. The matching control ids are
        // 80 plus that index, as set up in `buildTimer`.
        m_timer[std::size_t(image)]->LoadImage(QString::fromStdString(name), {});
    }
    // Redraws only the dialog's computed texts. The lists and edit fields are refreshed by
    // `showAll`.
    void refresh() override { m_dlg.refresh(); }

    void run()
    {
        // When the dialog first shows, the message line is set up, the games list gets the focus,
        // and `showAll` fills every field from the control.
        m_dlg.onStart([this] {
            ui::MSGINDLG(&m_dlg);
            m_games->setFocus();
            showAll();
        });
        // Another copy's changes show while this one waits; never under a question, a
        // dialog over this one, a game being captured or a value being typed.
        QTimer watch;
        // The timer lives on this stack frame only for the length of `m_dlg.run()`. `m_watch` lets
        // `watchOthers` stop it, and is cleared once `run` returns.
        m_watch = &watch;
        watch.setInterval(kRefreshMs);
        // The dialog is the connection's context, so the slot is dropped when the dialog goes
        // away.
        QObject::connect(&watch, &QTimer::timeout, &m_dlg, [this] { watchOthers(); });
        watch.start();
        // The countdown, running or not, shows here while the window is open.
        GameTimer &timer = GameTimer::instance();
        // Between these two calls `GameTimer` may call `load` and `refresh` on this window. After
        // `windowClosed` it no longer reaches it.
        timer.windowOpened(this);
        m_dlg.run();
        timer.windowClosed();
        m_watch = nullptr;
    }

private:
    void build();
    QWidget *buildTopRow();
    QWidget *buildCapture();
    QWidget *buildStakes();
    QWidget *buildPrizes();
    QWidget *buildGames();
    QWidget *buildClub();
    QWidget *buildTimer();
    QWidget *buildStandings();

    // Every control and list shows the control again.
    void showAll()
    {
        // The game being captured, as the control holds it. `JUESEL` 0 means no game is selected.
        const GameEntry &e = m_c.entry();
        showNumber(m_winners, e.TANPGA, "###");
        showNumber(m_losers, e.TANPPE, "###");
        {
            // Blocking signals keeps the `toggled` handler, which writes `JUEJUS` back into the
            // entry, from running just because the box is being shown.
            const QSignalBlocker block(m_justina);
            m_justina->setChecked(e.JUEJUS);
        }
        // Each value field is reshown through its getter, keeping the picture it already has.
        for (const auto &[field, value] : m_values)
            showNumber(field, value(), field->picture().text());
        // Texts first, then the three lists, each of which rereads its rows.
        m_dlg.refresh();
        for (ui::Browse *list : {m_games, m_club, m_standings})
            list->refresh();
    }

    void focusGames() { m_games->setFocus(Qt::OtherFocusReason); }

    // Runs on every tick of the watch timer. It does nothing unless this dialog is the active
    // modal widget and no game is selected for capture.
    void watchOthers()
    {
        if (QApplication::activeModalWidget() != &m_dlg || m_c.entry().JUESEL > 0)
            return;
        // A focused edit field with unsaved typing also holds the refresh back until the value is
        // left.
        if (auto *field = qobject_cast<ui::EditField *>(QApplication::focusWidget());
            field && field->isModified())
            return;
        // A failure stops the timer before reporting, so the error is shown once rather than every
        // two seconds. A true result means another copy changed something and everything is shown
        // again; false means nothing changed.
        auto changed = m_c.refresh();
        if (!changed) {
            // Said once: the window goes on with what it shows.
            m_watch->stop();
            report(changed.status());
        } else if (*changed) {
            showAll();
        }
    }

    // A value of the stakes, fee or prizes left: a changed value is stored, and in every
    // case the tournament is recomputed and written; false keeps the focus.
    void valueField(ui::EditField *field,
                    std::function<int()> shown,
                    std::function<core::Result<bool>(int)> store)
    {
        // For example, if the shown value is 50 and 60 is typed, `store(60)` runs. If 50 is typed
        // again, only `TLS_RCT(true)` runs. Either way `showAll` follows, and the bool decides
        // whether the focus may leave.
        field->setValid([this, field, shown, store] {
            const int typed = rounded(field->numberValue());
            const bool accepted = done(typed != shown() ? store(typed) : m_c.TLS_RCT(true));
            showAll();
            return accepted;
        });
        // The field and its getter are recorded so that `showAll` reshows it. The getter converts
        // to double for `showNumber`.
        m_values.emplace_back(field, [shown] { return double(shown()); });
    }

    // The control being shown. Every lambda built in this window reads from it, so it must outlive
    // the dialog.
    Control &m_c;
    ui::Dialog m_dlg;
    ui::Browse *m_games = nullptr;
    ui::Browse *m_club = nullptr;
    ui::Browse *m_standings = nullptr;
    ui::EditField *m_winners = nullptr;
    ui::EditField *m_losers = nullptr;
    QCheckBox *m_justina = nullptr;
    // Each stakes, fee and share field with the getter of the value it shows. This list is filled
    // by `valueField`.
    std::vector<std::pair<ui::EditField *, std::function<double()>>> m_values;
    // Non-null only while `run` is in progress.
    QTimer *m_watch = nullptr;
    // The five digit images of the countdown, ids 80 to 84, in the same order as `idleTimerNames`.
    std::array<ui::Image *, 5> m_timer{};
};

// All parts are built before the tab order below, because that loop looks up each control by the
// id the build functions gave it.
void ControlWindow::build()
{
    QWidget *top = buildTopRow();
    QWidget *capture = buildCapture();
    QWidget *stakes = buildStakes();
    QWidget *prizes = buildPrizes();
    QWidget *games = buildGames();
    QWidget *club = buildClub();
    QWidget *timer = buildTimer();
    QWidget *standings = buildStandings();

    // A three-column grid: the top row across all columns; then capture, stakes and prizes, the
    // games, and the club with the timer; and the participants across the bottom.
    auto *grid = new QGridLayout(m_dlg.body());
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(4);
    grid->addWidget(top, 0, 0, 1, 3);
    auto *left = new QVBoxLayout;
    left->addWidget(capture);
    left->addWidget(stakes);
    left->addWidget(prizes);
    left->addStretch();
    grid->addLayout(left, 1, 0);
    grid->addWidget(games, 1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(club, 1);
    right->addWidget(timer);
    grid->addLayout(right, 1, 2);
    grid->addWidget(standings, 2, 0, 1, 3);
    // Extra height is shared 3 to 2, so the middle row gets three fifths and the standings two
    // fifths.
    grid->setRowStretch(1, 3);
    grid->setRowStretch(2, 2);
    grid->setColumnStretch(2, 1); // the club's rows take the room the games leave

    // Tab follows the work: the games, the game captured, the stakes, fee and prizes, the
    // club's rows, the participants, then the top row.
    QWidget *previous = nullptr;
    // Every id here must be one created by the build functions above: the games list, the capture
    // controls, the stakes fields 20/21, 23/24 and 26/27, the fee and shares 30–33, the club list
    // and its button, the standings, and the six buttons of the top row.
    for (int id : {60, 5,  6,  8,  10, 11, 12, 13,  20,  21,  23,  24,  26, 27,
                   30, 31, 32, 33, 70, 71, 90, 240, 241, 211, 249, 250, 212}) {
        // The first control only becomes the starting point. Each later one is chained after the
        // previous.
        if (previous)
            QWidget::setTabOrder(previous, m_dlg.control(id));
        previous = m_dlg.control(id);
    }
    m_dlg.addMessageLine();
    // As large as the screen allows: the lists take what the controls leave.
    m_dlg.resize(1360, 900);
}

QWidget *ControlWindow::buildTopRow()
{
    // Ends the window with the Cancel role. Nothing is stored by leaving, since each value is
    // stored as it is accepted.
    auto *exit = m_dlg.addBitmapButton(
        240,
        "BSALIR",
        "Salir y regresar al modulo anterior",
        [this] { m_dlg.end(); },
        ui::Dialog::Cancel,
        "&Salir");
    // One shared set of optional calls. Each button below that depends on one is made available
    // only while its call is set (see the `setWhen` lines).
    ControlCalls &calls = controlCalls();
    auto *close = m_dlg.addBitmapButton(
        241,
        "BCERRAR",
        "Cerrar el torneo",
        [this, &calls] {
            // When `TLS_CT` reports the tournament closed, the window ends. Otherwise everything
            // is reshown and the focus goes back to the games.
            if (calls.TLS_CT && calls.TLS_CT(m_c)) {
                m_dlg.end();
                return;
            }
            showAll();
            focusGames();
        },
        ui::Dialog::Normal,
        "CierraTorneo");
    auto *sheets = m_dlg.addBitmapButton(
        211,
        "BIMP_HTOR",
        "Imprimir hojas para el torneo",
        [this, &calls] {
            // Checked again here even though `setWhen` already ties the button to this call.
            if (calls.ESTADIMPHJS)
                calls.ESTADIMPHJS();
            focusGames();
        },
        ui::Dialog::Normal,
        "Imp&HojTor");
    auto *countdown = m_dlg.addBitmapButton(
        249,
        "BCRONO",
        "Cronometro con cuenta regresiva para los juegos",
        [this, &calls] {
            // After `TLS_CRO`, the session's countdown is handed to the control to share, and the
            // outcome goes to `report`. The texts are then redrawn.
            if (calls.TLS_CRO)
                calls.TLS_CRO();
            // The tournament's display, maybe on another computer, shows it too.
            report(m_c.shareTimer(sessionCountdown()));
            m_dlg.refresh();
        },
        ui::Dialog::Normal,
        "Cronometro");
    auto *display = m_dlg.addBitmapButton(
        250,
        "BPANTALLA",
        "Mostrar el torneo en otra pantalla o un proyector",
        [this] {
            // Always available: it depends on no entry of `ControlCalls`.
            openScoreboard();
            focusGames();
        },
        ui::Dialog::Normal,
        "&Pantalla");
    auto *print = m_dlg.addBitmapButton(
        212,
        "BIMP_CTOR",
        "Imprimir reporte del torneo",
        [this, &calls] {
            // After printing the report, the window ends.
            if (!calls.TLS_IRT)
                return;
            calls.TLS_IRT(m_c);
            m_dlg.end();
        },
        ui::Dialog::Normal,
        "&ImpCtsTor");
    // These predicates tie the four buttons to the presence of their calls. Exit and the display
    // button have none.
    m_dlg.setWhen(close, [&calls] { return bool(calls.TLS_CT); });
    m_dlg.setWhen(sheets, [&calls] { return bool(calls.ESTADIMPHJS); });
    m_dlg.setWhen(countdown, [&calls] { return bool(calls.TLS_CRO); });
    m_dlg.setWhen(print, [&calls] { return bool(calls.TLS_IRT); });

    // Exit sits apart, 24 pixels before the other five buttons, with the stretch after them.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(exit);
    h->addSpacing(24);
    for (QWidget *w : std::initializer_list<QWidget *>{close, sheets, countdown, display, print})
        h->addWidget(w);
    h->addStretch();
    return row;
}

QWidget *ControlWindow::buildCapture()
{
    auto *group = new QGroupBox("Captura/Edicion del juego del torneo:");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(3);
    // The lambdas below capture `e` by reference, so they always show the entry as the control
    // currently holds it.
    const GameEntry &e = m_c.entry();

    // The number loses its leading zeros and is right-aligned in four characters. For example,
    // "0007" shows as "   7".
    auto *date = m_dlg.addText(1, [this] { return qs(m_c.FECTOR().display()); });
    auto *number = m_dlg.addText(
        2, [this] { return qs(withoutLeadingZeros(m_c.NUMTOR())).rightJustified(4, ' '); });
    // Shows 0 while no game is selected.
    auto *game = m_dlg.addText(3, [&e] { return QString::number(e.JUESEL); });
    ui::styleDisplay(date);
    ui::styleFigure(number);
    ui::styleFigure(game);
    for (QLabel *l : {number, game})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance("99999") + 8);

    auto *winners = m_dlg.addText(4, [&e] { return qs(e.PARGAN); });
    auto *losers = m_dlg.addText(7, [&e] { return qs(e.PARPER); });
    for (QLabel *l : {winners, losers}) {
        ui::styleDisplay(l);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance("WWWW/WWWW") + 10);
    }
    ui::setTextColour(winners, ui::kDarkGreen);
    ui::setTextColour(losers, ui::kDarkRed);

    // Passes code 2 to `TLS_CJ`. The other codes in this window are: 1 with a game number to
    // select a game, 3 and 4 after each pair's tantos, and 7, 8 and 9 from the three buttons.
    // Afterwards the focus returns to the winners' tantos.
    auto *swap = m_dlg.addBitmapButton(
        5,
        "BCPAR",
        "Cambio de la pareja ganadora por la actualmente perdedora",
        [this] {
            done(m_c.TLS_CJ(2));
            showAll();
            m_winners->setFocus(Qt::TabFocusReason);
        },
        ui::Dialog::Normal,
        "CPar");

    m_winners = m_dlg.addEdit(6);
    tip(m_winners, "Da el numero de tantos ganados por la pareja GANADORA al terminar el juego");
    m_winners->setNumberValue(0, "###");
    // The typed tantos go into the entry before `TLS_CJ(3)` reads it. Only the texts are redrawn,
    // so figures such as the points at id 9 show what that step left.
    m_winners->setValid([this] {
        m_c.entry().TANPGA = rounded(m_winners->numberValue());
        const bool accepted = done(m_c.TLS_CJ(3));
        m_dlg.refresh();
        return accepted;
    });
    m_losers = m_dlg.addEdit(8);
    tip(m_losers, "Da el numero de tantos ganados por la pareja PERDEDORA al terminar el juego");
    m_losers->setNumberValue(0, "###");
    // Same as the winners' field, with `TANPPE` and code 4.
    m_losers->setValid([this] {
        m_c.entry().TANPPE = rounded(m_losers->numberValue());
        const bool accepted = done(m_c.TLS_CJ(4));
        m_dlg.refresh();
        return accepted;
    });
    // Both tantos fields are just wide enough for five digits plus a 12-pixel margin.
    for (ui::EditField *f : {m_winners, m_losers})
        f->setFixedWidth(f->fontMetrics().horizontalAdvance("99999") + 12);
    auto *points = m_dlg.addText(9, [&e] { return QString::number(e.PTSPAR); });
    ui::styleFigure(points);
    points->setMinimumWidth(points->fontMetrics().horizontalAdvance("99") + 10);

    m_justina = m_dlg.addCheckBox(10, "Justina:");
    m_justina->setLayoutDirection(Qt::RightToLeft); // the caption before the box
    tip(m_justina, "Marca aqui si en elgun momento quedaron justo en 100 puntos alguna pareja");
    // Writes straight into the entry. `showAll` blocks this signal while it sets the box.
    QObject::connect(
        m_justina, &QCheckBox::toggled, m_justina, [this](bool on) { m_c.entry().JUEJUS = on; });

    // A failed or refused step returns with the focus where it was. Only an accepted game reshows
    // everything and goes back to the list.
    auto *accept = m_dlg.addButton(11, "Aceptar", [this] {
        if (!done(m_c.TLS_CJ(7)))
            return;
        showAll();
        focusGames();
    });
    tip(accept, "Grabar los datos de este juego");
    // Unlike Accept, the focus always returns to the games, whatever `TLS_CJ(8)` gave.
    auto *unplay = m_dlg.addButton(12, "Eliminar", [this] {
        done(m_c.TLS_CJ(8));
        showAll();
        focusGames();
    });
    tip(unplay, "Definir este juego como AUN NO JUGADO");
    auto *cancel = m_dlg.addButton(
        13,
        "Cancelar",
        [this] {
            // Code 9, then everything is reshown, so values typed for the game are replaced by the
            // control's.
            done(m_c.TLS_CJ(9));
            showAll();
            focusGames();
        },
        ui::Dialog::Cancel);
    tip(cancel, "Ignorar los datos de este juego");

    // The losers' tantos lead to "Aceptar": the Justina mark is reached back from there.
    m_losers->setMovesOnWhenFull(false);
    // Created as a child of the losers' field, so it is deleted with it.
    struct LosersToAccept : QObject
    {
        ui::EditField *losers;
        QWidget *accept;
        LosersToAccept(ui::EditField *l, QWidget *a)
            : QObject(l)
            , losers(l)
            , accept(a)
        {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            auto *key = static_cast<QKeyEvent *>(event);
            // Only plain Tab, Return and Enter go forward to Accept. Shift+Tab keeps the normal
            // order, so Justina (id 10), which Tab would reach next, is reached back from Accept.
            const bool forward = (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier)
                                 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!forward)
                return false;
            // Returning true consumes the key, so the field's own handling does not also move the
            // focus.
            losers->leaveTo(accept);
            return true;
        }
    };
    m_losers->installEventFilter(new LosersToAccept(m_losers, accept));

    // The swap button, both tantos fields, Justina and the three buttons are available only while
    // a game is selected.
    const auto capturing = [&e] { return e.JUESEL > 0; };
    for (int id : {5, 6, 8, 10, 11, 12, 13})
        m_dlg.setWhen(m_dlg.control(id), capturing);

    grid->addWidget(new QLabel("Fecha:"), 0, 0);
    grid->addWidget(date, 0, 1);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(new QLabel("Torneo No.:"));
    numbers->addWidget(number);
    numbers->addSpacing(8);
    numbers->addWidget(new QLabel("Juego:"));
    numbers->addWidget(game);
    numbers->addStretch();
    grid->addLayout(numbers, 0, 2, 1, 3);
    grid->addWidget(new QLabel("Ganadores:"), 1, 0);
    grid->addWidget(winners, 1, 1);
    grid->addWidget(swap, 1, 2, 2, 1);
    grid->addWidget(new QLabel("Tantos gan:"), 1, 3);
    grid->addWidget(m_winners, 1, 4);
    grid->addWidget(new QLabel("Perdedores:"), 2, 0);
    grid->addWidget(losers, 2, 1);
    grid->addWidget(new QLabel("Tantos gan:"), 2, 3);
    grid->addWidget(m_losers, 2, 4);
    auto *result = new QHBoxLayout;
    result->addWidget(new QLabel("El juego fue de: (1/2/3)"));
    result->addWidget(points);
    result->addWidget(new QLabel("Puntos"));
    result->addStretch();
    result->addWidget(m_justina);
    grid->addLayout(result, 3, 0, 1, 5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{accept, unplay, cancel})
        buttons->addWidget(w);
    grid->addLayout(buttons, 4, 0, 1, 5);
    return group;
}

QWidget *ControlWindow::buildStakes()
{
    auto *group = new QGroupBox("Cuotas por juego:");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    // Column 0 holds the row labels. The headings take columns 1 to 3.
    int column = 1;
    for (const char *heading : {"Gana:", "Pierde:", "Impuesto:"})
        grid->addWidget(new QLabel(heading), 0, column++, Qt::AlignRight);
    int row = 1;
    for (const StakesRow &s : kStakesRows) {
        const int points = s.points;
        auto *winner = m_dlg.addEdit(s.firstControl);
        auto *loser = m_dlg.addEdit(s.firstControl + 1);
        // Initial values only. Later values come through `valueField` and `showAll`.
        winner->setNumberValue(m_c.stakes().winner(points), "####");
        loser->setNumberValue(m_c.stakes().loser(points), "####");
        winner->setColors(ui::kDarkGreen, winner->palette().color(QPalette::Base));
        loser->setColors(ui::kDarkRed, loser->palette().color(QPalette::Base));
        // The winner's amount is stored with `false`, the loser's just below with `true`.
        valueField(
            winner,
            [this, points] { return m_c.stakes().winner(points); },
            [this, points](int amount) { return m_c.setStake(points, false, amount); });
        valueField(
            loser,
            [this, points] { return m_c.stakes().loser(points); },
            [this, points](int amount) { return m_c.setStake(points, true, amount); });
        // The difference between what the loser pays and what the winner collects. For example,
        // paying 50 against collecting 40 shows 10.
        auto *tax = figureLabel(
            m_dlg,
            s.firstControl + 2,
            [this, points] { return m_c.stakes().loser(points) - m_c.stakes().winner(points); },
            "####");
        for (QWidget *w : std::initializer_list<QWidget *>{winner, loser, tax})
            w->setFixedWidth(w->fontMetrics().horizontalAdvance("99999") + 10);
        grid->addWidget(new QLabel(s.label), row, 0);
        grid->addWidget(winner, row, 1);
        grid->addWidget(loser, row, 2);
        grid->addWidget(tax, row, 3);
        ++row;
    }
    // The empty fourth column takes the spare width, keeping the fields to the left.
    grid->setColumnStretch(4, 1);
    return group;
}

QWidget *ControlWindow::buildPrizes()
{
    auto *group = new QGroupBox("Inscripcion y Premios del torneo:");
    auto *grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(4);
    int column = 1;
    for (const char *heading :
         {"Inscripc:", "1er Lugar", "2do Lugar", "3er Lugar", "Impuestos", "Totales"})
        grid->addWidget(new QLabel(heading), 0, column++, Qt::AlignRight);

    // The fee is id 30. The three shares follow as ids 31 to 33, one per place.
    auto *fee = m_dlg.addEdit(30);
    tip(fee, "Cuota de inscripcion por participante");
    fee->setNumberValue(m_c.fees().fee, "###,###");
    valueField(
        fee, [this] { return m_c.fees().fee; }, [this](int value) { return m_c.setFee(value); });
    fee->setColors(ui::kDarkRed, fee->palette().color(QPalette::Base));
    grid->addWidget(fee, 1, 1);
    const char *places[] = {"1er", "2do", "3er"};
    for (int place = 1; place <= 3; ++place) {
        auto *share = m_dlg.addEdit(30 + place);
        tip(share,
            QString("Porcentaje que el %1 lugar se llevara como premio de lo acumulado por "
                    "inscripciones al torneo y bolsa de la subasta")
                .arg(places[place - 1]));
        // Reads the share of this place from the current fees each time it is called.
        const auto shown = [this, place] {
            const Fees &f = m_c.fees();
            return place == 1 ? f.first : place == 2 ? f.second : f.third;
        };
        share->setNumberValue(shown(), "###");
        valueField(share, shown, [this, place](int value) { return m_c.setShare(place, value); });
        grid->addWidget(share, 1, 1 + place);
    }
    // The tax of the fees, read-only, in column 5 under "Impuestos".
    grid->addWidget(figureLabel(
                        m_dlg, 34, [this] { return m_c.fees().tax; }, "###"),
                    1,
                    5);
    // The sum of the three shares and the tax. For example, 50, 30 and 10 with a tax of 10 shows
    // 100.
    grid->addWidget(figureLabel(
                        m_dlg,
                        35,
                        [this] {
                            const Fees &f = m_c.fees();
                            return f.first + f.second + f.third + f.tax;
                        },
                        "###"),
                    1,
                    6);

    // The pots: the tournament's, the auction's, and both.
    const auto potRow = [&](int row, const char *label, int firstControl, auto pot) {
        grid->addWidget(new QLabel(label), row, 0);
        for (int k = 0; k < 3; ++k)
            grid->addWidget(figureLabel(
                                m_dlg,
                                firstControl + k,
                                [pot, k] { return pot().prizes[std::size_t(k)]; },
                                "###,###",
                                ui::kDarkGreen),
                            row,
                            2 + k);
        grid->addWidget(figureLabel(
                            m_dlg, firstControl + 3, [pot] { return pot().tax; }, "###,###"),
                        row,
                        5);
        grid->addWidget(figureLabel(
                            m_dlg, firstControl + 4, [pot] { return pot().total; }, "###,###"),
                        row,
                        6);
    };
    // The tournament's pot uses ids 36–40, the auction's 41–45, and the totals 46–50.
    potRow(2, "Torneo:", 36, [this] { return m_c.tally().tournament; });
    potRow(3, "Subasta:", 41, [this] { return m_c.tally().auction; });
    // A copy of the tournament's pot with the auction's added field by field. For example, totals
    // of 1000 and 500 give 1500.
    potRow(4, "Totales:", 46, [this] {
        Pot both = m_c.tally().tournament;
        const Pot &auction = m_c.tally().auction;
        both.total += auction.total;
        both.tax += auction.tax;
        for (std::size_t k = 0; k < 3; ++k)
            both.prizes[k] += auction.prizes[k];
        return both;
    });
    // The fee and share fields (30–33) are all fixed to the width of "999,999" plus a 10-pixel
    // margin.
    for (int id = 30; id <= 33; ++id)
        m_dlg.control(id)->setFixedWidth(
            m_dlg.control(id)->fontMetrics().horizontalAdvance("999,999") + 10);
    return group;
}

QWidget *ControlWindow::buildGames()
{
    auto *group = new QGroupBox("Juegos del torneo");
    // The games list is control 60. `games` is a reference into the control, so its cells and
    // colours read the list as it currently is.
    m_games = m_dlg.addBrowse(60);
    const auto &games = m_c.JUETOR();
    const QWidget *w = m_games;
    using G = TournamentGame;
    // Builds a column whose width comes from `tight`, reading its cell through `get` from `games`.
    const auto column = [&](const char *heading,
                            const char *picture,
                            int width,
                            const char *sample,
                            const char *tooltip,
                            auto get,
                            Qt::Alignment alignment = Qt::AlignRight) {
        return ui::BrowseColumn{.heading = heading,
                                .width = tight(w, heading, sample, width),
                                .picture = picture,
                                .alignment = alignment,
                                .tooltip = tooltip,
                                .value = ui::cellOf(games, get)};
    };
    std::vector<ui::BrowseColumn> columns = {
        column("NJ", "##", 20, "99", "No. de juego", [](const G &g) { return g.number; }),
        column("M", "#", 15, "9", "Mesa donde se jugara", [](const G &g) { return g.table; }),
    };
    const char *players[] = {"Gan1", "Gan2", "Per1", "Per2"};
    // Seats 0 and 1 are the winners and 2 and 3 the losers. Their names turn green or red only
    // once the game is played.
    for (std::size_t i = 0; i < 4; ++i) {
        auto c = column(
            players[i],
            "",
            36,
            "WWWW",
            i < 2 ? "Ganador del juego" : "Perdedor del juego",
            [i](const G &g) { return qs(g.players[i]); },
            Qt::AlignLeft);
        c.foreground = whenPlayed(games, i < 2 ? ui::kDarkGreen : ui::kDarkRed);
        columns.push_back(c);
    }
    columns.push_back(column(
        "Pts", "#", 20, "9", "Puntos: 1=Sencillo/2=Doble/3=Zapato/0=Aun no jugado", [](const G &g) {
            return g.points;
        }));
    columns.push_back(column(
        "Js",
        "",
        15,
        "Si",
        "El juego fue Justina?",
        [](const G &g) { return QString(g.justina ? "Si" : "  "); },
        Qt::AlignLeft));
    columns.push_back(column(
        "TanG", "###", 35, "999", "Tantos de los ganadores al terminar el juego", [](const G &g) {
            return g.tantosWon;
        }));
    columns.push_back(column(
        "TanP", "###", 35, "999", "Tantos de los perdedores al terminar el juego", [](const G &g) {
            return g.tantosLost;
        }));
    // The amounts of played games show white on green (collected) or on red (paid). Unplayed games
    // keep the default colours.
    auto collected = column(
        "ImGa", "####", 37, "9999", "Importe por el juego que cobra cada ganador", [](const G &g) {
            return g.winnerAmount;
        });
    collected.foreground = whenPlayed(games, ui::kWhite);
    collected.background = whenPlayed(games, ui::kDarkGreen);
    columns.push_back(collected);
    auto paid = column(
        "ImPe", "####", 37, "9999", "Importe por el juego que paga cada perdedor", [](const G &g) {
            return g.loserAmount;
        });
    paid.foreground = whenPlayed(games, ui::kWhite);
    paid.background = whenPlayed(games, ui::kDarkRed);
    columns.push_back(paid);
    // Shows the columns and sizes the list to the games' count, as `shownCount` gives it.
    m_games->showRows(std::move(columns))->setRowCount(ui::shownCount(games));
    const int line = m_games->fontMetrics().height();
    // The header is two text lines tall, and each row at least 18 pixels.
    m_games->setHeaderHeight(2 * line + 6);
    m_games->setRowHeight(std::max(18, line + 4));
    // Rows are 0-based, while `TLS_CJ` is given `row + 1`, so the third row passes 3. The focus
    // then moves to the swap button (id 5).
    m_games->onActivate([this](int row) {
        if (!ui::isRow(m_c.JUETOR(), row))
            return;
        done(m_c.TLS_CJ(1, row + 1));
        showAll();
        m_dlg.control(5)->setFocus(Qt::OtherFocusReason);
    });
    // Frames, the vertical scroll bar and every column's width add up to the minimum width, so all
    // columns fit without scrolling sideways.
    int width = 2 * m_games->frameWidth() + m_games->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < m_games->model()->columnCount(); ++c)
        width += m_games->columnWidth(c);
    m_games->setMinimumWidth(width);
    auto *v = new QVBoxLayout(group);
    v->addWidget(m_games);
    return group;
}

QWidget *ControlWindow::buildClub()
{
    auto *group = new QGroupBox("Cuentas del club en este torneo:");
    m_club = m_dlg.addBrowse(70);
    // The club's rows of the date, read by reference from the control.
    const auto &rows = m_c.CUETOR();
    using R = meeting::ClubListRow;
    const QWidget *w = m_club;
    // Only the background half of `cellBySign` is kept, for the balance column.
    const ui::CellColour balanceBack
        = ui::cellBySign(rows, [](const R &r) { return r.balance; }).second;
    const auto amount = [&](const char *heading,
                            const char *picture,
                            int width,
                            const char *tooltip,
                            auto get,
                            ui::CellColour text,
                            ui::CellColour background) {
        return ui::BrowseColumn{.heading = heading,
                                .width = tight(w, heading, picture, width),
                                .picture = picture,
                                .alignment = Qt::AlignRight,
                                .tooltip = tooltip,
                                .value = ui::cellOf(rows, get),
                                .foreground = std::move(text),
                                .background = std::move(background)};
    };
    // Concepto, quantity, income, expense and running balance. Income and expense show white on
    // green and red; the balance shows white on the sign-based background wherever it holds a
    // value.
    m_club
        ->showRows({
            {.heading = "Concepto",
             .width = tight(w, "Concepto", "ImpuestosTorneo", 100),
             .tooltip = "Concepto del Igreso/Egreso",
             .value = ui::cellOf(rows, [](const R &r) { return qs(r.description); })},
            amount("Cant",
                   "##.##",
                   35,
                   "Cantidad del concepto",
                   [](const R &r) { return r.quantity; },
                   {},
                   {}),
            amount(
                "Ingr",
                "##,###",
                40,
                "Importe del Igreso",
                [](const R &r) { return r.income; },
                ui::textColour(ui::kWhite),
                ui::textColour(ui::kDarkGreen)),
            amount(
                "Egre",
                "##,###",
                40,
                "Importe del Egreso",
                [](const R &r) { return r.expense; },
                ui::textColour(ui::kWhite),
                ui::textColour(ui::kDarkRed)),
            amount(
                "Saldo",
                "###,###",
                45,
                "Saldo hasta este movimiento",
                [](const R &r) { return r.balance; },
                [](const QVariant &v, int) { return v.isValid() ? ui::kWhite : QColor(); },
                balanceBack),
        })
        ->setRowCount(ui::shownCount(rows));
    // The concept column stays in view while the amounts scroll.
    m_club->setFrozenColumns(1);
    // Opens the row in `TLS_CXS`, then reshows everything.
    m_club->onActivate([this](int row) {
        if (!ui::isRow(m_c.CUETOR(), row))
            return;
        TLS_CXS(m_c, row);
        showAll();
    });
    // `-1` asks `TLS_CXS` for a new row rather than an existing one.
    auto *add = m_dlg.addButton(71, "Agregar", [this] {
        TLS_CXS(m_c, -1);
        showAll();
    });
    tip(add, "Agregar un renglon a las cuentas de la reunion");
    // At least as wide as thirty 'n' characters.
    m_club->setMinimumWidth(m_club->fontMetrics().horizontalAdvance(QString(30, 'n')));
    auto *v = new QVBoxLayout(group);
    v->addWidget(m_club, 1);
    v->addWidget(add, 0, Qt::AlignRight);
    return group;
}

QWidget *ControlWindow::buildTimer()
{
    auto *group = new QGroupBox("Cronometro de juegos:");
    auto *h = new QHBoxLayout(group);
    h->setSpacing(0);
    h->addStretch();
    // 00:00 in blue until a countdown runs.
    const TimerNames &idle = idleTimerNames();
    for (std::size_t i = 0; i < idle.size(); ++i) {
        ui::Image *image = m_dlg.addImage(80 + int(i));
        image->LoadImage(QString::fromStdString(idle[i]), {});
        // Each image is fixed to its picture's own size.
        image->setFixedSize(image->pictureWidth(), image->pictureHeight());
        h->addWidget(image);
        m_timer[i] = image;
    }
    h->addStretch();
    return group;
}

QWidget *ControlWindow::buildStandings()
{
    auto *group = new QGroupBox("Cuentas de los participantes en este torneo:");
    m_standings = m_dlg.addBrowse(90);
    const auto &rows = m_c.DATPAR();
    using S = Standing;
    const QWidget *w = m_standings;
    // Rows placed third or better get a yellow background in the three identity columns.
    const auto topThree = [&rows](const QVariant &, int row) {
        return ui::isRow(rows, row) && rows[std::size_t(row)].place <= 3 ? ui::kYellow : QColor();
    };
    const auto number = [&](const char *heading,
                            const char *picture,
                            int width,
                            const char *tooltip,
                            auto get,
                            ui::CellColour colour = {}) {
        return ui::BrowseColumn{.heading = heading,
                                .width = tight(w, heading, picture, width),
                                .picture = picture,
                                .alignment = Qt::AlignRight,
                                .tooltip = tooltip,
                                .value = ui::cellOf(rows, get),
                                .foreground = std::move(colour)};
    };
    // A one-pixel column with a blank heading. The header's minimum section size is lowered to 1
    // below so that these stay that narrow.
    const auto separator = [] { return ui::BrowseColumn{.heading = " ", .width = 1}; };
    const ui::CellColour won = ui::textColour(ui::kDarkGreen), lost = ui::textColour(ui::kDarkRed);
    // clang-format off
    std::vector<ui::BrowseColumn> columns = {
        {.heading = "Lug", .width = tight(w, "Lug", "99", 25), .picture = "##",
         .alignment = Qt::AlignRight, .tooltip = "Lugar/Posicion en el torneo",
         .value = ui::cellOf(rows, [](const S &r) { return r.place; }), .background = topThree},
        {.heading = "Inic", .width = tight(w, "Inic", "WWWW", 40),
         .tooltip = "Iniciales del participante",
         .value = ui::cellOf(rows, [](const S &r) { return qs(r.initials); }),
         .background = topThree},
        {.heading = "Nombre del participante",
         .width = tight(w, "Nombre del participante", QString(22, 'n'), 160),
         .tooltip = "Nombre del participante",
         .value = ui::cellOf(rows, [](const S &r) { return qs(r.name); }),
         .background = topThree},
        number("DifPts", "###", 36, "1er criterio: Puntos ganados - Puntos perdidos",
               [](const S &r) { return r.pointsDiff; }, ui::textBySign()),
        number("DifJue", "###", 37, "2do criterio: Juegos ganados - Juegos perdidos",
               [](const S &r) { return r.gamesDiff; }, ui::textBySign()),
        number("DifTan", "#####", 39, "3er criterio: Tantos ganados - Tantos perdidos",
               [](const S &r) { return r.tantosDiff; }, ui::textBySign()),
        number("Desempe", "####.###", 52, "4to criterio: Desempeño",
               [](const S &r) { return r.performance + r.pointsDiff; },
               [](const QVariant &v, int) {
                   // The cell holds the performance plus the points difference. Values below 500
                   // show red and others green; for example, 480.5 plus 25 gives 505.5, which is
                   // green.
                   return !v.isValid() ? QColor() : v.toDouble() < 500 ? ui::kDarkRed
                                                                       : ui::kDarkGreen;
               }),
        separator(),
        number("SALDO", "###,###", 46, "Diferencia entre ingresos y egresos",
               [](const S &r) { return r.balance; }, ui::textBySign()),
        separator(),
        number("PtsG", "##", 31, "Puntos ganados", [](const S &r) { return r.pointsWon; }, won),
        number("PtsP", "##", 31, "Puntos perdidos", [](const S &r) { return r.pointsLost; },
               lost),
        number("JuJu", "##", 31, "Juegos jugados", [](const S &r) { return r.played; }),
        number("JuGa", "##", 32, "Juegos ganados", [](const S &r) { return r.won; }, won),
        number("JuPe", "##", 31, "Juegos perdidos", [](const S &r) { return r.lost; }, lost),
        number("TanG", "####", 34, "Tantos ganados", [](const S &r) { return r.tantosWon; }, won),
        number("TanP", "####", 33, "Tantos perdidos", [](const S &r) { return r.tantosLost; },
               lost),
        separator(),
        {.heading = "SComp", .width = tight(w, "SComp", "WWWW", 41),
         .tooltip = "Comprador de este participante en la subasta",
         .value = ui::cellOf(rows, [](const S &r) { return qs(r.buyer); })},
        number("SImpo", "#####", 37,
               "Importe en el que este participante fue comprado en la subasta",
               [](const S &r) { return r.price; }),
        number("$%Ad", "", 36,
               "Procentaje que el comprador adquiere de este participante en la subasta",
               [](const S &r) {
                   // The percentage is right-aligned in three characters, so 50 shows as " 50%".
                   return QString::number(r.buyerPercent).rightJustified(3, ' ') + "%";
               }),
        separator(),
        number("PremTor", "######", 47, "Premios de la bolsa del torneo",
               [](const S &r) { return r.tournamentPrize; }),
        number("PremSub", "######", 51, "Premios de la bolsa de la subasta",
               [](const S &r) { return r.auctionPrize; }),
        number("OtrIng", "######", 40, "Total de otros ingresos",
               [](const S &r) { return r.otherIncome; }),
        number("TotIng", "######", 40, "TOTAL de ingresos",
               [](const S &r) { return r.totalIncome; }),
        separator(),
        number("Insc", "######", 40, "Costo de la inscripcion", [](const S &r) { return r.fee; }),
        number("ComSub", "######", 50, "Suma de compras de participantes en la subasta",
               [](const S &r) { return r.auctionPurchases; }),
        number("OtrEgr", "######", 40, "Total de otros egresos",
               [](const S &r) { return r.otherExpense; }),
        number("TotEgr", "######", 40, "TOTAL de egresos",
               [](const S &r) { return r.totalExpense; }),
        separator(),
        number("XJgos", "######", 40,
               "Diferencia de importes entre los juegos ganados y los perdidos",
               [](const S &r) { return r.gameMoney; }, ui::textBySign()),
    };
    // clang-format on
    m_standings->horizontalHeader()->setMinimumSectionSize(1);
    // Sized to the participants' count, like the other lists.
    m_standings->showRows(std::move(columns))->setRowCount(ui::shownCount(rows));
    // The place and the initials stay in view while the many money columns scroll.
    m_standings->setFrozenColumns(2);
    // Opens the participant's account dialog, then reshows everything for whatever it stored.
    m_standings->onActivate([this](int row) {
        if (!ui::isRow(m_c.DATPAR(), row))
            return;
        TLS_CXP(m_c, row);
        showAll();
    });
    // The minimum height is the header plus four rows, the horizontal scroll bar and 6 pixels, so
    // at least four participants always show.
    m_standings->setMinimumHeight(m_standings->horizontalHeader()->sizeHint().height()
                                  + 4 * m_standings->verticalHeader()->defaultSectionSize()
                                  + m_standings->horizontalScrollBar()->sizeHint().height() + 6);
    auto *v = new QVBoxLayout(group);
    v->addWidget(m_standings);
    return group;
}

// ---- a participant's account -------------------------------------------------------------

// The figures of the account's summary, each coloured by its sign when it has no colour of
// its own.
struct Figures
{
    // The labels without a colour of their own, each with the getter that `refresh` reads to
    // colour it by sign.
    std::vector<std::pair<QLabel *, std::function<int()>>> bySign;

    // A label given a colour keeps it. One without a colour is recorded in `bySign` and recoloured
    // on every `refresh`.
    QLabel *add(ui::Dialog &dlg, int id, std::function<int()> value, const QColor &colour = {})
    {
        QLabel *label = figureLabel(dlg, id, value, "###,###", colour);
        if (!colour.isValid())
            bySign.emplace_back(label, std::move(value));
        return label;
    }
    void refresh(ui::Dialog &dlg)
    {
        // Texts first, so that the colours follow the values just shown.
        dlg.refresh();
        for (auto &[label, value] : bySign)
            ui::setTextColour(label, ui::signedText(value()));
    }
};

} // namespace

// One instance shared by every caller, created on first use. Any member left empty makes its
// button in the control window unavailable.
ControlCalls &controlCalls()
{
    static ControlCalls calls;
    return calls;
}

void TORNEOLS(const std::string &number)
{
    // The failure cases are: a damaged tournament file gets its own sentence from
    // `tournamentFileProblem`; NotFound means the file names a tournament that is not registered;
    // anything else is reported plainly. For example, "0007" is shown as "No. 7".
    auto opened = Control::open(number);
    if (!opened) {
        const core::Status &st = opened.status();
        if (st.isCorruption() && st.file() == tournamentFilePath())
            core::ERROR(tournamentFileProblem(st), kHelp);
        else if (st.isNotFound())
            core::ERROR("El archivo \"" + std::string(kTournamentFileName)
                            + "\" nombra el torneo No. " + withoutLeadingZeros(number)
                            + ", que no esta registrado",
                        kHelp);
        else
            report(st);
        return;
    }
    // The window lives on this frame. `run` returns only when the window ends.
    ControlWindow window(**opened);
    window.run();
}

void TLS_CXS(Control &control, int row)
{
    // A non-empty problem for this row stops here before any dialog opens. Nothing is shown from
    // this function.
    if (!control.clubRowProblem(row, true).empty())
        return;
    // A negative row opens the dialog for a new row. Whatever it returns, accepted or not, is
    // passed on to `finishClubRow` together with its values.
    const auto answer = meeting::clubRowDialog(
        control.clubRowDraft(row), control.concepts(), row < 0, "Torn_Lar_Ca_CC");
    if (answer)
        report(control.finishClubRow(row, answer->accepted, answer->values));
}

void TLS_CXP(Control &control, int row)
{
    // A copy of the account. The edits below change only this copy; the control is updated once,
    // by `storeOtherAmounts`, after the dialog ends.
    TournamentAccount account = control.account(row);
    ui::Dialog dlg("Cuentas del participante", kAccountHelp);
    auto *initials = dlg.addLabel(1, qs(account.initials));
    auto *name = dlg.addLabel(2, qs(account.name));
    ui::styleDisplay(initials);
    ui::styleDisplay(name);
    initials->setMinimumWidth(initials->fontMetrics().horizontalAdvance("WWWWW"));
    auto *who = new QHBoxLayout;
    who->addWidget(new QLabel("Participante:"));
    who->addWidget(initials);
    who->addSpacing(12);
    who->addWidget(new QLabel("Nombre:"));
    who->addWidget(name, 1);

    // His games: his initials green among the winners and red among the losers.
    auto *games = dlg.addBrowse(10);
    using Line = TournamentAccount::Game;
    const auto &lines = account.games;
    // A seat holding exactly these initials is coloured: green in the two winners' seats, red in
    // the two losers'.
    const std::string me = account.initials;
    // Whether this participant won the game in that line. It decides the colour of the points.
    const auto won = [&lines](int row) { return lines[std::size_t(row)].won; };
    const auto seat = [&](const char *heading, std::size_t i, const char *tooltip) {
        return ui::BrowseColumn{
            .heading = heading,
            .width = ui::columnWidth(games, heading, "WWWW", 40),
            .tooltip = tooltip,
            .value = ui::cellOf(lines, [i](const Line &l) { return qs(l.game.players[i]); }),
            .foreground = [&lines, me, i](const QVariant &, int row) {
                if (!ui::isRow(lines, row) || lines[std::size_t(row)].game.players[i] != me)
                    return QColor();
                return i < 2 ? ui::kDarkGreen : ui::kDarkRed;
            }};
    };
    // Each footer is recomputed over all lines when drawn. For example, collected amounts of 40
    // and 80 show a total of 120.
    const auto sum = [&lines](auto get) {
        return [&lines, get] {
            int total = 0;
            for (const Line &l : lines)
                total += get(l);
            return ui::figure(total, "####");
        };
    };
    std::vector<ui::BrowseColumn> gameColumns = {
        {.heading = "NJ",
         .width = ui::columnWidth(games, "NJ", "99", 20),
         .picture = "##",
         .alignment = Qt::AlignRight,
         .tooltip = "No. de juego",
         .value = ui::cellOf(lines, [](const Line &l) { return l.game.number; })},
        {.heading = "Me",
         .width = ui::columnWidth(games, "Me", "9", 20),
         .picture = "#",
         .alignment = Qt::AlignRight,
         .tooltip = "Mesa donde se jugo",
         .value = ui::cellOf(lines, [](const Line &l) { return l.game.table; })},
        seat("Gan1", 0, "Ganador del juego"),
        seat("Gan2", 1, "Ganador del juego"),
        seat("Per1", 2, "Perdedor del juego"),
        seat("Per2", 3, "Perdedor del juego"),
        {.heading = "Pts",
         .width = ui::columnWidth(games, "Pts", "9", 20),
         .picture = "#",
         .alignment = Qt::AlignRight,
         .tooltip = "Puntos: 1=Sencillo/2=Doble/3=Zapato",
         .value = ui::cellOf(lines, [](const Line &l) { return l.game.points; }),
         .foreground =
             [&lines, won](const QVariant &, int row) {
                 if (!ui::isRow(lines, row))
                     return QColor();
                 return won(row) ? ui::kDarkGreen : ui::kDarkRed;
             }},
        {.heading = "J",
         .width = ui::columnWidth(games, "J", "Si", 15),
         .tooltip = "El juego fue Justina?",
         .value
         = ui::cellOf(lines, [](const Line &l) { return QString(l.game.justina ? "Si" : "  "); })},
        {.heading = "ImJG",
         .width = ui::columnWidth(games, "ImJG", "99,999", 40),
         .picture = "####",
         .alignment = Qt::AlignRight,
         .tooltip = "Importe de juegos ganados",
         .value = ui::cellOf(lines, [](const Line &l) { return l.collected; }),
         .footer = sum([](const Line &l) { return l.collected; })},
        {.heading = "ImJP",
         .width = ui::columnWidth(games, "ImJP", "99,999", 40),
         .picture = "####",
         .alignment = Qt::AlignRight,
         .tooltip = "Importe de juegos perdidos",
         .value = ui::cellOf(lines, [](const Line &l) { return l.paid; }),
         .footer = sum([](const Line &l) { return l.paid; })},
    };
    // The first winner's column carries the "Total:" caption of the footer row.
    gameColumns[2].footer = [] { return QString("Total:"); };
    games->showRows(std::move(gameColumns))->setRowCount(ui::shownCount(lines));
    games->setFootersVisible(true);
    auto *gamesGroup = new QGroupBox("Cuentas de los juegos:");
    (new QVBoxLayout(gamesGroup))->addWidget(games);

    // The auction: his own row, then those he bought.
    auto *auction = dlg.addBrowse(11);
    using A = TournamentAccount::Auction;
    const auto &bought = account.auction;
    // Same as `sum`, over the auction lines, with a wider picture.
    const auto auctionSum = [&bought](auto get) {
        return [&bought, get] {
            int total = 0;
            for (const A &a : bought)
                total += get(a);
            return ui::figure(total, "##,###");
        };
    };
    const auto money = [&](const char *heading, const char *tooltip, auto get) {
        return ui::BrowseColumn{.heading = heading,
                                .width = ui::columnWidth(auction, heading, "99,999", 45),
                                .picture = "##,###",
                                .alignment = Qt::AlignRight,
                                .tooltip = tooltip,
                                .value = ui::cellOf(bought, get)};
    };
    std::vector<ui::BrowseColumn> auctionColumns = {
        {.heading = "PaSub",
         .width = ui::columnWidth(auction, "PaSub", "Total:", 40),
         .tooltip = "Participante subastado",
         .value = ui::cellOf(bought, [](const A &a) { return qs(a.initials); }),
         .footer = [] { return QString("Total:"); }},
        money("ImpSub", "Importe en lo que se subasto", [](const A &a) { return a.price; }),
        {.heading = "%Adq",
         .width = ui::columnWidth(auction, "%Adq", "100%", 35),
         .alignment = Qt::AlignCenter,
         .tooltip = "% adquirido por: " + qs(meeting::trimmed(account.initials)),
         .value = ui::cellOf(bought, [](const A &a) { return QString::number(a.percent) + "%"; })},
        money("CosAdq",
              "Costo de adquisicion de este participante en la subasta",
              [](const A &a) { return a.cost; }),
        money("PreSub",
              "Parte proporcional del premio de la subasta",
              [](const A &a) { return a.prize; }),
    };
    // Only cost and prize are totalled. The price and percentage columns have no footer.
    auctionColumns[3].footer = auctionSum([](const A &a) { return a.cost; });
    auctionColumns[4].footer = auctionSum([](const A &a) { return a.prize; });
    auction->showRows(std::move(auctionColumns))->setRowCount(ui::shownCount(bought));
    auction->setFootersVisible(true);
    auto *auctionGroup = new QGroupBox("Cuentas de la subasta:");
    (new QVBoxLayout(auctionGroup))->addWidget(auction);

    // The summary: income, expense and difference by games, tournament, auction, others.
    Figures figures;
    auto *grid = new QGridLayout;
    int column = 1;
    for (const char *heading : {"Por juegos:", "Torneo:", "Subasta:", "Otros:", "Totales:"})
        grid->addWidget(new QLabel(heading), 0, column++, Qt::AlignRight);
    grid->addWidget(new QLabel("Ingresos:"), 1, 0);
    grid->addWidget(new QLabel("Egresos:"), 2, 0);
    grid->addWidget(new QLabel("Diferencia:"), 3, 0);
    // The income and expense getters read `a` by reference. After an edit changes `otherIncome` or
    // `otherExpense`, the next refresh shows the new value in every figure built from them.
    const TournamentAccount &a = account;
    const std::function<int()> income[] = {[&a] { return a.gamesWon; },
                                           [&a] { return a.tournamentPrize; },
                                           [&a] { return a.auctionPrize; },
                                           [&a] { return a.otherIncome; },
                                           [&a] { return a.totalIncome(); }};
    const std::function<int()> expense[] = {[&a] { return a.gamesLost; },
                                            [&a] { return a.fee; },
                                            [&a] { return a.auctionPurchases; },
                                            [&a] { return a.otherExpense; },
                                            [&a] { return a.totalExpense(); }};
    auto *otherIncome = dlg.addEdit(23);
    auto *otherExpense = dlg.addEdit(33);
    tip(otherIncome, "Ingresos por otros conceptos");
    tip(otherExpense, "Egresos por otros conceptos");
    otherIncome->setNumberValue(a.otherIncome, "###,###");
    otherExpense->setNumberValue(a.otherExpense, "###,###");
    otherIncome->setColors(ui::kDarkGreen, otherIncome->palette().color(QPalette::Base));
    otherExpense->setColors(ui::kDarkRed, otherExpense->palette().color(QPalette::Base));
    // Each edit writes its rounded amount into the account copy and refreshes the figures. It
    // always accepts, so the focus is never held.
    for (const auto &[field, target] : {std::pair{otherIncome, &account.otherIncome},
                                        std::pair{otherExpense, &account.otherExpense}}) {
        ui::EditField *edit = field;
        int *amount = target;
        edit->setValid([&dlg, &figures, edit, amount] {
            *amount = rounded(edit->numberValue());
            figures.refresh(dlg);
            return true;
        });
    }
    // Column k covers games, tournament, auction, others and totals. In the others column (k = 3)
    // the edit fields, ids 23 and 33, take the place of the labels; the other labels use ids
    // 20–24, 30–34 and 40–44.
    for (int k = 0; k < 5; ++k) {
        QWidget *in = k == 3 ? static_cast<QWidget *>(otherIncome)
                             : figures.add(dlg, 20 + k, income[k], ui::kDarkGreen);
        QWidget *out = k == 3 ? static_cast<QWidget *>(otherExpense)
                              : figures.add(dlg, 30 + k, expense[k], ui::kDarkRed);
        // Both rows take the width of "-999,999" plus 12 pixels, so the columns line up.
        in->setMinimumWidth(in->fontMetrics().horizontalAdvance("-999,999") + 12);
        out->setMinimumWidth(in->minimumWidth());
        grid->addWidget(in, 1, 1 + k);
        grid->addWidget(out, 2, 1 + k);
        // The difference has no colour of its own, so `Figures` colours it by sign. For example,
        // income 300 against expense 450 gives -150.
        grid->addWidget(
            figures.add(dlg, 40 + k, [in = income[k], out = expense[k]] { return in() - out(); }),
            3,
            1 + k);
    }
    // The only button, and it simply ends the dialog. The amounts are stored after `run` returns.
    auto *close = dlg.addBitmapButton(
        151, "BACEPTAR", "Salir y regresar al modulo anterior", [&dlg] { dlg.end(); });

    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(who);
    auto *lists = new QHBoxLayout;
    lists->addWidget(gamesGroup, 3);
    lists->addWidget(auctionGroup, 2);
    v->addLayout(lists, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(grid);
    bottom->addStretch();
    bottom->addWidget(close, 0, Qt::AlignBottom);
    v->addLayout(bottom);
    dlg.addMessageLine();
    dlg.resize(900, 480);
    // Sets the sign colours once before the dialog shows. After that, only the edits refresh them.
    figures.refresh(dlg);
    // The dialog opens with the cursor in the other income field.
    dlg.onStart([otherIncome] { otherIncome->setFocus(); });
    // The dialog has no cancel: only the end of the session makes run() report one.
    if (!dlg.run())
        return;
    // Escape and the close box keep what is typed, as the button does.
    for (ui::EditField *f : {otherIncome, otherExpense})
        f->commit();
    // Both amounts are stored together, as the edit fields hold them after the commit, and any
    // failure is reported.
    report(control.storeOtherAmounts(
        row, rounded(otherIncome->numberValue()), rounded(otherExpense->numberValue())));
}

} // namespace tournament
