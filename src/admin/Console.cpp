/*
 * Keeps a terminal up to date during long commands. LineProgress stores the current text, detail
 * and counters and redraws one line in place with a carriage return, at most ten times a second
 * unless asked to draw at once; end() finishes the line with a newline. LineMessages registers
 * itself with core::setMessages for its lifetime and ends the progress line before printing any
 * message, so messages never land in the middle of the meter.
 */
#include "admin/Console.h"

#include "core/Text.h"

#include <algorithm>
#include <cstdio>

namespace admin {

namespace {

// "\r\n" inside a message becomes a blank.
std::string oneLine(const std::string &text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR followed by an LF counts as a break; a lone CR or LF is copied as it is.
        const bool lineBreak = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        line += lineBreak ? ' ' : text[i];
        // Adding the bool skips the LF of the pair.
        i += lineBreak;
    }
    return line;
}

} // namespace

LineProgress::LineProgress(std::ostream &out)
    : m_out(out)
{}

LineProgress::~LineProgress()
{
    // The terminal is never left on an unfinished progress line.
    end();
}

void LineProgress::show(const std::string &text, std::uint64_t done, std::uint64_t total, bool now)
{
    m_text = text;
    // A new show() drops any ratings detail left from an earlier phase.
    m_detail.clear();
    m_done = done;
    m_total = total;
    draw(now);
}

void LineProgress::end()
{
    // Without a drawn line there is nothing to end, so no empty line is printed.
    if (!m_open)
        return;
    // Forces a redraw, because the latest values may have been held back by the throttle.
    draw(true);
    m_out << "\n" << std::flush;
    m_open = false;
    m_width = 0;
}

void LineProgress::indexText(const std::string &text)
{
    m_text = text;
    draw(true);
}

void LineProgress::indexMeter(std::uint64_t done, std::uint64_t total)
{
    m_done = done;
    m_total = total;
    draw(false);
}

void LineProgress::ratingsText(const std::string &text)
{
    m_text = text;
    // A new ratings phase starts at 0% until its first meter call; the old total stays until then.
    m_done = 0;
    draw(true);
}

void LineProgress::ratingsDetail(const std::string &text)
{
    m_detail = text;
    draw(false);
}

void LineProgress::ratingsMeter(std::uint64_t done, std::uint64_t total)
{
    m_done = done;
    m_total = total;
    draw(false);
}

void LineProgress::draw(bool now)
{
    const auto t = std::chrono::steady_clock::now();
    // Throttled redraws are skipped, but the values are already stored, so the next draw shows
    // them.
    if (!now && t - m_shown < std::chrono::milliseconds(100))
        return;
    m_shown = t;
    // A zero total shows 0%, and the result never exceeds 100: done 42 of total 100 gives "[ 42%]
    // ".
    const int percent = m_total ? int(std::min<std::uint64_t>(100, m_done * 100 / m_total)) : 0;
    char head[16];
    std::snprintf(head, sizeof head, "[%3d%%] ", percent);
    std::string line = head;
    line += m_text;
    if (!m_detail.empty())
        line += " " + m_detail;
    // The width comes from core::textWidth rather than the byte count, and the padding uses that
    // same measure.
    const std::size_t width = core::textWidth(line);
    if (width < m_width) // wipe what the longer line before left
        line.append(m_width - width, ' ');
    m_width = width;
    m_out << "\r" << line << std::flush;
    m_open = true;
}

LineMessages::LineMessages(std::ostream &out, std::ostream &err, LineProgress &progress)
    : m_out(out)
    , m_err(err)
    , m_progress(progress)
{
    // The destructor sets the handler back to null.
    core::setMessages(this);
}

LineMessages::~LineMessages()
{
    core::setMessages(nullptr);
}

bool LineMessages::qormsg(const std::string &kind,
                          const std::string &text,
                          const std::string &,
                          const std::string &)
{
    m_progress.end();
    (kind == "IN" ? m_out : m_err) << oneLine(text) << "\n";
    // A "YN" question is answered true; every other kind returns false.
    return kind == "YN";
}

void LineMessages::error(const std::string &text, const std::string &)
{
    m_progress.end();
    m_err << "ERROR: " << oneLine(text) << ".\n";
}

void LineMessages::errsis(const std::string &text, const std::string &)
{
    m_progress.end();
    m_err << "ERROR DEL SISTEMA: " << oneLine(text) << ".\n";
}

core::PromptValue LineMessages::pregunta(const std::string &,
                                         const core::PromptValue &value,
                                         const std::string &,
                                         const std::string &,
                                         const std::string &)
{
    // The prompt is answered with the value it offered, without reading any input.
    return value;
}

} // namespace admin
