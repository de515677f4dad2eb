/*
 * Holds the diagnostic tools started from UTILERIAS. UTILERIAS guards against reopening itself,
 * installs the callbacks that name Qt classes and records the calling routine from the call stack.
 * It then asks for an option and runs one tool: a listing of open areas, a routine listing, the
 * variables, the locked records or the console. Listings go through showListing, which puts rows
 * into a browse with an exit button. ConsoleWindow builds the controls of all six console pages
 * once; CAMBIA shows only those of the chosen page, and the page in use is handed back to the
 * console on close.
 */
#include "core/Messages.h"
#include "core/Routines.h"
#include "store/TableAccess.h"
#include "ui/Browse.h"
#include "ui/BrowseModels.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "utilities/Console.h"
#include "utilities/Diagnostics.h"
#include "utilities/Expression.h"
#include "utilities/dialogs/DeskTools.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <set>

namespace utilities {

namespace {

// Background of the result label and of the report.
const QColor kLightYellow{255, 255, 220};
// Watch rows alternate between these two colours, starting with the first row.
const QColor kWatchEven{255, 255, 200};
const QColor kWatchOdd{255, 255, 100};

// The console's controls. Its pages are buttons kFirstPage .. kFirstPage + 5.
enum ConsoleControl {
    kTitle = 10,
    kExpression = 20,
    kResultsLabel = 30,
    kResult = 40,
    kReport = 50,
    kWatches = 60,
    kAdd = 70,
    kRemove = 80,
    kEvaluate = 90,
    kFirstPage = 101,
    kReturn = 240,
};

// Indexed by page number minus one.
const char *const kPageNames[Console::kPages]
    = {"Evaluacion", "Estado", "Variables en Uso", "Sets", "Seguimiento", "Acerca de..."};

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The program's objects as the console names them: class names from Qt's meta-objects.
void nameTheProgramObjects()
{
    setWidgetClassName([](const QWidget *w) { return std::string(w->metaObject()->className()); });
    setClassesInUse([] {
        std::set<std::string> classes;
        // Kept in a std::function so the lambda can call itself.
        const std::function<void(const QObject *)> collect = [&](const QObject *o) {
            classes.insert(o->metaObject()->className());
            for (const QObject *child : o->children())
                collect(child);
        };
        if (QCoreApplication::instance())
            collect(QCoreApplication::instance());
        for (const QWidget *w : QApplication::topLevelWidgets())
            collect(w);
        return std::vector<std::string>(classes.begin(), classes.end());
    });
}

// A list of rows in a browse with an exit button: the open work areas and `UTILERIAMA`.
void showListing(const QString &name,
                 const QString &caption,
                 const QStringList &headings,
                 const Rows &rows)
{
    ui::Dialog dlg(caption);
    dlg.setObjectName(name);
    auto *list = dlg.addBrowse(10);
    std::vector<ui::BrowseColumn> columns;
    for (int c = 0; c < headings.size(); ++c)
        columns.push_back({.heading = headings[c], .data = c});
    auto *model = list->showRows(std::move(columns));
    std::vector<QVariantList> cells;
    for (const auto &row : rows) {
        QVariantList line;
        for (int c = 0; c < headings.size(); ++c)
            line << (std::size_t(c) < row.size() ? qs(row[std::size_t(c)]) : QString());
        cells.push_back(line);
    }
    model->setRows(std::move(cells));
    list->resizeColumnsToContents();
    list->horizontalHeader()->setStretchLastSection(true);

    auto *exit = dlg.addBitmapButton(
        240, "BSALIR", "Salir", [&dlg] { dlg.end(); }, ui::Dialog::Cancel, "&Salir");
    auto *layout = new QVBoxLayout(dlg.body());
    layout->addWidget(list, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    dlg.resize(720, 460);
    dlg.onStart([list] { list->setFocus(Qt::OtherFocusReason); });
    dlg.run();
}

// The console window `UTILERIADEBU` over the session's console.
class ConsoleWindow
{
public:
    ConsoleWindow(const std::string &caller, int line);
    void run();
    // `CAMBIA`: shows the controls of page 1 to 6 and gives the focus to its main one.
    void CAMBIA(int page);

private:
    void evaluate();
    void showWatches(std::vector<std::string> lines);

    // The session's console; expression, result, watches and starting page are read from it and
    // written back to it.
    Console &m_console;
    ui::Dialog m_dlg;
    // Page on show, 1 to 6; it is handed to the console when the window closes.
    int m_page = 1;
    // Starts with one empty line, so the watch list has one row before its first update.
    std::vector<std::string> m_lines{""};
    QLabel *m_title;
    ui::EditField *m_expression;
    QLabel *m_resultsLabel;
    QLabel *m_result;
    QTextEdit *m_report;
    ui::Browse *m_watches;
    ui::RowsModel *m_watchModel;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_evaluate;
    QPushButton *m_return;
    std::vector<QPushButton *> m_pages;
};

// Every control of every page is created here. CAMBIA only switches their visibility.
ConsoleWindow::ConsoleWindow(const std::string &caller, int line)
    : m_console(sessionConsole())
    , m_dlg(qs("MSGDEBUG-Informacion desde: " + caller + ", Línea: " + std::to_string(line)))
{
    m_dlg.setObjectName("UTILERIADEBU");
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    m_dlg.setFont(font);
    QFont courier("Courier New");
    courier.setStyleHint(QFont::Monospace);
    courier.setPixelSize(11);

    // Page p + 1 gets button kFirstPage + p; the buttons are checkable so the page on show stays
    // pressed.
    for (int p = 0; p < Console::kPages; ++p) {
        const int page = p + 1;
        auto *button
            = m_dlg.addButton(kFirstPage + p, kPageNames[p], [this, page] { CAMBIA(page); });
        button->setCheckable(true);
        m_pages.push_back(button);
    }

    m_title = m_dlg.addLabel(kTitle, {});
    QFont bold = font;
    bold.setBold(true);
    m_title->setFont(bold);

    m_expression = m_dlg.addEdit(kExpression, "Expresion a evaluar");
    // The field starts with the console's last expression, under a picture of kExpressionLength X
    // characters.
    m_expression->setTextValue(qs(m_console.expression()),
                               QString(int(Console::kExpressionLength), 'X'));
    m_resultsLabel = m_dlg.addLabel(kResultsLabel, "Resultados");
    m_result = m_dlg.addLabel(kResult, qs(m_console.result()));
    m_result->setToolTip("Resultado de la reciente expresion evaluada");
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_result->setAutoFillBackground(true);
    m_result->setMinimumHeight(48);
    m_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The same yellow palette is used again for the report.
    QPalette yellow = m_result->palette();
    yellow.setColor(QPalette::Window, kLightYellow);
    yellow.setColor(QPalette::WindowText, ui::kBlack);
    yellow.setColor(QPalette::Base, kLightYellow);
    yellow.setColor(QPalette::Text, ui::kBlack);
    m_result->setPalette(yellow);

    m_report = m_dlg.addMemo(kReport, {});
    m_report->setFont(courier);
    m_report->setPalette(yellow);
    m_report->setLineWrapMode(QTextEdit::NoWrap);

    m_watches = m_dlg.addBrowse(kWatches);
    std::vector<ui::BrowseColumn> columns;
    columns.push_back(
        {.heading = "Expresiones",
         // A list's description ends in a line break, which a row does not show.
         .value = [this](int row) { return QVariant(qs(m_lines[std::size_t(row)]).trimmed()); },
         .foreground = [](const QVariant &, int) { return ui::kBlack; },
         .background
         = [](const QVariant &, int row) { return row % 2 == 0 ? kWatchEven : kWatchOdd; }});
    m_watchModel = m_watches->showRows(std::move(columns));
    m_watchModel->setRowCount([this] { return int(m_lines.size()); });
    m_watches->horizontalHeader()->setStretchLastSection(true);

    // Adding and removing both go through E_EVALUA, and the list shows the lines it returns.
    // Removing passes the current watch row.
    m_add
        = m_dlg.addButton(kAdd, "&Agregar", [this] { showWatches(m_console.E_EVALUA("AGREGAR")); });
    m_add->setToolTip("Agregar un nuevo seguimiento");
    m_remove = m_dlg.addButton(kRemove, "&Eliminar", [this] {
        showWatches(m_console.E_EVALUA("ELIMINAR", m_watches->currentRow()));
    });
    m_remove->setToolTip("Eliminar este seguimiento");
    m_evaluate = m_dlg.addButton(kEvaluate, "&Evaluar", [this] { evaluate(); });
    m_evaluate->setToolTip("Evaluar esta Expresion");
    m_evaluate->setDefault(true);
    m_return = m_dlg.addButton(
        kReturn, "&Retornar", [this] { m_dlg.end(); }, ui::Dialog::Cancel);
    m_return->setToolTip("Retorna al programa");

    auto *pages = new QHBoxLayout;
    pages->setSpacing(2);
    for (QPushButton *button : m_pages)
        pages->addWidget(button);
    pages->addStretch();

    auto *layout = new QVBoxLayout(m_dlg.body());
    layout->addLayout(pages);
    layout->addWidget(m_title);
    layout->addWidget(m_expression);
    layout->addWidget(m_resultsLabel);
    layout->addWidget(m_result);
    layout->addWidget(m_report, 1);
    layout->addWidget(m_watches, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_add);
    bottom->addWidget(m_remove);
    bottom->addStretch();
    bottom->addWidget(m_evaluate);
    bottom->addWidget(m_return);
    layout->addLayout(bottom);
    // A stretch keeps page 1's few controls at the top.
    layout->addStretch();
    m_dlg.addMessageLine();

    // Enter in the expression moves to "&Evaluar", as Tab does.
    QWidget::setTabOrder(m_expression, m_evaluate);
    QWidget::setTabOrder(m_evaluate, m_report);
    QWidget::setTabOrder(m_report, m_watches);
    QWidget::setTabOrder(m_watches, m_add);
    QWidget::setTabOrder(m_add, m_remove);
    QWidget::setTabOrder(m_remove, m_return);
    // The page buttons come after Retornar in the tab chain, in page order.
    QWidget *previous = m_return;
    for (QPushButton *button : m_pages) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
    m_dlg.resize(760, 560);
}

void ConsoleWindow::run()
{
    // Opens on the page the console remembers.
    m_dlg.onStart([this] { CAMBIA(m_console.page()); });
    m_dlg.run();
    // Retornar, Esc or the close box: the console opens on this page next time.
    m_console.leave(m_page);
}

void ConsoleWindow::CAMBIA(int page)
{
    // A page outside 1..6 is ignored, and m_page keeps its value.
    if (page < 1 || page > Console::kPages)
        return;
    m_page = page;
    for (int p = 0; p < Console::kPages; ++p)
        m_pages[std::size_t(p)]->setChecked(p + 1 == page);
    m_title->setText(qs(Console::title(page)));

    const bool evaluation = page == 1;
    const bool watching = page == 5;
    // Pages 2, 3, 4 and 6 all show the report.
    const bool report = !evaluation && !watching;
    for (QWidget *w : {static_cast<QWidget *>(m_expression),
                       static_cast<QWidget *>(m_resultsLabel),
                       static_cast<QWidget *>(m_result),
                       static_cast<QWidget *>(m_evaluate)})
        w->setVisible(evaluation);
    for (QWidget *w : {static_cast<QWidget *>(m_watches),
                       static_cast<QWidget *>(m_add),
                       static_cast<QWidget *>(m_remove)})
        w->setVisible(watching);
    m_report->setVisible(report);

    if (evaluation) {
        m_expression->setFocus(Qt::OtherFocusReason);
    } else if (watching) {
        // The watches are asked for again each time their page is shown.
        showWatches(m_console.E_EVALUA("UPDATE"));
        m_watches->setFocus(Qt::OtherFocusReason);
    } else {
        // CR LF pairs become plain line breaks for the text editor.
        m_report->setPlainText(qs(Console::report(page)).replace("\r\n", "\n"));
        m_report->setFocus(Qt::OtherFocusReason);
    }
}

void ConsoleWindow::evaluate()
{
    // Commits the edit first, so the text evaluated is the one on screen.
    m_expression->commit();
    if (!m_console.evaluate(m_expression->textValue().toStdString())) {
        core::QORMSG("AL", "Tipo de expresion desconocida\r\nAtencion");
        // The console takes the keyboard back from the message box.
        m_dlg.activateWindow();
    }
    // The result is shown even when evaluation failed.
    m_result->setText(qs(m_console.result()).replace("\r\n", "\n"));
    m_expression->setFocus(Qt::OtherFocusReason);
}

void ConsoleWindow::showWatches(std::vector<std::string> lines)
{
    // After the question of adding or removing, the keyboard comes back to the console.
    m_dlg.activateWindow();
    // The row is read before the lines are replaced. Clamping keeps the cursor in range: row 4 in
    // a list that shrinks to 3 lines becomes row 2.
    const int row = m_watches->currentRow();
    m_lines = std::move(lines);
    m_watches->refresh();
    m_watches->setCurrentRow(std::clamp(row, 0, int(m_lines.size()) - 1));
    m_watches->setFocus(Qt::OtherFocusReason);
}

// One single-cell row per locked record number.
Rows lockedRows()
{
    Rows rows;
    for (std::uint32_t recno : lockedRecords())
        rows.push_back({std::to_string(recno)});
    return rows;
}

} // namespace

// Options 1 to 5 each start one tool; any other answer closes without doing anything.
void UTILERIAS(const std::string &caption)
{
    // F6 inside the console does not open it again.
    static bool open = false;
    const OpenOnce once(open);
    if (!once.first())
        return;
    nameTheProgramObjects();

    // The routine the console was called from, for the console's caption.
    const auto stack = core::callStack();
    const std::string caller = stack.empty() ? std::string("MAIN") : stack.front()->name();
    const int line = stack.empty() ? 0 : stack.front()->line();

    // The routine stays registered for the whole call; its local reads option at the time it is
    // asked, so it sees the chosen option.
    core::Routine routine("UTILERIAS", {caption});
    int option = -1;
    routine.local([&option] { return core::Value(option); });
    option = askOption(caption, store::aliasOf(store::currentArea()));
    switch (option) {
    case 1:
        showListing("LISTADO",
                    "(Utileria exclusiva de Q.O.R.) Alias de archivos abiertos en cada area",
                    {"Area", "EnFoco", "Alias", "Indice act", "Filtro"},
                    openAreaRows());
        break;
    case 2:
        UTILERIAMA(routineRows(), "01=Funcion, 02=Parametros, 03=Variables usadas en el sistema");
        break;
    case 3:
        showVariables();
        break;
    case 4:
        UTILERIAMA(lockedRows(), "Registros bloqueados");
        break;
    case 5:
        UTILERIADEBU(caller, line);
        break;
    default:
        break;
    }
}

// An empty array only gives a message. Otherwise the headings are numbered after the widest row; a
// widest row of three cells gives "01", "02" and "03".
void UTILERIAMA(const std::vector<std::vector<std::string>> &rows, const std::string &title)
{
    if (rows.empty()) {
        core::QORMSG("IN", "Arreglo vacio");
        return;
    }
    std::size_t width = 1;
    for (const auto &row : rows)
        width = std::max(width, row.size());
    QStringList headings;
    for (std::size_t c = 1; c <= width; ++c)
        headings << QString("%1").arg(c, 2, 10, QChar('0'));
    showListing("UTILERIAMA", qs(title), headings, rows);
}

void UTILERIADEBU(const std::string &caller, int line)
{
    // Registers UTILERIADEBU with its caller and line for as long as the console window runs.
    core::Routine routine("UTILERIADEBU", {caller, line});
    ConsoleWindow window(caller, line);
    window.run();
}

} // namespace utilities
