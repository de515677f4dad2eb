/*
 * Builds the statuses that carry a file name, a byte offset or an operating-system error text, and
 * renders any status as one line of text.
 */
#include "store/Status.h"

#include <cstring>

namespace store {

Status Status::corruption(std::string file, std::uint64_t offset, std::string message)
{
    Status s(Code::Corruption, std::move(message));
    s.m_file = std::move(file);
    s.m_offset = offset;
    return s;
}

Status Status::ioError(std::string file, std::string message, int errorNumber)
{
    // A nonzero errno appends strerror's text in parentheses; 0 adds nothing.
    if (errorNumber != 0)
        message += std::string(" (") + std::strerror(errorNumber) + ")";
    Status s(Code::IOError, std::move(message));
    s.m_file = std::move(file);
    return s;
}

std::string Status::toString() const
{
    const char *name = "Ok";
    switch (m_code) {
    case Code::Ok:
        // Ok is rendered alone, with no file or message.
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
    // The file part appears only when a file is set, and the offset only with it; ioError("a.DBF",
    // "cannot read") renders as "IOError: a.DBF: cannot read".
    if (!m_file.empty()) {
        s += m_file;
        if (m_offset)
            s += " at offset " + std::to_string(*m_offset);
        s += ": ";
    }
    s += m_message;
    return s;
}

} // namespace store
