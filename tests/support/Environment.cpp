/*
 * Pins the test process to a fixed platform, locale and time zone, can point the offscreen
 * platform at a screen configuration file, and finds the fixtures folder.
 */
#include "support/Environment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include <unistd.h>

namespace testsupport {

void fixEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
}

void useOffscreenScreens(const std::string &screensJson)
{
    // Static, so the path is built once per process; the pid in the name keeps concurrent test
    // processes apart, and the atexit handler deletes the file.
    static const std::filesystem::path file
        = std::filesystem::temp_directory_path()
          / ("zarvendo-screens-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << screensJson;
    std::atexit([] { std::filesystem::remove(file); });
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
}

std::filesystem::path fixturesDir()
{
    const char *dir = std::getenv("ZARVENDO_FIXTURES");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("../shared/fixtures");
}

} // namespace testsupport
