/*
 * Evaluates the console's expressions and describes their values in the console's text forms.
 * Session values are read by name through a fixed table of readers, plus the table aliases the
 * session keeps. evaluate() first returns a bare session value whole, unless a field of the
 * current work area has the same name. Otherwise it compiles the text with the store engine, whose
 * names are resolved by lookup(): ALIAS->FIELD, then a field of the current area, then a session
 * value. Values cross to and from the engine through engineValue() and fromEngine(), with texts
 * converted between UTF-8 and CP1252.
 */
#include "utilities/Expression.h"

#include "core/Session.h"
#include "core/Text.h"
#include "store/TableAccess.h"
#include "store/engine/KeyExpression.h"
#include "store/format/Codepage.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace utilities {

namespace {

// Only ASCII a to z are raised; every other byte, including those of multibyte UTF-8 letters, is
// kept as it is.
std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A function-local static, so the hook exists before any call; it stays empty until
// setWidgetClassName() installs one.
std::function<std::string(const QWidget *)> &widgetClassName()
{
    static std::function<std::string(const QWidget *)> className;
    return className;
}

// A null window gives Nil; any other becomes an object named by the installed hook, or "QWidget"
// while none is installed.
core::Value widget(const QWidget *w)
{
    if (!w)
        return {};
    const auto &className = widgetClassName();
    return core::Value::object(className ? className(w) : "QWidget");
}

// The three integers become a list of three numbers, in the same order.
core::Value numbers(const std::array<int, 3> &values)
{
    std::vector<core::Value> items;
    for (int v : values)
        items.emplace_back(v);
    return core::Value::list(std::move(items));
}

// The session's FHOY when it is set, else the local calendar date; evaluate() hands this to the
// engine as the day formulas see.
core::Date today()
{
    const core::Date fhoy = core::Session::instance().FHOY;
    if (!fhoy.isEmpty())
        return fhoy;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return core::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// ---- names for the engine's expressions ----------------------------------------------------

std::optional<store::ExpressionValue> engineValue(const core::Value &value)
{
    // Texts go to the engine converted from UTF-8 to CP1252; fromEngine() converts them back.
    store::ExpressionValue v;
    switch (value.kind) {
    case core::Value::Kind::Text:
        v.type = store::KeyType::Character;
        v.text = store::utf8ToCp1252(value.text);
        return v;
    case core::Value::Kind::Number:
        v.type = store::KeyType::Numeric;
        v.number = value.number;
        return v;
    case core::Value::Kind::Date:
        v.type = store::KeyType::Date;
        v.date = value.date;
        return v;
    case core::Value::Kind::Logical:
        v.type = store::KeyType::Logical;
        v.logical = value.logical;
        return v;
    default:
        return std::nullopt; // lists, objects and callbacks take no part in a formula
    }
}

// The current row's value of a field (the blank row at the end of the table).
std::optional<store::ExpressionValue> fieldValue(store::Table &table, int field)
{
    // The index is taken as valid: every caller passes one from fieldIndex() that is not negative.
    // Types N and F are both numeric, an empty date becomes an empty core::Date and an empty
    // logical becomes false.
    const store::FieldDef &f = table.fields()[static_cast<std::size_t>(field)];
    store::ExpressionValue v;
    switch (f.type) {
    case 'C':
        v.type = store::KeyType::Character;
        v.text = store::utf8ToCp1252(table.getString(field));
        return v;
    case 'N':
    case 'F':
        v.type = store::KeyType::Numeric;
        v.number = table.getNumber(field);
        return v;
    case 'D':
        v.type = store::KeyType::Date;
        v.date = table.getDate(field).value_or(core::Date());
        return v;
    case 'L':
        v.type = store::KeyType::Logical;
        v.logical = table.getLogical(field).value_or(false);
        return v;
    case 'M': {
        // A memo that cannot be read leaves the name unresolved instead of giving an empty text.
        const auto memo = table.getMemo(field);
        if (!memo)
            return std::nullopt;
        v.type = store::KeyType::Character;
        v.text = store::utf8ToCp1252(*memo);
        return v;
    }
    default:
        return std::nullopt;
    }
}

std::optional<store::ExpressionValue> fieldOf(store::Table *table, std::string_view name)
{
    // A null table means no such alias, or no current work area.
    if (!table)
        return std::nullopt;
    const int field = table->fieldIndex(name);
    if (field < 0)
        return std::nullopt;
    return fieldValue(*table, field);
}

// A session value, or an item of a session list ("EMPRESA[1]", counted from 1).
std::optional<store::ExpressionValue> sessionScalar(std::string_view name)
{
    // Example "EMPRESA[2]": open is 7, the digits are substr(8, 10 - 7 - 2) = "2", so items[1] is
    // taken. Text that is not digits reads as 0 and is refused by the range check, as is any index
    // past the end.
    const auto open = name.find('[');
    if (open == std::string_view::npos) {
        const auto value = sessionVariable(name);
        return value ? engineValue(*value) : std::nullopt;
    }
    const auto list = sessionVariable(name.substr(0, open));
    if (!list || list->kind != core::Value::Kind::List || name.back() != ']')
        return std::nullopt;
    const std::string digits(name.substr(open + 1, name.size() - open - 2));
    const auto item = static_cast<std::size_t>(std::strtoul(digits.c_str(), nullptr, 10));
    if (item < 1 || item > list->items.size())
        return std::nullopt;
    return engineValue(list->items[item - 1]);
}

// A name as xBase finds it: "ALIAS->FIELD" (M-> for the session's values), else a field of
// the current work area, else a session value.
std::optional<store::ExpressionValue> lookup(std::string_view name)
{
    // Names are matched in upper case. A field of the current area hides a session value of the
    // same name; "M->" or "MEMVAR->" reaches the session value anyway.
    const std::string key = upper(name);
    const auto arrow = key.find("->");
    if (arrow != std::string::npos) {
        const std::string alias = key.substr(0, arrow);
        const std::string rest = key.substr(arrow + 2);
        if (alias == "M" || alias == "MEMVAR")
            return sessionScalar(rest);
        return fieldOf(store::area(alias), rest);
    }
    if (auto field = fieldOf(store::current(), key))
        return field;
    return sessionScalar(key);
}

// The reverse of engineValue(); any type outside the four gives Nil.
core::Value fromEngine(const store::ExpressionValue &v)
{
    switch (v.type) {
    case store::KeyType::Character:
        return core::Value(store::cp1252ToUtf8(v.text));
    case store::KeyType::Numeric:
        return core::Value(v.number);
    case store::KeyType::Date:
        return core::Value(v.date);
    case store::KeyType::Logical:
        return core::Value(v.logical);
    }
    return {};
}

// Digits of the integer part of a number, sign left out.
int integerDigits(double value)
{
    // Example 125.5: the whole part 125 prints as "125", so 3 digits. Anything below 10, zero
    // included, counts 1, as do infinities and NaN; the 400-byte buffer holds the widest finite
    // double written in full.
    const double whole = std::trunc(std::fabs(value));
    if (!std::isfinite(whole) || whole < 10)
        return 1;
    char buf[400];
    return std::snprintf(buf, sizeof buf, "%.0f", whole);
}

std::string describeDepth(const core::Value &value, int depth);

// Items are joined by commas in shownValue() form, so a list inside a list shows only its length
// and is not opened.
std::string itemsText(const core::Value &list)
{
    std::string out;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (i > 0)
            out += ",";
        out += shownValue(list.items[i]);
    }
    return out;
}

std::string describeDepth(const core::Value &value, int depth)
{
    switch (value.kind) {
    case core::Value::Kind::Nil:
        return "NIL";
    case core::Value::Kind::Text:
        // The width comes from core::textWidth(), not the byte count. Example "ABCDE" gives
        // C,5->"ABCDE".
        return "C," + std::to_string(core::textWidth(value.text)) + "->\"" + value.text + "\"";
    case core::Value::Kind::Number:
        return "N," + std::to_string(integerDigits(value.number)) + "->" + numberText(value.number);
    case core::Value::Kind::Date:
        return "D->" + value.date.display();
    case core::Value::Kind::Logical:
        return value.logical ? "L->TRUE" : "L->FALSE";
    case core::Value::Kind::List:
        // A list's description ends in CRLF, which a trimmed VAL2STRING keeps, since only blanks
        // are trimmed.
        return "A->" + itemsText(value) + "\r\n";
    case core::Value::Kind::Object:
        return "O->" + value.text;
    case core::Value::Kind::Callback:
        // A callback that returns callbacks is cut short.
        if (depth > 8 || !value.result)
            return "B->NIL";
        return "B->" + describeDepth(value.result(), depth + 1);
    }
    // Reached only for a kind none of the cases matches.
    return "Tipo de Dato Desconocido";
}

} // namespace

namespace {

// The session's values by name, in the order the console lists them.
using Reader = core::Value (*)(const core::Session &);
// Each reader takes a fresh value from the session on every call; the array's order is the order
// sessionVariableNames() lists them in.
const std::pair<const char *, Reader> kSessionValues[] = {
    {"DIRESTESIST", [](const core::Session &s) { return core::Value(s.DIRESTESIST); }},
    {"DIRIMAGENES", [](const core::Session &s) { return core::Value(s.DIRIMAGENES); }},
    {"PARAMSIST", [](const core::Session &s) { return core::Value(s.PARAMSIST); }},
    // The exit actions are shown, never run.
    {"PARAMFIN",
     [](const core::Session &s) {
         // The list has one entry per exit action, so its length stays true while each entry only
         // returns Nil.
         return core::Value::list(std::vector<core::Value>(
             s.PARAMFIN.size(), core::Value::callback([] { return core::Value(); })));
     }},
    {"EMPRESA",
     [](const core::Session &s) {
         return core::Value::list(std::vector<core::Value>(s.EMPRESA.begin(), s.EMPRESA.end()));
     }},
    {"FINORM", [](const core::Session &s) { return core::Value(s.FINORM); }},
    {"OWNDPRIN", [](const core::Session &s) { return widget(s.OWNDPRIN); }},
    {"VERSION", [](const core::Session &s) { return core::Value(s.VERSION); }},
    {"FHOY", [](const core::Session &s) { return core::Value(s.FHOY); }},
    {"CROVIS", [](const core::Session &s) { return core::Value(s.CROVIS); }},
    {"OTMRCRO",
     [](const core::Session &s) {
         // Only whether a timer is held is shown: an object named "QTimer", else Nil.
         return s.OTMRCRO ? core::Value::object("QTimer") : core::Value();
     }},
    {"TIS", [](const core::Session &s) { return core::Value(s.TIS); }},
    {"TFS", [](const core::Session &s) { return core::Value(s.TFS); }},
    {"ESTORNEO", [](const core::Session &s) { return core::Value(s.ESTORNEO); }},
    {"TIG", [](const core::Session &s) { return numbers(s.TIG); }},
    {"TIP", [](const core::Session &s) { return numbers(s.TIP); }},
    {"TII", [](const core::Session &s) { return numbers(s.TII); }},
};

} // namespace

// Table names are raised to upper case and appended after the fixed names; no duplicate is
// removed.
std::vector<std::string> sessionVariableNames()
{
    std::vector<std::string> names;
    for (const auto &[name, read] : kSessionValues)
        names.emplace_back(name);
    for (const auto &[table, alias] : core::Session::instance().aliases)
        names.push_back(upper(table));
    return names;
}

// The fixed names are searched first, so a table named like one of them is never reached; an alias
// is returned as text.
std::optional<core::Value> sessionVariable(std::string_view name)
{
    const core::Session &s = core::Session::instance();
    const std::string key = upper(trimmed(name));
    for (const auto &[known, read] : kSessionValues)
        if (key == known)
            return read(s);
    // The aliases of the open tables, kept under their tables' names.
    for (const auto &[table, alias] : s.aliases)
        if (upper(table) == key)
            return core::Value(alias);
    return std::nullopt;
}

void setWidgetClassName(std::function<std::string(const QWidget *)> className)
{
    // Installing an empty function brings back the "QWidget" default.
    widgetClassName() = std::move(className);
}

Evaluation evaluate(std::string_view text)
{
    Evaluation result;
    // After trimming and upper case, a leading "M->" is dropped so "m->fhoy" and "FHOY" name the
    // same value. Only this bare-name check uses the changed text; the engine compiles the text as
    // typed.
    std::string name = upper(trimmed(text));
    if (name.empty())
        return result;
    // A bare name of a session value: the value itself, of whatever kind.
    if (name.starts_with("M->"))
        name.erase(0, 3);
    // A session value is returned whole only when no field of the current area has that name;
    // otherwise the field wins through the engine, as lookup() decides.
    if (auto value = sessionVariable(name);
        value && !(store::current() && store::current()->fieldIndex(name) >= 0)) {
        result.outcome = Evaluation::Outcome::Value;
        result.value = std::move(*value);
        return result;
    }

    store::ExpressionNames names;
    names.lookup = lookup;
    names.today = today();
    store::ExpressionError error;
    // A failed compile becomes Unknown when the engine reports an unknown name and Invalid
    // otherwise, keeping the engine's position.
    const auto compiled = store::KeyExpression::compileValue(text, {}, names, &error);
    if (!compiled) {
        result.outcome
            = error.unknownName ? Evaluation::Outcome::Unknown : Evaluation::Outcome::Invalid;
        result.position = error.position;
        return result;
    }
    // DELETED() tells of the current work area's row.
    std::uint8_t record[1] = {' '};
    if (store::Table *current = store::current(); current && !current->rawRecord().empty())
        record[0] = current->rawRecord()[0];
    result.outcome = Evaluation::Outcome::Value;
    result.value = fromEngine(compiled->evaluateValue(record));
    return result;
}

std::string describe(const core::Value &value)
{
    // Callbacks are followed from depth 0, so at most nine nested returns are described before
    // "B->NIL".
    return describeDepth(value, 0);
}

std::string VAL2STRING(const std::string &expression, bool trim)
{
    return VAL2STRING(evaluate(expression), trim);
}

std::string VAL2STRING(const Evaluation &e, bool trim)
{
    std::string text;
    switch (e.outcome) {
    case Evaluation::Outcome::Value:
        text = describe(e.value);
        break;
    case Evaluation::Outcome::Unknown:
        text = "Tipo de Dato Desconocido";
        break;
    case Evaluation::Outcome::Invalid:
        text = "Tipo de Dato Desconocido: error en la posicion " + std::to_string(e.position);
        break;
    }
    // Only blanks are trimmed; the CRLF ending a list's description stays.
    return trim ? trimmed(text) : text;
}

std::string shownValue(const core::Value &value)
{
    switch (value.kind) {
    case core::Value::Kind::Nil:
        return "NIL";
    case core::Value::Kind::Text:
        return "\"" + value.text + "\"";
    case core::Value::Kind::Number:
        return numberText(value.number);
    case core::Value::Kind::Date:
        return value.date.display();
    case core::Value::Kind::Logical:
        return value.logical ? ".T." : ".F.";
    case core::Value::Kind::List: {
        char len[16];
        // The length is padded to four characters: three items give "Len:    3".
        std::snprintf(len, sizeof len, "%4zu", value.items.size());
        return std::string("Len: ") + len;
    }
    case core::Value::Kind::Object:
        return "Class: " + value.text;
    case core::Value::Kind::Callback:
        return "{|| ... }";
    }
    return {};
}

std::string numberText(double value)
{
    // NaN and infinities are named before formatting, since "%.10f" would print them its own way.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";
    char buf[400];
    // Example 125.5: "125.5000000000" loses its trailing zeros and then gives "125.5"; 3.0 ends as
    // "3". A value smaller than 1e-10 in size rounds to "0.0000000000" or "-0.0000000000", which
    // both end as "0".
    std::snprintf(buf, sizeof buf, "%.10f", value);
    std::string text = buf;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

std::string trimmed(std::string_view text)
{
    // Only the space character is trimmed; tabs and line ends stay. An all-blank text gives an
    // empty one.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

} // namespace utilities
