/*
 * Qt Test cases that drive ui::EditField inside a ui::Dialog with simulated keys and clicks,
 * checking the focus highlight, number editing against a picture, arrow-key navigation, validation
 * and change callbacks, the two-digit year window and typing over a field's content. Each test
 * builds a fresh Form and waits for its window to be active before any input. Form::focus and
 * Form::key both flush pending events, so a field's focus handling has run before the next check.
 * init runs before every test and resets the shared focus colour and core::Session's FHOY, which
 * later tests replace or rely on.
 */
#include "core/Session.h"
#include "support/QtTestMain.h"
#include "ui/Colors.h"
#include "ui/Dialog.h"
#include "ui/EditField.h"
#include "ui/Sound.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A dialog with three fields (text, number, date) and two buttons, shown and active.
struct Form
{
    // Declared first, so it exists when the constructor body adds controls to it; every pointer
    // below is filled from its add calls.
    ui::Dialog dialog{"Prueba"};
    ui::EditField *text = nullptr;
    ui::EditField *number = nullptr;
    ui::EditField *date = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *cancel = nullptr;
    // Incremented by the buttons' callbacks; tests read them to tell whether a click actually
    // reached the button's action.
    int accepted = 0;
    int cancelled = 0;

    Form()
    {
        text = dialog.addEdit(1);
        // Four '!' positions with "ABC" leave the last one free, which
        // fillingTheLastPositionMovesOn and enterAsksTheChangeCallbackOnlyAfterAChange use.
        text->setTextValue("ABC", "!!!!");
        number = dialog.addEdit(2);
        // Five digit positions plus a separator: 12345 shows as "12,345" while the field is not
        // focused.
        number->setNumberValue(12345, "##,###");
        // The second colour is the background, checked against ownBackground in the highlight
        // test.
        number->setColors(ui::kWhite, ui::kDarkGreen);
        date = dialog.addEdit(3);
        date->setDateValue(core::Date::fromYmd(2010, 11, 29));
        accept = dialog.addButton(151, "Aceptar", [this] { ++accepted; });
        // Cancel-type: leaving a field towards this button runs no validation, unlike Aceptar.
        cancel = dialog.addButton(
            161, "Cancelar", [this] { ++cancelled; }, ui::Dialog::Cancel);
        auto *layout = new QVBoxLayout(dialog.body());
        for (QWidget *w : {static_cast<QWidget *>(text),
                           static_cast<QWidget *>(number),
                           static_cast<QWidget *>(date),
                           static_cast<QWidget *>(accept),
                           static_cast<QWidget *>(cancel)})
            layout->addWidget(w);
        dialog.show();
        // Keyboard focus only works in the active window; ready() then waits until it really is
        // active.
        QApplication::setActiveWindow(&dialog);
    }
    // False if the window is not active within QTest's default timeout, so tests stop before
    // sending keys to nothing.
    bool ready() { return QTest::qWaitForWindowActive(&dialog); }
    void focus(QWidget *w)
    {
        // Gives focus programmatically, not by Tab or click, which
        // typingOverAFieldReachedByTabOrAClick treats as separate cases; processEvents lets the
        // field's focus-in work (highlight, unformatted text) finish first.
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Sent to whatever holds focus now, so a run of keys follows the focus as it moves between
        // controls.
        QTest::keyClick(QApplication::focusWidget(), k, m);
        QApplication::processEvents();
    }
};

} // namespace

class TestEditField : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // The focus colour is shared by all fields and one test swaps in a callback that captures
        // its own locals, so it is reset before each test.
        ui::EditField::setColorFocus(ui::kFocusYellow);
        // Fixes the reference date for the two-digit year window, so the date cases do not depend
        // on today's date.
        core::Session::instance().FHOY = core::Date::fromYmd(2024, 3, 15);
    }

    // Tabbing through a dialog: exactly one field shows the focus colour, and every field
    // it left shows its own background again.
    void exactlyOneFieldIsHighlightedWhileTabbing()
    {
        Form f;
        QVERIFY(f.ready());
        const QList<ui::EditField *> fields{f.text, f.number, f.date};
        // Captured before any field has focus, so they are each field's own colours and not the
        // highlight.
        QList<QColor> own, ownText;
        for (ui::EditField *field : fields) {
            own << field->ownBackground();
            ownText << field->palette().color(QPalette::Text);
        }
        QCOMPARE(own[1], ui::kDarkGreen);

        f.focus(f.text);
        // Six steps over five controls wrap around: text, number, date, accept, cancel, then text
        // again, so two steps land on buttons where no field may be highlighted.
        for (int step = 0; step < 6; ++step) {
            int highlighted = 0;
            for (int i = 0; i < fields.size(); ++i) {
                const QColor base = fields[i]->palette().color(QPalette::Base);
                if (fields[i]->hasFocus()) {
                    QCOMPARE(base, ui::kFocusYellow);
                    ++highlighted;
                } else {
                    QCOMPARE(base, own[i]);
                }
                // The text colour is kept while highlighted.
                QCOMPARE(fields[i]->palette().color(QPalette::Text), ownText[i]);
            }
            // On a button the expected count is 0, on a field exactly 1.
            const bool onField = fields.contains(QApplication::focusWidget());
            QCOMPARE(highlighted, onField ? 1 : 0);
            Form::key(Qt::Key_Tab);
        }
    }

    void numberShowsSeparatorsOnlyWhenNotFocused()
    {
        Form f;
        QVERIFY(f.ready());
        QCOMPARE(f.number->text(), QString("12,345"));
        f.focus(f.number);
        // Once focused, the number is shown as bare digits for editing, without separators.
        QCOMPARE(f.number->text(), QString("12345"));
        // The first digit typed at the start replaces the number.
        f.number->setCursorPosition(0);
        // The first digit at position 0 clears 12345, so the field holds only "5432".
        QTest::keyClicks(f.number, "5432");
        QCOMPARE(f.number->text(), QString("5432"));
        Form::key(Qt::Key_Tab);
        QCOMPARE(f.number->numberValue(), 5432.0);
        // Leaving stores 5432 and shows it formatted again.
        QCOMPARE(f.number->text(), QString("5,432"));
        // A digit beyond the picture's positions is refused.
        f.focus(f.number);
        // Focused it reads "5432"; at position 4 the "1" fills the fifth digit position to give
        // "54321" and the "9" has no position left.
        f.number->setCursorPosition(4);
        QTest::keyClicks(f.number, "19");
        QCOMPARE(f.number->text(), QString("54321"));
    }

    void upAndDownMoveThroughTheDialogsControls()
    {
        Form f;
        QVERIFY(f.ready());
        f.focus(f.date);
        // The date is the last field, so Down moves on to the Aceptar button.
        Form::key(Qt::Key_Down); // the last field: on to the next control
        QCOMPARE(QApplication::focusWidget(), f.accept);
        f.focus(f.number);
        Form::key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.text);
        Form::key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.number);
        // Return moves forward like Down: number to date.
        Form::key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.date);

        // A dialog with a single control keeps the focus where it is.
        ui::Dialog lone("Sola");
        auto *only = lone.addEdit(1);
        (new QVBoxLayout(lone.body()))->addWidget(only);
        lone.show();
        QApplication::setActiveWindow(&lone);
        QVERIFY(QTest::qWaitForWindowActive(&lone));
        only->setFocus();
        Form::key(Qt::Key_Down);
        // With only one control there is nowhere to move, so the focus stays on the field.
        QCOMPARE(QApplication::focusWidget(), only);
    }

    // The validation runs on every leave, changed or not; false keeps the focus; a click on
    // a normal button waits for it; leaving towards a cancel-type button runs none.
    void validationRunsOnEveryLeaveExceptTowardsCancel()
    {
        Form f;
        QVERIFY(f.ready());
        int validations = 0;
        bool allow = false;
        // Counts every call and answers with allow; both are captured by reference and live only
        // during this test.
        f.text->setValid([&] {
            ++validations;
            return allow;
        });
        f.focus(f.text);

        Form::key(Qt::Key_Tab);
        // With allow false, Tab runs the validation once and the focus stays on the text field.
        QCOMPARE(validations, 1);
        QCOMPARE(QApplication::focusWidget(), f.text);

        QTest::mouseClick(f.accept, Qt::LeftButton);
        QApplication::processEvents();
        // A click on Aceptar runs the validation again; it fails, so the button's action does not
        // run.
        QCOMPARE(validations, 2);
        QCOMPARE(f.accepted, 0);
        QCOMPARE(QApplication::focusWidget(), f.text);

        QTest::mouseClick(f.cancel, Qt::LeftButton);
        QApplication::processEvents();
        // Moving towards Cancelar skips the validation, so the count stays at 2 while its action
        // runs.
        QCOMPARE(validations, 2);
        QCOMPARE(f.cancelled, 1);

        allow = true;
        f.focus(f.text);
        Form::key(Qt::Key_Tab);
        QCOMPARE(validations, 3);
        // With allow true the validation passes and Tab reaches the number field.
        QCOMPARE(QApplication::focusWidget(), f.number);
        // Backtab leaves the number field, which has no validation, so only the following Tab from
        // text counts.
        Form::key(Qt::Key_Backtab);
        Form::key(Qt::Key_Tab); // left again without a change: validated again
        QCOMPARE(validations, 4);

        // A mnemonic press of a normal button also waits for the field.
        allow = false;
        f.focus(f.text);
        // click() gives no focus change, yet the action still waits for the field's validation.
        f.accept->click();
        QCOMPARE(f.accepted, 0);
        allow = true;
        f.accept->click();
        QCOMPARE(f.accepted, 1);
    }

    void datesAreTypedWithTheTwoDigitYearWindow()
    {
        Form f;
        QVERIFY(f.ready());
        struct Case
        {
            const char *typed;
            core::Date expected;
        };
        // FHOY in 2024: two-digit years fall in 1974..2073.
        const Case cases[] = {
            {"010210", core::Date::fromYmd(2010, 2, 1)},
            {"010280", core::Date::fromYmd(1980, 2, 1)},
            {"010273", core::Date::fromYmd(2073, 2, 1)},
            {"01021999", core::Date::fromYmd(1999, 2, 1)},
        };
        for (const Case &c : cases) {
            f.focus(f.date);
            // Clearing the field and starting at position 0 lets each case be typed from scratch.
            f.date->selectAll();
            QTest::keyClick(f.date, Qt::Key_Delete);
            f.date->setCursorPosition(0);
            QTest::keyClicks(f.date, c.typed);
            // Typing the last position may already have moved the focus on, so Tab is only sent if
            // it has not.
            if (QApplication::focusWidget() == f.date)
                Form::key(Qt::Key_Tab);
            QTRY_VERIFY(QApplication::focusWidget() != f.date);
            QCOMPARE(f.date->dateValue(), c.expected);
            // The shown text must match the date's own display form.
            QCOMPARE(f.date->text(), QString::fromStdString(c.expected.display()));
        }

        // An impossible date beeps and keeps the focus, even when typed to the end.
        const int beeps = ui::beepCount();
        f.focus(f.date);
        f.date->setCursorPosition(0);
        // 31 February cannot exist: one beep, the focus stays, and the stored value is still the
        // previous case's date.
        QTest::keyClicks(f.date, "31022010");
        QTRY_COMPARE(ui::beepCount(), beeps + 1);
        QCOMPARE(QApplication::focusWidget(), f.date);
        QCOMPARE(f.date->dateValue(), cases[3].expected);
    }

    // "Confirm" is off: typing the last position passes the focus on (through the
    // validation), and "!" upper-cases.
    void fillingTheLastPositionMovesOn()
    {
        Form f;
        QVERIFY(f.ready());
        f.focus(f.text);
        // Selecting all makes "abc" replace "ABC"; three of the four positions are filled, so the
        // focus stays.
        f.text->selectAll();
        QTest::keyClicks(f.text, "abc");
        QCOMPARE(QApplication::focusWidget(), f.text);
        QTest::keyClicks(f.text, "d");
        // The fourth character fills the template and the focus moves on by itself, after the
        // validation; QTRY waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), f.number);
        QCOMPARE(f.text->textValue(), QString("ABCD"));
    }

    void enterAsksTheChangeCallbackOnlyAfterAChange()
    {
        Form f;
        QVERIFY(f.ready());
        int changes = 0;
        // Counts calls and always answers false, which, when asked, keeps the focus in the field.
        f.text->setOnChange([&] {
            ++changes;
            return false;
        });
        f.focus(f.text);
        // Return without a change does not ask the callback and simply moves on.
        Form::key(Qt::Key_Return);
        QCOMPARE(changes, 0);
        QCOMPARE(QApplication::focusWidget(), f.number);
        f.focus(f.text);
        f.text->setCursorPosition(3);
        // Filling the last position moves on by itself and does not ask the callback either.
        QTest::keyClicks(f.text, "z");
        QTRY_COMPARE(QApplication::focusWidget(), f.number); // filled: moved on by itself
        QCOMPARE(changes, 0);
        f.focus(f.text);
        f.text->setCursorPosition(3);
        // Backspace removes the fourth character, so the following Return asks the callback once,
        // and its false keeps the focus.
        QTest::keyClick(f.text, Qt::Key_Backspace);
        Form::key(Qt::Key_Return);
        QCOMPARE(changes, 1);
        QCOMPARE(QApplication::focusWidget(), f.text);
    }

    // What a person types replaces what the field holds when it was reached from the
    // keyboard, or, in a number or a date, right after the click that brought the focus;
    // a refused value stays selected, to be typed over.
    void typingOverAFieldReachedByTabOrAClick_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("reach");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text by Tab") << "text"
                                     << "tab"
                                     << "z"
                                     << "Z";
        QTest::newRow("number by Shift+Tab") << "number"
                                             << "backtab"
                                             << "7"
                                             << "7";
        QTest::newRow("date by Tab") << "date"
                                     << "tab"
                                     << "05122026"
                                     << "05/12/2026";
        // Typed without separators, the date is shown with them.
        QTest::newRow("date clicked mid-year") << "date"
                                               << "click"
                                               << "05122026"
                                               << "05/12/2026";
        QTest::newRow("number clicked at its end") << "number"
                                                   << "click"
                                                   << "42"
                                                   << "42";
        // The field is first given "99", refused on leaving; what is typed next must replace the
        // selected rejected text.
        QTest::newRow("date refused, typed again") << "date"
                                                   << "refused"
                                                   << "05122026"
                                                   << "05/12/2026";
    }
    void typingOverAFieldReachedByTabOrAClick()
    {
        QFETCH(QString, field);
        QFETCH(QString, reach);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Form f;
        QVERIFY(f.ready());
        // Row names map to fields; any name other than "text" or "number" selects the date.
        ui::EditField *target = field == "text" ? f.text : field == "number" ? f.number : f.date;
        if (reach == "tab" || reach == "backtab") {
            // From the control on the far side, as a person moves.
            f.focus(reach == "tab" ? target->previousInFocusChain() : target->nextInFocusChain());
            Form::key(reach == "tab" ? Qt::Key_Tab : Qt::Key_Backtab,
                      reach == "tab" ? Qt::NoModifier : Qt::ShiftModifier);
        } else if (reach == "click") {
            f.focus(f.accept);
            // Clicked 20 pixels right of centre, after the focus was on Aceptar, so the click
            // itself brings the focus.
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center() + QPoint(20, 0));
        } else {
            f.focus(target);
            QTest::keyClicks(target, "99");
            Form::key(Qt::Key_Tab); // 99/  /   is no date: refused, the focus stays
        }
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), target);
        // One keyClick per character, each sent to the target, as its own key press.
        for (const QChar c : typed)
            QTest::keyClick(target, c.toLatin1());
        // trimmed removes any padding the field's display adds around the value.
        QCOMPARE(target->displayText().trimmed(), shown);
    }

    void focusColourMayComeFromACallbackAndCaretIsRemembered()
    {
        Form f;
        QVERIFY(f.ready());
        int asked = 0;
        // Each call returns a brighter red, so the colour shows how many times the field asked.
        ui::EditField::setColorFocus([&] { return QColor(10 * ++asked, 0, 0); });
        f.focus(f.number);
        QCOMPARE(f.number->palette().color(QPalette::Base), QColor(10 * asked, 0, 0));
        f.number->setCursorPosition(2);
        // Tab moves to the date, which asks once more; the number goes back to its own dark green.
        Form::key(Qt::Key_Tab);
        QCOMPARE(f.number->palette().color(QPalette::Base), ui::kDarkGreen);
        f.focus(f.number);
        QCOMPARE(f.number->palette().color(QPalette::Base), QColor(10 * asked, 0, 0));
        QCOMPARE(asked, 3); // number, date, number again: asked at each focus gain
        // Coming back restores the caret where it was left, at 2.
        QCOMPARE(f.number->cursorPosition(), 2);
    }
};

ZARVENDO_QTEST_MAIN(TestEditField)
#include "tst_editfield.moc"
