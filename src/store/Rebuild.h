#pragma once

#include "store/RebuildProgress.h"
#include "store/Status.h"

#include <cstdint>
#include <string>

namespace store {

// Rewrites the running balance `SLDO` of every `CtasClub` row in tag "FECH" order, each
// row under its lock. Leaves `CtasClub` open under the session name CTASCLUB for the caller
// to close (CALRATINGS closes it with its own tables).
Status CALCTASCLUB();

// ---- the module state shared with the ratings ------------------------------------------
// The animation frame: -1 at the start of the program and never reset between rebuilds.
// Step 1 of INDEXA: 0 after 9, otherwise the next frame; shown.
void advanceAnimation(RebuildProgress &progress);
// When `row` / (`rows` / 10), rounded down, passes the frame, the next frame is shown
// (a frame outside 0..9 as frame 0).
void followAnimation(RebuildProgress &progress, std::uint64_t row, std::uint64_t rows);

} // namespace store
