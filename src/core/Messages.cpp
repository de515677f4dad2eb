/*
 * Every message call goes through messages(). It returns the implementation that setMessages
 * installed, or otherwise a built-in one that writes to standard error and gives default answers.
 * Only a raw pointer is stored, so the installed object must outlive its use. Passing nullptr
 * returns to the fallback.
 */
#include "core/Messages.h"

#include <cstdio>

namespace core {

namespace {

// Used before the program installs its message boxes (and by the headless tools).
class StandardErrorMessages : public Messages
{
public:
    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &,
                const std::string &) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        // "NY" makes "No" the safe answer, "YN" makes it "Si".
        return kind == "YN";
    }
    void error(const std::string &text, const std::string &) override
    {
        std::fprintf(stderr, "ERROR: %s.\n", text.c_str());
    }
    void errsis(const std::string &text, const std::string &) override
    {
        std::fprintf(stderr, "ERROR DEL SISTEMA: %s.\n", text.c_str());
    }
    PromptValue pregunta(const std::string &,
                         const PromptValue &value,
                         const std::string &,
                         const std::string &,
                         const std::string &) override
    {
        // No one is asked, so the value comes back unchanged.
        return value;
    }
};

// A static object, so messages() always has an implementation to return.
StandardErrorMessages g_fallback;
Messages *g_messages = nullptr;

} // namespace

void setMessages(Messages *m)
{
    g_messages = m;
}

Messages &messages()
{
    // Each call reads the pointer afresh, so installing or removing an implementation takes effect
    // on the next message.
    return g_messages ? *g_messages : g_fallback;
}

bool QORMSG(const std::string &kind,
            const std::string &text,
            const std::string &caption,
            const std::string &help)
{
    return messages().qormsg(kind, text, caption, help);
}

void ERROR(const std::string &text, const std::string &help)
{
    messages().error(text, help);
}

void ERRSIS(const std::string &text, const std::string &help)
{
    messages().errsis(text, help);
}

PromptValue PREGUNTA(const std::string &question,
                     const PromptValue &value,
                     const std::string &mask,
                     const std::string &caption,
                     const std::string &help)
{
    return messages().pregunta(question, value, mask, caption, help);
}

} // namespace core
