// The windows of a tournament's definition: the participants' list and the edit of one
// participant, the auction list and the auction data of one participant.

#include "core/Messages.h"
#include "tournament/Definition.h"
#include "tournament/Torneol.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/DialogParts.h"
#include "ui/EditField.h"
#include "ui/Picture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tournament {

namespace {

using ui::qs;
using ui::rounded;

// The help key every dialog here opens with, and which the error messages of the auction checks
// also carry.
constexpr char kHelp[] = "Torn_Lar_De";

// Performance: dark red below 500, dark green otherwise.
QColor performanceColour(const QVariant &value, int)
{
    // An empty value, as a row nobody took yet gets from its cell, yields an invalid QColor rather
    // than red, so such a row is not coloured as a low performance.
    if (!value.isValid())
        return {};
    // The boundary belongs to green: 499.999 shows dark red and 500.000 dark green.
    return value.toDouble() < 500 ? ui::kDarkRed : ui::kDarkGreen;
}

// The columns both lists show: initials, name and performance.
std::vector<ui::BrowseColumn>
participantColumns(QWidget *w, const std::vector<Participant> &rows, int nameWidth)
{
    // Each width comes from ui::columnWidth with the heading, a sample of the widest expected
    // content and a number; for the name column that number is the caller's nameWidth, 160 in
    // registration and 170 in auction.
    return {
        {.heading = "Iniciales",
         .width = ui::columnWidth(w, "Iniciales", "WWWW", 50),
         .tooltip = "Iniciales del participante",
         .value = ui::cellOf(rows, [](const Participant &p) { return qs(p.initials); })},
        {.heading = "Nombre del participante",
         .width = ui::columnWidth(w, "Nombre del participante", QString(26, 'n'), nameWidth),
         .tooltip = "Nombre del participante",
         .value = ui::cellOf(rows, [](const Participant &p) { return qs(p.name).trimmed(); })},
        {.heading = "Desempeño para este torneo",
         .width = ui::columnWidth(w, "Desempeño para este torneo", "9999.999", 150),
         .picture = "####.###",
         .alignment = Qt::AlignRight,
         .tooltip = "Desempeño para este torneo",
         // A row nobody took yet has no performance to show.
         .value = ui::cellOf(rows,
                             [](const Participant &p) {
                                 return p.registered() ? QVariant(p.performance) : QVariant();
                             }),
         .foreground = performanceColour},
    };
}

// The accept button 151 and the cancel button 161 of the edit dialogs, in a row at the right.
QHBoxLayout *acceptAndCancel(ui::Dialog &dlg, std::function<void()> accept)
{
    // The stretch placed before the buttons pushes both to the right edge of the row.
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(
        dlg.addBitmapButton(151, "BACEPTAR", "Actualizar los cambios y Salir", std::move(accept)));
    // The cancel action captures the dialog by reference, so the row must live inside that same
    // dialog.
    row->addWidget(dlg.addBitmapButton(
        161,
        "BCANCELAR",
        "Salir sin actualizar los cambios efectuados",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel));
    return row;
}

// A list window that may be left only through its completeness check: the exit button,
// Escape and the close box all ask it, and it stays open on "No".
class ListWindow : public ui::Dialog
{
public:
    // The check is kept and called on each attempt to close; until one runs, the outcome reads
    // "No".
    ListWindow(const QString &caption, std::function<std::string()> check)
        : ui::Dialog(caption, kHelp)
        , m_check(std::move(check))
    {}
    const std::string &outcome() const { return m_outcome; }
    // Runs the check; true when the window may close.
    bool mayClose()
    {
        // The check's whole result is kept, so runList can return whatever string it gave on the
        // last attempt.
        m_outcome = m_check();
        // Any result other than exactly "No" lets the window close.
        return m_outcome != "No";
    }

protected:
    // When the check refuses, the reject is swallowed and the window stays open.
    void reject() override
    {
        if (mayClose())
            ui::Dialog::reject();
    }

private:
    std::function<std::string()> m_check;
    std::string m_outcome = "No";
};

// The list of either kind: browse 10 over the participants, the edit button 180 and the exit
// button 240. Editing a row moves the list to the next one.
std::string runList(Definition &def,
                    const QString &caption,
                    std::function<std::vector<ui::BrowseColumn>(QWidget *)> columns,
                    const QString &editTip,
                    std::function<std::string()> check,
                    std::function<void(int row)> edit)
{
    // The check moves into the window, so the exit button, Escape and the close box all run the
    // same function.
    ListWindow dlg(caption, std::move(check));
    auto *list = dlg.addBrowse(10);
    // The row count is a callback rather than a number, so each refresh asks def again.
    list->showRows(columns(&dlg))->setRowCount([&def] { return def.participants(); });
    list->refresh();
    // Rows out of range are ignored, such as -1 when nothing is selected or any row of an empty
    // list.
    const auto editRow = [&](int row) {
        if (row < 0 || row >= def.participants())
            return;
        edit(row);
        list->refresh();
        // The selection moves one row down but stops at the last one: with 8 participants, editing
        // row 7 stays on row 7.
        list->setCurrentRow(std::min(row + 1, def.participants() - 1));
        list->setFocus();
    };
    // Activating a row and pressing the edit button share editRow, so both refresh and advance
    // alike.
    list->onActivate(editRow);
    auto *editButton
        = dlg.addBitmapButton(180, "BEDITAR", editTip, [&] { editRow(list->currentRow()); });
    // A refused check keeps the window open and gives the focus back to the list instead of
    // closing it.
    auto *exit = dlg.addBitmapButton(
        240,
        "BSALIR",
        "Salir de este modulo",
        [&] {
            if (dlg.mayClose())
                dlg.end();
            else
                list->setFocus();
        },
        ui::Dialog::Cancel);

    // The widths are summed from the model after showRows, so the columns each caller adds are
    // counted.
    int width = 0;
    for (const ui::BrowseColumn &c : list->browseModel()->columns())
        width += c.width;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(editButton);
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *v = new QVBoxLayout(dlg.body());
    v->addWidget(list, 1);
    v->addLayout(buttons);
    dlg.addMessageLine();
    dlg.resize(width + 60, 460);
    // The first row is selected at start, so the edit button has a current row at once.
    dlg.onStart([list] {
        list->setCurrentRow(0);
        list->setFocus();
    });
    dlg.run();
    // The caller receives the string of the last check that ran.
    return dlg.outcome();
}

// Validation of a drop-down list as the keys leave it (Tab, Shift+Tab, Enter): a refused
// choice keeps the focus. A click on the accept button validates through its own action.
class LeaveCheck : public QObject
{
public:
    // The filter is parented to the box and dies with it, which is why it is created with new and
    // never kept.
    LeaveCheck(QComboBox *box, std::function<bool()> valid)
        : QObject(box)
        , m_valid(std::move(valid))
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events other than key presses pass through untouched.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool leaving = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return
                             || key == Qt::Key_Enter;
        auto *box = static_cast<QComboBox *>(watched);
        // While the popup is open the keys belong to picking an item, so nothing is validated;
        // keys that do not leave reach the box as usual.
        if (!leaving || box->view()->isVisible())
            return false;
        // Returning true swallows the key so the focus stays; a valid choice returns false and the
        // key moves on.
        return !m_valid(); // refused: the key goes nowhere
    }

private:
    std::function<bool()> m_valid;
};

} // namespace

// ---- registration ---------------------------------------------------------------------------

std::string registrationList(Definition &def)
{
    // rows refers to the definition's own list, so each refresh shows the data as the edits left
    // it.
    const auto &rows = def.LISPAR();
    const auto columns = [&rows](QWidget *w) {
        std::vector<ui::BrowseColumn> columns = participantColumns(w, rows, 160);
        // The order of registration goes in front of the three shared columns.
        columns.insert(
            columns.begin(),
            {.heading = "No",
             .width = ui::columnWidth(w, "No", "99", 30),
             .picture = "##",
             .alignment = Qt::AlignRight,
             .tooltip = "Orden en que se dan de alta en el torneo",
             .value = ui::cellOf(rows, [](const Participant &p) { return p.registration; })});
        return columns;
    };
    // The caption counts the participants once, when the window opens.
    return runList(
        def,
        QString("LISTA DE LOS %1 PARTICIPANTES AL TORNEO").arg(def.participants()),
        columns,
        "Editar los datos del participante seleccionado",
        [&def] { return def.TORL_VAL(); },
        [&def](int row) { TORL_CP(def, row); });
}

// Edits one registration row: a catalog player is chosen, TORL_CPV validates it and yields its
// performance, and choose stores both only when the dialog is accepted.
void TORL_CP(Definition &def, int row)
{
    const auto &catalog = def.CATJUG();
    ui::Dialog dlg("Captura de un participante en el torneo", kHelp);
    auto *choice = dlg.addComboBox(1);
    choice->setToolTip("Selecciona al participante");
    ui::setStatusText(choice, "Selecciona al participante");
    for (const CatalogPlayer &p : catalog)
        choice->addItem(qs(p.initials).trimmed());
    // An empty catalog leaves the box with no selection, index -1; otherwise def.startingChoice
    // gives the first index shown.
    choice->setCurrentIndex(catalog.empty() ? -1 : def.startingChoice(row));

    // The name follows the list; the performance shows what the last validation found.
    const Participant &current = def.LISPAR()[std::size_t(row)];
    // A registered row counts as already validated for its starting choice, so its stored
    // performance shows without asking TORL_CPV again.
    double performance = current.performance;
    int validated = current.registered() ? choice->currentIndex() : -1;
    bool validOk = validated >= 0;
    // The text callbacks run again on each dlg.refresh; the locals they capture live until this
    // function returns, after the dialog has run.
    auto *name = dlg.addText(2, [&] {
        const int i = choice->currentIndex();
        return i >= 0 ? qs(catalog[std::size_t(i)].name) : QString();
    });
    auto *shown = dlg.addText(3, [&] {
        // The performance shows only while the current choice is the one last validated and it
        // passed; picking another player blanks it until that one is validated.
        return validated == choice->currentIndex() && validOk
                   ? ui::Picture("#,###.##").formatNumber(performance).trimmed()
                   : QString();
    });
    ui::styleDisplay(name);
    ui::styleDisplay(shown);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QString(30, 'n')));
    // Each change of choice refreshes the dialog, so the name and performance follow the box.
    QObject::connect(choice, &QComboBox::currentIndexChanged, &dlg, [&dlg] { dlg.refresh(); });

    // Every leave validates afresh (the bonus is computed again from the tables).
    const auto validate = [&]() -> bool {
        const int i = choice->currentIndex();
        double found = 0;
        // The performance is taken only on success; a failure keeps the previous value, but
        // validOk false hides it.
        validOk = i >= 0 && def.TORL_CPV(i, row, found);
        // The index is recorded even on failure, so acceptable() can answer for that same choice
        // without calling TORL_CPV again.
        validated = i;
        if (validOk)
            performance = found;
        dlg.refresh();
        return validOk;
    };
    // The accept button and the other ways of closing take a choice already validated as it
    // is, and validate one that was not.
    const auto acceptable = [&]() -> bool {
        // For example, a registered row whose choice was not touched has validated equal to the
        // index and validOk true, so it is accepted without validating again.
        if (validated == choice->currentIndex())
            return validOk;
        return validate();
    };
    // The filter holds a copy of validate, whose captures are this function's locals; it is
    // destroyed with the box before they go.
    new LeaveCheck(choice, validate);

    // A refused choice keeps the dialog open and puts the focus back on the box.
    QHBoxLayout *buttons = acceptAndCancel(dlg, [&] {
        if (acceptable())
            dlg.end();
        else
            choice->setFocus();
    });

    auto *form = new QFormLayout;
    form->addRow("Iniciales:", choice);
    form->addRow("Nombre:", name);
    form->addRow("Desempeño para este torneo:", shown);
    auto *v = new QVBoxLayout(dlg.body());
    v->addLayout(form);
    v->addLayout(buttons);
    dlg.addMessageLine();
    // The focus starts on the choice, so the first Tab or Enter already goes through LeaveCheck.
    dlg.onStart([choice] { choice->setFocus(); });

    // Only the cancel button leaves the row as it was.
    if (dlg.run() && choice->currentIndex() >= 0 && acceptable())
        def.choose(row, choice->currentIndex(), performance);
}

// ---- auction ----------------------------------------------------------------------------------

std::string auctionList(Definition &def)
{
    // As in registration, rows refers to the definition's list, so the added columns show the
    // auction data each edit stores.
    const auto &rows = def.LISPAR();
    const auto columns = [&rows](QWidget *w) {
        std::vector<ui::BrowseColumn> columns = participantColumns(w, rows, 170);
        columns.push_back(
            {.heading = "ImporteDeCompra",
             .width = ui::columnWidth(w, "ImporteDeCompra", "99,999", 100),
             .picture = "##,###",
             .alignment = Qt::AlignRight,
             .tooltip = "Importe en el que fue subastado este participante",
             .value = ui::cellOf(rows, [](const Participant &p) { return p.price; })});
        columns.push_back(
            {.heading = "Comprador",
             .width = ui::columnWidth(w, "Comprador", "WWWW", 60),
             .tooltip = "Iniciales del comprador de este participante",
             .value = ui::cellOf(rows, [](const Participant &p) { return qs(p.buyer); })});
        columns.push_back(
            {.heading = "%AdquiridoPorElComprador",
             .width = ui::columnWidth(w, "%AdquiridoPorElComprador", "100%", 140),
             .alignment = Qt::AlignRight,
             .tooltip = "Procentaje que el comprador adquiere de este participante en la subasta",
             .value = ui::cellOf(rows, [](const Participant &p) {
                 // The share is padded to width 3: 50 shows as " 50%" and 100 as "100%".
                 return QString("%1%").arg(p.buyerPercent, 3);
             })});
        return columns;
    };
    return runList(
        def,
        QString("LISTA DE LOS %1 PARTICIPANTES A SUBASTAR EN EL TORNEO").arg(def.participants()),
        columns,
        "Proporcionar los datos de la subasta de este participante",
        [&def] { return def.TORL_FSUB(); },
        [&def](int row) { TORL_PSUB(def, row); });
}

// Edits the auction data of one row: the participant is shown read-only, then buyer, price and
// share are taken and stored with setAuction when run returns true and auctionProblem finds
// nothing.
void TORL_PSUB(Definition &def, int row)
{
    const auto &rows = def.LISPAR();
    const Participant &p = rows[std::size_t(row)];
    ui::Dialog dlg("Datos del participante subastado", kHelp);
    // The display fields are read-only and take no focus, so the keyboard moves only among buyer,
    // price and share.
    const auto display = [&dlg](int id, const QString &value) {
        auto *field = dlg.addEdit(id);
        field->setTextValue(value);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        return field;
    };
    auto *initials = display(1, qs(p.initials));
    auto *name = display(2, qs(p.name).trimmed());
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QString(30, 'n')));
    auto *performance = display(3, ui::Picture("#,###.###").formatNumber(p.performance));
    performance->setAlignment(Qt::AlignRight);

    auto *buyer = dlg.addComboBox(11);
    buyer->setToolTip("Seleccionar el comprador");
    ui::setStatusText(buyer, "Seleccionar el comprador");
    // The buyer box lists every participant's initials in row order; start stays 0, the first
    // participant, when the row has no buyer or no initials match.
    int start = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        buyer->addItem(qs(rows[i].initials).trimmed());
        // The comparison uses the untrimmed initials; they are trimmed only for display.
        if (p.hasBuyer() && rows[i].initials == p.buyer)
            start = int(i);
    }
    buyer->setCurrentIndex(start);
    auto *price = dlg.addEdit(12, "Importe que se pagara por el participante");
    price->setToolTip("Importe que se pagara por el participante");
    price->setNumberValue(p.price, "##,###");
    auto *percent = dlg.addEdit(13, "Porcentaje que el comprador adquiere");
    percent->setToolTip("Porcentaje que el comprador adquiere");
    percent->setNumberValue(p.buyerPercent, "###");
    // A price below nothing or a share above the whole would turn the prizes upside down.
    price->setValid([price] {
        // The rounded value is checked here because the rounded value is what gets stored below.
        const std::string problem = auctionProblem(rounded(price->numberValue()), 0);
        if (!problem.empty())
            core::ERROR(problem, kHelp);
        return problem.empty();
    });
    percent->setValid([percent] {
        const std::string problem = auctionProblem(0, rounded(percent->numberValue()));
        if (!problem.empty())
            core::ERROR(problem, kHelp);
        return problem.empty();
    });

    // Accept only ends the dialog; the field validators and the joint check after run guard the
    // values.
    QHBoxLayout *buttons = acceptAndCancel(dlg, [&dlg] { dlg.end(); });

    auto *who = new QGroupBox("Participante subastado:");
    auto *whoForm = new QFormLayout(who);
    whoForm->addRow("Iniciales:", initials);
    whoForm->addRow("Nombre:", name);
    whoForm->addRow("Desempeño para el torneo:", performance);
    auto *purchase = new QGroupBox("Datos de la compra:");
    auto *purchaseForm = new QFormLayout(purchase);
    purchaseForm->addRow("Comprador:", buyer);
    purchaseForm->addRow("Importe de la compra: $", price);
    auto *shareRow = new QHBoxLayout;
    shareRow->addWidget(percent);
    shareRow->addWidget(new QLabel("%"));
    shareRow->addStretch();
    purchaseForm->addRow("% de la compra:", shareRow);
    auto *v = new QVBoxLayout(dlg.body());
    v->addWidget(who);
    v->addWidget(purchase);
    v->addLayout(buttons);
    dlg.addMessageLine();
    dlg.onStart([buyer] { buyer->setFocus(); });

    // Only the cancel button leaves the row as it was; Escape and the close box keep what is
    // typed, as long as it may stand.
    if (!dlg.run())
        return;
    // Both fields are committed before numberValue is read, so what is still being typed is taken
    // when Escape or the close box ends the dialog.
    price->commit();
    percent->commit();
    // The stored values are the rounded numbers, the same ones the field checks saw.
    const int amount = rounded(price->numberValue()), share = rounded(percent->numberValue());
    // Both values are checked together here; on a problem the error is shown and the row keeps its
    // old auction data.
    if (const std::string problem = auctionProblem(amount, share); !problem.empty()) {
        core::ERROR(problem, kHelp);
        return;
    }
    // The box was filled from rows in order, so its index names the buyer's row; the untrimmed
    // initials are stored.
    def.setAuction(row, rows[std::size_t(buyer->currentIndex())].initials, amount, share);
}

// ---- the entry ----------------------------------------------------------------------------

void TORNEOL()
{
    // The two list functions and TORNEOLS are handed to enterOrDefine as the windows of the
    // tournament.
    TournamentWindows windows;
    windows.registration = registrationList;
    windows.auction = auctionList;
    windows.control = TORNEOLS;
    enterOrDefine(windows);
}

} // namespace tournament
