#include "support/Environment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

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

std::filesystem::path fixturesDir()
{
    const char *dir = std::getenv("ZARVENDO_FIXTURES");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("../shared/fixtures");
}

} // namespace testsupport
