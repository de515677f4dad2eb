#pragma once

#include "core/Messages.h"

#include <string>
#include <vector>

namespace testsupport {

// Takes every message for runs whose texts carry a temporary path or an engine's reason, or
// depend on where an injected failure falls: each is noted as "KIND: text" ("NY: ...",
// "ERROR: ...", "ERRSIS: ..."), every question is answered `answer` (No unless told) and every
// value asked for is left as offered. Installs itself for its lifetime.
struct CapturedMessages : core::Messages
{
    CapturedMessages() { core::setMessages(this); }
    ~CapturedMessages() override { core::setMessages(nullptr); }
    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &,
                const std::string &) override
    {
        shown.push_back(kind + ": " + text);
        return answer;
    }
    void error(const std::string &text, const std::string &) override
    {
        shown.push_back("ERROR: " + text);
    }
    void errsis(const std::string &text, const std::string &) override
    {
        shown.push_back("ERRSIS: " + text);
    }
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &value,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        return value;
    }
    bool answer = false;
    std::vector<std::string> shown;
};

} // namespace testsupport
