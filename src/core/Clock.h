#pragma once

namespace core {

// Where waiting loops take their time from: the real clock in the program, a fake one in
// tests so that a five-second wait passes in microseconds.
class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds since midnight, with fractions.
    virtual double secondsSinceMidnight() = 0;
    // The short pause between two attempts of a waiting loop.
    virtual void pause() = 0;
};

// The machine's clock; pauses are 20 ms.
Clock &systemClock();

} // namespace core
