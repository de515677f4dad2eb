/*
 * Value is a tagged holder of one console value: its kind says which field matters. A Routine adds
 * itself to a process-wide stack when it is built and removes itself when it is destroyed. The
 * stack is ordered outermost first, and callStack returns a copy in reverse order. Locals are kept
 * as read functions and are only called when the console asks for locals().
 */
#include "core/Routines.h"

#include <algorithm>
#include <cassert>

namespace core {

Value::Value(std::string text)
    : kind(Kind::Text)
    , text(std::move(text))
{}

// Without this overload a string literal would convert to bool, because a standard conversion
// beats the user-defined one to std::string.
Value::Value(const char *text)
    : Value(std::string(text))
{}

Value::Value(double number)
    : kind(Kind::Number)
    , number(number)
{}

// Integers are stored as doubles, so they show as Number.
Value::Value(int number)
    : Value(static_cast<double>(number))
{}

Value::Value(core::Date date)
    : kind(Kind::Date)
    , date(date)
{}

Value::Value(bool logical)
    : kind(Kind::Logical)
    , logical(logical)
{}

Value Value::list(std::vector<Value> items)
{
    Value v;
    v.kind = Kind::List;
    v.items = std::move(items);
    return v;
}

Value Value::object(std::string className)
{
    Value v;
    v.kind = Kind::Object;
    // An Object keeps its class name in the text field.
    v.text = std::move(className);
    return v;
}

Value Value::callback(std::function<Value()> read)
{
    Value v;
    v.kind = Kind::Callback;
    v.result = std::move(read);
    return v;
}

char Value::typeLetter() const
{
    switch (kind) {
    case Kind::Nil:
        return 'U';
    case Kind::Text:
        return 'C';
    case Kind::Number:
        return 'N';
    case Kind::Date:
        return 'D';
    case Kind::Logical:
        return 'L';
    case Kind::List:
        return 'A';
    case Kind::Object:
        return 'O';
    case Kind::Callback:
        return 'B';
    }
    return 'U';
}

namespace {

// Outermost first.
std::vector<const Routine *> &running()
{
    static std::vector<const Routine *> stack;
    return stack;
}

} // namespace

Routine::Routine(std::string name, std::vector<Value> arguments, std::source_location where)
    : m_name(std::move(name))
    , m_line(static_cast<int>(where.line()))
    , m_arguments(std::move(arguments))
{
    running().push_back(this);
}

Routine::~Routine()
{
    // Routines end in the order they started, but an exception may unwind several at once.
    auto &stack = running();
    // The search starts from the top, where the ending routine usually is. std::next(it).base() is
    // the forward iterator to that same element.
    const auto it = std::find(stack.rbegin(), stack.rend(), this);
    assert(it != stack.rend());
    if (it != stack.rend())
        stack.erase(std::next(it).base());
}

void Routine::local(std::function<Value()> read)
{
    m_locals.push_back(std::move(read));
}

std::vector<Value> Routine::locals() const
{
    std::vector<Value> values;
    values.reserve(m_locals.size());
    for (const auto &read : m_locals)
        values.push_back(read ? read() : Value());
    return values;
}

std::vector<const Routine *> callStack()
{
    const auto &stack = running();
    return {stack.rbegin(), stack.rend()};
}

} // namespace core
