#pragma once

#include "core/Date.h"

#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace core {

// A value as the diagnostics console shows it: the kinds a routine's argument, a local or a
// session value may have.
struct Value
{
    enum class Kind { Nil, Text, Number, Date, Logical, List, Object, Callback };

    Value() = default; // NIL
    Value(std::string text);
    Value(const char *text);
    Value(double number);
    Value(int number);
    Value(core::Date date);
    Value(bool logical);
    static Value list(std::vector<Value> items);
    // An object of the program, known by its class name.
    static Value object(std::string className);
    // A callback: the console shows what it returns (it must only read).
    static Value callback(std::function<Value()> read);

    // The letter of the kind: U C N D L A O B.
    char typeLetter() const;

    Kind kind = Kind::Nil;
    std::string text; // Text (UTF-8); the class name of an Object
    double number = 0;
    core::Date date;
    bool logical = false;
    std::vector<Value> items;      // List
    std::function<Value()> result; // Callback
};

// The routines running now, as they register themselves: C++ keeps no names of its own at
// run time, so a module's entry makes a Routine for the time it runs and the diagnostics
// console lists them with their arguments and locals.
//
//     void REPXJUG(const std::string &mode)
//     {
//         core::Routine routine("REPXJUG", {mode});
//         routine.local([&] { return core::Value(count); });
//         ...
//
// Threading: the user-interface thread only. A Routine lives on the stack of its routine.
class Routine
{
public:
    explicit Routine(std::string name,
                     std::vector<Value> arguments = {},
                     std::source_location where = std::source_location::current());
    ~Routine();
    Routine(const Routine &) = delete;
    Routine &operator=(const Routine &) = delete;

    // A local the console reads when it shows the routine.
    // REQUIRES: what `read` reads lives as long as this Routine.
    void local(std::function<Value()> read);

    const std::string &name() const { return m_name; }
    // The line where the routine registered itself.
    int line() const { return m_line; }
    const std::vector<Value> &arguments() const { return m_arguments; }
    std::vector<Value> locals() const;

private:
    std::string m_name;
    int m_line;
    std::vector<Value> m_arguments;
    std::vector<std::function<Value()>> m_locals;
};

// The routines running, the innermost first.
std::vector<const Routine *> callStack();

} // namespace core
