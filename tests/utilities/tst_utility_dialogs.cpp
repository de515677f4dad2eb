// The calculator and the calendar driven offscreen the way a person uses them: keys typed on
// whatever holds the focus, clicks on the buttons, the tape and the grid read as shown, and
// the state of both tools kept from one opening to the next.

#include "core/Session.h"
#include "support/DialogDriving.h"
#include "support/QtTestMain.h"
#include "ui/Browse.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"
#include "utilities/Calculator.h"
#include "utilities/Calendar.h"
#include "utilities/dialogs/UtilityDialogs.h"

#include <QClipboard>

using namespace testsupport;
using namespace utilities;
using core::Date;

namespace {

void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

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

QString fieldText(QWidget *w, int id)
{
    return ctl<QLineEdit>(w, id)->text().trimmed();
}

QModelIndex currentCell(QWidget *w, int list)
{
    return ctl<ui::Browse>(w, list)->currentIndex();
}

const QStringList kFirstTape = {"Inicio",
                                "              7.00 +",
                                "              3.00 *",
                                "              2.00 =",
                                "==================",
                                "             20.00 T"};

} // namespace

class TestUtilityDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        sessionCalculator() = Calculator();
        sessionCalendar() = Calendar();
        core::Session::instance().FHOY = Date::fromYmd(2010, 11, 29);
    }

    void theCalculatorTypedOnTheKeyboard()
    {
        bool reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Calculadora de Q.O.R."));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Util_Cac"));
            QCOMPARE(focused(), ctl(w, 10));
            QTRY_COMPARE(QCursor::pos(), ctl(w, 240)->mapToGlobal(ctl(w, 240)->rect().center()));
            QCOMPARE(rowsOf(w, 10), QStringList{"Inicio"});
            QCOMPARE(ctl<ui::Browse>(w, 10)->model()->headerData(0, Qt::Horizontal).toString(),
                     QString("Operaciones"));
            QCOMPARE(fieldText(w, 20), QString("0.00"));

            // Backspace while a new number is due beeps and leaves 0.
            int beeps = ui::beepCount();
            pressKey(Qt::Key_Backspace);
            QCOMPARE(ui::beepCount(), beeps + 1);
            QCOMPARE(fieldText(w, 20), QString("0.00"));

            typeKeys("7+3*2");
            QCOMPARE(fieldText(w, 20), QString("2.00"));
            pressKey(Qt::Key_Return);
            QCOMPARE(fieldText(w, 20), QString("20.00"));
            QCOMPARE(rowsOf(w, 10), kFirstTape);
            QCOMPARE(currentCell(w, 10).row(), kFirstTape.size() - 1);
            QCOMPARE(focused(), ctl(w, 10));

            // The tape goes to the clipboard as it reads.
            QGuiApplication::clipboard()->clear();
            pressKey(Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(),
                     QString("              Inicio\n"
                             "              7.00 +\n"
                             "              3.00 *\n"
                             "              2.00 =\n"
                             "  ==================\n"
                             "             20.00 T\n"));
            QCOMPARE(rowsOf(w, 10).size(), kFirstTape.size());

            // The second Enter starts over; then the keypad: 5 / 0 gives 0.
            pressKey(Qt::Key_Return);
            QCOMPARE(rowsOf(w, 10).last(), QString("              0.00 T"));
            pressKey(Qt::Key_5, Qt::KeypadModifier);
            pressKey(Qt::Key_Slash, Qt::KeypadModifier);
            pressKey(Qt::Key_0, Qt::KeypadModifier);
            pressKey(Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(fieldText(w, 20), QString("0.00"));
            QCOMPARE(rowsOf(w, 10).mid(9),
                     QStringList({"              5.00 /",
                                  "              0.00 =",
                                  "==================",
                                  "              0.00 T"}));

            // Two decimals at most: the third replaces the second.
            pressKey(Qt::Key_Return);
            typeKeys("1.234");
            QCOMPARE(fieldText(w, 20), QString("1.24"));

            // The buttons act as their keys and give the focus back to the tape; an operator
            // right after another takes 0.
            click(w, 11);
            QCOMPARE(focused(), ctl(w, 10));
            click(w, 13);
            typeKeys("3");
            click(w, 15);
            QCOMPARE(focused(), ctl(w, 10));
            QCOMPARE(fieldText(w, 20), QString("3.72"));
            QCOMPARE(rowsOf(w, 10).mid(16),
                     QStringList({"              1.24 +",
                                  "              0.00 *",
                                  "              3.00 =",
                                  "==================",
                                  "              3.72 T"}));
            click(w, 17);
            QCOMPARE(fieldText(w, 20), QString("3.70"));
            QCOMPARE(focused(), ctl(w, 10));

            // A key the calculator has no use for beeps and changes nothing.
            beeps = ui::beepCount();
            typeKeys("a");
            QCOMPARE(ui::beepCount(), beeps + 1);
            QCOMPARE(fieldText(w, 20), QString("3.70"));

            // The display never takes the focus.
            QTest::mouseClick(ctl(w, 20), Qt::LeftButton);
            QCOMPARE(focused(), ctl(w, 10));

            // A double click takes a line of the tape as the entry; the operation goes on
            // with it. "Enter" twice through its button totals and starts over.
            doubleClick(w, 10, 1);
            QCOMPARE(fieldText(w, 20), QString("7.00"));
            QCOMPARE(focused(), ctl(w, 10));
            typeKeys("-2");
            click(w, 16);
            QCOMPARE(fieldText(w, 20), QString("0.00"));
            QCOMPARE(rowsOf(w, 10).mid(21),
                     QStringList({"              7.00 -",
                                  "              2.00 =",
                                  "==================",
                                  "              5.00 T",
                                  "              5.00 =",
                                  "==================",
                                  "              0.00 T"}));
            QCOMPARE(focused(), ctl(w, 10));
            reachedTheEnd = true;
            click(w, 240);
        });
        CALCULADORA();
        QVERIFY(reachedTheEnd);

        // Opened again: the same tape, its last line current, and the chain goes on.
        reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(rowsOf(w, 10).size(), 28);
            QCOMPARE(rowsOf(w, 10).first(), QString("Inicio"));
            QCOMPARE(currentCell(w, 10).row(), 27);
            QCOMPARE(focused(), ctl(w, 10));
            typeKeys("4+");
            QCOMPARE(rowsOf(w, 10).last(), QString("              4.00 +"));
            reachedTheEnd = true;
            pressKey(Qt::Key_Escape);
        });
        CALCULADORA();
        QVERIFY(reachedTheEnd);
        QCOMPARE(sessionCalculator().pendingOperator(), '+');
        QCOMPARE(sessionCalculator().accumulator(), 4.0);
    }

    void theCalendarOnTodayAndThroughItsFields()
    {
        bool reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(w->windowTitle(), QString("Calendario de Q.O.R."));
            QCOMPARE(dialogOf(w)->helpTopic(), QString("Util_CaE"));
            auto *grid = ctl<ui::Browse>(w, 10);
            QTRY_COMPARE(focused(), grid);
            QTRY_COMPARE(QCursor::pos(), ctl(w, 240)->mapToGlobal(ctl(w, 240)->rect().center()));
            QStringList headings;
            for (int c = 0; c < 7; ++c)
                headings << grid->model()->headerData(c, Qt::Horizontal).toString();
            QCOMPARE(headings, QStringList({"Do", "Lu", "Ma", "Mi", "Ju", "Vi", "Sa"}));

            // Today, 29 November 2010, sits in the last, incomplete week of November.
            QCOMPARE(fieldText(w, 21), QString("29/11/2010"));
            QCOMPARE(fieldText(w, 22), QString("0"));
            QCOMPARE(fieldText(w, 23), QString("0"));
            const QStringList rows = rowsOf(w, 10);
            QCOMPARE(rows.first(), QString("E|n|e|2|0|1|0"));
            QCOMPARE(rows[1], QString("  |  |  |  |  |01|02"));
            const QModelIndex today = currentCell(w, 10);
            QCOMPARE(today.data().toString(), QString("29"));
            QCOMPARE(today.column(), 1);
            QCOMPARE(rows[today.row()], QString("28|29|30|  |  |  |  "));
            QCOMPARE(rows[today.row() + 1], QString("D|i|c|2|0|1|0"));
            QVERIFY(grid->visualRect(today).intersects(grid->viewport()->rect()));

            // The colours: titles green, Sundays dark red, weekdays grey, Saturdays navy.
            const auto colour = [&](int row, int column) {
                return grid->model()->index(row, column).data(Qt::ForegroundRole).value<QColor>();
            };
            QCOMPARE(colour(0, 0), QColor(0, 128, 0));
            QCOMPARE(colour(0, 6), QColor(0, 128, 0));
            QCOMPARE(colour(today.row(), 0), QColor(128, 0, 0));
            QCOMPARE(colour(today.row(), 1), QColor(128, 128, 128));
            QCOMPARE(colour(1, 6), QColor(0, 0, 128));

            // The cursor takes the dates it lands on, and passes over a title.
            pressKey(Qt::Key_Right);
            QCOMPARE(fieldText(w, 21), QString("30/11/2010"));
            pressKey(Qt::Key_Down);
            QCOMPARE(currentCell(w, 10).row(), today.row() + 1);
            QCOMPARE(fieldText(w, 21), QString("30/11/2010"));
            pressKey(Qt::Key_Down);
            QCOMPARE(fieldText(w, 21), QString("30/11/2010")); // blank before 1 December
            pressKey(Qt::Key_Right);
            QCOMPARE(fieldText(w, 21), QString("01/12/2010"));

            // A date typed in the field: the grid goes there and takes the focus.
            QTest::mouseClick(ctl(w, 21), Qt::LeftButton);
            QCOMPARE(focused(), ctl(w, 21));
            pressKey(Qt::Key_Home);
            typeKeys("31122010");
            QTRY_COMPARE(focused(), grid);
            QCOMPARE(currentCell(w, 10).data().toString(), QString("31"));
            QCOMPARE(currentCell(w, 10).column(), 5);

            // "+" on the grid jumps to the "+" field; 1 day: next year's grid on 1 January.
            typeKeys("+");
            QCOMPARE(focused(), ctl(w, 22));
            typeKeys("1");
            pressKey(Qt::Key_Tab);
            QCOMPARE(focused(), grid);
            QCOMPARE(fieldText(w, 21), QString("01/01/2011"));
            QCOMPARE(rowsOf(w, 10).first(), QString("E|n|e|2|0|1|1"));
            QCOMPARE(currentCell(w, 10), grid->model()->index(1, 6));
            QCOMPARE(currentCell(w, 10).data().toString(), QString("01"));

            // Leaving "+" again without changing it adds the days again.
            pressKey(Qt::Key_Plus, Qt::KeypadModifier);
            QCOMPARE(focused(), ctl(w, 22));
            QCOMPARE(fieldText(w, 22), QString("1"));
            pressKey(Qt::Key_Return);
            QCOMPARE(focused(), grid);
            QCOMPARE(fieldText(w, 21), QString("02/01/2011"));
            QCOMPARE(currentCell(w, 10), grid->model()->index(2, 0));

            // "-" jumps to the "-" field, which sets "+" back to 0.
            typeKeys("-");
            QCOMPARE(focused(), ctl(w, 23));
            typeKeys("3");
            pressKey(Qt::Key_Return);
            QCOMPARE(focused(), grid);
            QCOMPARE(fieldText(w, 21), QString("30/12/2010"));
            QCOMPARE(fieldText(w, 22), QString("0"));
            QCOMPARE(fieldText(w, 23), QString("3"));
            QCOMPARE(rowsOf(w, 10).first(), QString("E|n|e|2|0|1|0"));
            QCOMPARE(currentCell(w, 10).data().toString(), QString("30"));

            // A date typed sets both day fields back to 0; an emptied date is refused.
            QTest::mouseClick(ctl(w, 21), Qt::LeftButton);
            pressKey(Qt::Key_Home);
            typeKeys("24122010");
            QTRY_COMPARE(focused(), grid);
            QCOMPARE(fieldText(w, 23), QString("0"));
            QTest::mouseClick(ctl(w, 21), Qt::LeftButton);
            pressKey(Qt::Key_A, Qt::ControlModifier);
            pressKey(Qt::Key_Delete);
            const int beeps = ui::beepCount();
            pressKey(Qt::Key_Tab);
            QCOMPARE(ui::beepCount(), beeps + 1);
            QCOMPARE(focused(), ctl(w, 21));
            reachedTheEnd = true;
            pressKey(Qt::Key_Escape);
        });
        CALENDARIO();
        QVERIFY(reachedTheEnd);

        // Opened again: the last date used, not today.
        reachedTheEnd = false;
        onNextDialog([&](QWidget *w) {
            QCOMPARE(fieldText(w, 21), QString("24/12/2010"));
            QTRY_COMPARE(focused(), ctl(w, 10));
            QCOMPARE(currentCell(w, 10).data().toString(), QString("24"));
            reachedTheEnd = true;
            click(w, 240);
        });
        CALENDARIO();
        QVERIFY(reachedTheEnd);
    }

    void eachToolOpensOnceAndTheOtherOverIt()
    {
        // Their hot keys reach them inside any window: the calendar opens over the
        // calculator, and neither opens a second time while it is open.
        QStringList opened;
        onNextDialog([&](QWidget *calculator) {
            opened << calculator->windowTitle();
            int inner = 0;
            onNextDialog([&](QWidget *calendar) {
                opened << calendar->windowTitle();
                QWidget *before = QApplication::activeModalWidget();
                CALENDARIO();
                CALCULADORA();
                inner = QApplication::activeModalWidget() == before ? 1 : 2;
                pressKey(Qt::Key_Escape);
            });
            CALENDARIO();
            QCOMPARE(inner, 1);
            CALCULADORA();
            QVERIFY(calculator->isVisible());
            click(calculator, 240);
        });
        CALCULADORA();
        QCOMPARE(opened, QStringList({"Calculadora de Q.O.R.", "Calendario de Q.O.R."}));
    }
};

ZARVENDO_QTEST_MAIN(TestUtilityDialogs)
#include "tst_utility_dialogs.moc"
