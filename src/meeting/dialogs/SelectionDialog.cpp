/*
 * Lets the user choose which players to keep, starting from those active since a cutoff date. The
 * cutoff is first proposed from the session date and confirmed through PREGUNTA; selectionRows
 * then builds the rows, some already marked. In the browse, activating a row toggles its mark and
 * rebuilds every row from `rows`. Whatever way the window closes, selectedRows returns the marked
 * rows.
 */
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"

#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

namespace meeting {

std::vector<SelectionRow> PD_SELJUG(const std::string &helpTopic)
{
    const core::Date today = core::Session::instance().FHOY;
    // An empty session date falls back to a fixed date, so a cutoff can still be proposed.
    auto proposed = proposedCutoff(today.isEmpty() ? core::Date::fromYmd(2000, 1, 1) : today);
    if (!proposed) {
        core::ERRSIS(proposed.status().toString());
        return {};
    }
    const core::PromptValue answer
        = core::PREGUNTA("Fecha de la reunion a partir de donde se extraeran los jugadores a "
                         "considerar",
                         *proposed,
                         {},
                         "Estadisticas de participantes",
                         helpTopic);
    // When the answer does not hold a date, the proposed cutoff is used.
    const core::Date *cutoff = std::get_if<core::Date>(&answer);
    auto rows = selectionRows(cutoff ? *cutoff : *proposed);
    if (!rows) {
        core::ERRSIS(rows.status().toString());
        return {};
    }

    ui::Dialog dlg("LISTA DE JUGADORES", QString::fromStdString(helpTopic));
    auto *list = dlg.addBrowse(10);
    auto *model = list->showRows(
        {{.heading = "S", .data = 0},
         {.heading = "Inic", .data = 1},
         {.heading = "Nombre", .data = 2},
         {.heading = "Desempeño", .picture = "#,###.##", .alignment = Qt::AlignRight, .data = 3},
         {.heading = "Reuniones", .alignment = Qt::AlignRight, .data = 4},
         {.heading = "FechaUR", .data = 5}});
    // Rebuilds every browse row from `rows`, which is the only place marks are kept.
    const auto fill = [&] {
        std::vector<QVariantList> shown;
        for (const SelectionRow &r : *rows)
            shown.push_back({r.marked ? "*" : " ",
                             QString::fromStdString(r.initials),
                             QString::fromStdString(r.name),
                             r.rating,
                             r.meetings,
                             QVariant::fromValue(r.lastMeeting)});
        model->setRows(std::move(shown));
    };
    fill();
    list->onActivate([&](int row) {
        // Rows outside `rows` are ignored. After the toggle, the list is refreshed and the same
        // row is made current again.
        if (row < 0 || std::size_t(row) >= rows->size())
            return;
        (*rows)[std::size_t(row)].marked = !(*rows)[std::size_t(row)].marked;
        fill();
        list->refresh();
        list->setCurrentRow(row);
    });
    auto *exit = dlg.addBitmapButton(
        240, "BSALIR", "Salir de este modulo", [&dlg] { dlg.end(); }, ui::Dialog::Cancel);
    auto *hint = dlg.addMemo(
        20, "Da doble clic o [Intro] en el jugador para [*]Seleccionarlo o [ ]DesSeleccionarlo");
    QPalette p = hint->palette();
    p.setColor(QPalette::Text, ui::kGrey);
    hint->setPalette(p);
    hint->setMaximumHeight(48);
    auto *buttons = new QHBoxLayout;
    // These three buttons get their ids and bitmaps but stay hidden and do nothing.
    for (const auto &[id, bitmap] :
         {std::pair{180, "BEDITAR"}, std::pair{186, "BLOCALIZAR"}, std::pair{210, "BIMPRIMIR"}}) {
        auto *b = dlg.addBitmapButton(id, bitmap, {}, [] {});
        b->hide();
        buttons->addWidget(b);
    }
    buttons->addWidget(hint, 1);
    buttons->addWidget(exit);
    auto *v = new QVBoxLayout(dlg.body());
    v->addWidget(list);
    v->addLayout(buttons);
    dlg.resize(720, 480);
    dlg.onStart([&] {
        ui::MSGINDLG(&dlg);
        ui::COLOCAMB(&dlg, exit);
        list->setFocus();
    });
    dlg.run();
    // The marks are returned however the window was closed, including by its cancel button.
    return selectedRows(*rows);
}

} // namespace meeting
