#pragma once

#include <QDialog>
#include <QHash>
#include <QToolButton>

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScreen;
class QTextEdit;

namespace ui {

class Browse;
class EditField;
class Image;

// A picture button of the program: its picture (one of the named bitmaps), an optional
// caption under it, a tooltip. It takes the focus when clicked, like every control, so the
// field being left is validated first; Enter and Space press it.
class BitmapButton : public QToolButton
{
    Q_OBJECT
public:
    BitmapButton(const QString &bitmap, const QString &caption, QWidget *parent = nullptr);
    const QString &bitmapName() const { return m_bitmap; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_bitmap;
};

// The base of every dialog: modal, its controls addressed by their numbers (objectName
// "ctl_<number>"), a help topic that F1 opens, an optional message line showing the status
// text of the focused control, and an outcome that is "accept" unless the action of a
// cancel-type control ended it. Escape and the close box close the dialog without running
// the focused field's validation, and count as accepting (a close check may still keep the
// dialog open). A dialog opens centred on the screen of the main window, never larger than
// that screen's free room; it does not change its width while the focus moves.
//
// A module builds its dialog like this:
//     ui::Dialog dlg("Actualizar/Agregar datos del concepto", "Actu_CDC");
//     auto *key = dlg.addEdit(1, "Clave del nuevo concepto");
//     key->setTextValue(clve, "!!!");
//     dlg.addBitmapButton(151, "BACEPTAR", "Actualizar los cambios y Salir", [&] { dlg.end(); });
//     dlg.addBitmapButton(161, "BCANCELAR", "Salir sin actualizar los cambios efectuados",
//                         [&] { dlg.end(); }, ui::Dialog::Cancel);
//     ... lay the controls out in dlg.body() ...
//     dlg.onStart([&] { ui::MSGINDLG(&dlg); });
//     const bool accepted = dlg.run();
class Dialog : public QDialog
{
    Q_OBJECT
public:
    enum ButtonKind { Normal, Cancel };

    explicit Dialog(const QString &caption,
                    const QString &helpTopic = {},
                    QWidget *parent = nullptr);
    ~Dialog() override;

    // Where the controls live; lay them out with a layout or place them with
    // place() in dialog units.
    QWidget *body() const { return m_body; }

    // ---- controls by number -----------------------------------------------------------
    // Takes `control` into the body under its number (objectName "ctl_<id>").
    QWidget *add(int id, QWidget *control);
    QWidget *control(int id) const;
    template<class T>
    T *control(int id) const
    {
        return qobject_cast<T *>(control(id));
    }

    EditField *addEdit(int id, const QString &statusText = {});
    QLabel *addLabel(int id, const QString &text);
    // A label showing what `value` returns, read again by refresh().
    QLabel *addText(int id, std::function<QString()> value);
    // A read-only multi-line text.
    QTextEdit *addMemo(int id, const QString &text);
    QPushButton *addButton(int id,
                           const QString &caption,
                           std::function<void()> action,
                           ButtonKind kind = Normal);
    BitmapButton *addBitmapButton(int id,
                                  const QString &bitmap,
                                  const QString &tooltip,
                                  std::function<void()> action,
                                  ButtonKind kind = Normal,
                                  const QString &caption = {});
    QCheckBox *addCheckBox(int id, const QString &caption);
    QComboBox *addComboBox(int id);
    Browse *addBrowse(int id);
    Image *addImage(int id);

    // Dialog units of the program's templates (the 8-point system font: 1 unit is 1.5
    // pixels across and 1.625 down).
    static QRect fromDialogUnits(int x, int y, int width, int height);
    void place(QWidget *control, int x, int y, int width, int height);
    // The body's size for controls placed in dialog units.
    void setTemplateSize(int width, int height);

    // ---- behaviour --------------------------------------------------------------------
    // Enabled while `when` says so; evaluated on start and by refresh().
    void setWhen(QWidget *control, std::function<bool()> when);
    // Reads every text again and evaluates every enabled-when callback.
    void refresh();

    void setHelpTopic(const QString &topic) { m_helpTopic = topic; }
    const QString &helpTopic() const { return m_helpTopic; }

    // The message line (MSGINDLG): `text` is shown while the focused control has no status
    // text of its own.
    void addMessageLine(const QString &text = QStringLiteral(" "));
    QLabel *messageLine() const { return m_messageLine; }

    // Runs once, right after the dialog is first shown (the start-up callback).
    void onStart(std::function<void()> start) { m_onStart = std::move(start); }

    // Runs when Escape or the close box is about to close the dialog (they count as
    // accepting, without the focused field's validation): false keeps the dialog open, and
    // the check has put the focus where the trouble is. Not run when the session has ended.
    void setCloseCheck(std::function<bool()> check) { m_closeCheck = std::move(check); }

    // Ends the dialog: cancelled when called from a cancel-type control's action.
    void end();
    // Shows the dialog modally; true unless a cancel-type control ended it. A dialog that
    // the end of the session closed (the fatal path of LOCKR) reports a cancel: nothing it
    // holds may be written.
    bool run();
    bool cancelled() const { return m_cancelled; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void runAction(QAbstractButton *button, ButtonKind kind, const std::function<void()> &action);
    void focusChanged(QWidget *old, QWidget *now);

    QWidget *m_body = nullptr;
    QLabel *m_messageLine = nullptr;
    QString m_defaultMessage;
    QString m_helpTopic;
    QHash<int, QWidget *> m_controls;
    std::vector<std::pair<QLabel *, std::function<QString()>>> m_texts;
    std::vector<std::pair<QWidget *, std::function<bool()>>> m_when;
    std::function<void()> m_onStart;
    std::function<bool()> m_closeCheck;
    bool m_started = false;
    int m_cancelActions = 0;
    bool m_cancelled = false;
};

// The screen of the main window, where every window of the program opens; the window's own
// screen while there is no main window.
QScreen *programScreen(const QWidget *window);
// Sizes `window` to fit the free room of programScreen() (never below its minimum size) and
// centres it there.
void fitAndCentre(QWidget *window);

// The message line of a dialog: centred, dark blue, showing the status text of the focused
// control. Returns true, so it can stand as a dialog's start-up callback.
bool MSGINDLG(Dialog *dialog, const QString &text = QStringLiteral(" "));
// Rests the mouse pointer on the centre of `control` (a dialog's main button).
void COLOCAMB(QWidget *dialog, QWidget *control);

} // namespace ui
