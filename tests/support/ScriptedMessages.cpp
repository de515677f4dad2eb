/*
 * Stands in for the program's message boxes during a test. It matches each shown message against a
 * queue of expectations and logs everything shown. Failures go to a reporter that a test runner
 * can replace, and GoogleTest is the fallback. The object is installed as the messages for its
 * lifetime.
 */
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {
std::function<void(const std::string &)> g_reporter;
}

void setFailureReporter(std::function<void(const std::string &)> reporter)
{
    g_reporter = std::move(reporter);
}

void reportFailure(const std::string &what)
{
    if (g_reporter)
        g_reporter(what);
    else
        ADD_FAILURE() << what;
}

ScriptedMessages::ScriptedMessages()
{
    // From here until destruction, the program's messages come to this object.
    core::setMessages(this);
}

ScriptedMessages::~ScriptedMessages()
{
    // The object is uninstalled first, and then the leftover expectations are judged. A repeated
    // one that was seen at least once is fulfilled.
    core::setMessages(nullptr);
    for (const auto &e : m_expected)
        if (!(e.repeated && e.count > 0))
            reportFailure("expected message never shown: " + e.kind + " \"" + e.text + "\"");
}

ScriptedMessages &ScriptedMessages::expect(const std::string &kind,
                                           const std::string &text,
                                           bool answer,
                                           std::function<void()> then)
{
    Expected e;
    e.kind = kind;
    e.text = text;
    e.answer = answer;
    e.then = std::move(then);
    m_expected.push_back(std::move(e));
    return *this;
}

ScriptedMessages &ScriptedMessages::expectQuestion(const std::string &question,
                                                   core::PromptValue answer)
{
    Expected e;
    e.kind = "PREGUNTA";
    e.text = question;
    e.value = std::move(answer);
    m_expected.push_back(std::move(e));
    return *this;
}

ScriptedMessages &ScriptedMessages::expectRepeated(const std::string &kind,
                                                   const std::string &text,
                                                   std::function<void(int)> then)
{
    Expected e;
    e.kind = kind;
    e.text = text;
    e.repeated = true;
    e.onRepeat = std::move(then);
    m_expected.push_back(std::move(e));
    return *this;
}

const ScriptedMessages::Expected *ScriptedMessages::take(const std::string &kind,
                                                         const std::string &text)
{
    // Every call counts toward shown(), matched or not.
    ++m_shown;
    while (!m_expected.empty()) {
        Expected &front = m_expected.front();
        const bool matches = front.kind == kind && front.text == text;
        // A repeated expectation stays at the front while it matches and yields to the next one
        // only once seen. For expectRepeated("ST","x") then expect("AL","y"), the sequence ST x,
        // ST x, AL y gives counts 1 and 2 and then pops it. AL y shown first instead fails,
        // because the count is still 0.
        if (front.repeated) {
            if (matches) {
                ++front.count;
                if (front.onRepeat)
                    front.onRepeat(front.count);
                // The repeated entry is copied rather than moved, because it stays queued for
                // further matches.
                m_last = front;
                return &m_last;
            }
            if (front.count > 0) {
                m_expected.pop_front(); // the repetition is over; try the next expectation
                continue;
            }
        }
        // A mismatch leaves the front expectation in place, so the same expectation must still
        // come later.
        if (!matches) {
            reportFailure("unexpected message " + kind + " \"" + text + "\"; expected " + front.kind
                          + " \"" + front.text + "\"");
            return nullptr;
        }
        // The returned pointer refers to m_last and holds only until the next call. `then` runs
        // after the expectation has been removed from the queue.
        m_last = std::move(front);
        m_expected.pop_front();
        if (m_last.then)
            m_last.then();
        return &m_last;
    }
    reportFailure("unexpected message " + kind + " \"" + text + "\" (none expected)");
    return nullptr;
}

bool ScriptedMessages::qormsg(const std::string &kind,
                              const std::string &text,
                              const std::string &caption,
                              const std::string &help)
{
    m_log.push_back({kind, text, caption, help, {}});
    const Expected *e = take(kind, text);
    // An unexpected message answers false.
    return e && e->answer;
}

void ScriptedMessages::error(const std::string &text, const std::string &help)
{
    m_log.push_back({"ERROR", text, "ERROR", help, {}});
    take("ERROR", text);
}

void ScriptedMessages::errsis(const std::string &text, const std::string &help)
{
    // Unlike ERROR, ERRSIS is logged with an empty caption.
    m_log.push_back({"ERRSIS", text, {}, help, {}});
    take("ERRSIS", text);
}

core::PromptValue ScriptedMessages::pregunta(const std::string &question,
                                             const core::PromptValue &value,
                                             const std::string &,
                                             const std::string &caption,
                                             const std::string &help)
{
    m_log.push_back({"PREGUNTA", question, caption, help, value});
    const Expected *e = take("PREGUNTA", question);
    // An unexpected question keeps the value it offered.
    return e ? e->value : value;
}

} // namespace testsupport
