#pragma once

#include "club/RebuildProgress.h"
#include "core/Messages.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace admin {

// One line on a terminal, rewritten in place: "[ 42%] text". Follows the rebuild, and
// whatever else a command reports through show().
class LineProgress : public club::RebuildProgress
{
public:
    explicit LineProgress(std::ostream &out);
    ~LineProgress() override;

    // `now` shows it at once; otherwise at most ten times a second.
    void show(const std::string &text, std::uint64_t done, std::uint64_t total, bool now);
    // Ends the line (showing its last state), so that what follows starts on its own.
    void end();

    void indexText(const std::string &text) override;
    void indexMeter(std::uint64_t done, std::uint64_t total) override;
    void ratingsText(const std::string &text) override;
    void ratingsDetail(const std::string &text) override;
    void ratingsMeter(std::uint64_t done, std::uint64_t total) override;

private:
    void draw(bool now);

    std::ostream &m_out;
    std::string m_text, m_detail;
    std::uint64_t m_done = 0, m_total = 0;
    std::chrono::steady_clock::time_point m_shown{};
    std::size_t m_width = 0;
    bool m_open = false;
};

// Messages as single lines: information on `out`, the rest on `err`, after ending the
// progress line. Installs itself for its lifetime; questions take their default answer.
class LineMessages : public core::Messages
{
public:
    LineMessages(std::ostream &out, std::ostream &err, LineProgress &progress);
    ~LineMessages() override;

    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &caption,
                const std::string &help) override;
    void error(const std::string &text, const std::string &help) override;
    void errsis(const std::string &text, const std::string &help) override;
    core::PromptValue pregunta(const std::string &question,
                               const core::PromptValue &value,
                               const std::string &mask,
                               const std::string &caption,
                               const std::string &help) override;

private:
    std::ostream &m_out;
    std::ostream &m_err;
    LineProgress &m_progress;
};

} // namespace admin
