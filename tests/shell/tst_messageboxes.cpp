/*
 * Checks how shell::MessageBox sizes and lays itself out and how it wraps long lines, then drives
 * the shell::MessageBoxes calls qormsg, error and pregunta end to end. Those calls block on a
 * modal dialog, so each test first registers a callback with testsupport::onNextModal. The
 * callback reads the open dialog into local variables (often through look()) and then closes it
 * with a button, Escape or the close box. The assertions run after the blocking call returns.
 * initTestCase sets the session's FHOY date once, before every test.
 */
#include "core/Session.h"
#include "shell/MessageBoxes.h"
#include "support/ModalDialogs.h"
#include "support/QtTestMain.h"
#include "ui/Colors.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

namespace {

// Gives the pixel width of a text in the box's own font, so expected widths follow whatever font
// the platform supplies instead of fixed numbers.
int advance(const QString &text)
{
    return QFontMetrics(shell::MessageBox::boxFont()).horizontalAdvance(text);
}

// Returns the button texts in the order buttons() gives them, keeping the '&' mnemonic markers
// that the expected lists also contain.
QStringList labels(const shell::MessageBox &box)
{
    QStringList out;
    for (QPushButton *b : box.buttons())
        out << b->text();
    return out;
}

// What a box showed, read while it was open.
struct Seen
{
    QString caption, text;
    QStringList buttons;
    bool icon = false;
};

// An empty Seen comes back for any widget that is not a MessageBox, so the later comparisons fail
// instead of dereferencing null. This is called inside the modal callback because the box no
// longer exists once the blocking call returns.
Seen look(QWidget *w)
{
    auto *box = qobject_cast<shell::MessageBox *>(w);
    if (!box)
        return {};
    return {box->windowTitle(),
            box->textBox()->toPlainText(),
            labels(*box),
            box->iconLabel() != nullptr};
}

} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { core::Session::instance().FHOY = core::Date::fromYmd(2024, 3, 15); }

    // A one-line text: the box is as wide as the caption + 80, the button roughly centred,
    // the box centred on the screen and the pointer on the button.
    void aOneLineBoxFollowsItsCaption()
    {
        const QString caption = "Falta un archivo para trabajar con este sistema";
        shell::MessageBox box("AL", "Hola", caption, {});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.width(), advance(caption) + 80);
        QCOMPARE(box.height(), 144); // 1.7 x 14 + (20 + 50) + 50
        QCOMPARE(labels(box), QStringList{"&Aceptar"});
        QPushButton *button = box.buttons().front();
        QCOMPARE(button->width(), 100);
        QCOMPARE(button->height(), 24);
        // QRect::right() is x + width - 1, hence the extra -1 to get the true gap between the
        // button's last pixel and the box's edge.
        const int leftGap = button->x(), rightGap = box.width() - button->geometry().right() - 1;
        // Centred but for the (count + 14) pixels the layout leaves on the right.
        QVERIFY(std::abs(rightGap - leftGap - 15) <= 1);
        QVERIFY(box.iconLabel());
        QCOMPARE(box.textBox()->geometry().topLeft(), QPoint(70, 25));
        const QRect screen = box.screen()->availableGeometry();
        // A tolerance of 2 in Manhattan distance absorbs the half-pixel rounding when an odd width
        // or height is centred.
        QVERIFY((box.geometry().center() - screen.center()).manhattanLength() <= 2);
        // QTRY_COMPARE polls until the pointer move has been processed rather than testing once
        // right after showing.
        QTRY_COMPARE(QCursor::pos(), button->mapToGlobal(button->rect().center()));
    }

    // Each row gives the expected text-area height and width and whether each scroll bar shows.
    // 200 lines cap the height at 400 and need a vertical bar. One 70-'W' line is capped at 500
    // wide and 100 high with both bars. Three short lines fit in 42 pixels with no bar.
    void longTextsScroll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<bool>("horizontal");
        QStringList many;
        for (int i = 1; i <= 200; ++i)
            many << QString("Renglon %1").arg(i);
        const QString wide(70, 'W');
        QTest::newRow("200 lines")
            << many.join("\r\n") << 400 << advance("Renglon 200") + 10 << true << false;
        QTest::newRow("wider than 500") << wide << 100 << 500 << true << true;
        QTest::newRow("three short lines")
            << "Uno\r\nDos\r\nTres" << 42 << advance("Tres") + 10 << false << false;
    }
    void longTextsScroll()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(bool, vertical);
        QFETCH(bool, horizontal);
        // Guards the "wider than 500" row: if 70 'W's fit in 500 pixels in this font, that row
        // would not reach the width cap at all.
        QVERIFY(advance(QString(70, 'W')) > 500);
        shell::MessageBox box("IN", text, {}, {});
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QPlainTextEdit *area = box.textBox();
        QCOMPARE(area->height(), height);
        QCOMPARE(area->width(), width);
        QCOMPARE(area->verticalScrollBar()->isVisible(), vertical);
        QCOMPARE(area->horizontalScrollBar()->isVisible(), horizontal);
        // The button sits 50 pixels below the text area, with a 20-pixel floor for the area's
        // height. For example, 400 gives y 450 and 42 gives 92.
        QCOMPARE(box.buttons().front()->y(), std::max(height, 20) + 50);
        // A zero maximum confirms that the content really fits, not only that the bar is hidden.
        if (!vertical) // everything fits without scrolling
            QCOMPARE(area->verticalScrollBar()->maximum(), 0);
    }

    void wrapsAtSeventyCharacters()
    {
        const QString sentence = "Para hacer aun mas interesante la premiacion, el sistema te "
                                 "permite hacer una subasta de participantes entre los propios "
                                 "jugadores.\r\n\r\nDeseas hacerlo?  ";
        // Worked case: the first line is "Para ... te permite", 67 characters. Adding " hacer"
        // would give 73, more than 70, so the break comes before "hacer". The "\r\n\r\n" yields
        // the empty third line, and the trailing spaces are dropped from the last.
        const QStringList lines = shell::MessageBox::wrap(sentence);
        QCOMPARE(lines.size(), 4);
        for (const QString &line : lines)
            QVERIFY(line.size() <= 70 && !line.endsWith(' '));
        QCOMPARE(lines[0],
                 QString("Para hacer aun mas interesante la premiacion, el sistema te permite"));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QString("Deseas hacerlo?"));
        // A 75-character run with no space is cut hard at 70, leaving 5 for the next line.
        QCOMPARE(shell::MessageBox::wrap(QString(75, 'x')),
                 (QStringList{QString(70, 'x'), QString(5, 'x')}));
    }

    // The answers by kind, button and closing without a button.
    void answersByKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("press"); // 0: closed with Escape, -1: with the close box
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("caption");
        // The two lists differ only in order. The row's press value is a 1-based index into that
        // order, so NY with press 2 hits "&Si" and answers true.
        const QStringList ny{"&No", "&Si"}, yn{"&Si", "&No"}, ok{"&Aceptar"};
        QTest::newRow("NY no") << "NY" << 1 << false << ny << "Confirma";
        QTest::newRow("NY si") << "NY" << 2 << true << ny << "Confirma";
        // Closing a box without a button never confirms a step that cannot be undone.
        QTest::newRow("NY escape") << "NY" << 0 << false << ny << "Confirma";
        QTest::newRow("NY close box") << "NY" << -1 << false << ny << "Confirma";
        QTest::newRow("YN si") << "YN" << 1 << true << yn << "Confirma";
        QTest::newRow("YN no") << "YN" << 2 << false << yn << "Confirma";
        QTest::newRow("YN escape") << "YN" << 0 << false << yn << "Confirma";
        QTest::newRow("YN close box") << "YN" << -1 << false << yn << "Confirma";
        QTest::newRow("AL") << "AL" << 1 << false << ok << "Alerta";
        QTest::newRow("IN") << "IN" << 1 << false << ok << "Aviso";
        QTest::newRow("ST") << "ST" << 0 << false << ok << "Alto";
    }
    void answersByKind()
    {
        QFETCH(QString, kind);
        QFETCH(int, press);
        QFETCH(bool, answer);
        QFETCH(QStringList, buttons);
        QFETCH(QString, caption);
        // The address given here reappears in the error report text that
        // anUnknownKindIsReportedAndShownWithOk checks.
        shell::MessageBoxes boxes("soporte@club.example");
        Seen seen;
        testsupport::onNextModal([&](QWidget *w) {
            seen = look(w);
            auto *box = qobject_cast<shell::MessageBox *>(w);
            if (press == 0)
                QTest::keyClick(w, Qt::Key_Escape);
            else if (press < 0)
                w->close();
            else
                QTest::mouseClick(box->buttons()[press - 1], Qt::LeftButton);
        });
        QCOMPARE(boxes.qormsg(kind.toStdString(), "Mensaje", {}, {}), answer);
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.caption, caption);
        QVERIFY(seen.icon);
    }

    void anUnknownKindIsReportedAndShownWithOk()
    {
        shell::MessageBoxes boxes("soporte@club.example");
        // The tone count is read before the call so the check below can require exactly one more
        // tone sequence.
        const int tones = ui::toneSequenceCount();
        Seen report, shown;
        // An unknown kind opens two modal boxes in turn. The second callback is registered only
        // inside the first, so it catches the second box and not the first. The first box is
        // closed after that registration.
        testsupport::onNextModal([&](QWidget *w) {
            report = look(w);
            testsupport::onNextModal([&](QWidget *second) {
                shown = look(second);
                second->close();
            });
            w->close();
        });
        // Even after both boxes, an unknown kind answers false.
        QCOMPARE(boxes.qormsg("XX", "Hola", "Prueba", {}), false);
        QCOMPARE(report.caption, QString("ERROR EN EL SISTEMA"));
        QCOMPARE(report.text,
                 QString("Opcion no contemplada en: QORMsg() donde: \"Tipo\"=XX.\n"
                         "Si persiste el error, reportalo a: soporte@club.example"));
        QCOMPARE(ui::toneSequenceCount(), tones + 1);
        // The message itself is still shown, with only "&OK" and no icon. Its text is the second
        // argument, "Hola".
        QCOMPARE(shown.buttons, QStringList{"&OK"});
        QVERIFY(!shown.icon);
        QCOMPARE(shown.text, QString("Hola"));
    }

    void errorBeepsAndAddsThePeriod()
    {
        shell::MessageBoxes boxes;
        const int beeps = ui::beepCount();
        Seen seen;
        testsupport::onNextModal([&](QWidget *w) {
            seen = look(w);
            w->close();
        });
        boxes.error("hay un jugador en blanco", "Actu_CEJ_CJ");
        // The count must rise by exactly one, so error beeps once per call.
        QCOMPARE(ui::beepCount(), beeps + 1);
        QCOMPARE(seen.caption, QString("ERROR"));
        QCOMPARE(seen.text, QString("hay un jugador en blanco."));
        QCOMPARE(seen.buttons, QStringList{"&Aceptar"});
        QVERIFY(seen.icon);
        QVERIFY(!boxes.supportAddress().isEmpty());
    }

    // PREGUNTA edits the value through its mask and gives it back however it closes.
    void preguntaEditsTheValue_data()
    {
        // Each row gives the expected edit length, the keys typed from the field's start, how the
        // dialog closes and the value returned. "ABC" is 3 long and typing "xy" over it gives
        // "xyC". Six date digits give "01/02/2010". With mask "##", typing "9" gives 9 and not a
        // two-digit number.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("answer");
        QTest::newRow("7, no mask") << "number"
                                    << "" << 1 << "5"
                                    << "button"
                                    << "5";
        QTest::newRow("7, mask ##") << "number"
                                    << "##" << 2 << "42"
                                    << "escape"
                                    << "42";
        QTest::newRow("7, mask ##, one digit") << "number"
                                               << "##" << 2 << "9"
                                               << "close"
                                               << "9";
        QTest::newRow("text") << "text"
                              << "" << 3 << "xy"
                              << "escape"
                              << "xyC";
        QTest::newRow("date") << "date"
                              << "" << 10 << "010210"
                              << "button"
                              << "01/02/2010";
    }
    void preguntaEditsTheValue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mask);
        QFETCH(int, length);
        QFETCH(QString, typed);
        QFETCH(QString, close);
        QFETCH(QString, answer);
        // The default value is the double alternative of the variant, replaced for the text and
        // date rows. The result is read back with std::get of the same alternative.
        core::PromptValue value = 7.0;
        if (kind == "text")
            value = std::string("ABC");
        else if (kind == "date")
            value = core::Date::fromYmd(2010, 11, 29);

        shell::MessageBoxes boxes;
        int editLength = -1;
        QString title;
        bool pointerOnButton = false;
        QColor questionBackground;
        bool monospace = false;
        testsupport::onNextModal([&](QWidget *w) {
            auto *question = qobject_cast<shell::Question *>(w);
            // Control 151 is the accept button. The pointer is expected at its centre, as with
            // MessageBox.
            QWidget *accept = question->control(151);
            pointerOnButton = QCursor::pos() == accept->mapToGlobal(accept->rect().center());
            title = w->windowTitle();
            questionBackground = question->questionBox()->palette().color(QPalette::Base);
            monospace = QFontInfo(question->questionBox()->font()).fixedPitch()
                        && question->questionBox()->font().pixelSize() == 15;
            ui::EditField *field = question->field();
            editLength = field->editLength();
            field->setFocus();
            // Starting at position 0 makes the typed keys replace the initial value from its first
            // character, which the "xyC" and date rows rely on.
            field->setCursorPosition(0);
            QTest::keyClicks(field, typed);
            // Delivers the typed keys before the dialog is closed, so the returned value reflects
            // them.
            QApplication::processEvents();
            if (close == "escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (close == "close")
                w->close();
            else
                QTest::mouseClick(accept, Qt::LeftButton);
        });
        const core::PromptValue result
            = boxes.pregunta("Cuantos jugadores participaran en el torneo?",
                             value,
                             mask.toStdString(),
                             "Definir No. de participantes",
                             "Torn_Lar_De");
        // Every value is compared after the blocking call, because the callback only records them.
        QCOMPARE(editLength, length);
        QCOMPARE(title, QString("Definir No. de participantes"));
        QVERIFY(pointerOnButton);
        QCOMPARE(questionBackground, ui::kLightGrey);
        QVERIFY(monospace);
        if (kind == "number")
            QCOMPARE(QString::number(std::get<double>(result)), answer);
        else if (kind == "text")
            QCOMPARE(QString::fromStdString(std::get<std::string>(result)), answer);
        else
            QCOMPARE(QString::fromStdString(std::get<core::Date>(result).display()), answer);
    }

    // A question of many lines shows them all: the box grows instead of scrolling, and the
    // field and button stay below the text.
    void preguntaShowsEveryLineOfALongQuestion()
    {
        QString text = "Cuantos participantes tendra el torneo?";
        // Nine more lines join the first, giving ten lines in total.
        for (int n = 4; n <= 12; ++n)
            text += QString("\r\n%1 participantes").arg(n);
        shell::MessageBoxes boxes;
        int scrollRange = -1;
        bool fieldBelow = false, buttonBelow = false;
        testsupport::onNextModal([&](QWidget *w) {
            auto *question = qobject_cast<shell::Question *>(w);
            QTextEdit *box = question->questionBox();
            // A maximum of 0 means the text box needs no scrolling: it grew to hold every line.
            scrollRange = box->verticalScrollBar()->maximum();
            fieldBelow = question->field()->geometry().top() >= box->geometry().bottom();
            buttonBelow = question->control(151)->geometry().top()
                          >= question->field()->geometry().bottom();
            QTest::mouseClick(question->control(151), Qt::LeftButton);
        });
        // Only the layout is checked here, so the returned value is ignored.
        boxes.pregunta(text.toStdString(), 8.0, "99", "Definir No. de participantes", {});
        QCOMPARE(scrollRange, 0);
        QVERIFY(fieldBelow);
        QVERIFY(buttonBelow);
    }
};

ZARVENDO_QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
