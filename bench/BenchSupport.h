#pragma once

// What the benchmarks share: a stopwatch and messages that stay quiet while measuring.

#include "core/Messages.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Questions take their default answer; errors are printed, since they spoil the figures.
class Silent : public core::Messages
{
public:
    bool qormsg(const std::string &,
                const std::string &,
                const std::string &,
                const std::string &) override
    {
        return false;
    }
    void error(const std::string &text, const std::string &) override
    {
        std::fprintf(stderr, "ERROR: %s\n", text.c_str());
    }
    void errsis(const std::string &text, const std::string &) override
    {
        std::fprintf(stderr, "ERRSIS: %s\n", text.c_str());
    }
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &v,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        return v;
    }
};

} // namespace benchsupport
