#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace club {

// What the rebuild shows while it works: the dialog "RESTAURA" of the desktop program, the
// one-line progress of the admin tool, or nothing (this base class). The dialog starts with
// control 2 empty, controls 21 and 22 reading "Pendiente", control 40 reading "Se
// reconstruiran indices y se recalcularan promedios" and the picture "INDEXA5"; from then on
// the rebuild drives it through the calls below.
// Threading: every call comes from the thread that runs the rebuild.
class RebuildProgress
{
public:
    virtual ~RebuildProgress() = default;

    // Shows the progress (the dialog: centred and modal) and runs `work` as soon as it is
    // shown; closes it when `work` returns.
    virtual void run(const std::function<void()> &work) { work(); }

    // Control 2: the table being indexed (row count, a blank, the description), and at the
    // end "Reconstruccion de indices: TERMINADO".
    virtual void indexText(const std::string &) {}
    // Meter 10: rows indexed so far over the expected total.
    virtual void indexMeter(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // Picture 100: the animation frame; framePicture() names its picture.
    virtual void animationFrame(int /*frame*/) {}
    // Control 21: "Calculando Desempeños".
    virtual void ratingsText(const std::string &) {}
    // Control 22: the meeting date being recomputed (dd/mm/yyyy), then "TERMINADO".
    virtual void ratingsDetail(const std::string &) {}
    // Meter 30: the record number of the game being reached over the games counted.
    virtual void ratingsMeter(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // Lets the window repaint during long loops.
    virtual void processEvents() {}

    // The system beep, and a tone of `hz` lasting `ticks` eighteenths of a second (a tick
    // is 1/18.2 s).
    virtual void beep() {}
    virtual void tone(int /*hz*/, int /*ticks*/) {}
};

// The picture of an animation frame: "INDEXA2" … "INDEXA9"; frames 0, 1 and 10 show an
// empty picture ("").
std::string framePicture(int frame);

} // namespace club
