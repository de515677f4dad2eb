#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Fixes what a test must not inherit from whoever runs it: the C locale, the
// Spanish-speaking Qt default locale, the offscreen platform and the time zone.
// Called by every test main before anything else.
void fixEnvironment();

// The offscreen platform with the screens of `screensJson` (its configuration: a JSON object
// whose "screens" list gives each screen's "name", "x", "y", "width" and "height"), for a
// test of where windows open. Called after fixEnvironment(), before the application starts.
void useOffscreenScreens(const std::string &screensJson);

// Folder of the shared xBase fixtures (ZARVENDO_FIXTURES, set by ctest).
std::filesystem::path fixturesDir();

} // namespace testsupport
