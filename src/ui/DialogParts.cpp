/*
 * Implements the helpers the dialogs share: rounding typed amounts, deciding whether a domain
 * failure gets reported, opening Qt's folder picker, and giving read-only labels their sunken
 * frame, alignment and colours. The functions keep no state of their own. reportFailure,
 * sessionEnded and pickFolder read the session singleton, so the session must exist before they
 * run.
 */
#include "ui/DialogParts.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "ui/BrowseModels.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>

#include <cmath>

namespace ui {

int rounded(double value)
{
    // std::lround rounds halves away from zero before narrowing to int: 2.5 gives 3, -2.5 gives -3
    // and 2.49 gives 2.
    return int(std::lround(value));
}

bool sessionEnded()
{
    // The session counts as ended whenever its FINORM flag is false.
    return !core::Session::instance().FINORM;
}

void reportFailure(const core::Status &st, const std::string &help)
{
    // A write refused while the session only reads has said why already.
    if (!st && !sessionEnded() && st.message() != core::kWritesRefused)
        core::ERRSIS(st.toString(), help);
}

std::optional<std::string> pickFolder(const std::string &title, const std::string &start)
{
    const QString picked = QFileDialog::getExistingDirectory(
        core::Session::instance().OWNDPRIN,
        qs(title),
        qs(start),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancelling the picker returns an empty string, so an empty result is reported as nullopt
    // rather than as a folder.
    if (picked.isEmpty())
        return std::nullopt;
    return picked.toStdString();
}

void styleFigure(QLabel *label, const QColor &text, const QColor &background)
{
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMargin(2);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QPalette p = label->palette();
    // An invalid QColor, which is the default argument, leaves that palette role unchanged. Only a
    // given background switches auto-fill on, because without it the label does not paint its
    // Window colour.
    if (text.isValid())
        p.setColor(QPalette::WindowText, text);
    if (background.isValid()) {
        p.setColor(QPalette::Window, background);
        label->setAutoFillBackground(true);
    }
    label->setPalette(p);
}

void styleDisplay(QLabel *label)
{
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMargin(2);
    label->setTextFormat(Qt::PlainText);
    // Keeps the label's existing horizontal policy and fixes only the height, so a text display
    // may widen but never grows taller.
    label->setSizePolicy(label->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

void setTextColour(QWidget *w, const QColor &text)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    // Both roles are set because labels draw their text with WindowText, while editable fields use
    // Text.
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
}

QString figure(double value, const QString &picture)
{
    // formatCell pads the number to the picture's width; trimming removes that padding so the
    // label's own alignment places the figure.
    return formatCell(value, picture).trimmed();
}

int columnWidth(const QWidget *w, const QString &heading, const QString &sample, int least)
{
    const QFontMetrics fm = w->fontMetrics();
    // The 14 pixels add room beyond the text's advance. For example, a heading of 60 pixels, a
    // sample of 80 and least 50 give max(50, 74, 94) = 94.
    return std::max({least, fm.horizontalAdvance(heading) + 14, fm.horizontalAdvance(sample) + 14});
}

} // namespace ui
