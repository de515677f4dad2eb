/*
 * Holds the out-of-line parts of Status: the factories that need a file or an offset, and the copy
 * and destroy of the state that only error statuses allocate. toString joins the code name, the
 * file and offset when present, and the message, as "Code: file at offset N: message".
 */
#include "core/Status.h"

#include <cstring>

namespace core {

Status Status::corruption(std::string file, std::uint64_t offset, std::string message)
{
    Status s(Code::Corruption, std::move(message));
    s.m_state->file = std::move(file);
    s.m_state->offset = offset;
    return s;
}

Status Status::ioError(std::string file, std::string message, int errorNumber)
{
    // The system's text for the errno goes in parentheses after the message, and a zero errno adds
    // nothing.
    if (errorNumber != 0)
        message += std::string(" (") + std::strerror(errorNumber) + ")";
    Status s(Code::IOError, std::move(message));
    s.m_state->file = std::move(file);
    return s;
}

Status::State *Status::copy(const State &state)
{
    return new State(state);
}

void Status::destroy(State *state)
{
    delete state;
}

const std::string &Status::empty()
{
    // A static empty string lets message() and file() return a reference even for Ok.
    static const std::string kEmpty;
    return kEmpty;
}

std::string Status::toString() const
{
    const char *name = "Ok";
    switch (code()) {
    case Code::Ok:
        return "Ok";
    case Code::NotFound:
        name = "NotFound";
        break;
    case Code::Corruption:
        name = "Corruption";
        break;
    case Code::IOError:
        name = "IOError";
        break;
    case Code::Busy:
        name = "Busy";
        break;
    case Code::InvalidArgument:
        name = "InvalidArgument";
        break;
    }
    std::string s = name;
    s += ": ";
    if (!file().empty()) {
        s += file();
        // The optional's presence is tested, not its value, so offset 0 is still printed.
        if (offset())
            s += " at offset " + std::to_string(*offset());
        s += ": ";
    }
    s += message();
    return s;
}

} // namespace core
