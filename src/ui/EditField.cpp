/*
 * Implements EditField, a line edit holding one text, number or date value that is checked on each
 * way the focus can leave it. The set*Value methods choose the kind, picture, length and
 * validator, then show the value. focusInEvent starts editing, paints the shared focus colour and
 * installs an application-wide event filter. The key handlers route every leave through leaveTo
 * and approveLeave, which take the typed text with takeValue and then run the validation callback.
 * A leave by click that is refused is undone on the next event-loop turn, while the filter
 * swallows the clicked control's mouse events. The focus colour and g_restoringFocus are shared by
 * all fields.
 */
#include "ui/EditField.h"

#include "core/Session.h"
#include "ui/Colors.h"
#include "ui/Sound.h"

#include <QApplication>
#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QValidator>

namespace ui {

namespace {

// The single focus-colour setting for the whole program: a set callback takes precedence over
// colour, and `on` decides whether highlight paints anything at all.
struct FocusColour
{
    bool on = false;
    QColor colour = kFocusYellow;
    std::function<QColor()> callback;
};

FocusColour &focusColour()
{
    // A function-local static, so the setting is built on first use and every field reads the same
    // instance.
    static FocusColour f;
    return f;
}

// Set while a refused leave puts the focus back, so that the field it is taken from does
// not run its own validation in turn.
bool g_restoringFocus = false;

// Dynamic property names stored on any QWidget, so the cancel type and status text can be attached
// to controls that are not EditFields.
const char *const kCancelProperty = "zarvendoCancelType";
const char *const kStatusProperty = "zarvendoStatusText";

// Text templates: each typed character checked and transformed at its position.
class TextPictureValidator : public QValidator
{
public:
    TextPictureValidator(const Picture &picture, QObject *parent)
        : QValidator(parent)
        , m_picture(picture)
    {}
    // Checks every character against its position in the template and rewrites it in place. A
    // single refused character rejects the whole input, so the key that produced it is dropped;
    // the result is never Intermediate.
    State validate(QString &input, int &) const override
    {
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (!m_picture.acceptsChar(int(i), input[i]))
                return Invalid;
            input[i] = m_picture.transformChar(int(i), input[i]);
        }
        return Acceptable;
    }

private:
    // Held by value, so each validator keeps the picture it was built with even after the field
    // installs another one.
    Picture m_picture;
};

class NumberPictureValidator : public QValidator
{
public:
    NumberPictureValidator(const Picture &picture, QObject *parent)
        : QValidator(parent)
        , m_picture(picture)
    {}
    State validate(QString &input, int &) const override
    {
        // The whole text is judged at once, with no Intermediate state: any partial entry must
        // itself pass acceptsNumberText, or the keystroke is refused.
        return m_picture.acceptsNumberText(input) ? Acceptable : Invalid;
    }

private:
    Picture m_picture;
};

int currentYear()
{
    const core::Date today = core::Session::instance().FHOY;
    // When the session date is empty, the system clock's year is used instead; the result is
    // passed to Date::fromDisplay when a typed date is read.
    return today.isEmpty() ? QDate::currentDate().year() : today.year();
}

QString rightTrimmed(const QString &s)
{
    qsizetype n = s.size();
    // Only trailing blanks are removed, because text values are stored padded to the field length;
    // leading blanks stay part of the value.
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.left(n);
}

// Focus moves that are not the user leaving the field: another window came forward (a
// message box shown by a callback), a menu opened, or the dialog is going away.
bool isWindowFocusReason(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason
           || reason == Qt::MenuBarFocusReason;
}

} // namespace

EditField::EditField(QWidget *parent)
    : QLineEdit(parent)
{
    // textEdited fires only for user edits, not for setText, so onTextEdited reacts only to
    // typing.
    connect(this, &QLineEdit::textEdited, this, &EditField::onTextEdited);
    // The field starts as an empty text with no template, which gives m_length 0.
    setTextValue(QString());
}

EditField::~EditField()
{
    // The filter is installed on the application while the field edits; removing it here covers a
    // field destroyed while it still holds the focus.
    qApp->removeEventFilter(this);
}

// ---- value ---------------------------------------------------------------------------

void EditField::setTextValue(const QString &value, const QString &picture)
{
    m_kind = Kind::Text;
    m_picture = Picture(picture);
    // Without a template the length comes from the value itself: setting "abc" with no picture
    // gives a length of 3.
    m_length = m_picture.textLength() > 0 ? m_picture.textLength() : int(value.size());
    // Truncated to the length and padded with blanks: "ab" in a template of length 5 is stored as
    // "ab   ".
    m_text = m_picture.transformText(value.left(m_length)).leftJustified(m_length, ' ');
    setInputMask(QString());
    setValidator(new TextPictureValidator(m_picture, this));
    setMaxLength(std::max(m_length, 0));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    showValue();
}

void EditField::setNumberValue(double value, const QString &picture)
{
    m_kind = Kind::Number;
    m_picture = Picture(picture);
    m_number = value;
    m_length = m_picture.numberEditLength();
    setInputMask(QString());
    setValidator(new NumberPictureValidator(m_picture, this));
    // 32767 is QLineEdit's default maximum, so a number's length is left entirely to its
    // validator.
    setMaxLength(32767);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    showValue();
}

void EditField::setDateValue(const core::Date &value)
{
    m_kind = Kind::Date;
    m_picture = Picture();
    m_date = value;
    m_length = 10;
    setValidator(nullptr);
    // The validator is removed and the mask alone governs typing: digits in fixed dd/mm/yyyy
    // slots, with a blank shown for each untyped one, ten characters in all.
    setInputMask("00/00/0000; ");
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    showValue();
}

void EditField::setValue(const core::PromptValue &value, const QString &picture)
{
    // Dispatches on the variant's alternative. Whatever is neither a string nor a double is read
    // as a Date, and std::get throws if it is not one.
    if (const auto *s = std::get_if<std::string>(&value))
        setTextValue(QString::fromStdString(*s), picture);
    else if (const auto *d = std::get_if<double>(&value))
        setNumberValue(*d, picture);
    else
        setDateValue(std::get<core::Date>(value));
}

core::PromptValue EditField::value() const
{
    switch (m_kind) {
    case Kind::Number:
        return m_number;
    case Kind::Date:
        return m_date;
    default:
        return m_text.toStdString();
    }
}

int EditField::editLength() const
{
    return m_kind == Kind::Text && m_picture.isEmpty() && m_length == 0 ? 0 : m_length;
}

QString EditField::formatted(bool editing) const
{
    switch (m_kind) {
    case Kind::Number:
        if (editing)
            return m_picture.editNumber(m_number);
        return m_picture.formatNumber(m_number).trimmed();
    case Kind::Date:
        return QString::fromStdString(m_date.display());
    default:
        return rightTrimmed(m_text);
    }
}

void EditField::showValue()
{
    // Blocks signals so that listeners to textChanged do not see the reformatting as a change of
    // value.
    const QSignalBlocker block(this);
    setText(formatted(m_editing));
}

bool EditField::takeValue()
{
    switch (m_kind) {
    case Kind::Number:
        // Text that does not parse becomes 0 instead of refusing the leave, so only a date can
        // make takeValue fail.
        m_number = Picture::parseNumber(text()).value_or(0.0);
        break;
    case Kind::Date: {
        // Reads the masked text as displayed, separators and blanks included. A date that fails to
        // parse leaves m_date unchanged and emits no valueTaken.
        const auto date = core::Date::fromDisplay(displayText().toStdString(), currentYear());
        if (!date)
            return false;
        m_date = *date;
        break;
    }
    default:
        // Applies the same truncation and padding as setTextValue, so textValue keeps exactly
        // m_length characters.
        m_text = m_picture.transformText(text().left(m_length)).leftJustified(m_length, ' ');
        break;
    }
    emit valueTaken();
    return true;
}

// ---- callbacks -----------------------------------------------------------------------

void EditField::evaluateWhen()
{
    // Without a when-callback, the enabled state is left as it was.
    if (m_when)
        setEnabled(m_when());
}

// ---- colours -------------------------------------------------------------------------

void EditField::setColors(const QColor &text, const QColor &background)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, text);
    // While the field is highlighted, the palette's Base holds the focus colour. The new
    // background is therefore stored, and highlight(false) applies it later.
    if (m_highlighted)
        m_savedBase = background;
    else
        p.setColor(QPalette::Base, background);
    setPalette(p);
}

QColor EditField::ownBackground() const
{
    return m_highlighted ? m_savedBase : palette().color(QPalette::Base);
}

void EditField::setColorFocus(const QColor &colour)
{
    focusColour().on = true;
    focusColour().colour = colour;
    // Clearing the callback lets the fixed colour take effect.
    focusColour().callback = nullptr;
}

void EditField::setColorFocus(std::function<QColor()> colour)
{
    focusColour().on = true;
    // The fixed colour is kept but goes unused while a callback is set.
    focusColour().callback = std::move(colour);
}

void EditField::setColorFocusOn(bool on)
{
    focusColour().on = on;
}

bool EditField::colorFocusOn()
{
    return focusColour().on;
}

QColor EditField::colorFocus()
{
    const FocusColour &f = focusColour();
    return f.callback ? f.callback() : f.colour;
}

void EditField::highlight(bool on)
{
    // Repeated calls do nothing, so m_savedBase is never overwritten with the focus colour itself.
    if (on == m_highlighted)
        return;
    QPalette p = palette();
    if (on) {
        // With the focus colour off, nothing is saved and m_highlighted stays false, so the
        // matching highlight(false) also returns early.
        if (!colorFocusOn())
            return;
        m_savedBase = p.color(QPalette::Base);
        p.setColor(QPalette::Base, colorFocus());
    } else {
        p.setColor(QPalette::Base, m_savedBase);
    }
    m_highlighted = on;
    setPalette(p);
}

// ---- focus ---------------------------------------------------------------------------

void EditField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (m_editing)
        return; // the window came back after a message box: nothing changed for the field
    m_editing = true;
    // The application-wide filter lets eventFilter see mouse events on other widgets while this
    // field is editing.
    qApp->installEventFilter(this);
    showValue();
    highlight(true);
    // Reached from the keyboard, the field is typed over; reached otherwise (a click, the
    // program), the caret goes where editing last was.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        selectAll();
    } else {
        deselect();
        // The caret is clamped because the value, and with it the text length, may have changed
        // since the caret was saved.
        setCursorPosition(std::min(m_caret, int(text().size())));
    }
    // Only numbers and dates get first-digit replacement; a text is always edited in place.
    m_freshStart = m_kind != Kind::Text;
    m_clicked = reason == Qt::MouseFocusReason;
    // Tab and Enter compare against this snapshot, so onChange runs only when the text differs.
    m_textAtFocus = text();
}

void EditField::focusOutEvent(QFocusEvent *event)
{
    // A focus loss to another window or a menu, while this window is still shown, is not a leave:
    // editing state, filter and highlight all stay in place.
    if (isWindowFocusReason(event->reason()) && window()->isVisible()) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    QWidget *target = QApplication::focusWidget();
    // The approval flag is consumed here, so it covers only the single move that leaveTo made.
    const bool approved = m_leaveApproved;
    m_leaveApproved = false;
    const bool closing = window()->property("zarvendoClosing").toBool();
    const bool sameWindow
        = target && target->window() == window() && window()->isVisible() && !closing;
    // Validation runs only for a leave not yet approved, outside a check already in progress,
    // outside a refocus after a refusal, and only towards a control in the same visible,
    // non-closing window.
    if (!approved && !m_inCheck && !g_restoringFocus && sameWindow && !approveLeave(target)) {
        // Left in a way that could not be asked beforehand (a click, a shortcut, the
        // program): come back, and keep the click from acting.
        QLineEdit::focusOutEvent(event);
        m_refusedTarget = target;
        // Refocusing is deferred until the current focus change has finished. g_restoringFocus
        // stops the target, if it is an EditField, from validating as it gives the focus back.
        QTimer::singleShot(0, this, [this] {
            g_restoringFocus = true;
            setFocus(Qt::OtherFocusReason);
            g_restoringFocus = false;
            m_refusedTarget = nullptr;
        });
        return;
    }
    // Leaving for another window or a closing one still stores the typed text, but without
    // validation; an approved leave already took the text in approveLeave.
    if (!approved && !sameWindow)
        takeValue();
    // Saved so that a later focus-in by click or by the program can put the caret back here.
    m_caret = cursorPosition();
    m_editing = false;
    qApp->removeEventFilter(this);
    QLineEdit::focusOutEvent(event);
    highlight(false);
    showValue();
}

bool EditField::approveLeave(QWidget *target)
{
    // Re-entry, for instance from a callback that moves the focus, is refused outright.
    if (m_inCheck)
        return false;
    m_inCheck = true;
    bool ok = true;
    if (isCancelType(target)) {
        // Towards a cancel-type control the typed text is still taken, but neither a bad date nor
        // the callback can stop the leave.
        takeValue();
    } else if (!takeValue()) {
        beep();
        ok = false;
    } else if (m_valid) {
        ok = m_valid();
    }
    m_inCheck = false;
    // A refused value keeps the focus, selected, so that what is typed next replaces it.
    if (!ok)
        selectAll();
    return ok;
}

bool EditField::leaveTo(QWidget *target)
{
    // A null target, such as nextFocusTarget finding no other control, or the field itself leaves
    // nothing to move to.
    if (!target || target == this)
        return false;
    if (!approveLeave(target))
        return false;
    // The callback may have sent the focus somewhere itself.
    if (QApplication::focusWidget() == this) {
        m_leaveApproved = true;
        // Tells focusOutEvent, which runs inside this setFocus call, that the checks have already
        // been done.
        target->setFocus(Qt::TabFocusReason);
        m_leaveApproved = false;
    }
    // Success is judged by where the focus ended up, so a callback that moved it elsewhere still
    // counts as a move.
    return QApplication::focusWidget() != this;
}

bool EditField::eventFilter(QObject *watched, QEvent *event)
{
    // A click moves the focus before anyone sees the press; when the field refused to be
    // left, the press must not reach the control clicked (a button would act on it).
    const QEvent::Type type = event->type();
    if (m_refusedTarget
        && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
            || type == QEvent::MouseButtonRelease)) {
        auto *w = qobject_cast<QWidget *>(watched);
        // Swallows presses, double-clicks and releases on the refused control or any of its
        // children, until the deferred refocus clears m_refusedTarget.
        if (w && (w == m_refusedTarget || m_refusedTarget->isAncestorOf(w)))
            return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

// ---- keys ----------------------------------------------------------------------------

bool EditField::event(QEvent *event)
{
    // Tab is caught in event() because QWidget handles the focus keys there before keyPressEvent
    // would see them.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Tab is not treated as Tab here, and Shift+Tab arriving as Key_Tab counts as
        // backtab, so forward is false for it.
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ControlModifier);
        const bool backtab
            = key->key() == Qt::Key_Backtab
              || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (tab || backtab) {
            const bool forward = !backtab;
            // Only forward moves run onChange, and only when the text differs from its snapshot; a
            // false result keeps the field and consumes the key.
            if (forward && text() != m_textAtFocus && m_onChange) {
                takeValue();
                if (!m_onChange())
                    return true;
            }
            leaveTo(nextFocusTarget(this, forward));
            // The key is consumed whether or not leaveTo moved, so Qt never moves the focus itself
            // past the checks.
            return true;
        }
    }
    return QLineEdit::event(event);
}

void EditField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        leaveTo(nextFocusTarget(this, event->key() == Qt::Key_Down));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (text() != m_textAtFocus && m_onChange) {
            takeValue();
            if (!m_onChange())
                return;
        }
        leaveTo(nextFocusTarget(this, true));
        return;
    case Qt::Key_Escape:
        event->ignore(); // the dialog closes
        return;
    default:
        break;
    }
    const QString typed = event->text();
    // Ctrl and Alt chords are not treated as printable, so a shortcut never clears a number or a
    // date.
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (m_freshStart && printable) {
        const QChar c = typed.at(0);
        const bool starts
            = m_kind == Kind::Number ? (c.isDigit() || c == '-' || c == '.') : c.isDigit();
        // For example, a number holding 125 reached by a click with the caret in the middle:
        // typing 4 clears it and leaves 4. Reached by Tab, all of it is selected, and QLineEdit
        // replaces the selection itself.
        if (starts && (m_clicked || cursorPosition() == 0) && !hasSelectedText()) {
            // The first digit typed at the start, or anywhere in a field just clicked,
            // replaces the number or the date.
            clear();
            setCursorPosition(0);
        }
    }
    // Shift alone does not end the fresh start, so a shifted first character still counts as
    // first.
    if (event->key() != Qt::Key_Shift)
        m_freshStart = false;
    // Typing overwrites, as in every field of the program: a full field still takes keys.
    if (m_kind == Kind::Text && printable && !hasSelectedText() && cursorPosition() < text().size())
        setSelection(cursorPosition(), 1);
    QLineEdit::keyPressEvent(event);
}

void EditField::onTextEdited()
{
    // "Confirm" is off: a field typed up to its last position passes the focus on.
    const int length = editLength();
    // Moving on needs the option to be on, a fixed length, and the caret at or past the last
    // position.
    if (!m_movesOnWhenFull || length <= 0 || cursorPosition() < length)
        return;
    // A date is measured by its displayed text, separators included, and counts as full only once
    // no blank placeholder remains.
    const int filled = m_kind == Kind::Date ? int(displayText().size()) : int(text().size());
    if (filled < length)
        return;
    if (m_kind == Kind::Date && displayText().contains(' '))
        return;
    // Deferred so the current edit finishes first; the hasFocus check drops the move if the focus
    // went elsewhere in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus())
            leaveTo(nextFocusTarget(this, true));
    });
}

// ---- free functions ------------------------------------------------------------------

void SETGETCOLORFOCUS(std::optional<QColor> colour)
{
    // Without a colour, the focus colour is only switched on and keeps its current value or
    // callback.
    if (colour)
        EditField::setColorFocus(*colour);
    else
        EditField::setColorFocusOn(true);
}

void setCancelType(QWidget *control, bool cancelType)
{
    control->setProperty(kCancelProperty, cancelType);
}

bool isCancelType(const QWidget *control)
{
    // A null control is never cancel-type, so leaving towards nothing always validates.
    return control && control->property(kCancelProperty).toBool();
}

void setStatusText(QWidget *control, const QString &text)
{
    control->setProperty(kStatusProperty, text);
}

QString statusText(const QWidget *control)
{
    return control ? control->property(kStatusProperty).toString() : QString();
}

QWidget *nextFocusTarget(QWidget *from, bool forward)
{
    if (!from)
        return nullptr;
    QWidget *window = from->window();
    QWidget *w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        // Returns nullptr at the end of the chain or after looping back round to `from`.
        if (!w || w == from)
            return nullptr;
        // Skips widgets of other windows and widgets that hand their focus to a proxy.
        if (w->window() != window || w->focusProxy())
            continue;
        // Only enabled widgets that accept Tab focus and are visible within the window qualify.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window))
            return w;
    }
}

} // namespace ui
