/*
 * Turns Qt key events into the key codes of utilities/Keys.h for the desk tools. keyCode filters
 * before it maps. First, keys held with Control, Alt or Meta give 0, so such a chord never reads
 * as a digit. Then function keys, Escape, Tab and lone modifiers give 0. Only after that are
 * digits, operators, Enter and Backspace mapped, with a separate code for keys typed on the
 * keypad. isNavigationKey only looks at the key itself, whatever modifiers are held.
 */
#include "utilities/dialogs/DeskTools.h"

#include "utilities/Keys.h"

#include <QKeyEvent>

namespace utilities {

int keyCode(const QKeyEvent *event)
{
    const int key = event->key();
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F35) || key == Qt::Key_Escape || key == Qt::Key_Tab
        || key == Qt::Key_Backtab)
        return 0;
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return 0;
    default:
        break;
    }
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (keypad ? keys::kPad0 : keys::kDigit0) + (key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Plus:
        return keypad ? keys::kPadAdd : keys::kPlus;
    case Qt::Key_Minus:
        return keypad ? keys::kPadSubtract : keys::kMinus;
    case Qt::Key_Asterisk:
        // Asterisk and slash give the keypad operator codes wherever they are typed.
        return keys::kPadMultiply;
    case Qt::Key_Slash:
        return keys::kPadDivide;
    case Qt::Key_Period:
        return keypad ? keys::kPadDecimal : keys::kPeriod;
    case Qt::Key_Comma:
        // Keypads of Spanish layouts type a comma with their decimal key.
        return keypad ? keys::kPadDecimal : -1;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return keys::kReturn;
    case Qt::Key_Backspace:
        return keys::kBackspace;
    default:
        // Any key not listed, such as a letter, is refused with -1.
        return -1;
    }
}

bool isNavigationKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace utilities
