#pragma once

#include "core/Date.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace core {

// One value asked for by PREGUNTA: text, number or date.
using PromptValue = std::variant<std::string, double, core::Date>;

// The one way the program shows a message or asks a question. The desktop program installs
// the real message boxes; tests install a scripted implementation; plain C++ code (the
// table layer, the domain modules) reaches it through the functions below without
// depending on any widget.
class Messages
{
public:
    virtual ~Messages() = default;
    // kind: "NY", "YN", "AL", "IN", "ST" (anything else is reported through ERRSIS and shown
    // with a single "&OK" button). Returns the answer for "NY"/"YN", false otherwise.
    virtual bool qormsg(const std::string &kind,
                        const std::string &text,
                        const std::string &caption,
                        const std::string &help)
        = 0;
    // User error or passing condition: beep, caption "ERROR"; `text` has no final period.
    virtual void error(const std::string &text, const std::string &help) = 0;
    // Internal fault: two tones and a request to report it; `text` has no final period.
    virtual void errsis(const std::string &text, const std::string &help) = 0;
    // Asks for one value; returns it as the user left it however the box closes.
    virtual PromptValue pregunta(const std::string &question,
                                 const PromptValue &value,
                                 const std::string &mask,
                                 const std::string &caption,
                                 const std::string &help)
        = 0;
};

// Installs the implementation every call below goes to (not owned). Until one is installed,
// messages are written to standard error and questions take their default answer.
void setMessages(Messages *messages);
Messages &messages();

bool QORMSG(const std::string &kind,
            const std::string &text = "Mensaje",
            const std::string &caption = {},
            const std::string &help = {});
void ERROR(const std::string &text, const std::string &help = {});
void ERRSIS(const std::string &text, const std::string &help = {});
PromptValue PREGUNTA(const std::string &question,
                     const PromptValue &value,
                     const std::string &mask = {},
                     const std::string &caption = "Responde lo siguiente",
                     const std::string &help = {});

} // namespace core
