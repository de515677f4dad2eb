/*
 * Gives waiting loops the machine's local time as seconds since midnight, with microsecond
 * fractions, and pauses of 20 ms.
 */
#include "core/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace core {

namespace {

class SystemClock : public Clock
{
public:
    double secondsSinceMidnight() override
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t t = std::chrono::system_clock::to_time_t(now);
        std::tm tm{};
        localtime_r(&t, &tm);
        // Taken from the same `now` as `t`, so the fraction belongs to the second the fields hold.
        const auto micros
            = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count()
              % 1000000;
        // E.g. 13:05:07.25 gives 46800 + 300 + 7 + 0.25 = 47107.25.
        return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + micros / 1e6;
    }
    void pause() override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

} // namespace

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

} // namespace core
