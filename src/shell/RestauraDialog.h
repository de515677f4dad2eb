#pragma once

#include "club/Rebuild.h"
#include "club/RebuildProgress.h"
#include "ui/Dialog.h"

class QLabel;
class QProgressBar;

namespace shell {

// The dialog "RESTAURA": the rebuild's progress, centred and modal. It runs the work as soon
// as it is shown and closes itself when the work returns; until then Escape and the close
// box are ignored, since a half-built index is no state to leave the data in.
class RestauraDialog : public ui::Dialog, public club::RebuildProgress
{
    Q_OBJECT
public:
    explicit RestauraDialog(QWidget *parent = nullptr);

    // The picture control 100 shows ("" for an empty frame).
    QString pictureName() const { return m_picture; }
    bool working() const { return m_working; }

    void run(const std::function<void()> &work) override;
    void indexText(const std::string &text) override;
    void indexMeter(std::uint64_t done, std::uint64_t total) override;
    void animationFrame(int frame) override;
    void ratingsText(const std::string &text) override;
    void ratingsDetail(const std::string &text) override;
    void ratingsMeter(std::uint64_t done, std::uint64_t total) override;
    void processEvents() override;
    void beep() override;
    void tone(int hz, int ticks) override;

protected:
    void done(int result) override;

private:
    void showPicture(const QString &name);

    QLabel *m_index = nullptr;
    QLabel *m_ratings = nullptr;
    QLabel *m_detail = nullptr;
    QProgressBar *m_indexMeter = nullptr;
    QProgressBar *m_ratingsMeter = nullptr;
    QLabel *m_frame = nullptr;
    QString m_picture;
    bool m_working = false;
};

// The module entry RESTAURAR: the check (0) or the rebuild (1) with the dialog.
void RESTAURAR(int mode, const club::RebuildOptions &options = {});

} // namespace shell
