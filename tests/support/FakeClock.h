#pragma once

#include "core/Clock.h"
#include "core/Session.h"

#include <functional>

namespace testsupport {

// A clock that moves only when a waiting loop pauses (by `step` seconds), so a five-second
// wait takes a few hundred iterations and no real time. Installs itself in the session.
class FakeClock : public core::Clock
{
public:
    explicit FakeClock(double start = 36000.0, double step = 0.25)
        : m_now(start)
        , m_step(step)
    {
        core::Session::instance().clock = this;
    }
    ~FakeClock() override { core::Session::instance().clock = nullptr; }

    double secondsSinceMidnight() override { return m_now; }
    void pause() override
    {
        m_now += m_step;
        ++m_pauses;
        if (onPause)
            onPause(m_pauses);
    }
    void advance(double seconds) { m_now += seconds; }
    int pauses() const { return m_pauses; }
    // Runs at every pause (e.g. to stop after a while).
    std::function<void(int)> onPause;

private:
    double m_now;
    double m_step;
    int m_pauses = 0;
};

} // namespace testsupport
