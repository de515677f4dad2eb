#pragma once

#include "support/ScriptedMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <string>

// A window driven as a person drives it: every key goes to the widget that has the focus
// now (QApplication::focusWidget()), a control is reached with Tab or Shift+Tab, and a
// click lands on a control's centre. Nothing here sets a value or moves the focus itself.
namespace testsupport {

inline QWidget *focused()
{
    return QApplication::focusWidget();
}

// One key to the focused widget; what it sets off (a field filled to its end moving on by
// itself) happens before the next key.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *to = focused();
    if (!to) {
        reportFailure("a key with no widget focused");
        return;
    }
    QTest::keyClick(to, Qt::Key(key), modifiers);
    QApplication::processEvents();
}

// Types `text`, one character at a time, into whatever has the focus at each keystroke.
inline void typeKeys(const QString &text)
{
    for (const QChar c : text) {
        QWidget *to = focused();
        if (!to) {
            reportFailure("typing with no widget focused");
            return;
        }
        QTest::keyClick(to, c.toLatin1());
        QApplication::processEvents();
    }
}

// Presses Tab (or Shift+Tab) until `target` has the focus; false, after a failure report,
// when `limit` presses do not get there.
inline bool tabTo(QWidget *target, bool forward = true, int limit = 40)
{
    for (int i = 0; i < limit && focused() != target; ++i)
        press(forward ? Qt::Key_Tab : Qt::Key_Backtab,
              forward ? Qt::NoModifier : Qt::ShiftModifier);
    if (focused() == target)
        return true;
    reportFailure("Tab did not reach " + target->objectName().toStdString());
    return false;
}

// How many Tab (or Shift+Tab) presses take the focus from `from` to `to` in their window,
// counting the controls Tab stops at; -1 when they never get there.
inline int tabDistance(QWidget *from, QWidget *to, bool forward)
{
    QWidget *w = from;
    for (int steps = 1; steps < 200; ++steps) {
        do {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        } while (w && w != from
                 && (w->window() != from->window() || w->focusProxy()
                     || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
                     || !w->isVisibleTo(from->window())));
        if (!w || w == from)
            return -1;
        if (w == to)
            return steps;
    }
    return -1;
}

// Reaches `target` the short way round, with Tab or Shift+Tab, as a person does.
inline bool reach(QWidget *target)
{
    QWidget *from = focused();
    if (!from) {
        reportFailure("nothing focused to move from");
        return false;
    }
    if (from == target)
        return true;
    const int ahead = tabDistance(from, target, true);
    const int behind = tabDistance(from, target, false);
    if (ahead < 0 && behind < 0) {
        reportFailure("Tab never reaches " + target->objectName().toStdString());
        return false;
    }
    const bool forward = behind < 0 || (ahead >= 0 && ahead <= behind);
    return tabTo(target, forward);
}

// Whether `field` is typed up to its last position (its "editLength" property, when it has
// one) and so moved on by itself, or showed why it refuses the value.
inline bool isFull(const QWidget *field)
{
    const auto *edit = qobject_cast<const QLineEdit *>(field);
    const int length = field->property("editLength").toInt();
    if (!edit || length <= 0 || !field->property("movesOnWhenFull").toBool())
        return false;
    QString shown = edit->displayText();
    if (!edit->inputMask().isEmpty())
        shown.remove(' ');
    return shown.size() >= length;
}

// Types `text` into the focused field and leaves it with Tab, as a person does: unless the
// field filled up (it moved on by itself, or refused the value with a message).
inline void fill(const QString &text)
{
    QWidget *field = focused();
    typeKeys(text);
    if (focused() == field && !isFull(field))
        press(Qt::Key_Tab);
}

// A click on the centre of `control`.
inline void clickCentre(QWidget *control)
{
    QTest::mouseClick(control, Qt::LeftButton);
    QApplication::processEvents();
}

// Offscreen there is no window manager to give the keyboard to a window that comes up, or
// back to one when a window over it closes, as a desktop does: the test asks for it. The
// window's focused control comes back with it.
inline bool reactivate(QWidget *window)
{
    window->activateWindow();
    for (int waited = 0; QApplication::activeWindow() != window && waited < 2000; waited += 10)
        QTest::qWait(10);
    return QApplication::activeWindow() == window;
}

} // namespace testsupport
