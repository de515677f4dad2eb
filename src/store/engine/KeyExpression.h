#pragma once

#include "store/CoreTypes.h"
#include "store/format/DbfFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

enum class KeyType { Character, Numeric, Date, Logical };

// Index key bytes for values (formats: numeric and date keys are 8 bytes, order-preserving).
std::string encodeNumericKey(double value);    // -0 as 0; top bit flipped / all bits inverted
std::string encodeDateKey(const Date &date);   // Julian Day Number as a numeric key; empty = 0
double decodeNumericKey(std::string_view key); // REQUIRES: key.size() == 8

// The value of an expression (compileValue): one of the four types.
struct ExpressionValue
{
    KeyType type = KeyType::Character;
    std::string text; // characters: 1252 bytes at their own length, not padded
    double number = 0;
    Date date;
    bool logical = false;
};

// What an expression of values may name besides the fields of the record.
struct ExpressionNames
{
    // The value of a name, upper-cased (one "->" qualification included: "JUGADOR0->INIC",
    // "M->FHOY"; an item of a list with its subscript: "EMPRESA[1]"), or nullopt when there
    // is no such name. Asked while compiling: the value is
    // a constant of the compiled expression.
    std::function<std::optional<ExpressionValue>(std::string_view name)> lookup;
    // What DATE() gives.
    Date today;
};

// Why an expression of values was refused.
struct ExpressionError
{
    std::size_t position = 0; // 1-based, in the text
    bool unknownName = false; // a name or function that does not exist (else syntax or type)
    std::string message;
};

// A compiled key expression (or FOR condition) over the fields of one table:
// field names in any case, + -, DTOS(), UPPER(), LOWER(), STR(n[,len[,dec]]), SUBSTR(), LEFT(),
// RIGHT(), TRIM()/RTRIM(), LTRIM(), ALLTRIM() (function names may be cut to four letters), and
// for conditions also comparisons (= == <> # != < <= > >= $), .AND. .OR. .NOT. !, DELETED(),
// EMPTY(), string/number/date ({^yyyy-mm-dd}, {})/logical literals and field values.
// The text is in the table's code page (1252), as an index header keeps it.
class KeyExpression
{
public:
    // Corruption-free parse errors come back as InvalidArgument naming the expression.
    static Result<KeyExpression> compile(std::string_view text,
                                         const std::vector<FieldDef> &fields);

    KeyExpression(KeyExpression &&) noexcept;
    KeyExpression &operator=(KeyExpression &&) noexcept;
    ~KeyExpression();

    const std::string &text() const;
    KeyType type() const;
    // Key length in bytes: the result width for characters (at most 240), 8 for numeric and
    // date, 1 for logical.
    int keyLength() const;
    // Fill byte for trailing compression: space for character keys, 0x00 otherwise.
    char fillByte() const { return type() == KeyType::Character ? ' ' : '\0'; }

    // The key of one record. `record` is the raw record (deletion flag at byte 0, 1252 text).
    // The result is exactly keyLength() bytes, padded with fillByte() or cut.
    std::string evaluateKey(std::span<const std::uint8_t> record) const;
    // The same into `out`, reusing its capacity: an index build calls this once per row.
    void evaluateKey(std::span<const std::uint8_t> record, std::string &out) const;
    // For a FOR condition: its logical value (a non-logical expression is an error at compile).
    bool evaluateCondition(std::span<const std::uint8_t> record) const;
    // Compiles as a condition: the result type must be logical.
    static Result<KeyExpression> compileCondition(std::string_view text,
                                                  const std::vector<FieldDef> &fields);

    // An expression whose value is wanted (the diagnostics console's): any result type and
    // width; names that are no field go to `names`; besides the key functions, LEN(), DATE(),
    // DTOC(), CTOD(), YEAR(), MONTH(), DAY(), ABS(), INT(), ROUND(), VAL() and AT(). Like
    // every expression it only reads: nothing in it runs a command or touches a file.
    static Result<KeyExpression> compileValue(std::string_view text,
                                              const std::vector<FieldDef> &fields,
                                              const ExpressionNames &names,
                                              ExpressionError *error = nullptr);
    // The value over one record (DELETED() reads its byte 0).
    ExpressionValue evaluateValue(std::span<const std::uint8_t> record) const;

private:
    struct Impl;
    explicit KeyExpression(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace store
