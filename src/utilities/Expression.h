#pragma once

#include "core/Routines.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace utilities {

// ---- session values by name ------------------------------------------------------------------

// The names of the session's values (core::Session), then the aliases it keeps by table.
std::vector<std::string> sessionVariableNames();
// The value of a session variable by its name, any case, without "M->"; nullopt when there
// is none. The exit actions of PARAMFIN show as callbacks that run nothing.
std::optional<core::Value> sessionVariable(std::string_view name);

// The class of a window the session holds (OWNDPRIN). The windows layer installs the real
// one; without it a window is a "QWidget".
void setWidgetClassName(std::function<std::string(const QWidget *)> className);

// ---- expressions ---------------------------------------------------------------------------

// The result of evaluating a typed expression.
struct Evaluation
{
    enum class Outcome {
        Value,   // `value` holds it
        Unknown, // blank, or a name or function that does not exist
        Invalid, // a syntax or type error at `position` (1-based)
    };
    Outcome outcome = Outcome::Unknown;
    core::Value value;
    std::size_t position = 0;
};

// Evaluates the console's expression language: literals ("text", 'text', [text], 12.5,
// .T./.F., {^yyyy-mm-dd}), session values by name (or "M->NAME", an item of a list as
// "EMPRESA[1]"), fields of the current work
// area by name and of any open one as "ALIAS->FIELD", arithmetic, comparisons, .AND. .OR.
// .NOT., concatenation, and a fixed list of functions that only compute: DTOS STR UPPER LOWER
// SUBSTR LEFT RIGHT TRIM RTRIM LTRIM ALLTRIM DELETED EMPTY LEN DATE DTOC CTOD YEAR MONTH DAY
// ABS INT ROUND VAL AT. Nothing else can be called: an expression never runs a command,
// opens a file or changes data. A bare name of a session value gives that value whatever
// its kind (lists, objects); inside a formula only texts, numbers, dates and logical values
// take part.
// Threading: the user-interface thread (it reads the session and the work areas).
Evaluation evaluate(std::string_view text);

// The value described as the console shows it: "C,5->\"ABCDE\"", "N,3->125.5", "L->TRUE",
// "D->29/11/2010", "NIL", "O->Class", "B->" + what the callback returns, "A->" + the items.
std::string describe(const core::Value &value);
// `VAL2STRING`: the expression's value described, or "Tipo de Dato Desconocido" when it
// cannot be typed (followed by the position of a syntax or type error). Trimmed unless
// `trim` is false.
std::string VAL2STRING(const std::string &expression, bool trim = true);
// The same for an expression evaluated already.
std::string VAL2STRING(const Evaluation &evaluation, bool trim = true);

// A value as the routine listings show it: a text in double quotes, an object as
// "Class: " + its class, a list as "Len: " + its length in 4 characters, anything else as
// its plain text.
std::string shownValue(const core::Value &value);
// A number as the console writes it: no exponent, at most ten decimals, no trailing zeros.
std::string numberText(double value);
// A text without its leading and trailing blanks.
std::string trimmed(std::string_view text);

} // namespace utilities
