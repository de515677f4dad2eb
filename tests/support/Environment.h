#pragma once

#include <filesystem>

namespace testsupport {

// Fixes what a test must not inherit from whoever runs it: the C locale, the
// Spanish-speaking Qt default locale, the offscreen platform and the time zone.
// Called by every test main before anything else.
void fixEnvironment();

// Folder of the shared xBase fixtures (ZARVENDO_FIXTURES, set by ctest).
std::filesystem::path fixturesDir();

} // namespace testsupport
