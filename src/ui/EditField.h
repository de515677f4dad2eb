#pragma once

#include "core/Date.h"
#include "core/Messages.h"
#include "ui/Picture.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>

namespace ui {

// Every single-line field of the program: a text, a number or a date, edited through a
// picture. While it holds the focus it is painted with the shared focus colour; a number
// loses its thousands separators while edited; a date is typed and shown dd/mm/yyyy.
// Reached with Tab, Shift+Tab, Enter, Up or Down, its text is selected, so that what is
// typed replaces it; reached by the program, the caret goes where editing last was. The
// first digit typed into a number or a date at its start, or anywhere after a click that
// brought the focus, replaces the value; any other key first edits it in place.
//
// Leaving the field (Tab, Enter, Up, Down, a click elsewhere, filling its last position)
// takes the typed text into the value and runs the validation callback, every time, changed
// or not; a false result keeps the focus, with the text selected. An invalid date beeps and
// keeps the focus. Leaving
// towards a cancel-type control (setCancelType) runs no validation. Escape is left to the
// dialog, which closes.
// Threading: the user-interface thread only.
class EditField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int editLength READ editLength)
    Q_PROPERTY(bool movesOnWhenFull READ movesOnWhenFull WRITE setMovesOnWhenFull)
public:
    enum class Kind { Text, Number, Date };

    explicit EditField(QWidget *parent = nullptr);
    ~EditField() override;

    // ---- the value --------------------------------------------------------------------
    // A text keeps the template's length, or its own length when there is no template.
    void setTextValue(const QString &value, const QString &picture = {});
    void setNumberValue(double value, const QString &picture = {});
    void setDateValue(const core::Date &value);
    void setValue(const core::PromptValue &value, const QString &picture = {});
    Kind kind() const { return m_kind; }
    const Picture &picture() const { return m_picture; }
    // The value as last taken from the field (on leaving it, or before a callback runs).
    QString textValue() const { return m_text; } // padded to the field's length
    double numberValue() const { return m_number; }
    core::Date dateValue() const { return m_date; }
    core::PromptValue value() const;
    // Characters that fill the field; 0 when it has no fixed length.
    int editLength() const;
    // A field typed up to its last position passes the focus on by itself (on unless a
    // dialog turns it off for a field where that would mislead).
    bool movesOnWhenFull() const { return m_movesOnWhenFull; }
    void setMovesOnWhenFull(bool on) { m_movesOnWhenFull = on; }
    // Takes what is typed into the value now; false (value unchanged) for a date that is
    // no date.
    bool commit() { return takeValue(); }

    // ---- callbacks --------------------------------------------------------------------
    // Decides whether the focus may leave; runs on every leave but towards a cancel-type
    // control.
    void setValid(std::function<bool()> valid) { m_valid = std::move(valid); }
    // Enter or Tab after the value changed: a false result keeps the focus.
    void setOnChange(std::function<bool()> onChange) { m_onChange = std::move(onChange); }
    // Enabled while the callback says so; evaluated by evaluateWhen() (dialogs call it on
    // start and on refresh).
    void setWhen(std::function<bool()> when) { m_when = std::move(when); }
    void evaluateWhen();

    // ---- colours ----------------------------------------------------------------------
    void setColors(const QColor &text, const QColor &background);
    // The field's own background (the one restored when it loses the focus).
    QColor ownBackground() const;

    // The focus colour is one setting for all fields: switching it on or changing it
    // affects every field.
    static void setColorFocus(const QColor &colour);
    static void setColorFocus(std::function<QColor()> colour);
    static void setColorFocusOn(bool on);
    static bool colorFocusOn();
    static QColor colorFocus();

    // Moves the focus to `target` as Tab would: takes the value, runs the validation
    // (unless `target` is cancel-type) and moves only when it agrees. True when it moved.
    bool leaveTo(QWidget *target);

signals:
    // The typed text was taken into the value.
    void valueTaken();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes the typed text into the value; false for a date that is no date.
    bool takeValue();
    // The whole leave check: value, then validation unless `target` is cancel-type.
    bool approveLeave(QWidget *target);
    void showValue();
    QString formatted(bool editing) const;
    void highlight(bool on);
    void onTextEdited();

    Kind m_kind = Kind::Text;
    Picture m_picture;
    int m_length = 0;
    QString m_text;
    double m_number = 0;
    core::Date m_date;

    std::function<bool()> m_valid;
    std::function<bool()> m_onChange;
    std::function<bool()> m_when;

    bool m_editing = false;     // holds the focus of its window
    bool m_highlighted = false; // shows the focus colour
    QColor m_savedBase;
    int m_caret = 0;
    bool m_freshStart = false; // the first digit typed replaces a number or a date
    bool m_clicked = false;    // the focus came with a click: wherever the caret stands
    bool m_movesOnWhenFull = true;
    bool m_leaveApproved = false;
    QPointer<QWidget> m_refusedTarget; // a click on it follows a refused leave
    bool m_inCheck = false;
    QString m_textAtFocus;
};

// Switches the focus colour on for every field; a given colour becomes the focus colour.
// The program calls it once with no colour at start-up.
void SETGETCOLORFOCUS(std::optional<QColor> colour = std::nullopt);

// Cancel-type controls (exit, cancel and navigation buttons): leaving a field for one of
// them runs no validation, and a dialog ended by one of them is cancelled.
void setCancelType(QWidget *control, bool cancelType = true);
bool isCancelType(const QWidget *control);

// The text a dialog's message line shows while the control has the focus.
void setStatusText(QWidget *control, const QString &text);
QString statusText(const QWidget *control);

// The control Tab (forward) or Shift+Tab reaches from `from` in its window, or nullptr
// when there is no other.
QWidget *nextFocusTarget(QWidget *from, bool forward);

} // namespace ui
