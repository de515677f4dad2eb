/*
 * Holds the listing dialogs built on the Listing template: the version history and the backups. A
 * Listing is built first, then each list gives its buttons their actions with use and fills its
 * browse. Only then is run called, which lays out the dialog and creates any of buttons 180, 186
 * and 210 still missing as hidden placeholders. Because of that order, use has to come before run.
 * In RESPALDOS, the rows on show and the backups kept in shown share their index, so a list row
 * selects the backup to restore.
 */
#include "core/Messages.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "utilities/Backups.h"
#include "utilities/History.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTextEdit>
#include <QVBoxLayout>

namespace utilities {

namespace {

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The template `LISTADO`: the explanation 20 over the browse 10, then the picture buttons
// 180, 186 and 210 (each list gives the ones it uses an action; the others stay hidden) and
// the exit 240, also the cancel button. On opening the browse has the keyboard and the mouse
// pointer rests on the exit.
class Listing
{
public:
    // The explanation never takes the focus and is four text lines high, plus 12 pixels.
    Listing(const QString &name, const QString &caption, const QString &help, const QString &text)
        : m_dlg(caption, help)
    {
        m_dlg.setObjectName(name);
        m_text = m_dlg.addMemo(20, text);
        m_text->setFocusPolicy(Qt::NoFocus);
        m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 4 + 12);
        m_list = m_dlg.addBrowse(10);
        m_exit = m_dlg.addBitmapButton(
            240,
            "BSALIR",
            "Salir de este modulo",
            [this] { m_dlg.end(); },
            ui::Dialog::Cancel,
            "&Salir");
    }

    ui::Dialog &dialog() { return m_dlg; }
    ui::Browse *list() const { return m_list; }

    // Button `id` (180, 186 or 210) shown with its own picture, caption and action.
    ui::BitmapButton *use(int id,
                          const QString &bitmap,
                          const QString &tooltip,
                          const QString &caption,
                          std::function<void()> action)
    {
        // Added with the Normal role, unlike the exit, which has the Cancel role.
        return m_dlg.addBitmapButton(
            id, bitmap, tooltip, std::move(action), ui::Dialog::Normal, caption);
    }

    void run()
    {
        auto *layout = new QVBoxLayout(m_dlg.body());
        layout->addWidget(m_text);
        layout->addWidget(m_list, 1);
        auto *bottom = new QHBoxLayout;
        for (const auto &[id, bitmap] : {std::pair{180, "BEDITAR"},
                                         std::pair{186, "BLOCALIZAR"},
                                         std::pair{210, "BIMPRIMIR"}}) {
            // Null for an id no list has used yet.
            QWidget *button = m_dlg.control(id);
            if (!button) {
                // The placeholder has an empty action and is hidden, so every id exists after run.
                button = m_dlg.addBitmapButton(id, bitmap, {}, [] {});
                button->hide();
            }
            bottom->addWidget(button);
        }
        bottom->addStretch();
        bottom->addWidget(m_exit);
        layout->addLayout(bottom);
        m_dlg.addMessageLine();
        m_list->horizontalHeader()->setStretchLastSection(true);
        m_dlg.resize(760, 460);
        // After the dialog opens: the message, the pointer moved to the exit, then the keyboard on
        // the list.
        m_dlg.onStart([this] {
            ui::MSGINDLG(&m_dlg);
            ui::COLOCAMB(&m_dlg, m_exit);
            m_list->setFocus(Qt::OtherFocusReason);
        });
        m_dlg.run();
    }

private:
    ui::Dialog m_dlg;
    QTextEdit *m_text = nullptr;
    ui::Browse *m_list = nullptr;
    ui::BitmapButton *m_exit = nullptr;
};

// "+" is dark green, "-" dark red, and any other kind navy.
QColor kindColour(const std::string &kind)
{
    if (kind == "+")
        return ui::kDarkGreen;
    if (kind == "-")
        return ui::kDarkRed;
    return ui::kNavy;
}

} // namespace

void showVersionHistory()
{
    Listing listing(
        "LISTADO",
        "Historia de la versiones del Zarvendo y novedades",
        "Acer_NoH",
        "A continuacion mostramos en orden descendente, los cambios que se le han hecho al "
        "\"Zarvendo\" desde su inicio donde incluimos el numero de \"Version\", la \"Fecha\" en "
        "que se libero, el Tipo de modificacion (+=Mejora / -=Correccion / *=Aviso) y la "
        "descripcion de la misma. Consulta esta seccion cada vez que recibas una nueva version.");
    const std::vector<VersionRow> &rows = HISTVER();
    // Rows outside the history get a default-constructed colour.
    const auto colour = [&rows](const QVariant &, int row) {
        return row >= 0 && std::size_t(row) < rows.size() ? kindColour(rows[std::size_t(row)].kind)
                                                          : QColor();
    };
    std::vector<ui::BrowseColumn> columns;
    const char *const headings[] = {"Version", "Fecha", "T", "Descripcion"};
    // Column c shows cell c of each row, in the order of the cells built below.
    for (int c = 0; c < 4; ++c)
        columns.push_back({.heading = headings[c], .data = c, .foreground = colour});
    auto *model = listing.list()->showRows(std::move(columns));
    std::vector<QVariantList> cells;
    for (const VersionRow &r : rows)
        cells.push_back({qs(r.version), qs(r.date), qs(r.kind), qs(r.description)});
    model->setRows(std::move(cells));
    listing.list()->resizeColumnsToContents();
    // Word wrap lets long descriptions take more than one line.
    listing.list()->setWordWrap(true);
    listing.run();
}

void RESPALDOS()
{
    Listing listing(
        "RESPALDOS",
        "Respaldos de la informacion",
        "Util_Res",
        "Cada respaldo es una copia de las tablas, indices y textos del club tomada antes de un "
        "cambio de toda la informacion (reordenar, importar los datos de la version anterior, "
        "cerrar un torneo) o cuando la pides con [Respaldar]. Para regresar la informacion a "
        "como estaba en uno de ellos, eligelo y oprime [Restaurar] o [Intro].");
    std::vector<club::BackupInfo> shown;
    ui::Browse *list = listing.list();
    auto *model
        = list->showRows({{.heading = "Fecha y hora", .data = 0},
                          {.heading = "Motivo", .data = 1},
                          {.heading = "Archivos", .alignment = Qt::AlignRight, .data = 2},
                          {.heading = "Tama\u00f1o", .alignment = Qt::AlignRight, .data = 3}});
    // Reads the backups again and rebuilds every row, then puts the cursor on the first row.
    const auto fill = [&] {
        shown = club::backups();
        std::vector<QVariantList> cells;
        for (const club::BackupInfo &b : shown) {
            // A damaged backup shows its name in the date column, its damage in the reason column,
            // and empty counts.
            if (!b.damage.empty()) {
                // Listed so that it is not taken for lost; restoring it says why it cannot be.
                cells.push_back(
                    {qs(b.name), qs("Da\u00f1ado: " + b.damage), QVariant(), QVariant()});
                continue;
            }
            int files = 0;
            for (const club::BackupFile &f : b.files)
                files += f.present;
            cells.push_back({qs(b.taken), qs(b.reason), files, qs(sizeText(b.bytes()))});
        }
        model->setRows(std::move(cells));
        list->refresh();
        list->resizeColumnsToContents();
        list->setCurrentRow(0);
        listing.dialog().refresh();
    };
    // An empty list or an out-of-range row does nothing. The list is read again only when
    // askAndRestore reports a restore.
    const auto restoreCurrent = [&] {
        const int row = list->currentRow();
        if (row < 0 || std::size_t(row) >= shown.size())
            return;
        if (askAndRestore(shown[std::size_t(row)]))
            fill();
        list->setFocus(Qt::OtherFocusReason);
    };
    listing.use(180, "BAGREGAR", "Respaldar ahora toda la informacion", "&Respaldar", [&] {
        if (backupNow())
            fill();
        list->setFocus(Qt::OtherFocusReason);
    });
    auto *restoreButton = listing.use(
        186, "BACEPTAR", "Restaurar el respaldo elegido", "R&estaurar", restoreCurrent);
    // The restore button's condition is that at least one backup is listed.
    listing.dialog().setWhen(restoreButton, [&shown] { return !shown.empty(); });
    // Activating a row restores the current row, the same as the restore button.
    list->onActivate([&](int) { restoreCurrent(); });
    // Filled before run, so the backups are listed when the dialog opens.
    fill();
    listing.run();
}

} // namespace utilities
