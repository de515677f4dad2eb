#pragma once

#include "core/Messages.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Where a test helper reports a failure: GoogleTest's ADD_FAILURE unless the test runner
// installs its own (Qt Test mains install one that fails the running test function).
void setFailureReporter(std::function<void(const std::string &)> reporter);
void reportFailure(const std::string &what);

// Messages that a test expects, in order, with the answers to give. Anything unexpected,
// or an expectation left unmet when the object goes, fails the test. Installs itself for
// its lifetime.
class ScriptedMessages : public core::Messages
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // kind: "NY", "YN", "AL", "IN", "ST" for QORMSG, "ERROR", "ERRSIS", or "PREGUNTA".
    // `then` runs when the message is shown (e.g. to let another process go on).
    ScriptedMessages &expect(const std::string &kind,
                             const std::string &text,
                             bool answer = false,
                             std::function<void()> then = {});
    // For PREGUNTA: the value to answer.
    ScriptedMessages &expectQuestion(const std::string &question, core::PromptValue answer);
    // The same message accepted any number of times (at least once) before the next one.
    ScriptedMessages &expectRepeated(const std::string &kind,
                                     const std::string &text,
                                     std::function<void(int count)> then = {});
    bool done() const { return m_expected.empty(); }
    int shown() const { return m_shown; }

    // Everything shown, in order, as it was shown (the value a question offered included).
    struct Shown
    {
        std::string kind, text, caption, help;
        core::PromptValue offered;
    };
    const std::vector<Shown> &log() const { return m_log; }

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
    struct Expected
    {
        std::string kind, text;
        bool answer = false;
        core::PromptValue value;
        std::function<void()> then;
        bool repeated = false;
        std::function<void(int)> onRepeat;
        int count = 0;
    };
    const Expected *take(const std::string &kind, const std::string &text);

    std::deque<Expected> m_expected;
    std::vector<Shown> m_log;
    Expected m_last;
    int m_shown = 0;
};

} // namespace testsupport
