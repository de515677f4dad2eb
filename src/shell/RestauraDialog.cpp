/*
 * Shows a rebuild's progress in a modal dialog that is also the rebuild's progress sink:
 * club::RESTAURAR calls the overrides to update two labelled meters, a picture and sounds. run()
 * hands the work to the dialog's start, marks it as working so done() refuses to close, and ends
 * the dialog once the work returns. Tones asked for during the work are gathered in one shared
 * list and played together on the next pass of the event loop.
 */
#include "shell/RestauraDialog.h"

#include "club/Rebuild.h"
#include "ui/Bitmaps.h"
#include "ui/Colors.h"
#include "ui/Sound.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace shell {

namespace {

QLabel *navy(QLabel *label)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ui::kNavy);
    label->setPalette(p);
    return label;
}

// Meters hold ints; totals beyond that range are scaled down together with the count.
void setMeter(QProgressBar *meter, std::uint64_t done, std::uint64_t total)
{
    std::uint64_t scale = 1;
    // Halves the scale until the total fits an int. Example: a total of 4294967296 goes through
    // scale 2 (2147483648, still above INT_MAX) to scale 4, giving a range of 0 to 1073741824, and
    // the count is divided by 4 as well.
    while (total / scale > std::uint64_t(INT_MAX))
        scale *= 2;
    // A zero total would turn the meter into a busy indicator.
    meter->setRange(0, int(std::max<std::uint64_t>(total / scale, 1)));
    // The count is clamped to the total before scaling, so the value never passes the top of the
    // range.
    meter->setValue(int(std::min(done, total) / scale));
}

// The closing tones come as three calls; the player would cut one off with the next, so
// they are gathered and played together once the events run again.
std::vector<ui::Tone> &pendingTones()
{
    static std::vector<ui::Tone> tones;
    return tones;
}

} // namespace

RestauraDialog::RestauraDialog(QWidget *parent)
    : ui::Dialog("Restaurando...", "Util_Reo", parent)
{
    setTemplateSize(266, 148);

    place(addLabel(1, "Reconstruyendo indice de:"), 10, 8, 180, 10);
    m_index = navy(addLabel(2, QString()));
    place(m_index, 10, 20, 246, 10);
    m_indexMeter = new QProgressBar;
    add(10, m_indexMeter);
    place(m_indexMeter, 10, 36, 180, 19);
    m_frame = new QLabel;
    m_frame->setAlignment(Qt::AlignCenter);
    add(100, m_frame);
    place(m_frame, 210, 28, 36, 39);

    place(addLabel(20, "Reconstruyendo informacion:"), 10, 72, 180, 10);
    m_ratings = navy(addLabel(21, "Pendiente"));
    place(m_ratings, 10, 84, 246, 10);
    m_detail = navy(addLabel(22, "Pendiente"));
    place(m_detail, 10, 96, 246, 10);
    m_ratingsMeter = new QProgressBar;
    add(30, m_ratingsMeter);
    place(m_ratingsMeter, 10, 110, 180, 19);

    auto *note = addLabel(40, "Se reconstruiran indices y se recalcularan promedios");
    note->setAlignment(Qt::AlignCenter);
    note->setFrameShape(QFrame::Panel);
    note->setFrameShadow(QFrame::Sunken);
    place(note, 10, 134, 246, 11);

    for (QProgressBar *meter : {m_indexMeter, m_ratingsMeter}) {
        meter->setTextVisible(false);
        // Range 0 to 1 with value 0: an empty meter until the rebuild reports.
        setMeter(meter, 0, 0);
    }
    showPicture("INDEXA5");
}

void RestauraDialog::run(const std::function<void()> &work)
{
    // The work is copied into the callback and runs from the dialog's start. m_working is cleared
    // before end() so that done() accepts closing again.
    onStart([this, work] {
        m_working = true;
        work();
        m_working = false;
        end();
    });
    ui::Dialog::run();
}

void RestauraDialog::done(int result)
{
    // While the work runs, every close request is dropped, including the reject from Escape and
    // the close box, which QDialog routes through done().
    if (m_working)
        return;
    ui::Dialog::done(result);
}

void RestauraDialog::indexText(const std::string &text)
{
    m_index->setText(QString::fromStdString(text));
}

void RestauraDialog::indexMeter(std::uint64_t done, std::uint64_t total)
{
    setMeter(m_indexMeter, done, total);
}

void RestauraDialog::animationFrame(int frame)
{
    showPicture(QString::fromStdString(club::framePicture(frame)));
}

void RestauraDialog::ratingsText(const std::string &text)
{
    m_ratings->setText(QString::fromStdString(text));
}

void RestauraDialog::ratingsDetail(const std::string &text)
{
    m_detail->setText(QString::fromStdString(text));
}

void RestauraDialog::ratingsMeter(std::uint64_t done, std::uint64_t total)
{
    setMeter(m_ratingsMeter, done, total);
}

void RestauraDialog::processEvents()
{
    QCoreApplication::processEvents();
}

void RestauraDialog::beep()
{
    ui::beep();
}

void RestauraDialog::tone(int hz, int ticks)
{
    std::vector<ui::Tone> &tones = pendingTones();
    // Only the first tone of a batch schedules the zero-delay timer; later tones are appended. The
    // timer plays the whole list and then empties it, so the next tone starts a new batch.
    if (tones.empty())
        QTimer::singleShot(0, qApp, [] {
            ui::playTones(pendingTones());
            pendingTones().clear();
        });
    tones.push_back({hz, double(ticks)});
}

void RestauraDialog::showPicture(const QString &name)
{
    // Skips reloading when the same picture is already shown. A null pixmap forces the load, so a
    // name that failed to show is tried again.
    if (name == m_picture && !m_frame->pixmap().isNull())
        return;
    m_picture = name;
    // The bitmap is fetched at the frame's current size. An empty name clears the frame.
    m_frame->setPixmap(name.isEmpty() ? QPixmap() : ui::bitmap(name, m_frame->size()));
}

void RESTAURAR(int mode, const club::RebuildOptions &options)
{
    // A fresh dialog for each call. club::RESTAURAR drives it through its progress interface.
    RestauraDialog dialog;
    club::RESTAURAR(mode, dialog, options);
}

} // namespace shell
