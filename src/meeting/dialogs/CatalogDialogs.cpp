/*
 * Runs the players and concepts catalogs, each as a list window plus an edit dialog for one
 * record. JUGADORLIST and CONCEPTOLIST open their file, register its alias in the session under
 * JUGADOR or CONCEPTO, and hand the table to runList. runList calls the matching edit function
 * with a row number (0 to add) and moves the list to the row that comes back. Each edit function
 * works on the RecordBuffer of an editor that loads the record in start() and stores or drops it
 * in finish(accepted). Validators copy typed values into that buffer before the key checks read
 * it. Any failure goes through reportFailure, which returns 0.
 */
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Catalogs.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "store/TableAccess.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace meeting {

namespace {

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

// Text of spaces only counts as blank, so "   " entered as a key is handled the same as an empty
// one.
bool isBlank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// The accept and cancel buttons of the edit dialogs.
QWidget *editButtons(ui::Dialog &dlg)
{
    // The ids 151 and 161 given here are the ones the edit dialogs name in setTabOrder. Both
    // buttons only end the dialog; the Cancel flag on the second is what makes dlg.run() report
    // false.
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->addStretch();
    h->addWidget(dlg.addBitmapButton(
        151, "BACEPTAR", "Actualizar los cambios y Salir", [&dlg] { dlg.end(); }));
    h->addWidget(dlg.addBitmapButton(
        161,
        "BCANCELAR",
        "Salir sin actualizar los cambios efectuados",
        [&dlg] { dlg.end(); },
        ui::Dialog::Cancel));
    return row;
}

// The list window of a catalog: browse 10 and the exit, add and edit buttons. `edit` gets a
// row number (0 to add) and returns the row to move to.
void runList(const QString &title,
             const QString &help,
             store::Table &table,
             std::vector<ui::BrowseColumn> columns,
             const QString &addTip,
             const QString &editTip,
             const std::function<std::uint32_t(std::uint32_t)> &edit)
{
    // Every lambda below captures locals by reference; dlg.run() blocks until the window closes,
    // so these captures are used only while the locals exist.
    ui::Dialog dlg(title, help);
    auto *list = dlg.addBrowse(10);
    list->showTable(table, std::move(columns));
    list->setFrozenColumns(1);
    // The browse is refreshed after every edit because a row may have been added or changed. If
    // the returned row is not found, as with the 0 that a failure or an abandoned addition gives,
    // the list falls back to its first row.
    const auto run = [&](std::uint32_t recno) {
        const std::uint32_t back = edit(recno);
        list->refresh();
        if (!list->goToRecno(back))
            list->setCurrentRow(0);
    };
    // Double click or Enter edits the current row. When currentRecno gives 0, this call starts an
    // addition.
    list->onActivate([&](int) { run(list->currentRecno()); });
    auto *buttons = new QWidget;
    auto *h = new QHBoxLayout(buttons);
    h->addWidget(dlg.addBitmapButton(170, "BAGREGAR", addTip, [&] { run(0); }));
    h->addWidget(dlg.addBitmapButton(180, "BEDITAR", editTip, [&] {
        // The edit button ignores a row number of 0, so it never turns into an addition.
        if (const std::uint32_t r = list->currentRecno())
            run(r);
    }));
    h->addStretch();
    h->addWidget(dlg.addBitmapButton(
        240, "BSALIR", "Salir de este modulo", [&] { dlg.end(); }, ui::Dialog::Cancel));
    auto *v = new QVBoxLayout(dlg.body());
    v->addWidget(list);
    v->addWidget(buttons);
    dlg.addMessageLine();
    dlg.resize(760, 480);
    dlg.onStart([&] { list->setFocus(); });
    dlg.run();
}

std::uint32_t reportFailure(const core::Status &st)
{
    // After the fatal path of LOCKR the session is over: nothing more to say.
    if (core::Session::instance().FINORM)
        core::ERRSIS(st.toString());
    // 0 is the "no row" value; runList answers it by moving to the first row.
    return 0;
}

// Tab goes through the fields of an edit dialog, then to its accept and cancel buttons.
void setTabOrder(ui::Dialog &dlg, std::initializer_list<int> ids)
{
    // Each control is chained to the one before it, so the order of `ids` is the Tab order. The
    // first id only starts the chain.
    QWidget *previous = nullptr;
    for (int id : ids) {
        if (previous)
            QWidget::setTabOrder(previous, dlg.control(id));
        previous = dlg.control(id);
    }
}

} // namespace

// ---- players ---------------------------------------------------------------------------

std::uint32_t JUGADOREDIT(std::uint32_t recno, const std::string &initials)
{
    PlayerEditor ed;
    // When the editor fails to start, 0 is returned and no dialog is shown.
    if (const core::Status st = ed.start(recno, initials); !st)
        return reportFailure(st);
    RecordBuffer &buf = ed.buffer();

    ui::Dialog dlg("Actualizar/Agregar datos del jugador", "Actu_Jug_AE");
    // Ids 1 to 3 are editable. Ids 11 to 14 only display attendance figures, and the setWhen at
    // 143 keeps them from ever being entered.
    auto *inic = dlg.addEdit(1, "Iniciales del nuevo jugador");
    auto *nomb = dlg.addEdit(2, "Da el nombre completo del jugador");
    auto *stat = dlg.addEdit(
        3, "Si es un jugador frecuente, da un numero para facilitar la captura de juegos");
    // One character fills the short key: moving on by itself would hand the Tab the user
    // presses after it to the cancel button, past the accept button.
    stat->setMovesOnWhenFull(false);
    auto *seas = dlg.addEdit(11);
    auto *fuls = dlg.addEdit(12);
    auto *puga = dlg.addEdit(13);
    auto *rati = dlg.addEdit(14);
    // Reads every control back from the buffer. It is run once now and again whenever key
    // validation replaces the buffer's contents.
    const auto show = [&] {
        inic->setTextValue(qs(buf["INIC"].text), "!!!!");
        nomb->setTextValue(qs(buf["NOMB"].text));
        stat->setTextValue(qs(buf["STAT"].text));
        seas->setNumberValue(buf["SEAS"].number, "#,###");
        fuls->setDateValue(buf["FULS"].date);
        puga->setNumberValue(buf["PUGA"].number, "#,###");
        rati->setNumberValue(buf["RATI"].number, "#,###.##");
    };
    show();
    // Initials can be typed only while adding; an existing player's initials stay locked.
    inic->setWhen([&] { return ed.adding(); });
    for (ui::EditField *f : {seas, fuls, puga, rati})
        f->setWhen([] { return false; });

    bool discarded = false;
    // The buffer gets the initials before JUGVCVE reads them. Blank initials close the dialog, and
    // `discarded` then overrides the accepting result of run().
    inic->setValid([&] {
        buf["INIC"].text = inic->textValue().toStdString();
        if (isBlank(inic->textValue())) {
            discarded = true;
            dlg.end();
            return true;
        }
        JUGVCVE(ed);
        // When the editor reports that it switched from adding, the beep warns the user and the
        // dialog is redrawn with the record now in the buffer.
        if (ed.takeSwitchedFromAdding()) {
            ui::beep();
            show();
            dlg.refresh();
        }
        return true;
    });
    // The result of JUGVCC decides whether focus may leave the short key field.
    stat->setValid([&] {
        buf["STAT"].text = stat->textValue().toStdString();
        return JUGVCC(ed);
    });

    auto *v = new QVBoxLayout(dlg.body());
    auto *who = new QGroupBox("Datos de identificacion:");
    auto *whoForm = new QFormLayout(who);
    whoForm->addRow("Iniciales:", inic);
    whoForm->addRow("Nombre:", nomb);
    whoForm->addRow("Clave corta:", stat);
    auto *now = new QGroupBox("Situacion actual:");
    auto *nowForm = new QFormLayout(now);
    nowForm->addRow("No. de asistencias:", seas);
    nowForm->addRow("Fecha de la ultima asistencia:", fuls);
    nowForm->addRow("Puntos ganados:", puga);
    nowForm->addRow("Desempeño actual:", rati);
    v->addWidget(who);
    v->addWidget(now);
    v->addWidget(editButtons(dlg));
    setTabOrder(dlg, {1, 2, 3, 151, 161});
    dlg.addMessageLine();
    // When editing, focus starts on the name because the initials are locked.
    dlg.onStart([&] { (ed.adding() ? inic : nomb)->setFocus(); });
    // Escape or the close box accept without leaving the field: a short key another player
    // holds is refused all the same, and the dialog stays open on it.
    dlg.setCloseCheck([&] {
        if (ed.adding() && isBlank(inic->text()))
            return true; // nothing will be stored
        stat->commit();
        buf["STAT"].text = stat->textValue().toStdString();
        if (JUGVCC(ed))
            return true;
        stat->setFocus();
        stat->selectAll(); // typed over next, as any refused value
        return false;
    });

    // A run ended by blank initials counts as cancelled even though it did not pass through the
    // cancel button.
    bool accepted = dlg.run() && !discarded;
    if (accepted) {
        // Escape or the close box accept what is typed without leaving the field.
        for (ui::EditField *f : {inic, nomb, stat})
            f->commit();
        buf["NOMB"].text = nomb->textValue().toStdString();
        buf["STAT"].text = stat->textValue().toStdString();
        // Initials are written and checked only for an addition. For example, blank initials at
        // this point turn the addition into a cancel.
        if (ed.adding()) {
            buf["INIC"].text = inic->textValue().toStdString();
            if (isBlank(inic->textValue()))
                accepted = false;
            else
                JUGVCVE(ed); // existing initials never make a second player
        }
    }
    // finish stores the buffer only when accepted is true. A failing result is turned into 0 by
    // reportFailure.
    auto result = ed.finish(accepted);
    return result ? *result : reportFailure(result.status());
}

void JUGADORLIST()
{
    // When the file cannot be opened, the failure is reported and no list is shown.
    auto alias = store::ABREARCHIVO("Jugador");
    if (!alias) {
        reportFailure(alias.status());
        return;
    }
    // The alias is registered only while the list is open; it is erased before the table is
    // closed.
    core::Session::instance().aliases["JUGADOR"] = *alias;
    store::Table &t = *store::area(*alias);
    // goTop runs only when setting the STAT order succeeded. A failure is ignored and the list
    // keeps the table's current order.
    if (const core::Status st = t.setOrder("STAT"); st)
        (void)t.goTop();
    const int stat = t.fieldIndex("STAT");
    const auto navy = [](const QVariant &, int) { return ui::kNavy; };
    std::vector<ui::BrowseColumn> columns = {
        {.heading = "CveCorta",
         .field = "STAT",
         .value =
             [&t, stat](int) {
                 const std::string key = t.getString(stat);
                 // A stored key of "|" is shown as a blank cell; any other key is shown as stored.
                 return QVariant(key == "|" ? QString(" ") : qs(key));
             },
         .foreground = navy},
        {.heading = "Iniciales", .field = "INIC", .foreground = navy},
        {.heading = "Nombre del jugador", .field = "NOMB", .foreground = navy},
        {.heading = "Asistencias",
         .alignment = Qt::AlignRight,
         .field = "SEAS",
         .foreground = navy},
        {.heading = "PtsGanados",
         .alignment = Qt::AlignRight,
         .field = "PUGA",
         .foreground
         = [](const QVariant &v, int) { return v.toDouble() < 0 ? ui::kDarkRed : ui::kDarkGreen; }},
        {.heading = "Desempeño",
         .picture = "#,###.##",
         .alignment = Qt::AlignRight,
         .field = "RATI",
         .foreground = [](const QVariant &v,
                          int) { return v.toDouble() < 500 ? ui::kDarkRed : ui::kDarkGreen; }},
        {.heading = "Ultima asistencia", .field = "FULS", .foreground = navy},
    };
    runList("LISTA DE JUGADORES",
            "Actu_Jug",
            t,
            std::move(columns),
            "Agregar un nuevo jugador",
            "Editar los datos de este jugador",
            [](std::uint32_t recno) { return JUGADOREDIT(recno); });
    core::Session::instance().aliases.erase("JUGADOR");
    store::CIERRA(*alias);
}

// ---- concepts --------------------------------------------------------------------------

std::uint32_t CONCEPTOEDIT(std::uint32_t recno)
{
    // Follows JUGADOREDIT step for step over CLVE and DESC, with a three-character key picture.
    ConceptEditor ed;
    if (const core::Status st = ed.start(recno); !st)
        return reportFailure(st);
    RecordBuffer &buf = ed.buffer();

    ui::Dialog dlg("Actualizar/Agregar datos del concepto", "Actu_CDC");
    auto *clve = dlg.addEdit(1, "Clave del nuevo concepto");
    auto *desc = dlg.addEdit(2, "Da la descripcion del concepto");
    const auto show = [&] {
        clve->setTextValue(qs(buf["CLVE"].text), "!!!");
        desc->setTextValue(qs(buf["DESC"].text));
    };
    show();
    clve->setWhen([&] { return ed.adding(); });
    bool discarded = false;
    clve->setValid([&] {
        buf["CLVE"].text = clve->textValue().toStdString();
        if (isBlank(clve->textValue())) {
            discarded = true;
            dlg.end();
            return true;
        }
        // CONCVCVE checks the typed key as JUGVCVE does for players. An editor switch reported
        // afterwards redraws the dialog the same way.
        CONCVCVE(ed);
        if (ed.takeSwitchedFromAdding()) {
            ui::beep();
            show();
            dlg.refresh();
        }
        return true;
    });
    auto *v = new QVBoxLayout(dlg.body());
    auto *form = new QFormLayout;
    form->addRow("Clave:", clve);
    form->addRow("Descripcion:", desc);
    v->addLayout(form);
    v->addWidget(editButtons(dlg));
    setTabOrder(dlg, {1, 2, 151, 161});
    dlg.addMessageLine();
    dlg.onStart([&] { (ed.adding() ? clve : desc)->setFocus(); });

    bool accepted = dlg.run() && !discarded;
    if (accepted) {
        clve->commit();
        desc->commit();
        buf["DESC"].text = desc->textValue().toStdString();
        // Only an addition writes the key. Blank keys cancel the addition.
        if (ed.adding()) {
            buf["CLVE"].text = clve->textValue().toStdString();
            if (isBlank(clve->textValue()))
                accepted = false;
            else
                CONCVCVE(ed);
        }
    }
    auto result = ed.finish(accepted);
    return result ? *result : reportFailure(result.status());
}

void CONCEPTOLIST()
{
    auto alias = store::ABREARCHIVO("Concepto");
    if (!alias) {
        reportFailure(alias.status());
        return;
    }
    core::Session::instance().aliases["CONCEPTO"] = *alias;
    store::Table &t = *store::area(*alias);
    const int clve = t.fieldIndex("CLVE");
    // Rows whose CLVE equals kTaxConcept are filtered out, so that concept never appears in this
    // list or reaches the edit dialog from it.
    t.setFilter([clve](const store::Table &row) { return row.getString(clve) != kTaxConcept; });
    if (const core::Status st = t.setOrder("CLVE"); st)
        (void)t.goTop();
    const auto navy = [](const QVariant &, int) { return ui::kNavy; };
    runList("LISTA DE CONCEPTOS DE EGRESOS DURANTE LAS REUNIONES",
            "Actu_CDC",
            t,
            {{.heading = "Clave", .field = "CLVE", .foreground = navy},
             {.heading = "Descripcion del concepto", .field = "DESC", .foreground = navy}},
            "Agregar un nuevo concepto",
            "Editar los datos de este concepto",
            [](std::uint32_t recno) { return CONCEPTOEDIT(recno); });
    core::Session::instance().aliases.erase("CONCEPTO");
    store::CIERRA(*alias);
}

} // namespace meeting
