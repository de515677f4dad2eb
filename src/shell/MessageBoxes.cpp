/*
 * Provides the message and question dialogs behind MessageBoxes' qormsg, error, errsis and
 * pregunta. MessageBox is a fixed-size modal box laid out by hand in pixels. Its text is wrapped
 * at 70 characters, measured with a font fitted to 14-pixel lines and capped with scroll bars, and
 * the number of the button pressed becomes the answer, according to the kind. Question is a
 * ui::Dialog with the question in a monospace memo and one edit field typed from the PromptValue;
 * ask() runs it and returns the edited value. error and errsis add a sound and a fixed caption,
 * then go through qormsg with kinds "AL" and "IN".
 */
#include "shell/MessageBoxes.h"

#include "ui/Colors.h"
#include "ui/EditField.h"
#include "ui/Help.h"
#include "ui/Picture.h"
#include "ui/Sound.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace shell {

namespace {

// Pixel sizes of the hand layout: the line pitch, the wrap column in characters, the text caps,
// the smallest scrolling text height, the text's origin and the gap between buttons.
constexpr int kCharHeight = 14;
constexpr int kWrapWidth = 70;
constexpr int kMaxTextHeight = 400;
constexpr int kMaxTextWidth = 500;
constexpr int kMinScrolledHeight = 100;
constexpr int kTextLeft = 70;
constexpr int kTextTop = 25;
constexpr int kGap = 7;

// Button captions by kind, from left to right; answer() reads a caption's position counted from 1.
// An unknown kind gets a single "&OK".
QStringList buttonLabels(const QString &kind)
{
    if (kind == "NY")
        return {"&No", "&Si"};
    if (kind == "YN")
        return {"&Si", "&No"};
    if (kind == "AL" || kind == "IN" || kind == "ST")
        return {"&Aceptar"};
    return {"&OK"};
}

// Unknown kinds fall to the question icon here, but the constructor shows an icon only for known
// kinds.
QStyle::StandardPixmap stockIcon(const QString &kind)
{
    if (kind == "AL")
        return QStyle::SP_MessageBoxWarning;
    if (kind == "IN")
        return QStyle::SP_MessageBoxInformation;
    if (kind == "ST")
        return QStyle::SP_MessageBoxCritical;
    return QStyle::SP_MessageBoxQuestion;
}

QString withoutMnemonic(QString label)
{
    return label.remove('&');
}

// Number shown the shortest way: 7, not 7.000000.
QString numberText(double v)
{
    // Whole values below 1e15 print without a decimal point, so 7.0 gives "7"; others use up to 15
    // significant digits, so 2.5 gives "2.5".
    return v == std::floor(v) && std::fabs(v) < 1e15 ? QString::number(qint64(v))
                                                     : QString::number(v, 'g', 15);
}

} // namespace

// ---- MessageBox ----------------------------------------------------------------------

bool MessageBox::isKnownKind(const QString &kind)
{
    return kind == "NY" || kind == "YN" || kind == "AL" || kind == "IN" || kind == "ST";
}

QString MessageBox::defaultCaption(const QString &kind)
{
    if (kind == "NY" || kind == "YN")
        return "Confirma";
    if (kind == "AL")
        return "Alerta";
    if (kind == "IN")
        return "Aviso";
    if (kind == "ST")
        return "Alto";
    return {};
}

// Turns \r\n and lone \r into \n, splits on \n, then cuts each line to at most `width` characters.
// With width 10, "uno dos tres" finds its blank at 7 and cuts at 8, giving "uno dos" (trailing
// blank chopped) and "tres". With no blank in reach, or only one at position 0, the line is cut
// hard at `width`. An empty line stays one empty line, because the do-while runs once.
QStringList MessageBox::wrap(const QString &text, int width)
{
    QString normal = text;
    normal.replace("\r\n", "\n").replace('\r', '\n');
    QStringList lines;
    for (QString rest : normal.split('\n')) {
        do {
            QString line;
            if (rest.size() <= width) {
                line = rest;
                rest.clear();
            } else {
                // Break after the last blank that keeps the line within the width.
                qsizetype cut = rest.lastIndexOf(' ', width);
                if (cut <= 0)
                    cut = width;
                else
                    ++cut;
                line = rest.left(cut);
                rest = rest.mid(cut);
            }
            while (line.endsWith(' '))
                line.chop(1);
            lines << line;
        } while (!rest.isEmpty());
    }
    return lines;
}

QFont MessageBox::boxFont()
{
    // The old system font was 14 pixels from the top of one line to the next; take the
    // largest size of today's font whose lines fit in that with a pixel to spare (the
    // text box lays its lines out in fractions of a pixel).
    QFont font = QApplication::font();
    // Tries 14 pixels down to 7 and stops at the first size whose line spacing and height both fit
    // in 13; when none fits, 7 pixels is kept.
    for (int px = kCharHeight; px > 6; --px) {
        font.setPixelSize(px);
        const QFontMetricsF fm(font);
        if (fm.lineSpacing() <= kCharHeight - 1 && fm.height() <= kCharHeight - 1)
            break;
    }
    return font;
}

// Without a parent the box sits over the active modal window when there is one, so it stays above
// an open dialog, or else over the active window.
MessageBox::MessageBox(const QString &kind,
                       const QString &text,
                       const QString &caption,
                       const QString &help,
                       QWidget *parent)
    : QDialog(parent ? parent
                     : (QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                          : QApplication::activeWindow()))
    , m_kind(kind)
    , m_help(help)
{
    setObjectName("qormsg");
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const QString title = caption.isEmpty() ? defaultCaption(kind) : caption;
    setWindowTitle(title);
    const QFont font = boxFont();
    setFont(font);
    const QFontMetrics fm(font);

    // The text: wrapped, measured, cut to the limits.
    const QStringList lines = wrap(text, kWrapWidth);
    // The height comes from the line count at the fixed 14-pixel pitch and the width from the
    // widest wrapped line plus 10. For example, 40 lines give 560, capped to 400 with a vertical
    // scroll bar.
    int textHeight = int(lines.size()) * kCharHeight;
    int widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, fm.horizontalAdvance(line));
    int textWidth = widest + 10;
    bool vertical = false, horizontal = false;
    if (textHeight > kMaxTextHeight) {
        textHeight = kMaxTextHeight;
        vertical = true;
    }
    if (textWidth > kMaxTextWidth) {
        textWidth = kMaxTextWidth;
        vertical = horizontal = true;
    }
    if (vertical || horizontal)
        textHeight = std::max(textHeight, kMinScrolledHeight);

    // Only the five known kinds get an icon; the text starts at x=70 either way.
    if (isKnownKind(kind)) {
        m_icon = new QLabel(this);
        m_icon->setObjectName("icon");
        m_icon->setPixmap(style()->standardIcon(stockIcon(kind)).pixmap(32, 32));
        m_icon->setGeometry(20, kTextTop, 32, 32);
    }

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("text");
    m_text->setFont(font);
    m_text->setPlainText(lines.join('\n'));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction); // no caret, no selection
    m_text->setFrameShape(QFrame::NoFrame);
    // wrap() has already broken the lines, so the widget must not wrap them again.
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->document()->setDocumentMargin(0);
    m_text->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_text->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                    : Qt::ScrollBarAlwaysOff);
    QPalette p = m_text->palette();
    // The text area's base takes the button colour, so it blends into the box.
    p.setColor(QPalette::Base, palette().color(QPalette::Button));
    m_text->setPalette(p);
    m_text->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);

    // The box and its buttons.
    const int boxWidth = std::max(textWidth + 80, fm.horizontalAdvance(title) + 80);
    const QStringList labels = buttonLabels(kind);
    const int count = int(labels.size());
    int widestLabel = 0;
    for (const QString &label : labels)
        widestLabel = std::max(widestLabel, fm.horizontalAdvance(withoutMnemonic(label)));
    // Each button is at least 100 wide, or its caption plus 50. When the row and its gaps exceed
    // the box, the buttons shrink to share it: two buttons of 100 in a box 180 wide need 228, so
    // each becomes (180-28)/2 = 76.
    int buttonWidth = std::max(100, widestLabel + 50);
    if (count * buttonWidth + (count + 2) * kGap > boxWidth)
        buttonWidth = (boxWidth - (count + 2) * kGap) / count;
    // The buttons sit 50 below the text and at least 70 from the top; 1.7 lines round to a height
    // of 24, and the box adds 50 below them. With one line of text, the top is 70 and the box is
    // 144 high.
    const int buttonTop = std::max(textHeight, 20) + 50;
    const int buttonHeight = int(std::lround(1.7 * kCharHeight));
    const int boxHeight = int(std::lround(1.7 * kCharHeight + buttonTop + 50));
    int left = (boxWidth - count * buttonWidth - (count + 14)) / 2;
    for (int i = 0; i < count; ++i) {
        auto *button = new QPushButton(labels[i], this);
        button->setObjectName(QString("button%1").arg(i + 1));
        button->setAutoDefault(true);
        button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        left += buttonWidth + kGap;
        // Each button stores its position, counted from 1, and accepts the box.
        connect(button, &QPushButton::clicked, this, [this, i] {
            m_pressed = i + 1;
            accept();
        });
        m_buttons << button;
    }
    setFixedSize(boxWidth, boxHeight);
    // The focus starts on the first button, so Enter in an "NY" box means No.
    m_buttons.front()->setFocus();

    // F1 opens the help topic the box was given.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { ui::showHelp(m_help); });
}

bool MessageBox::answer() const
{
    // Closing without a button (Escape, the close box) is never a "Si": "NY" asks before
    // steps that cannot be undone.
    if (m_kind == "NY")
        return m_pressed == 2;
    if (m_kind == "YN")
        return m_pressed == 1;
    // Kinds that only inform always answer false.
    return false;
}

void MessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The box is placed on its first show only: it is fitted and centred, then COLOCAMB runs with
    // the first button once the queued timer fires.
    if (m_placed)
        return;
    m_placed = true;
    ui::fitAndCentre(this);
    QTimer::singleShot(0, this, [this] { ui::COLOCAMB(this, m_buttons.front()); });
}

// ---- Question ------------------------------------------------------------------------

Question::Question(const QString &question,
                   const core::PromptValue &value,
                   const QString &mask,
                   const QString &caption,
                   const QString &help,
                   QWidget *parent)
    : ui::Dialog(caption, help, parent)
    , m_value(value)
{
    setObjectName("pregunta");
    setTemplateSize(250, 150);

    // The memo is filled again with \r\n turned into \n, so each line end is a single break.
    m_question = addMemo(1, question);
    m_question->setPlainText(QString(question).replace("\r\n", "\n"));
    // A monospace font gives every character the same width in the question.
    QFont courier("Courier New");
    courier.setStyleHint(QFont::Monospace);
    courier.setPixelSize(15);
    m_question->setFont(courier);
    // The memo takes no focus, so Tab moves only between the field and the button.
    m_question->setFocusPolicy(Qt::NoFocus);
    QPalette p = m_question->palette();
    p.setColor(QPalette::Base, ui::kLightGrey);
    p.setColor(QPalette::Text, ui::kBlack);
    m_question->setPalette(p);
    place(m_question, 8, 1, 235, 100);

    m_field = addEdit(2);
    place(m_field, 8, 105, 235, 12);
    // The field follows the value's alternative: a number with a numeric mask is edited as a
    // number, one without as text (m_numberAsText), a date as a date, and anything else as the
    // string. An empty mask becomes one 'X' per character, so "abc" gets "XXX".
    if (const auto *number = std::get_if<double>(&value)) {
        if (ui::Picture(mask).isNumeric()) {
            m_field->setNumberValue(*number, mask);
        } else {
            // A number asked without a numeric mask is edited as its text.
            const QString text = numberText(*number);
            m_field->setTextValue(text, mask.isEmpty() ? QString(text.size(), 'X') : mask);
            m_numberAsText = true;
        }
    } else if (const auto *date = std::get_if<core::Date>(&value)) {
        m_field->setDateValue(*date);
    } else {
        const QString text = QString::fromStdString(std::get<std::string>(value));
        m_field->setTextValue(text, mask.isEmpty() ? QString(text.size(), 'X') : mask);
    }

    auto *accept = addBitmapButton(
        151,
        "BACEPTAR",
        "Aceptar la respuesta proporcionada",
        [this] { end(); },
        Normal,
        "&Aceptar");
    accept->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    accept->setIconSize(QSize(20, 20));
    // The template's 45 units are too narrow for today's picture and caption side by
    // side: the button grows to both sides of the same centre.
    place(accept, 92, 122, 65, 24);

    // A question longer than the template's text area (the participants question has nine
    // lines) makes the box taller rather than hiding lines behind a scroll bar; the field
    // and the button move down with it, within the screen's height.
    const QRect area = fromDialogUnits(8, 1, 235, 100);
    QTextDocument *document = m_question->document();
    document->setTextWidth(area.width() - 2 * m_question->frameWidth());
    // needed is the question's laid-out height at the memo's inner width plus its frame; room is
    // the screen's available height less 200, or needed itself when no screen is found. extra runs
    // from 0 up to what the room allows: with an area 250 high, needed 330 and room 700, extra is
    // 80.
    const int needed = int(std::ceil(document->size().height())) + 2 * m_question->frameWidth();
    const QScreen *screen = ui::programScreen(this);
    const int room = screen ? screen->availableGeometry().height() - 200 : needed;
    const int extra = std::clamp(needed - area.height(), 0, std::max(0, room - area.height()));
    if (extra > 0) {
        m_question->setGeometry(area.adjusted(0, 0, 0, extra));
        for (QWidget *below : {static_cast<QWidget *>(m_field), static_cast<QWidget *>(accept)})
            below->move(below->pos() + QPoint(0, extra));
        // The body's minimum height grows by the same amount, so the dialog has room for the moved
        // field and button.
        body()->setMinimumHeight(body()->minimumHeight() + extra);
    }

    // At the start COLOCAMB gets the accept button, and the focus goes to the field so that typing
    // edits the answer at once.
    onStart([this, accept] {
        ui::COLOCAMB(this, accept);
        m_field->setFocus(Qt::OtherFocusReason);
    });
}

core::PromptValue Question::ask()
{
    run();
    // commit() runs before the value is read, so text still being edited counts. A number edited
    // as text is parsed back, and text that does not parse gives 0.
    m_field->commit();
    if (m_numberAsText)
        return ui::Picture::parseNumber(m_field->textValue()).value_or(0.0);
    return m_field->value();
}

// ---- MessageBoxes --------------------------------------------------------------------

MessageBoxes::MessageBoxes(QString supportAddress)
    : m_supportAddress(supportAddress.isEmpty() ? configuredSupportAddress()
                                                : std::move(supportAddress))
{}

// Read from QSettings under "Soporte/Correo", with a built-in fallback when unset; the constructor
// uses it only when it is given an empty address.
QString MessageBoxes::configuredSupportAddress()
{
    const QSettings settings("Zarvendo", "Zarvendo");
    return settings.value("Soporte/Correo", "soporte@zarvendo.mx").toString();
}

bool MessageBoxes::qormsg(const std::string &kind,
                          const std::string &text,
                          const std::string &caption,
                          const std::string &help)
{
    const QString k = QString::fromStdString(kind);
    // An unknown kind is reported through errsis, whose "IN" kind is known. The box is then still
    // shown with the unknown kind: no icon and one "&OK" button, answering false.
    if (!MessageBox::isKnownKind(k))
        errsis("Opcion no contemplada en: QORMsg() donde: \"Tipo\"=" + kind, help);
    MessageBox box(k,
                   QString::fromStdString(text),
                   QString::fromStdString(caption),
                   QString::fromStdString(help));
    box.exec();
    return box.answer();
}

void MessageBoxes::error(const std::string &text, const std::string &help)
{
    ui::beep();
    // A beep, then the text with a period added, as an alert captioned "ERROR"; the answer is
    // dropped.
    qormsg("AL", text + ".", "ERROR", help);
}

void MessageBoxes::errsis(const std::string &text, const std::string &help)
{
    ui::playTones({{1000, 5}, {100, 10}});
    // The report is the text, a period, a line break and the support line; wrap() turns the \r\n
    // into a single break.
    qormsg("IN",
           text + "." + "\r\n"
               + "Si persiste el error, reportalo a: " + m_supportAddress.toStdString(),
           "ERROR EN EL SISTEMA",
           help);
}

core::PromptValue MessageBoxes::pregunta(const std::string &question,
                                         const core::PromptValue &value,
                                         const std::string &mask,
                                         const std::string &caption,
                                         const std::string &help)
{
    Question box(QString::fromStdString(question),
                 value,
                 QString::fromStdString(mask),
                 QString::fromStdString(caption),
                 QString::fromStdString(help));
    // pregunta returns whatever Question::ask gives back.
    return box.ask();
}

} // namespace shell
