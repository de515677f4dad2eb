/*
 * Drives the rebuild's progress animation and recomputes the club accounts' running balance. One
 * frame counter in module state starts at -1 and is never reset. advanceAnimation steps it once
 * per call, and followAnimation moves it as a scan passes each tenth of a table; both hand the
 * frame to the progress display. CALCTASCLUB walks the open CtasClub table in the order it
 * presents and stores each cumulative balance.
 */
#include "store/Rebuild.h"

#include "shell/core/Messages.h"
#include "shell/core/Session.h"
#include "store/TableAccess.h"

#include <cassert>
#include <cmath>
#include <map>

namespace store {

namespace {

// Module state of the rebuild.
struct State
{
    std::uint64_t expected = 0;                // rows × tags to index
    std::uint64_t indexed = 0;                 // REGACT
    int frame = -1;                            // the animation: once per program run, never reset
    std::map<std::string, std::uint32_t> rows; // rows of each data file, as last counted
};

State &state()
{
    static State s;
    return s;
}

void showFrame(RebuildProgress &progress, int frame)
{
    progress.animationFrame(frame);
}

} // namespace

std::string framePicture(int frame)
{
    if (frame < 2 || frame > 9)
        return {};
    return "INDEXA" + std::to_string(frame);
}

void advanceAnimation(RebuildProgress &progress)
{
    int &frame = state().frame;
    // -1 steps to 0, and a frame above 9 wraps to 0, so 9 steps to 10 and the next call brings it
    // to 0.
    frame = frame > 9 ? 0 : frame + 1;
    showFrame(progress, frame);
}

void followAnimation(RebuildProgress &progress, std::uint64_t row, std::uint64_t rows)
{
    if (rows == 0)
        return;
    int &frame = state().frame;
    // With rows = 50 the step is 5, so row 12 gives floor(2.4) = 2; this passes frame 1 and shows
    // frame 2. A call moves at most one frame, however many tenths were passed.
    const double step = double(rows) / 10;
    if (std::floor(double(row) / step) > frame) {
        ++frame;
        // Row equal to rows gives floor 10, so the frame can reach 10, which is shown as frame 0.
        showFrame(progress, frame >= 0 && frame <= 9 ? frame : 0);
    }
}

Status CALCTASCLUB()
{
    auto alias = ABREARCHIVO("CtasClub");
    if (!alias)
        return alias.status();
    shell::Session::instance().aliases["CTASCLUB"] = *alias;
    Table &t = *area(*alias);
    const int ingr = t.fieldIndex("INGR");
    const int egre = t.fieldIndex("EGRE");
    const int sldo = t.fieldIndex("SLDO");
    if (ingr < 0 || egre < 0 || sldo < 0)
        return Status::invalidArgument("CtasClub lacks a field of the balances");
    STORE_RETURN_IF_ERROR(t.goTop());
    double balance = 0;
    while (!t.eof()) {
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, *alias));
        balance = balance + t.getNumber(ingr) - t.getNumber(egre);
        const Status st = t.setNumber(sldo, balance);
        // The row is unlocked before the setNumber status is checked, so a failed write still
        // releases its lock.
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, *alias));
        STORE_RETURN_IF_ERROR(st);
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return Status::ok();
}

} // namespace store
