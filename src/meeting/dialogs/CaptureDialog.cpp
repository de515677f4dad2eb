/*
 * The games-capture window and the dialogs it opens. CaptureWindow lays out numbered controls on a
 * ui::Dialog around a Capture object. Entry fields and buttons call into Capture, and after each
 * action refreshAll redisplays the entry, the text displays and the four lists from it, so the
 * widgets hold no state of their own. Activating an account opens CAPJUECXP; a club row or
 * "Agregar" opens CAPJUECXS, which passes a draft to clubRowDialog and the answer back to Capture.
 * CAPJUEGOS opens the capture, runs the window and returns the game the capture has selected.
 */
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Capture.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/DialogParts.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace meeting {

namespace {

using ui::qs;
using ui::rounded;
using ui::sessionEnded;

void report(const core::Status &st)
{
    ui::reportFailure(st);
}

// Help topic of the capture window. The account dialog and the club-row dialog pass topics of
// their own.
constexpr char kHelp[] = "Actu_CEJ";
// Picture shared by the account figures and the two amount fields of the account dialog.
constexpr char kAmount[] = "#,###";

// An initials field shows `value` unless it already holds it (every new value costs the
// field a new validator).
void showInitials(ui::EditField *field, const std::string &value)
{
    // Upper-cased and cut or padded to four characters, as the field holds initials: "ab" shows as
    // "AB  ".
    const QString shown = qs(value).toUpper().leftJustified(4, ' ', true);
    // The field is compared with the normalised text, so a capture holding "ab" matches a field
    // showing "AB  " and the field is left alone.
    if (field->textValue() != shown)
        field->setTextValue(shown, "!!!!");
}

void showNumber(ui::EditField *field, double value, const QString &picture)
{
    // Reset only when the field is not numeric yet or the value changed; otherwise it is left as
    // the user has it.
    if (field->kind() != ui::EditField::Kind::Number || field->numberValue() != value)
        field->setNumberValue(value, picture);
}

using ui::cellBySign;
using ui::cellOf;
using ui::figure;
using ui::isRow;
using ui::setTextColour;
using ui::shownCount;
using ui::styleDisplay;
using ui::styleFigure;
using ui::textBySign;
using ui::textColour;
using Colour = ui::CellColour;

// The columns a game shows in the games list and in a participant's account.
template<class Row, class Game>
std::vector<ui::BrowseColumn>
gameColumns(const QWidget *w, const std::vector<Row> &rows, Game game, Qt::Alignment points)
{
    // Winner columns are dark green and loser columns dark red. The index picks the player from
    // the game that `game` maps the row to.
    const auto player = [&](int i, const char *heading, const QColor &colour) {
        return ui::BrowseColumn{
            .heading = heading,
            .width = ui::columnWidth(w, heading, "WWWW"),
            .value = cellOf(rows, [game, i](const Row &r) { return qs(game(r).players[i]); }),
            .foreground = textColour(colour)};
    };
    // `game` maps a list row to its GameRow, so the same columns serve the games list (the row
    // itself) and an account's lines (their game). Only the alignment of the points column
    // differs.
    return {
        {.heading = "NJ",
         .width = ui::columnWidth(w, "NJ", "9999"),
         .alignment = Qt::AlignRight,
         .value = cellOf(rows, [game](const Row &r) { return game(r).number; })},
        player(0, "Gan1", ui::kDarkGreen),
        player(1, "Gan2", ui::kDarkGreen),
        player(2, "Per1", ui::kDarkRed),
        player(3, "Per2", ui::kDarkRed),
        {.heading = "Pts",
         .width = ui::columnWidth(w, "Pts", "9"),
         .alignment = points,
         .value = cellOf(rows, [game](const Row &r) { return game(r).points; })},
        {.heading = "Just",
         .width = ui::columnWidth(w, "Just", "Si"),
         .value
         = cellOf(rows, [game](const Row &r) { return QString(game(r).justina ? "Si" : "  "); })},
    };
}

// ---- the capture window ----------------------------------------------------------------

struct InitialsField
{
    // Control id of the initials field; its name display takes the next id.
    int id;
    const char *label;
    // Status-line text shown for the field.
    const char *status;
};

// Ids 10, 12, 14 and 16 leave the odd ids 11 to 17 for the name displays.
const InitialsField kInitials[] = {
    {10, "Ganador 1:", "Iniciales del 1er Ganador"},
    {12, "Ganador 2:", "Iniciales del 2do Ganador"},
    {14, "Perdedor 1:", "Iniciales del 1er Perdedor"},
    {16, "Perdedor 2:", "Iniciales del 2do Perdedor"},
};

// The stakes grid: one row per points level, its label and first control.
struct StakesRow
{
    // Points level of the row, 1 to 3; the stakes are indexed by points - 1.
    int points;
    const char *label;
    // The row's controls take this id and the next three: label, winner, loser and tax.
    int firstControl;
};

// Listed from level 3 down, so the grid shows Triple first. The first ids 31, 35 and 39 step by
// four.
const StakesRow kStakesRows[] = {{3, "- 0 -", 31}, {2, "001 - 050", 35}, {1, "051 - 100", 39}};

// Builds the capture window once and keeps pointers only to the controls that showEntry must set
// again. The Capture it shows belongs to the caller.
class CaptureWindow
{
public:
    explicit CaptureWindow(Capture &capture)
        : m_capture(capture)
        , m_dlg("Captura de juegos", kHelp)
    {
        build();
    }

    void run()
    {
        // A meeting is typed from its date: without one the window starts there.
        m_dlg.onStart([this] {
            // The first game field gets focus only when a date is loaded and the field is enabled.
            // Otherwise focus goes to the date field, control 1.
            const bool game = !m_capture.date().isEmpty() && m_dlg.control(10)->isEnabled();
            m_dlg.control(game ? 10 : 1)->setFocus();
        });
        m_dlg.run();
    }

private:
    // Positions run from 1 to 4: Ganador 1, Ganador 2, Perdedor 1, Perdedor 2.
    ui::EditField *initials(int position) const { return m_initials[std::size_t(position - 1)]; }

    // The controls and the four lists show the capture again.
    void refreshAll()
    {
        showEntry();
        // Each list re-reads its rows after the capture has changed them.
        for (ui::Browse *list : m_lists)
            list->refresh();
    }

    // The entry fields, the displays and the enabling.
    void showEntry()
    {
        const Entry &e = m_capture.entry();
        // The date is set only when it differs or the field is not yet a date field, so an
        // unchanged date is not rewritten.
        if (m_date->dateValue() != m_capture.date() || m_date->kind() != ui::EditField::Kind::Date)
            m_date->setDateValue(m_capture.date());
        for (int pos = 1; pos <= 4; ++pos)
            showInitials(initials(pos), e.initials[std::size_t(pos - 1)]);
        showNumber(m_points, e.points, "#");
        {
            // Blocking signals keeps the toggled handler from running while the box only shows the
            // entry.
            const QSignalBlocker block(m_justina);
            m_justina->setChecked(e.justina);
        }
        m_dlg.refresh();
    }

    void focusFirstInitials()
    {
        // In tournament mode the initials are disabled, and focus stays where it was.
        if (initials(1)->isEnabled())
            initials(1)->setFocus(Qt::OtherFocusReason);
    }

    void build();
    QWidget *buildCapture();
    QWidget *buildStakes();
    QWidget *buildParticipants();
    QWidget *buildGames();
    QWidget *buildAccounts();
    QWidget *buildClubRows();

    Capture &m_capture;
    ui::Dialog m_dlg;
    ui::EditField *m_date = nullptr;
    std::array<ui::EditField *, 4> m_initials{};
    ui::EditField *m_points = nullptr;
    QCheckBox *m_justina = nullptr;
    std::vector<ui::Browse *> m_lists;
};

void CaptureWindow::build()
{
    // All sections are built before the layout, so every control id exists when setWhen and the
    // tab order look it up.
    QWidget *capture = buildCapture();
    QWidget *participants = buildParticipants();
    QWidget *games = buildGames();
    QWidget *stakes = buildStakes();
    QWidget *accounts = buildAccounts();
    QWidget *club = buildClubRows();
    auto *exit = m_dlg.addBitmapButton(
        240,
        "BSALIR",
        "Salir y regresar al modulo anterior",
        [this] { m_dlg.end(); },
        ui::Dialog::Cancel);

    // The initials, points, Justina, the three entry buttons, the stakes button and the club-row
    // button are enabled only outside tournament mode.
    const auto capturing = [this] { return !m_capture.tournament(); };
    for (int id : {10, 12, 14, 16, 18, 19, 20, 21, 22, 45, 53})
        m_dlg.setWhen(m_dlg.control(id), capturing);

    // Three columns: capture and games on the left, participants spanning both rows in the middle,
    // and stakes and the exit button on the right. Accounts and club rows run full width below.
    auto *grid = new QGridLayout(m_dlg.body());
    grid->addWidget(capture, 0, 0);
    grid->addWidget(participants, 0, 1, 2, 1);
    grid->addWidget(games, 1, 0);
    grid->addWidget(stakes, 0, 2);
    auto *exitBox = new QVBoxLayout;
    exitBox->addStretch();
    exitBox->addWidget(exit, 0, Qt::AlignRight | Qt::AlignBottom);
    grid->addLayout(exitBox, 1, 2);
    grid->addWidget(accounts, 2, 0, 1, 3);
    grid->addWidget(club, 3, 0, 1, 3);
    grid->setRowStretch(1, 2);
    grid->setRowStretch(2, 2);
    grid->setRowStretch(3, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // Tab follows the work: the meeting, the game, then the lists and the buttons. The way
    // to the meetings around sits before the date (Shift+Tab from it): a typed date left
    // with Tab or Enter loads its meeting and lands on the game, where a navigation button,
    // being cancel-type, would drop it.
    QWidget *previous = nullptr;
    // Each control is chained after the one before it: back (2), forward (3), the date (1), the
    // game fields, the lists, then the buttons and the exit (240).
    for (int id : {2, 3, 1, 10, 12, 14, 16, 18, 19, 20, 21, 22, 25, 26, 45, 51, 52, 53, 240}) {
        if (previous)
            QWidget::setTabOrder(previous, m_dlg.control(id));
        previous = m_dlg.control(id);
    }
    m_dlg.addMessageLine();
    // The entry is shown once before the window opens, so the fields start with the capture's
    // state.
    showEntry();
    // As large as the screen allows: the lists take what the controls leave.
    m_dlg.resize(1600, 1000);
}

QWidget *CaptureWindow::buildCapture()
{
    auto *group = new QGroupBox("Captura/Edicion del juego:");
    auto *v = new QVBoxLayout(group);

    // The meeting: its date, the way to the meetings around it, its number and the game's.
    m_date = m_dlg.addEdit(1, "Fecha de la Reunion");
    m_date->setDateValue(m_capture.date());
    const auto takeDate = [this] {
        // Leaving the field with the same date does not reload the meeting.
        if (m_date->dateValue() == m_capture.date())
            return true;
        // A failed load is reported, but the field is still accepted, and refreshAll then shows
        // whatever the capture holds.
        report(m_capture.setDate(m_date->dateValue()));
        refreshAll();
        return true;
    };
    m_date->setValid(takeDate);
    // Another meeting is a step of its own: the date typed is confirmed with Enter or Tab,
    // never taken for a date half typed, and an Enter pressed after the last digit does not
    // go on to skip "Ganador 1".
    m_date->setMovesOnWhenFull(false);
    // The capture moves to the previous or next meeting. Focus then goes to Ganador 1 when that
    // field is enabled.
    const auto navigate = [this](Navigation to) {
        report(m_capture.reload(to));
        refreshAll();
        focusFirstInitials();
    };
    // Cancel-type, so clicking it does not need the field being left to be valid first.
    auto *back = m_dlg.addBitmapButton(
        2,
        "F_ATRAS",
        "Ir a la reunion anterior",
        [navigate] { navigate(Navigation::Previous); },
        ui::Dialog::Cancel);
    auto *forward = m_dlg.addBitmapButton(
        3,
        "F_ADELANTE",
        "Ir a la reunion posterior",
        [navigate] { navigate(Navigation::Next); },
        ui::Dialog::Cancel);
    // Shows "Torneo:" or "Reunion:" according to the capture's mode, each time the dialog
    // refreshes.
    auto *kind = m_dlg.addText(
        23, [this] { return QString(m_capture.tournament() ? "Torneo:" : "Reunion:"); });
    auto *meeting = m_dlg.addText(4, [this] { return QString::number(m_capture.meetingNumber()); });
    auto *game = m_dlg.addText(5, [this] { return QString::number(m_capture.gameNumber()); });
    for (QLabel *l : {meeting, game}) {
        styleFigure(l);
        // Wide enough for five digits.
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance("99999") + 10);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel("Fecha:"));
    m_date->setFixedWidth(m_date->fontMetrics().horizontalAdvance("00/00/00000") + 12);
    top->addWidget(m_date);
    top->addWidget(back);
    top->addWidget(forward);
    top->addStretch();
    top->addWidget(kind);
    top->addWidget(meeting);
    top->addSpacing(12);
    top->addWidget(new QLabel("Juego:"));
    top->addWidget(game);
    v->addLayout(top);

    // The four players, winners on the left, losers on the right.
    auto *players = new QGridLayout;
    for (std::size_t i = 0; i < 4; ++i) {
        const InitialsField &f = kInitials[i];
        const int position = int(i) + 1;
        // Each initials field starts as four blanks.
        auto *edit = m_dlg.addEdit(f.id, f.status);
        edit->setTextValue("    ", "!!!!");
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance("WWWWW") + 12);
        // The capture checks the typed initials for this position and may change the entry.
        // showEntry then redisplays every field, and the capture's answer accepts or refuses the
        // typed value.
        edit->setValid([this, edit, position] {
            const bool ok = m_capture.CAPJUEDNJ(position, edit->textValue().toStdString());
            showEntry();
            return ok;
        });
        m_initials[i] = edit;
        // The name display reads the capture's names, so it follows whatever CAPJUEDNJ sets.
        auto *name = m_dlg.addText(f.id + 1, [this, i] { return qs(m_capture.entry().names[i]); });
        styleDisplay(name);
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance("JUGADOR INVALIDO") + 8);
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // i = 0 and 1 stack in column 0, and i = 2 and 3 in column 4, on rows 0 and 1. Column 3 is
        // left for the "VS" label.
        const int row = int(i % 2);
        const int column = i < 2 ? 0 : 4;
        players->addWidget(new QLabel(f.label), row, column);
        players->addWidget(edit, row, column + 1);
        players->addWidget(name, row, column + 2);
    }
    auto *vs = new QLabel("VS");
    QFont bold = vs->font();
    bold.setBold(true);
    vs->setFont(bold);
    vs->setAlignment(Qt::AlignCenter);
    players->addWidget(vs, 0, 3, 2, 1);
    players->setColumnMinimumWidth(3, vs->fontMetrics().horizontalAdvance("VS") + 16);
    v->addLayout(players);

    // Points, Justina and the actions on the entry.
    m_points = m_dlg.addEdit(18, "1=Sencillo/2=Doble/3=Triple");
    // Starts at 1, the same default as a new Game.
    m_points->setNumberValue(1, "#");
    m_points->setFixedWidth(m_points->fontMetrics().horizontalAdvance("999") + 12);
    m_points->setValid([this] {
        // Only 1, 2 or 3 is taken. Anything else beeps and is refused, and the entry's points stay
        // as they were.
        const int points = rounded(m_points->numberValue());
        if (points < 1 || points > 3) {
            ui::beep();
            return false;
        }
        m_capture.entry().points = points;
        return true;
    });
    m_justina = m_dlg.addCheckBox(19, "Justina:");
    m_justina->setLayoutDirection(Qt::RightToLeft); // the caption before the box
    ui::setStatusText(m_justina,
                      "Marca aqui si en elgun momento quedaron justo en 100 puntos alguna pareja");
    // Justina goes straight into the entry. showEntry blocks this handler while it sets the box.
    QObject::connect(m_justina, &QCheckBox::toggled, m_justina, [this](bool on) {
        m_capture.entry().justina = on;
    });
    auto *accept = m_dlg.addButton(20, "Aceptar", [this] {
        // On failure, the entry stays as typed and the failure is reported. The window is
        // refreshed either way.
        auto stored = m_capture.CAPJUEVGR();
        if (!stored)
            report(stored.status());
        refreshAll();
        focusFirstInitials();
    });
    ui::setStatusText(accept, "Grabar los datos de este juego");
    // Dropping the entry needs no valid field first, so this one is cancel-type.
    auto *cancel = m_dlg.addButton(
        21,
        "Cancelar",
        [this] {
            // Reloading the capture is how the typed entry is dropped.
            report(m_capture.reload());
            refreshAll();
            focusFirstInitials();
        },
        ui::Dialog::Cancel);
    ui::setStatusText(cancel, "Ignorar los datos de este juego");
    m_dlg.addButton(22, "Eliminar", [this] {
        // Deletes the game the capture has selected. A failure is reported, and the lists are
        // re-read either way.
        auto deleted = m_capture.deleteSelected();
        if (!deleted)
            report(deleted.status());
        refreshAll();
        focusFirstInitials();
    });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("El juego fue de: (1/2/3)"));
    bottom->addWidget(m_points);
    bottom->addWidget(new QLabel("Puntos"));
    bottom->addSpacing(16);
    bottom->addWidget(m_justina);
    bottom->addStretch();
    for (int id : {20, 21, 22})
        bottom->addWidget(m_dlg.control(id));
    v->addLayout(bottom);
    return group;
}

QWidget *CaptureWindow::buildParticipants()
{
    auto *group = new QGroupBox("Participantes en esta reunion:");
    auto *list = m_dlg.addBrowse(25);
    const auto &rows = m_capture.participants();
    auto *model = list->showRows({
        {.heading = "CC",
         .width = ui::columnWidth(list, "CC", "W"),
         .value = cellOf(rows, [](const Participant &p) { return qs(p.quickKey); })},
        {.heading = "Inic",
         .width = ui::columnWidth(list, "Inic", "WWWW"),
         .value = cellOf(rows, [](const Participant &p) { return qs(p.initials); })},
        {.heading = "Nombre",
         .width = ui::columnWidth(list, "Nombre", "Nombre de jugador"),
         .value = cellOf(rows, [](const Participant &p) { return qs(p.name); })},
    });
    model->setRowCount(shownCount(rows));
    list->horizontalHeader()->setStretchLastSection(true);
    // The minimum width is the frame on both sides, the vertical scroll bar and every column, so
    // no column is cut when the window narrows.
    int width = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < model->columnCount(); ++c)
        width += list->columnWidth(c);
    list->setMinimumWidth(width);
    m_lists.push_back(list);
    auto *v = new QVBoxLayout(group);
    v->addWidget(list);
    return group;
}

QWidget *CaptureWindow::buildGames()
{
    auto *group = new QGroupBox("Juegos en esta renion:");
    auto *list = m_dlg.addBrowse(26);
    const auto &rows = m_capture.games();
    auto *model = list->showRows(
        gameColumns(list, rows, [](const GameRow &g) -> const GameRow & { return g; }, {}));
    model->setRowCount(shownCount(rows));
    list->onActivate([this](int row) {
        // Activations outside the rows, such as on an empty list, are ignored.
        if (!isRow(m_capture.games(), row))
            return;
        // The capture loads the chosen game into the entry, and focus moves there only when it
        // did.
        const bool loaded = m_capture.CAPJUERRG(row);
        refreshAll();
        if (loaded)
            focusFirstInitials();
    });
    m_lists.push_back(list);
    auto *v = new QVBoxLayout(group);
    v->addWidget(list);
    return group;
}

QWidget *CaptureWindow::buildStakes()
{
    auto *group = new QGroupBox("Cuotas del juego:");
    auto *grid = new QGridLayout(group);
    const char *headings[] = {"Puntos perdidos por los Ganadores",
                              "Importe a recibir para cada Ganador",
                              "Importe a pagar por cada Perdedor",
                              "Importe de Impuestos Totales en el juego"};
    for (int c = 0; c < 4; ++c) {
        auto *heading = new QLabel(headings[c]);
        heading->setWordWrap(true);
        heading->setAlignment(Qt::AlignCenter);
        heading->setMinimumWidth(heading->fontMetrics().horizontalAdvance("Importe de"));
        grid->addWidget(heading, 0, c);
    }
    int row = 1;
    for (const StakesRow &s : kStakesRows) {
        // Levels index the stakes from 0: points 3 reads winners[2].
        const std::size_t i = std::size_t(s.points - 1);
        auto *label = m_dlg.addLabel(s.firstControl, s.label);
        styleDisplay(label);
        label->setAlignment(Qt::AlignCenter);
        // The stakes in force of the meeting shown, as the session keeps them.
        auto *winner = m_dlg.addText(s.firstControl + 1, [this, i] {
            return figure(m_capture.stakesInForce().winners[i], "###,###");
        });
        auto *loser = m_dlg.addText(s.firstControl + 2, [this, i] {
            // The loser's amount is held positive and shown negative, as money paid.
            return figure(-m_capture.stakesInForce().losers[i], "###,###");
        });
        auto *tax = m_dlg.addText(s.firstControl + 3, [this, s] {
            // Tax from the same stakes: winner 20 and loser 25 give 2 * (25 - 20) = 10.
            return figure(m_capture.stakesInForce().tax(s.points), "###,###");
        });
        styleFigure(winner, ui::kWhite, ui::kDarkGreen);
        styleFigure(loser, ui::kYellow, ui::kDarkRed);
        styleFigure(tax);
        grid->addWidget(label, row, 0);
        grid->addWidget(winner, row, 1);
        grid->addWidget(loser, row, 2);
        grid->addWidget(tax, row, 3);
        ++row;
    }
    auto *modify = m_dlg.addButton(45, "Modificar Cuotas", [this] {
        // New stakes hold from the next opening: the window closes so that it reads them.
        if (!CAPJUEMICU())
            m_dlg.end();
    });
    ui::setStatusText(modify, "Modificar las cuotas vigentes para esta y las proximas reuniones");
    grid->addWidget(modify, row, 0, 1, 4, Qt::AlignRight);
    return group;
}

QWidget *CaptureWindow::buildAccounts()
{
    auto *group = new QGroupBox("Cuentas de los participantes en esta reunion:");
    auto *list = m_dlg.addBrowse(51);
    const auto &rows = m_capture.accounts();
    const auto number = [&](const char *heading,
                            const char *picture,
                            auto get,
                            Colour foreground = {},
                            Colour background = {}) {
        return ui::BrowseColumn{
            .heading = heading,
            .width = ui::columnWidth(list, heading, ui::formatCell(-1.0, picture)),
            .picture = picture,
            .alignment = Qt::AlignRight,
            .value = cellOf(rows, [get](const AccountRow &r) { return QVariant(get(r)); }),
            .foreground = std::move(foreground),
            .background = std::move(background)};
    };
    // One colour pair follows the sign of the balance and is used for both the initials column and
    // the balance column.
    const auto [balanceText, balanceBack]
        = cellBySign(rows, [](const AccountRow &r) { return r.balance; });
    const auto [pointsText, pointsBack]
        = cellBySign(rows, [](const AccountRow &r) { return r.pointsDiff; });
    const QColor green = ui::kDarkGreen, red = ui::kDarkRed;
    // clang-format off
    std::vector<ui::BrowseColumn> columns = {
        number("", "", [](const AccountRow &r) { return r.otherRecno; }),
        {.heading = "Jug",
         .width = ui::columnWidth(list, "Jug", "WWWW"),
         .value = cellOf(rows, [](const AccountRow &r) { return qs(r.initials); }),
         .foreground = balanceText,
         .background = balanceBack},
        number("JJu", "###", [](const AccountRow &r) { return r.played; }),
        number("JGa", "###", [](const AccountRow &r) { return r.won; }, textColour(green)),
        number("JPe", "###", [](const AccountRow &r) { return r.lost; }, textColour(red)),
        number("DifJ", "###", [](const AccountRow &r) { return r.gamesDiff; }, textBySign()),
        number("PGa", "###", [](const AccountRow &r) { return r.pointsWon; }, textColour(green)),
        number("PPe", "####", [](const AccountRow &r) { return r.pointsLost; }, textColour(red)),
        number("DifP", "####", [](const AccountRow &r) { return r.pointsDiff; },
               pointsText, pointsBack),
        number("InXJ", kAmount, [](const AccountRow &r) { return r.gamesIncome; },
               textColour(green)),
        number("OtIn", kAmount, [](const AccountRow &r) { return r.otherIncome; },
               textColour(green)),
        number("EgXJ", kAmount, [](const AccountRow &r) { return r.gamesExpense; },
               textColour(red)),
        number("OtEg", kAmount, [](const AccountRow &r) { return r.otherExpense; },
               textColour(red)),
        number("Saldo", "##,###", [](const AccountRow &r) { return r.balance; },
               balanceText, balanceBack),
        number("Desempeño", "####.###", [](const AccountRow &r) { return r.ratingBefore; }),
        number("DesemFin", "####.###", [](const AccountRow &r) { return r.ratingAfter; }),
        number("Difer", "###.###", [](const AccountRow &r) { return r.ratingDiff; },
               textBySign()),
        number("DifTan", "#####", [](const AccountRow &r) { return r.tantosDiff; },
               textBySign()),
    };
    // clang-format on
    auto *model = list->showRows(std::move(columns));
    model->setRowCount(shownCount(rows));
    list->setColumnHidden(0, true); // the row of `IngEgrSe` is the window's business only
    list->onActivate([this](int row) {
        if (!isRow(m_capture.accounts(), row))
            return;
        // The account dialog may store new amounts, and refreshAll then shows the recomputed
        // accounts.
        CAPJUECXP(m_capture, row);
        refreshAll();
    });
    m_lists.push_back(list);
    // Why a participant's rating moved in this meeting: read only, so open to every date.
    auto *explain = m_dlg.addButton(60, "E&xplicar desempeño", [this, list] {
        // A click with no current row does nothing. Otherwise every participant's initials go
        // along with the selected one's and the meeting date.
        const auto &rows = m_capture.accounts();
        if (!isRow(rows, list->currentRow()))
            return;
        std::vector<std::string> players;
        for (const AccountRow &r : rows)
            players.push_back(r.initials);
        showRatingExplanation(
            players, rows[std::size_t(list->currentRow())].initials, m_capture.date());
    });
    ui::setStatusText(explain, "Explica como cambio el desempeño del participante en esta reunion");
    auto *v = new QVBoxLayout(group);
    v->addWidget(list);
    v->addWidget(explain, 0, Qt::AlignRight);
    return group;
}

QWidget *CaptureWindow::buildClubRows()
{
    auto *group = new QGroupBox("Cuentas del club en esta reunion:");
    auto *list = m_dlg.addBrowse(52);
    const auto &rows = m_capture.clubRows();
    // Built like the account figures, but with one fixed colour per column and no background.
    const auto amount = [&](const char *heading, const char *picture, auto get, Colour colour) {
        return ui::BrowseColumn{
            .heading = heading,
            .width = ui::columnWidth(list, heading, ui::formatCell(-1.0, picture)),
            .picture = picture,
            .alignment = Qt::AlignRight,
            .value = cellOf(rows, [get](const ClubListRow &r) { return QVariant(get(r)); }),
            .foreground = std::move(colour)};
    };
    auto *model = list->showRows({
        {.heading = "Fecha",
         .width = ui::columnWidth(list, "Fecha", "00/00/0000"),
         .value = cellOf(rows, [](const ClubListRow &r) { return QVariant::fromValue(r.date); })},
        {.heading = "Concepto",
         .width = ui::columnWidth(list, "Concepto", "WWWWWWWWWWWWWWW"),
         .value = cellOf(rows, [](const ClubListRow &r) { return qs(r.description); })},
        {.heading = "Cve",
         .width = ui::columnWidth(list, "Cve", "WWW"),
         .value = cellOf(rows, [](const ClubListRow &r) { return qs(r.conceptKey); })},
        amount("Cant", "##.##", [](const ClubListRow &r) { return r.quantity; }, {}),
        amount(
            "Ingr",
            "##,###",
            [](const ClubListRow &r) { return r.income; },
            textColour(ui::kDarkGreen)),
        amount(
            "Egre",
            "##,###",
            [](const ClubListRow &r) { return r.expense; },
            textColour(ui::kDarkRed)),
        amount(
            "Saldo", "###,###", [](const ClubListRow &r) { return r.balance; }, textBySign()),
    });
    model->setRowCount(shownCount(rows));
    // Activating a club row opens it for editing, and the refresh shows the amounts it was left
    // with.
    list->onActivate([this](int row) {
        if (!isRow(m_capture.clubRows(), row))
            return;
        CAPJUECXS(m_capture, row);
        refreshAll();
    });
    m_lists.push_back(list);
    auto *add = m_dlg.addButton(53, "Agregar", [this] {
        // Row -1 asks CAPJUECXS for a new row.
        CAPJUECXS(m_capture, -1);
        refreshAll();
    });
    ui::setStatusText(add, "Agregar un renglon a las cuentas de la reunion");
    auto *h = new QHBoxLayout(group);
    h->addWidget(list, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(add);
    side->addStretch();
    h->addLayout(side);
    return group;
}

// Labels a figure of the account dialogs and keeps its colour with its sign.
struct Figures
{
    // Labels without a fixed colour, each paired with the value whose sign sets its colour.
    std::vector<std::pair<QLabel *, std::function<int()>>> bySign;

    QLabel *add(ui::Dialog &dlg, int id, std::function<int()> value, const QColor &colour = {})
    {
        auto *label = dlg.addText(id, [value] { return figure(value(), kAmount); });
        styleFigure(label, colour);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance("-99,999") + 12);
        // Only labels given no colour follow the sign; the green and red ones keep their colour.
        if (!colour.isValid())
            bySign.emplace_back(label, std::move(value));
        return label;
    }
    void refresh(ui::Dialog &dlg)
    {
        // The dialog refresh sets the texts first, and the colours then follow the same values.
        dlg.refresh();
        for (auto &[label, value] : bySign)
            setTextColour(label, ui::signedText(value()));
    }
};

} // namespace

// ---- entry points ----------------------------------------------------------------------

std::uint32_t CAPJUEGOS(std::optional<core::Date> date)
{
    auto opened = Capture::open(date);
    if (!opened) {
        // A capture that cannot open is reported as a system error, and 0 is returned as no game.
        core::ERRSIS(opened.status().toString());
        return 0;
    }
    Capture &capture = **opened;
    // The capture's hook for unknown initials opens the players dialog with row 0 and the typed
    // initials.
    capture.addPlayer = [](const std::string &initials) { JUGADOREDIT(0, initials); };
    // The window borrows the capture, which lives until this function returns.
    CaptureWindow window(capture);
    window.run();
    // The result is whichever game the capture holds selected when the window closes.
    return capture.selectedGame();
}

void CAPJUECXP(Capture &capture, int row)
{
    // A copy of the account: the dialog edits this copy, and only storeOtherAmounts writes it
    // back.
    ParticipantAccount account = capture.participantAccount(row);

    ui::Dialog dlg("Cuentas del participante", "Actu_CEJ_CPD");
    auto *who = new QHBoxLayout;
    auto *initials = dlg.addLabel(1, qs(account.initials));
    auto *name = dlg.addLabel(2, qs(account.name));
    styleDisplay(initials);
    styleDisplay(name);
    initials->setMinimumWidth(initials->fontMetrics().horizontalAdvance("WWWWW"));
    who->addWidget(new QLabel("Jugador:"));
    who->addWidget(initials);
    who->addSpacing(12);
    who->addWidget(new QLabel("Nombre:"));
    who->addWidget(name, 1);

    auto *list = dlg.addBrowse(10);
    using Line = ParticipantAccount::Line;
    const auto &lines = account.games;
    // The same game columns as the games list, with points right-aligned, plus the participant's
    // amount for each game.
    auto columns = gameColumns(
        list, lines, [](const Line &l) -> const GameRow & { return l.game; }, Qt::AlignRight);
    const auto [impoText, impoBack] = cellBySign(lines, [](const Line &l) { return l.amount; });
    columns.push_back({.heading = "Impo",
                       .width = ui::columnWidth(list, "Impo", "-99,999"),
                       .picture = "##,###",
                       .alignment = Qt::AlignRight,
                       .value = cellOf(lines, [](const Line &l) { return l.amount; }),
                       .foreground = impoText,
                       .background = impoBack});
    list->showRows(std::move(columns))->setRowCount(shownCount(lines));

    Figures figures;
    auto *grid = new QGridLayout;
    int column = 1;
    for (const char *heading : {"Ingresos:", "Egresos:", "Diferencia:"})
        grid->addWidget(new QLabel(heading), 0, column++, Qt::AlignRight);
    grid->addWidget(new QLabel("Por juegos:"), 1, 0);
    grid->addWidget(new QLabel("Otros:"), 2, 0);
    grid->addWidget(new QLabel("Totales:"), 3, 0);
    grid->addWidget(figures.add(
                        dlg, 20, [&] { return account.gamesIncome; }, ui::kDarkGreen),
                    1,
                    1);
    grid->addWidget(figures.add(
                        dlg, 21, [&] { return account.gamesExpense; }, ui::kDarkRed),
                    1,
                    2);
    // Difference figures have no fixed colour, so Figures colours them by sign.
    grid->addWidget(figures.add(dlg, 22, [&] { return account.gamesDiff(); }), 1, 3);
    auto *income = dlg.addEdit(23, "Ingresos por otros conceptos");
    auto *expense = dlg.addEdit(24, "Egresos por otros conceptos");
    income->setNumberValue(account.otherIncome, kAmount);
    expense->setNumberValue(account.otherExpense, kAmount);
    for (const auto &[field, target] :
         {std::pair{income, &account.otherIncome}, std::pair{expense, &account.otherExpense}}) {
        ui::EditField *edit = field;
        int *amount = target;
        // Other income and other expense can be typed only for an editable account.
        edit->setWhen([&account] { return account.editable; });
        // Each accepted value goes into the account copy at once, so the differences and totals
        // follow before the dialog closes.
        edit->setValid([&dlg, &figures, edit, amount] {
            *amount = rounded(edit->numberValue());
            figures.refresh(dlg);
            return true;
        });
    }
    grid->addWidget(income, 2, 1);
    grid->addWidget(expense, 2, 2);
    grid->addWidget(figures.add(dlg, 25, [&] { return account.otherDiff(); }), 2, 3);
    grid->addWidget(figures.add(
                        dlg, 26, [&] { return account.totalIncome(); }, ui::kDarkGreen),
                    3,
                    1);
    grid->addWidget(figures.add(
                        dlg, 27, [&] { return account.totalExpense(); }, ui::kDarkRed),
                    3,
                    2);
    grid->addWidget(figures.add(dlg, 28, [&] { return account.totalDiff(); }), 3, 3);
    auto *close = dlg.addBitmapButton(
        151, "BACEPTAR", "Salir y regresar al modulo anterior", [&dlg] { dlg.end(); });

    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(who);
    v->addWidget(list, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(grid);
    bottom->addStretch();
    bottom->addWidget(close, 0, Qt::AlignBottom);
    v->addLayout(bottom);
    dlg.addMessageLine();
    dlg.resize(560, 420);
    figures.refresh(dlg);
    // Focus starts on other income when it can be typed; otherwise it starts on the close button.
    dlg.onStart([&] { (account.editable ? static_cast<QWidget *>(income) : close)->setFocus(); });
    // The dialog has no cancel: only the end of the session makes run() report one.
    if (!dlg.run())
        return;

    // There is no cancel: Escape and the close box keep what is typed without leaving it.
    for (ui::EditField *f : {income, expense})
        f->commit();
    // Values typed but not yet validated are taken here. A read-only account keeps the amounts it
    // was loaded with.
    if (account.editable) {
        account.otherIncome = rounded(income->numberValue());
        account.otherExpense = rounded(expense->numberValue());
    }
    // The amounts are stored whenever the dialog ends normally, whether or not they changed.
    report(capture.storeOtherAmounts(row, account.otherIncome, account.otherExpense));
}

void CAPJUECXS(Capture &capture, int row)
{
    // Nothing opens while the capture reports a problem for this row.
    if (!capture.clubRowProblem(row, true).empty())
        return;
    const ClubListRow draft = capture.clubRowDraft(row);
    // Adding needs at least one concept to choose from; editing an existing row does not.
    if (capture.concepts().empty() && row < 0) {
        core::ERROR("Antes de agregar renglones a las cuentas de la reunion defina al menos un "
                    "concepto en el catalogo de conceptos",
                    "Actu_CEJ_CCD");
        report(capture.finishClubRow(row, false, draft)); // the tax row all the same
        return;
    }
    const auto answer = clubRowDialog(draft, capture.concepts(), row < 0, "Actu_CEJ_CCD");
    // No answer means the session ended, and nothing is stored. Otherwise the capture gets the
    // accepted flag together with the values.
    if (answer)
        report(capture.finishClubRow(row, answer->accepted, answer->values));
}

std::optional<ClubRowAnswer> clubRowDialog(const ClubListRow &draft,
                                           const std::vector<Concept> &concepts,
                                           bool adding,
                                           const std::string &help)
{
    ui::Dialog dlg("Cuentas de la reunion", qs(help));
    auto *date = dlg.addLabel(1, qs(draft.date.display()));
    styleDisplay(date);
    auto *description = dlg.addEdit(2, "Teclea la descripcion del concepto");
    description->setTextValue(qs(draft.description), QString(15, 'X'));
    description->setMinimumWidth(description->fontMetrics().horizontalAdvance(QString(20, 'n')));
    auto *conceptBox = dlg.addComboBox(3);
    ui::setStatusText(conceptBox, "Seleccionar concepto");
    for (const Concept &c : concepts)
        conceptBox->addItem(qs(c.description).trimmed(), qs(c.key));
    const int preselected = conceptBox->findData(qs(draft.conceptKey));
    // A draft key found in the list is preselected. Otherwise a new row starts on the first
    // concept and an edited row on none, which leaves its unknown key in place.
    conceptBox->setCurrentIndex(preselected >= 0 ? preselected : (adding ? 0 : -1));
    auto *quantity = dlg.addEdit(4, "Da la cantidad");
    quantity->setNumberValue(draft.quantity, "##.##");
    auto *income = dlg.addEdit(5, "Importe de ingresos");
    income->setNumberValue(draft.income, "##,###");
    auto *expense = dlg.addEdit(6, "Importe de egresos");
    expense->setNumberValue(draft.expense, "##,###");
    income->setColors(ui::kDarkGreen, income->palette().color(QPalette::Base));
    expense->setColors(ui::kDarkRed, expense->palette().color(QPalette::Base));
    // A row brought in with a concept the catalog lacks takes one from the list before it
    // is stored, however the dialog is closed.
    const auto conceptChosen = [&] {
        // With nothing selected, the draft's own key is checked. So an edited row whose key the
        // catalog lacks is refused until a concept is chosen.
        const std::string key = conceptBox->currentIndex() >= 0
                                    ? conceptBox->currentData().toString().toStdString()
                                    : draft.conceptKey;
        const std::string problem = conceptProblem(concepts, key);
        if (problem.empty())
            return true;
        core::ERROR(problem, help);
        conceptBox->setFocus();
        return false;
    };
    // The same check runs when the dialog is closed in any other way.
    dlg.setCloseCheck(conceptChosen);
    auto *accept = dlg.addBitmapButton(
        151, "BACEPTAR", "Actualiza datos y regresar al modulo anterior", [&] {
            if (conceptChosen())
                dlg.end();
        });
    auto *cancel = dlg.addBitmapButton(
        161,
        "BCANCELAR",
        "Salir sin actualizar datos y regresar al modulo anterior",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel);

    auto *form = new QFormLayout;
    form->addRow("Fecha:", date);
    form->addRow("Concepto:", description);
    form->addRow("CveConc:", conceptBox);
    form->addRow("Cantidad:", quantity);
    form->addRow("Ingresos:", income);
    form->addRow("Egresos:", expense);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(form);
    v->addLayout(buttons);
    dlg.addMessageLine();
    dlg.onStart([description] { description->setFocus(); });

    // Closing any other way than the cancel button keeps what is typed.
    const bool accepted = dlg.run();
    // A session that ended during the dialog gives no answer at all, not even a cancelled one.
    if (sessionEnded())
        return std::nullopt;
    // Committing takes the values still being typed in the fields.
    for (ui::EditField *f : {description, quantity, income, expense})
        f->commit();
    // Starting from the draft keeps its date and any field the dialog does not show.
    ClubRowAnswer answer{accepted, draft};
    ClubListRow &values = answer.values;
    values.description = description->textValue().trimmed().toStdString();
    // With no concept selected, the draft's key stays.
    if (conceptBox->currentIndex() >= 0)
        values.conceptKey = conceptBox->currentData().toString().toStdString();
    values.quantity = quantity->numberValue();
    values.income = rounded(income->numberValue());
    values.expense = rounded(expense->numberValue());
    return answer;
}

} // namespace meeting
