// The diagnostics console driven offscreen as its users use it: the question of UTILERIAS
// answered through the scripted messages, the listings read as shown, and the console window
// worked with keys typed on whatever holds the focus and clicks on its buttons.

#include "core/Routines.h"
#include "core/Session.h"
#include "store/TableAccess.h"
#include "support/DialogDriving.h"
#include "support/Environment.h"
#include "support/QtTestMain.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "utilities/Console.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

using namespace testsupport;
using namespace utilities;
using core::Date;

namespace {

// The console's controls.
constexpr int kTitle = 10;
constexpr int kExpression = 20;
constexpr int kResult = 40;
constexpr int kReport = 50;
constexpr int kWatches = 60;
constexpr int kAdd = 70;
constexpr int kRemove = 80;
constexpr int kEvaluate = 90;
constexpr int kPageEstado = 102;
constexpr int kPageSeguimiento = 105;
constexpr int kReturn = 240;

// Keys go to whatever widget holds the focus at that moment, as a user's typing would, so a key
// meant for a control only reaches it once that control has been checked to hold the focus.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

// Reads a listing as it is shown: one string per model row, its cells joined by '|', so a
// five-column row whose last cell is empty ends in '|', as in " 1|----->|JUGADOR0|Inic|".
QStringList rowsOf(QWidget *w, int list)
{
    auto *model = ctl<ui::Browse>(w, list)->model();
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

// Horizontal header texts of the listing's model, left to right, one per column.
QStringList headingsOf(QWidget *w, int list)
{
    auto *model = ctl<ui::Browse>(w, list)->model();
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

QString labelText(QWidget *w, int id)
{
    return ctl<QLabel>(w, id)->text();
}

// isVisibleTo asks whether the control would show when the dialog does, so the answer reflects
// which page's controls are hidden whether or not the dialog has reached the screen yet.
bool shown(QWidget *w, int id)
{
    return ctl(w, id)->isVisibleTo(w);
}

// The options question names the current alias, so it is built for JUGADOR0, the alias init leaves
// current; every scripted answer to UTILERIAS is matched against this exact text.
const std::string kQuestion = optionsQuestion("JUGADOR0");

} // namespace

class TestDiagnosticsDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDir> m_dir;

private slots:
    // Each test starts on a fresh copy of the club1 fixture, dated 29/11/2010 with TIS at 3600;
    // the console test's results (3600 for TIS, 29/11/2010 for FHOY, 77 for the first expression)
    // follow from these values and from record 1 of Jugador.
    void init()
    {
        m_dir = std::make_unique<TempDir>();
        m_dir->copyFrom(fixturesDir() / "club1");
        core::Session &s = core::Session::instance();
        s.start(m_dir->path().string(), Date::fromYmd(2010, 11, 29), std::nullopt);
        s.TIS = 3600;
        // Opening Jugador must give the alias JUGADOR0, on which kQuestion rests, and record 1 is
        // made current so NOMB has a known value.
        auto alias = store::ABREARCHIVO("Jugador");
        QVERIFY(alias.isOk());
        QCOMPARE(*alias, std::string("JUGADOR0"));
        QVERIFY(store::current()->goTo(1).isOk());
    }

    // Tables are closed before the temporary folder is deleted, so nothing still has its files
    // open.
    void cleanup()
    {
        store::CIERRA();
        m_dir.reset();
    }

    // Answering 7 puts the question again and answering 0 leaves; if any window opens anyway, the
    // handler rejects it so the test cannot hang, and the flag records that it happened.
    void sevenAsksAgainAndZeroShowsNothing()
    {
        ScriptedMessages script;
        script.expectQuestion(kQuestion, 7.0);
        script.expectQuestion(kQuestion, 0.0);
        bool anyWindow = false;
        onNextModal(
            [&](QWidget *w) {
                anyWindow = true;
                qobject_cast<QDialog *>(w)->done(QDialog::Rejected);
            },
            300);
        UTILERIAS("MAIN");
        // The wait after the call gives a late window time to appear and be caught before the flag
        // is checked.
        QTest::qWait(400);
        QVERIFY(!anyWindow);
        QVERIFY(script.done());
    }

    // Run twice: with no record locked the option only informs that the array is empty; with
    // record 3 locked it lists that record number in a single column headed "01".
    void optionFourShowsTheLockedRowsOrThatThereAreNone()
    {
        ScriptedMessages script;
        script.expectQuestion(kQuestion, 4.0);
        script.expect("IN", "Arreglo vacio");
        UTILERIAS("MAIN");
        QVERIFY(script.done());

        // Record 3 is made current first, and 3 is the number the listing must then show for the
        // lock taken next.
        QVERIFY(store::current()->goTo(3).isOk());
        QVERIFY(store::LOCKR(1).isOk());
        script.expectQuestion(kQuestion, 4.0);
        bool seen = false;
        // The handler runs once the dialog is up; Escape closes it and hands control back to
        // UTILERIAS, and the flag proves the handler ran at all.
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Registros bloqueados"));
            QCOMPARE(headingsOf(w, 10), QStringList{"01"});
            QCOMPARE(rowsOf(w, 10), QStringList{"3"});
            seen = true;
            pressKey(Qt::Key_Escape);
        });
        UTILERIAS("MAIN");
        QVERIFY(seen);
        QVERIFY(script.done());
        QVERIFY(store::LOCKR(0).isOk());
    }

    void optionOneListsEveryWorkAreaAndKeepsTheCurrentOne()
    {
        // Juegos is opened into the next area and JUGADOR0 selected again, so the listing shows
        // two filled areas with the arrow on area 1, and the option must leave area 1 current when
        // it closes.
        auto juegos = store::ABREARCHIVO("Juegos");
        QVERIFY(juegos.isOk());
        store::select("JUGADOR0");
        ScriptedMessages script;
        script.expectQuestion(kQuestion, 1.0);
        bool seen = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(),
                     QString("(Utileria exclusiva de Q.O.R.) Alias de archivos abiertos en cada "
                             "area"));
            QCOMPARE(headingsOf(w, 10),
                     QStringList({"Area", "EnFoco", "Alias", "Indice act", "Filtro"}));
            const QStringList rows = rowsOf(w, 10);
            // One row per work area whether used or not: from area 3 on only the padded number
            // shows; the index column gives Inic for JUGADOR0 and the key expression DTOS(Fech)
            // for JUEGOS1.
            QCOMPARE(rows.size(), 37);
            QCOMPARE(rows[0], QString(" 1|----->|JUGADOR0|Inic|"));
            QCOMPARE(rows[1], QString(" 2|      |JUEGOS1|DTOS(Fech)|"));
            QCOMPARE(rows[2], QString(" 3|      |||"));
            QCOMPARE(ctl(w, 240)->toolTip(), QString("Salir"));
            seen = true;
            click(w, 240);
        });
        UTILERIAS("MAIN");
        QVERIFY(seen);
        QCOMPARE(store::aliasOf(store::currentArea()), std::string("JUGADOR0"));
        // Closes the Juegos table opened here through the alias ABREARCHIVO returned.
        store::CIERRA(*juegos);
    }

    void optionTwoListsTheRoutinesWithTheirValues()
    {
        // The Routine object lives for the test's scope and appears as a calling routine with one
        // date parameter; the listing shows UTILERIAS above it, its parameter being the name
        // passed in and its local the option answered, 2.
        const core::Routine running("CAPJUEGOS", {Date::fromYmd(2024, 1, 12)});
        ScriptedMessages script;
        script.expectQuestion(kQuestion, 2.0);
        bool seen = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(),
                     QString("01=Funcion, 02=Parametros, 03=Variables usadas en el sistema"));
            QCOMPARE(headingsOf(w, 10), QStringList({"01", "02", "03"}));
            // Each row is function|parameter|local with one parameter or local per row; character
            // values appear quoted and dates as dd/mm/yyyy.
            QCOMPARE(rowsOf(w, 10),
                     QStringList({"UTILERIAS|Param  1: C   \"CAPJUEGOS\"|",
                                  "UTILERIAS||Local  1: N    2",
                                  "CAPJUEGOS|Param  1: D   12/01/2024|"}));
            seen = true;
            pressKey(Qt::Key_Escape);
        });
        UTILERIAS("CAPJUEGOS");
        QVERIFY(seen);
    }

    // One long session through all three pages, then a second opening that must come back on
    // Estado with the expression field still holding the last text typed.
    void theConsoleEvaluatesWatchesAndReportsThenOpensWhereItWasLeft()
    {
        const core::Routine running("CAPJUEGOS");
        ScriptedMessages script;
        script.expectQuestion(kQuestion, 5.0);
        bool reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            // The title ends with a line number that is not pinned, so only its start is compared.
            QVERIFY(w->windowTitle().startsWith("MSGDEBUG-Informacion desde: CAPJUEGOS, Línea: "));
            // The first time: page 1, the expression field holding the focus.
            QCOMPARE(labelText(w, kTitle), QString("Expresion a Evaluar"));
            QVERIFY(shown(w, kExpression) && shown(w, kResult) && shown(w, kEvaluate));
            QVERIFY(!shown(w, kReport) && !shown(w, kWatches) && !shown(w, kAdd));
            QTRY_COMPARE(focused(), ctl(w, kExpression));
            QCOMPARE(ctl<QPushButton>(w, kEvaluate)->isDefault(), true);
            QCOMPARE(ctl(w, kResult)->toolTip(),
                     QString("Resultado de la reciente expresion evaluada"));
            // The result shows on a pale yellow background, checked here by its exact colour.
            QCOMPARE(ctl(w, kResult)->palette().color(QPalette::Window), QColor(255, 255, 220));

            // Typed, Enter moves to "&Evaluar", Enter evaluates; the focus comes back.
            typeKeys("TIS/60 + LEN(TRIM(NOMB))");
            // The first Return only moves the focus to the default Evaluar button; the second
            // presses it, and evaluating hands the focus back to the expression field.
            pressKey(Qt::Key_Return);
            QCOMPARE(focused(), ctl(w, kEvaluate));
            pressKey(Qt::Key_Return);
            // 3600/60 is 60, so the 77 means LEN(TRIM(NOMB)) is 17 for record 1; the figure after
            // the type matches the digit count both times it appears here (2 for 77, 4 for 3600
            // later).
            QCOMPARE(labelText(w, kResult), QString("N,2->77"));
            QCOMPARE(focused(), ctl(w, kExpression));

            // What cannot be typed is alerted; the result tells where the error is.
            pressKey(Qt::Key_Home);
            pressKey(Qt::Key_End, Qt::ShiftModifier);
            pressKey(Qt::Key_Delete);
            typeKeys("TIS +");
            // The alert is scripted before the click because it is shown during the evaluation;
            // the result then places the error at position 6, one past the five characters of "TIS
            // +".
            script.expect("AL", "Tipo de expresion desconocida\r\nAtencion");
            QTest::mouseClick(ctl(w, kEvaluate), Qt::LeftButton);
            QCOMPARE(labelText(w, kResult),
                     QString("Tipo de Dato Desconocido: error en la posicion 6"));
            QCOMPARE(focused(), ctl(w, kExpression));

            // Seguimiento: one empty line; a watch added, evaluated, removed.
            QTest::mouseClick(ctl(w, kPageSeguimiento), Qt::LeftButton);
            QCOMPARE(labelText(w, kTitle), QString("Seguimiento:"));
            QVERIFY(shown(w, kWatches) && shown(w, kAdd) && shown(w, kRemove));
            QVERIFY(!shown(w, kExpression) && !shown(w, kEvaluate) && !shown(w, kReport));
            QCOMPARE(headingsOf(w, kWatches), QStringList{"Expresiones"});
            QCOMPARE(rowsOf(w, kWatches), QStringList{""});
            QCOMPARE(focused(), ctl(w, kWatches));
            // Each Add asks for the expression through the scripted question, so the two clicks
            // add TIS and then FHOY, in that order.
            script.expectQuestion("Expresion a Evaluar", std::string("TIS"));
            script.expectQuestion("Expresion a Evaluar", std::string("FHOY"));
            QTest::mouseClick(ctl(w, kAdd), Qt::LeftButton);
            QTest::mouseClick(ctl(w, kAdd), Qt::LeftButton);
            QCOMPARE(rowsOf(w, kWatches), QStringList({"TIS : N,4->3600", "FHOY : D->29/11/2010"}));
            auto *watches = ctl<ui::Browse>(w, kWatches);
            const auto background = [&](int row) {
                return watches->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
            };
            // Rows alternate between two yellows, the lighter one on the first row.
            QCOMPARE(background(0), QColor(255, 255, 200));
            QCOMPARE(background(1), QColor(255, 255, 100));
            // The one under the cursor is removed; removing the only one leaves one empty line.
            QCOMPARE(focused(), static_cast<QWidget *>(watches));
            // Down moves the cursor from row 1 to FHOY, so the first removal asks about and drops
            // FHOY, not TIS.
            pressKey(Qt::Key_Down);
            script.expect("YN", "Se eliminará la expresion\r\nFHOY", true);
            QTest::mouseClick(ctl(w, kRemove), Qt::LeftButton);
            QCOMPARE(rowsOf(w, kWatches), QStringList{"TIS : N,4->3600"});
            script.expect("YN", "Se eliminará la expresion\r\nTIS", true);
            QTest::mouseClick(ctl(w, kRemove), Qt::LeftButton);
            QCOMPARE(rowsOf(w, kWatches), QStringList{""});

            // Estado: a fresh state report.
            QTest::mouseClick(ctl(w, kPageEstado), Qt::LeftButton);
            QCOMPARE(labelText(w, kTitle), QString("Estado Actual"));
            QVERIFY(shown(w, kReport) && !shown(w, kWatches) && !shown(w, kExpression));
            const QString report = ctl<QTextEdit>(w, kReport)->toPlainText();
            QVERIFY(report.startsWith("Application\n===========\n   Path and name: "));
            QVERIFY(report.contains("   Called from UTILERIADEBU("));
            QVERIFY(report.contains("   Called from CAPJUEGOS("));
            QVERIFY(report.contains("  1: => JUGADOR0 "));
            QVERIFY(report.contains("ui::Dialog"));
            QCOMPARE(focused(), ctl(w, kReport));
            reachedTheEnd = true;
            pressKey(Qt::Key_Escape);
        });
        UTILERIAS("CAPJUEGOS");
        QVERIFY(reachedTheEnd);
        QVERIFY(script.done());
        // The page left (Estado) is kept in the session's console, so the next opening starts
        // there.
        QCOMPARE(sessionConsole().page(), 2);

        // Opened again: on the page last left, the expression and result kept.
        reachedTheEnd = false;
        script.expectQuestion(kQuestion, 5.0);
        onNextDialog([&](QWidget *w) {
            QCOMPARE(labelText(w, kTitle), QString("Estado Actual"));
            QVERIFY(shown(w, kReport) && !shown(w, kExpression));
            // QTRY waits because the focus settles on the report only after the dialog is shown.
            QTRY_COMPARE(focused(), ctl(w, kReport));
            QCOMPARE(ctl<ui::EditField>(w, kExpression)->textValue().trimmed(), QString("TIS +"));
            reachedTheEnd = true;
            // Leaving through the Return button instead of Escape must keep the page just the
            // same.
            QTest::mouseClick(ctl(w, kReturn), Qt::LeftButton);
        });
        UTILERIAS("CAPJUEGOS");
        QVERIFY(reachedTheEnd);
        QCOMPARE(sessionConsole().page(), 2);
    }
};

ZARVENDO_QTEST_MAIN(TestDiagnosticsDialogs)
#include "tst_diagnostics_dialogs.moc"
