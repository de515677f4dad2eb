/*
 * Builds the program's modal dialogs and places windows on the main window's screen. Controls are
 * created inside the body widget and registered under their numbers. Enabled-when callbacks and
 * live texts are evaluated again by refresh() and at the first show. Buttons run their actions
 * through runAction, which asks the focused edit field to let go and counts cancel-type actions,
 * so end() can tell a cancel from an accept. run() resets the outcome and calls exec(); showEvent
 * then does the one-time sizing, centring and deferred start-up callback, while Escape and the
 * close box go through done(), where a close check can keep the dialog open.
 */
#include "ui/Dialog.h"

#include "core/Session.h"
#include "ui/Bitmaps.h"
#include "ui/Browse.h"
#include "ui/Colors.h"
#include "ui/EditField.h"
#include "ui/Help.h"
#include "ui/Image.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// This property is set on the dialog only while QDialog::done runs.
const char *const kClosingProperty = "zarvendoClosing";

// Room a window manager takes for the caption and the border before it has framed a window.
const QSize kFrameAllowance(8, 32);

bool sessionEnded()
{
    // A cleared FINORM flag on the session counts as the session having ended.
    return !core::Session::instance().FINORM;
}

} // namespace

QScreen *programScreen(const QWidget *window)
{
    // Screens are tried in order: the visible main window's screen, then the parent's window, then
    // the window's own screen, then the primary screen.
    const QWidget *main = core::Session::instance().OWNDPRIN;
    if (main && main->isVisible() && main->screen())
        return main->screen();
    if (window && window->parentWidget() && window->parentWidget()->window()->screen())
        return window->parentWidget()->window()->screen();
    if (window && window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

void fitAndCentre(QWidget *window)
{
    QScreen *screen = programScreen(window);
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // The frame size is the outer geometry minus the inner one. Before the window manager has
    // framed the window this is empty, so the fixed allowance is used instead.
    QSize frame = window->frameGeometry().size() - window->size();
    if (frame.isEmpty())
        frame = kFrameAllowance;
    // Example: free room of 1920x1040 minus the 8x32 allowance leaves at most 1912x1008, so a
    // 2000x900 window shrinks to 1912x900. The 1x1 floor keeps the bound positive on very small
    // screens.
    const QSize largest = (room.size() - frame).expandedTo(QSize(1, 1));
    // The minimum size overrides the room, so the result can still be larger than the screen.
    const QSize size = window->size().boundedTo(largest).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    QRect outer(QPoint(), size + frame);
    // Centring uses the outer size with the frame included, so the caption is centred along with
    // the client area.
    outer.moveCenter(room.center());
    // Larger than the room (a minimum size that does not fit): the caption stays reachable.
    outer.moveTopLeft(
        QPoint(std::max(outer.left(), room.left()), std::max(outer.top(), room.top())));
    // move() places the frame's top-left corner, which is why the frame-inclusive rectangle is
    // used.
    window->move(outer.topLeft());
}

// ---- BitmapButton --------------------------------------------------------------------

BitmapButton::BitmapButton(const QString &bitmap, const QString &caption, QWidget *parent)
    : QToolButton(parent)
    , m_bitmap(bitmap)
{
    // Strong focus lets both a click and Tab give the button the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAutoRaise(false);
    // The bitmap is requested at 32x32 to match the icon size set below.
    const QPixmap picture = ui::bitmap(bitmap, QSize(32, 32));
    setIcon(QIcon(picture));
    setIconSize(QSize(32, 32));
    // With no caption only the icon shows; with one, the text sits under the icon.
    if (caption.isEmpty()) {
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        setText(caption);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
}

void BitmapButton::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click the button; every other key keeps the tool button's own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

// ---- Dialog --------------------------------------------------------------------------

Dialog::Dialog(const QString &caption, const QString &helpTopic, QWidget *parent)
    : QDialog(parent ? parent
                     : (QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow()))
    , m_helpTopic(helpTopic)
{
    // With no explicit parent, the dialog attaches to the active modal widget, or failing that the
    // active window, so it stacks over whatever is on top.
    setWindowTitle(caption);
    setModal(true);
    // Removes the title-bar help button; F1 opens help instead.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_body = new QWidget(this);
    m_body->setObjectName("body");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The body takes all the stretch, and a message line added later goes under it in the same
    // layout.
    layout->addWidget(m_body, 1);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    // The shortcut fires while the focus is anywhere inside the dialog.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [this] { showHelp(m_helpTopic); });
    // Listens to focus changes across the whole application; focusChanged keeps only those inside
    // this dialog.
    connect(qApp, &QApplication::focusChanged, this, &Dialog::focusChanged);
}

Dialog::~Dialog() = default;

QWidget *Dialog::add(int id, QWidget *control)
{
    // Only controls that are not already inside the dialog are reparented, so a control placed in
    // a child widget of the body stays there.
    if (control->parentWidget() == nullptr || !isAncestorOf(control))
        control->setParent(m_body);
    control->setObjectName(QString("ctl_%1").arg(id));
    // A repeated id replaces the earlier entry in the lookup, but both widgets stay in the body.
    m_controls.insert(id, control);
    return control;
}

QWidget *Dialog::control(int id) const
{
    // An unknown id gives nullptr, and the template control() then gives nullptr as well.
    return m_controls.value(id, nullptr);
}

EditField *Dialog::addEdit(int id, const QString &statusText)
{
    auto *edit = new EditField(m_body);
    add(id, edit);
    if (!statusText.isEmpty())
        setStatusText(edit, statusText);
    return edit;
}

QLabel *Dialog::addLabel(int id, const QString &text)
{
    auto *label = new QLabel(text, m_body);
    add(id, label);
    return label;
}

QLabel *Dialog::addText(int id, std::function<QString()> value)
{
    auto *label = new QLabel(value(), m_body);
    add(id, label);
    // The label shows the first value now; refresh() calls the callback again later.
    m_texts.emplace_back(label, std::move(value));
    return label;
}

QTextEdit *Dialog::addMemo(int id, const QString &text)
{
    auto *memo = new QTextEdit(m_body);
    memo->setPlainText(text);
    memo->setReadOnly(true);
    add(id, memo);
    return memo;
}

QPushButton *
Dialog::addButton(int id, const QString &caption, std::function<void()> action, ButtonKind kind)
{
    auto *button = new QPushButton(caption, m_body);
    // Not auto-default, so giving it the focus does not make it the dialog's default button;
    // keyPressEvent handles Enter itself.
    button->setAutoDefault(false);
    add(id, button);
    if (kind == Cancel)
        setCancelType(button);
    // The lambda captures the kind and the action by value, so the connection holds its own copy
    // of the action.
    connect(button, &QPushButton::clicked, this, [this, button, kind, action] {
        runAction(button, kind, action);
    });
    return button;
}

BitmapButton *Dialog::addBitmapButton(int id,
                                      const QString &bitmap,
                                      const QString &tooltip,
                                      std::function<void()> action,
                                      ButtonKind kind,
                                      const QString &caption)
{
    auto *button = new BitmapButton(bitmap, caption, m_body);
    button->setToolTip(tooltip);
    add(id, button);
    if (kind == Cancel)
        setCancelType(button);
    connect(button, &QToolButton::clicked, this, [this, button, kind, action] {
        runAction(button, kind, action);
    });
    return button;
}

QCheckBox *Dialog::addCheckBox(int id, const QString &caption)
{
    auto *box = new QCheckBox(caption, m_body);
    add(id, box);
    return box;
}

QComboBox *Dialog::addComboBox(int id)
{
    auto *box = new QComboBox(m_body);
    add(id, box);
    return box;
}

Browse *Dialog::addBrowse(int id)
{
    auto *browse = new Browse(m_body);
    add(id, browse);
    return browse;
}

Image *Dialog::addImage(int id)
{
    auto *image = new Image(m_body);
    add(id, image);
    return image;
}

QRect Dialog::fromDialogUnits(int x, int y, int width, int height)
{
    // Example: (10, 20, 100, 40) in dialog units gives x 15, y 33, width 150 and height 65 pixels,
    // because qRound rounds 32.5 up.
    return QRect(qRound(x * 1.5), qRound(y * 1.625), qRound(width * 1.5), qRound(height * 1.625));
}

void Dialog::place(QWidget *control, int x, int y, int width, int height)
{
    control->setGeometry(fromDialogUnits(x, y, width, height));
}

void Dialog::setTemplateSize(int width, int height)
{
    // This sets only a minimum, so a layout can still make the body larger.
    m_body->setMinimumSize(fromDialogUnits(0, 0, width, height).size());
}

void Dialog::setWhen(QWidget *control, std::function<bool()> when)
{
    // Callbacks accumulate. Setting one twice for the same control adds a second entry, and the
    // one evaluated last decides.
    m_when.emplace_back(control, std::move(when));
}

void Dialog::refresh()
{
    for (auto &[label, value] : m_texts)
        label->setText(value());
    for (auto &[control, when] : m_when)
        control->setEnabled(when());
    // Edit fields evaluate their own conditions after the dialog-level callbacks.
    for (EditField *field : findChildren<EditField *>())
        field->evaluateWhen();
    update();
}

void Dialog::addMessageLine(const QString &text)
{
    m_defaultMessage = text;
    // The line is built only once; later calls change only the default text.
    if (!m_messageLine) {
        m_messageLine = new QLabel(this);
        m_messageLine->setObjectName("messageLine");
        m_messageLine->setAlignment(Qt::AlignCenter);
        m_messageLine->setFrameShape(QFrame::Panel);
        m_messageLine->setFrameShadow(QFrame::Sunken);
        m_messageLine->setMinimumHeight(22);
        // A long status text must not widen the dialog under the user's pointer: the line
        // is made wide enough for the longest one when the dialog first shows, and is
        // otherwise as wide as the dialog.
        m_messageLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QPalette p = m_messageLine->palette();
        p.setColor(QPalette::WindowText, kNavy);
        m_messageLine->setPalette(p);
        // The line is appended to the dialog's own layout, below the body.
        static_cast<QVBoxLayout *>(layout())->addWidget(m_messageLine);
    }
    QWidget *focused = QApplication::focusWidget();
    // If the focus is already inside the dialog, the focused control's own text shows at once.
    const QString own = isAncestorOf(focused) ? statusText(focused) : QString();
    m_messageLine->setText(own.isEmpty() ? m_defaultMessage : own);
}

void Dialog::focusChanged(QWidget *, QWidget *now)
{
    // When the focus leaves the dialog, or there is no message line, the text stays as it was.
    if (!m_messageLine || !now || !isAncestorOf(now))
        return;
    const QString own = statusText(now);
    m_messageLine->setText(own.isEmpty() ? m_defaultMessage : own);
}

void Dialog::runAction(QAbstractButton *button,
                       ButtonKind kind,
                       const std::function<void()> &action)
{
    // A mnemonic presses a button without moving the focus: the field being edited must
    // still agree to be left, unless the button is cancel-type.
    if (kind == Normal) {
        // If the field refuses to be left, the action does not run and the dialog stays open.
        if (auto *field = qobject_cast<EditField *>(QApplication::focusWidget());
            field && isAncestorOf(field) && !field->leaveTo(button))
            return;
    }
    if (!action)
        return;
    // The counter stays raised while the action runs, so end() called from inside the action
    // records a cancel. Nested cancel actions keep counting.
    if (kind == Cancel)
        ++m_cancelActions;
    action();
    if (kind == Cancel)
        --m_cancelActions;
}

void Dialog::end()
{
    // This calls QDialog::done directly, so neither the close check nor the closing property of
    // done() applies here.
    m_cancelled = m_cancelActions > 0;
    QDialog::done(m_cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void Dialog::done(int result)
{
    // Escape and the close box: the close check may keep the dialog open.
    if (m_closeCheck && !sessionEnded() && !m_closeCheck())
        return;
    // Going away is not leaving a field: nothing may be validated now.
    setProperty(kClosingProperty, true);
    // The property is true only for the duration of this call.
    QDialog::done(result);
    setProperty(kClosingProperty, false);
}

bool Dialog::run()
{
    // Both flags are reset, so a dialog run a second time repeats its first-show setup and starts
    // with an accepted outcome.
    m_cancelled = false;
    m_started = false;
    exec();
    // If the session ended while the dialog was open, the result is a cancel whatever closed the
    // dialog.
    if (sessionEnded())
        m_cancelled = true;
    return !m_cancelled;
}

void Dialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later show events, such as after the dialog is hidden and shown again, skip the setup.
    if (m_started)
        return;
    m_started = true;
    if (m_messageLine) {
        // Example: a widest status text of 600 pixels gives a minimum width of 624, capped at the
        // screen's free width minus 8.
        int widest = m_messageLine->fontMetrics().horizontalAdvance(m_defaultMessage);
        for (QWidget *w : findChildren<QWidget *>())
            widest
                = std::max(widest, m_messageLine->fontMetrics().horizontalAdvance(statusText(w)));
        const QScreen *screen = programScreen(this);
        const int room = screen ? screen->availableGeometry().width() : widest;
        m_messageLine->setMinimumWidth(std::min(widest + 24, room - kFrameAllowance.width()));
    }
    if (!testAttribute(Qt::WA_Resized)) // a module that sized its dialog keeps that size
        adjustSize();
    // Sizing happens first, so the final size is what gets centred.
    fitAndCentre(this);
    for (auto &[control, when] : m_when)
        control->setEnabled(when());
    for (EditField *field : findChildren<EditField *>())
        field->evaluateWhen();
    // The callback is deferred to the event loop, so it runs after the show has finished and the
    // dialog is on screen.
    QTimer::singleShot(0, this, [this] {
        if (m_onStart)
            m_onStart();
    });
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    // Enter never reaches QDialog's handling, so it does not trigger a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button and otherwise moves on, like Tab.
        QWidget *focused = focusWidget();
        if (auto *button = qobject_cast<QAbstractButton *>(focused)) {
            // Enter does not toggle a check box; the focus moves on instead.
            if (!qobject_cast<QCheckBox *>(button)) {
                button->click();
                return;
            }
        }
        // Moves the focus as Tab would, with TabFocusReason, so the target sees a tab entry.
        if (QWidget *next = nextFocusTarget(focused, true))
            next->setFocus(Qt::TabFocusReason);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MSGINDLG(Dialog *dialog, const QString &text)
{
    dialog->addMessageLine(text);
    return true;
}

void COLOCAMB(QWidget *, QWidget *control)
{
    // Qt maps the control's centre to the screen itself, so the allowance the old
    // coordinates needed for the caption and the border has no place here.
    QCursor::setPos(control->mapToGlobal(control->rect().center()));
}

} // namespace ui
