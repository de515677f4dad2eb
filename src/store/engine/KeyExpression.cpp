/*
 * Compiles expressions over the fields of a fixed-length record into a flat vector of typed nodes,
 * then evaluates them one record at a time to produce index keys, filter conditions or plain
 * values. A recursive-descent Parser lexes the text, type-checks each operator and function call,
 * and appends nodes children first. Each node records its result width, the scratch bytes its
 * evaluation may write and whether it is constant. KeyExpression::compile, compileCondition and
 * compileValue all go through parseExpression and keep the nodes, the literal pool and the root
 * index in an Impl. Evaluator walks that tree over the record's bytes, writing character results
 * into one caller buffer sized from the root's need; character keys made only of fields, literals,
 * DTOS() of date fields and + are flattened into copy segments instead. Numeric and date keys
 * become 8 bytes whose byte order follows numeric order.
 */
#include "store/engine/KeyExpression.h"

#include "store/format/ByteOrder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace store {

namespace {

// Longest character key compile() accepts; numeric and date keys are always 8 bytes and logical
// keys 1, so this bound only applies to character roots.
constexpr int kMaxKeyLength = 240;
// Bound for any character value inside an expression (a FOR condition may hold values
// longer than a key); keeps every buffer size computed at compile time small.
constexpr std::uint32_t kMaxWidth = 65535;
// Upper bound for the constant length argument of STR(); it also sizes the digit buffer in
// formatStr, so raising it means growing that buffer too.
constexpr int kMaxStrLength = 255;
// Deeper trees are refused so that evaluation recursion stays shallow.
constexpr int kMaxDepth = 200;
// Text longer than this is refused before any lexing, and the error position reported for it is
// one past this length.
constexpr std::size_t kMaxTextLength = 4096;
// Julian Day Numbers of 0001-01-01 and 9999-12-31, the range of core::Date.
constexpr std::int64_t kMinJdn = 1721426;
constexpr std::int64_t kMaxJdn = 5373484;

// ---- value helpers ----------------------------------------------------------------------

// UPPER()/LOWER() over 1252 bytes. The runtime's own behaviour depends on its code-page
// setting and no real tag relies on it; we pair the 1252 letters (à-þ except ÷ with À-Þ, š Š,
// œ Œ, ž Ž, ÿ Ÿ) so that an accented initial sorts with its capital. ß and µ have no
// capital in 1252 and stay as they are.
constexpr std::array<unsigned char, 256> makeUpperTable()
{
    // Start from the identity so every byte not named below maps to itself.
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    // ASCII letters move down by 0x20 to their capitals.
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = static_cast<unsigned char>(c - 0x20);
    // The high block maps down by 0x20 too, skipping the one byte the existing comment names as
    // having no letter pair.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            t[c] = static_cast<unsigned char>(c - 0x20);
    // Four pairs lie outside the contiguous block and are set one by one.
    t[0x9A] = 0x8A;
    t[0x9C] = 0x8C;
    t[0x9E] = 0x8E;
    t[0xFF] = 0x9F;
    return t;
}

constexpr std::array<unsigned char, 256> makeLowerTable()
{
    // Mirror of makeUpperTable: the same pairs, mapped the other way, so LOWER() undoes UPPER() on
    // the paired letters.
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            t[c] = static_cast<unsigned char>(c + 0x20);
    t[0x8A] = 0x9A;
    t[0x8C] = 0x9C;
    t[0x8E] = 0x9E;
    t[0x9F] = 0xFF;
    return t;
}

constexpr auto kUpper = makeUpperTable();
constexpr auto kLower = makeLowerTable();

// Rewrites the bytes in place; the unsigned cast keeps high bytes from indexing with a negative
// value.
void mapBytes(char *p, std::size_t n, const std::array<unsigned char, 256> &table)
{
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
}

// Only shortens the length; the bytes stay where they are, so callers use the returned length. A
// text of all spaces gives 0.
std::size_t rtrimLength(const char *p, std::size_t n)
{
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return n;
}

// Count of spaces before the first other byte; a text of all spaces gives n.
std::size_t leadingSpaces(const char *p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    return i;
}

bool isBlankByte(std::uint8_t c)
{
    // Fields may be padded with either spaces or NUL bytes, so both count as blank.
    return c == ' ' || c == '\0';
}

// Number of a numeric field: right-aligned ASCII. Blanks, asterisks (overflow) and anything
// unreadable are 0: an index build never stops on one bad row.
double readNumber(const std::uint8_t *p, std::uint32_t len)
{
    // Trim blanks from both ends first, so " 12.50 " is read as "12.50"; an all-blank field ends
    // here as 0.
    std::uint32_t i = 0;
    std::uint32_t end = len;
    while (i < end && isBlankByte(p[i]))
        ++i;
    while (end > i && isBlankByte(p[end - 1]))
        --end;
    if (i == end)
        return 0;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    // After an optional sign a digit or dot must follow, so "-" alone or "***" reads as 0.
    if (i == end || !((p[i] >= '0' && p[i] <= '9') || p[i] == '.'))
        return 0;

    // Up to 15 digits the mantissa and the power of ten are exact doubles, so one division
    // gives the correctly rounded value: the same double a full decimal parse gives.
    static constexpr double kPow10[]
        = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool dot = false;
    bool simple = true;
    // Fast path: gathers digits into an integer mantissa and counts those after the dot. For
    // "12.50" this gives mantissa 1250, 4 digits and 2 decimals, so 1250 / 1e2 = 12.5.
    for (std::uint32_t k = i; k < end; ++k) {
        const std::uint8_t c = p[k];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            decimals += dot ? 1 : 0;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            simple = false;
            break;
        }
        // A 16th digit could make the mantissa inexact as a double, so the slow path takes over.
        if (digits > 15) {
            simple = false;
            break;
        }
    }
    double value = 0;
    if (simple) {
        // A lone "." has no digits and reads as 0.
        if (digits == 0)
            return 0;
        // decimals never exceeds 15 here, well inside kPow10.
        value = static_cast<double>(mantissa) / kPow10[decimals];
    } else {
        // Long values and exponents; other bytes (asterisks, letters) make the field unreadable.
        char text[256];
        // Slow path: copy the field, allowing exponent letters and signs; any other byte, or more
        // than 256 bytes, makes the field 0.
        std::uint32_t n = 0;
        for (std::uint32_t k = i; k < end; ++k) {
            const std::uint8_t c = p[k];
            const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E'
                                 || c == '+' || c == '-';
            if (!allowed || n >= sizeof text)
                return 0;
            text[n++] = static_cast<char>(c);
        }
        // The parse must use every copied byte and give a finite result; otherwise the field reads
        // as 0.
        const auto r = std::from_chars(text, text + n, value);
        if (r.ec != std::errc() || r.ptr != text + n || !std::isfinite(value))
            return 0;
    }
    return negative ? -value : value;
}

// Julian Day Number of a date field; the empty date and unreadable text are 0.
std::int64_t readDate(const std::uint8_t *p, std::uint32_t len)
{
    // Date fields hold 8 characters; any other length is treated as the empty date 0.
    if (len != 8)
        return 0;
    const auto date = Date::fromDtos(std::string_view(reinterpret_cast<const char *>(p), 8));
    return date ? date->julianDay() : 0;
}

// Whether 8 bytes hold the DTOS() text of a date, as readDate() would read one (it gives
// 0 for anything else), without working out the day number.
bool holdsDtosDate(const std::uint8_t *p)
{
    // Every byte must be a digit; blanks therefore make this false.
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v[i] = p[i] - '0';
    }
    const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    const int month = v[4] * 10 + v[5];
    const int day = v[6] * 10 + v[7];
    // Year 0, month 0 or 13+, and day 0 are refused before the month table is indexed.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: divisible by 4 and not by 100, or divisible by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

bool readLogical(const std::uint8_t *p, std::uint32_t len)
{
    // Only the first byte decides: T, t, Y or y are true; anything else, including a blank, is
    // false.
    if (len == 0)
        return false;
    const std::uint8_t c = p[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Integer argument of SUBSTR()/LEFT()/RIGHT(): the integer part, bounded.
std::int64_t toIndex(double v)
{
    // The negated test also catches NaN, which gives 0, while values at or below -1e9 give -1e9.
    // Above 1e9 the value is held at 1e9, so the cast is always in range.
    if (!(v > -1e9))
        return v != v ? 0 : -1000000000;
    if (v > 1e9)
        return 1000000000;
    return static_cast<std::int64_t>(v);
}

// VAL(): the number at the start of a text (leading blanks skipped), 0 when there is none.
double leadingNumber(const char *p, std::size_t n)
{
    // Skips leading spaces and reads an optional sign, then takes the longest run of digits with
    // at most one dot. For "  -12.5abc" the run is "12.5", so the result is -12.5.
    std::size_t i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) {
        negative = p[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    bool dot = false;
    while (i < n && ((p[i] >= '0' && p[i] <= '9') || (p[i] == '.' && !dot))) {
        dot = dot || p[i] == '.';
        ++i;
    }
    double v = 0;
    // Fixed format reads no exponent, so "1e5" gives 1; a run with no digits fails to parse and
    // gives 0.
    const auto r = std::from_chars(p + start, p + i, v, std::chars_format::fixed);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return negative ? -v : v;
}

// STR(): rounded half away from zero to `dec` places, right-aligned in `len` bytes, all
// asterisks when it does not fit. Rounding works on the shortest decimal form of the
// double, so 2.675 (stored in a field as written) rounds to 2.68 as a reader expects.
void formatStr(double v, int len, int dec, char *out)
{
    // Infinity and NaN cannot be printed, so they fill the field with asterisks like an overflow.
    if (!std::isfinite(v)) {
        std::memset(out, '*', static_cast<std::size_t>(len));
        return;
    }
    char shortest[400];
    // Without a precision, to_chars writes the shortest text that reads back to the same double,
    // in fixed notation; the magnitude only, since the sign is added later.
    const auto r = std::to_chars(
        shortest, shortest + sizeof shortest, std::fabs(v), std::chars_format::fixed);
    assert(r.ec == std::errc());
    const std::string_view s(shortest, static_cast<std::size_t>(r.ptr - shortest));
    const std::size_t dotPos = s.find('.');
    const std::string_view intPart = s.substr(0, dotPos);
    const std::string_view fracPart
        = dotPos == std::string_view::npos ? std::string_view() : s.substr(dotPos + 1);

    // digits = one spare leading 0 for the carry, the integer part, `dec` decimals.
    char digits[400 + kMaxStrLength];
    std::size_t n = 0;
    // A spare leading '0' gives a carry out of the top digit somewhere to go, e.g. 9.99 at one
    // decimal becomes "100" and prints as "10.0".
    digits[n++] = '0';
    std::memcpy(digits + n, intPart.data(), intPart.size());
    n += intPart.size();
    // Copy exactly `dec` fraction digits, padding with '0' when the shortest form has fewer.
    for (int k = 0; k < dec; ++k)
        digits[n++] = static_cast<std::size_t>(k) < fracPart.size() ? fracPart[k] : '0';
    // Round half away from zero on the first dropped digit: for 2.675 at 2 decimals the digits are
    // "0267" and the dropped '5' carries to "0268". The carry runs left through any '9's.
    if (static_cast<std::size_t>(dec) < fracPart.size() && fracPart[dec] >= '5') {
        std::size_t k = n;
        while (k > 0) {
            --k;
            if (digits[k] == '9') {
                digits[k] = '0';
            } else {
                ++digits[k];
                break;
            }
        }
    }
    // intEnd marks where the integer digits end; first skips leading zeros but always keeps at
    // least one integer digit.
    const std::size_t intEnd = n - static_cast<std::size_t>(dec);
    std::size_t first = 0;
    while (first + 1 < intEnd && digits[first] == '0')
        ++first;
    bool nonZero = false;
    for (std::size_t k = first; k < n; ++k)
        nonZero = nonZero || digits[k] != '0';
    const bool minus = v < 0 && nonZero; // -0.001 with no decimals is "0", not "-0"

    // For 2.68 in STR(…, 6, 2): no minus, 1 integer digit, dot and 2 decimals make 4 bytes, so two
    // spaces pad it to "  2.68".
    const std::size_t total = (minus ? 1 : 0) + (intEnd - first) + (dec > 0 ? 1 + dec : 0);
    // A value that does not fit fills the whole field with asterisks rather than being cut.
    if (total > static_cast<std::size_t>(len)) {
        std::memset(out, '*', static_cast<std::size_t>(len));
        return;
    }
    char *p = out;
    const std::size_t pad = static_cast<std::size_t>(len) - total;
    std::memset(p, ' ', pad);
    p += pad;
    if (minus)
        *p++ = '-';
    std::memcpy(p, digits + first, intEnd - first);
    p += intEnd - first;
    if (dec > 0) {
        *p++ = '.';
        std::memcpy(p, digits + intEnd, static_cast<std::size_t>(dec));
    }
}

void encodeNumericKeyInto(double value, char *out)
{
    if (value == 0 || value != value) // -0 and NaN both index as 0
        value = 0;
    // Order-preserving IEEE encoding: a positive double gets its sign bit set, and a negative one
    // has all bits inverted, so larger values give larger unsigned integers.
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    // For 1.0 (0x3FF0…) the result starts 0xBF; for -1.0 (0xBFF0…) it starts 0x40; so -1 sorts
    // before 1.
    bits = (bits >> 63) == 0 ? bits ^ (std::uint64_t(1) << 63) : ~bits;
    // Written most significant byte first, so a byte-wise comparison of keys follows the numeric
    // order.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(bits >> (56 - 8 * i));
}

// ---- compiled form ------------------------------------------------------------------------

enum class Type : std::uint8_t { Character, Numeric, Date, Logical };

// Operations of a Node; a, b and c hold child node indices, and the comments below give the
// meaning of each child where it is not plain.
enum class Op : std::uint8_t {
    // character
    CField,
    CConst,
    Concat,
    ConcatTrim, // a - b: a's trailing spaces move to the end
    Upper,
    Lower,
    RTrim,
    LTrim,
    AllTrim,
    Substr, // a, start b, optional count c
    Right,
    Dtos,
    Str,
    // numeric
    NField,
    NConst,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Neg,
    DateDiff,
    // date
    DField,
    DConst,
    DateAdd,
    DateSub,
    // logical
    LField,
    LConst,
    And,
    Or,
    Not,
    Deleted,
    CmpChar,
    CmpNum,
    CmpDate,
    CmpBool,
    Contains,
    Empty,
    // expressions of values only
    Dtoc, // character
    Len,  // numeric
    Year,
    Month,
    Day,
    Abs,
    Int,
    Round,
    Val,
    At,
    Ctod, // date
};

// Eq is '=', which compares texts only as far as the right side goes; ExactEq is '==', which needs
// equal lengths too. For numbers, dates and logicals both mean plain equality.
enum class Cmp : std::uint8_t { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

// One node of the compiled tree. Nodes live in one vector and refer to their children by index; a
// child is always added before its parent, so it has a smaller index.
struct Node
{
    Op op = Op::NConst;
    Type type = Type::Numeric;
    Cmp cmp = Cmp::Eq;
    // True when the value does not depend on the record; add() sets it, and STR() and SUBSTR() use
    // it to evaluate arguments at compile time.
    bool constant = false;
    // Child indices; -1 means no child.
    std::int32_t a = -1, b = -1, c = -1;
    std::uint32_t offset = 0; // field: byte in the record; CConst: byte in the literal pool
    std::uint32_t length = 0; // field or literal length
    std::uint32_t width = 0;  // character results: the most bytes it can produce
    // The root's need sizes the buffer the caller passes to the Evaluator, so an operator that
    // writes past its children's results must raise it.
    std::uint32_t need = 0;   // bytes of buffer its evaluation may write
    int depth = 1;
    // STR() length and decimals; Ctod keeps the current year in strLength.
    int strLength = 0, strDecimals = 0;
    // number, jdn and flag hold the value of NConst, DConst and LConst nodes.
    double number = 0;
    std::int64_t jdn = 0;
    bool flag = false;
};

// Maps a three-way result (-1, 0, 1 or any sign) to the truth of a comparison.
bool compare(Cmp cmp, int r)
{
    switch (cmp) {
    case Cmp::Eq:
    case Cmp::ExactEq:
        return r == 0;
    case Cmp::Ne:
        return r != 0;
    case Cmp::Lt:
        return r < 0;
    case Cmp::Le:
        return r <= 0;
    case Cmp::Gt:
        return r > 0;
    case Cmp::Ge:
        return r >= 0;
    }
    return false;
}

template<typename T>
int threeWay(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// String comparison with SET EXACT OFF: only as many bytes as the right side has are
// compared, so anything equals "" and "ABC" = "AB"; a shorter left side sorts first.
int compareChars(const char *l, std::size_t ll, const char *r, std::size_t rl)
{
    // An empty right side matches anything, so name = "" is always true.
    if (rl == 0)
        return 0;
    const std::size_t n = std::min(ll, rl);
    // memcmp over the shorter length: "A" against "AB" compares equal on one byte, then the
    // shorter left side gives -1; "ABC" against "AB" gives 0.
    const int c = n == 0 ? 0 : std::memcmp(l, r, n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return ll < rl ? -1 : 0;
}

// Evaluation over one record. Character values are written into a caller buffer of at least
// `need` bytes (the result at its start, the rest used as scratch), so evaluation never
// allocates.
class Evaluator
{
public:
    // record may be null when only constant nodes are evaluated: add() never marks field or
    // DELETED() nodes constant, so no record byte is read then.
    Evaluator(const std::vector<Node> &nodes, const std::string &pool, const std::uint8_t *record)
        : m_nodes(nodes)
        , m_pool(pool)
        , m_rec(record)
    {}

    std::size_t chars(int i, char *buf) const;
    double number(int i, char *buf) const;
    std::int64_t date(int i, char *buf) const;
    bool logical(int i, char *buf) const;

private:
    const std::vector<Node> &m_nodes;
    const std::string &m_pool;
    const std::uint8_t *m_rec;
};

// Writes the character value of node i at buf and returns its length; children are written in the
// same buffer, so each case places them so that none overwrites a value still needed.
std::size_t Evaluator::chars(int i, char *buf) const
{
    const Node &n = m_nodes[static_cast<std::size_t>(i)];
    switch (n.op) {
    case Op::CField:
        std::memcpy(buf, m_rec + n.offset, n.length);
        return n.length;
    case Op::CConst:
        if (n.length > 0)
            std::memcpy(buf, m_pool.data() + n.offset, n.length);
        return n.length;
    case Op::Concat: {
        // a is written at buf, b straight after it; the concatenation needs no copy.
        const std::size_t l = chars(n.a, buf);
        return l + chars(n.b, buf + l);
    }
    case Op::ConcatTrim: {
        // b is written over a's trailing spaces, and those spaces go back after it: "AB  " - "CD"
        // gives "ABCD  ", keeping the total length.
        const std::size_t l = chars(n.a, buf);
        const std::size_t t = rtrimLength(buf, l);
        const std::size_t r = chars(n.b, buf + t);
        std::memset(buf + t + r, ' ', l - t);
        return l + r;
    }
    case Op::Upper: {
        const std::size_t l = chars(n.a, buf);
        mapBytes(buf, l, kUpper);
        return l;
    }
    case Op::Lower: {
        const std::size_t l = chars(n.a, buf);
        mapBytes(buf, l, kLower);
        return l;
    }
    case Op::RTrim:
        // The bytes stay in place; only the length shrinks.
        return rtrimLength(buf, chars(n.a, buf));
    case Op::LTrim:
    case Op::AllTrim: {
        // AllTrim trims the right end first, then both cases shift the text left over its leading
        // spaces.
        std::size_t l = chars(n.a, buf);
        if (n.op == Op::AllTrim)
            l = rtrimLength(buf, l);
        const std::size_t skip = leadingSpaces(buf, l);
        std::memmove(buf, buf + skip, l - skip);
        return l - skip;
    }
    case Op::Substr: {
        // Arguments first: they may use the buffer as scratch too.
        std::int64_t start = toIndex(number(n.b, buf));
        const std::int64_t count = n.c >= 0 ? toIndex(number(n.c, buf)) : 0;
        const auto l = static_cast<std::int64_t>(chars(n.a, buf));
        // A negative start counts from the end: SUBSTR("HELLO", -3, 2) gives start 5 - 3 + 1 = 3
        // and takes "LL". A start of 0 acts as 1.
        if (start < 0) // counted from the end
            start = std::max<std::int64_t>(1, l + start + 1);
        else if (start == 0)
            start = 1;
        // A start past the end gives an empty result.
        if (start > l)
            return 0;
        const std::int64_t avail = l - start + 1;
        // Without a count, everything from start to the end is taken; with one, it is clamped to
        // what is there, so a negative count gives "".
        const std::int64_t take = n.c >= 0 ? std::clamp<std::int64_t>(count, 0, avail) : avail;
        std::memmove(buf, buf + start - 1, static_cast<std::size_t>(take));
        return static_cast<std::size_t>(take);
    }
    case Op::Right: {
        // RIGHT("HELLO", 2): take is 2, so the last two bytes "LO" move to the start. A count
        // larger than the text takes it all.
        const std::int64_t count = toIndex(number(n.b, buf));
        const auto l = static_cast<std::int64_t>(chars(n.a, buf));
        const std::int64_t take = std::clamp<std::int64_t>(count, 0, l);
        std::memmove(buf, buf + (l - take), static_cast<std::size_t>(take));
        return static_cast<std::size_t>(take);
    }
    case Op::Dtos: {
        const Node &child = m_nodes[static_cast<std::size_t>(n.a)];
        // For a date field the DTOS() text is already in the record, so a valid date is copied as
        // it stands and an empty or invalid one becomes 8 spaces.
        if (child.op == Op::DField) {
            // A valid date field already holds its DTOS() text.
            if (readDate(m_rec + child.offset, child.length) != 0)
                std::memcpy(buf, m_rec + child.offset, 8);
            else
                std::memset(buf, ' ', 8);
            return 8;
        }
        // Any other date expression is turned back into a Date and formatted.
        const std::string text = Date::fromJulianDay(date(n.a, buf)).dtos();
        std::memcpy(buf, text.data(), 8);
        return 8;
    }
    case Op::Str:
        // The result always has exactly strLength bytes: digits, padding or asterisks.
        formatStr(number(n.a, buf), n.strLength, n.strDecimals, buf);
        return static_cast<std::size_t>(n.strLength);
    case Op::Dtoc: {
        // The text length follows the display form Date gives, so the node's width (10) is a bound
        // the parser set for it.
        const std::string text = Date::fromJulianDay(date(n.a, buf)).display();
        std::memcpy(buf, text.data(), text.size());
        return text.size();
    }
    default:
        assert(false && "not a character node");
        return 0;
    }
}

double Evaluator::number(int i, char *buf) const
{
    const Node &n = m_nodes[static_cast<std::size_t>(i)];
    switch (n.op) {
    case Op::NField:
        // An unreadable numeric field reads as 0 rather than stopping the evaluation.
        return readNumber(m_rec + n.offset, n.length);
    case Op::NConst:
        return n.number;
    case Op::Add:
        return number(n.a, buf) + number(n.b, buf);
    case Op::Sub:
        return number(n.a, buf) - number(n.b, buf);
    case Op::Mul:
        return number(n.a, buf) * number(n.b, buf);
    case Op::Div: {
        const double x = number(n.a, buf);
        const double y = number(n.b, buf);
        return y == 0 ? 0 : x / y; // never fails at run time
    }
    case Op::Mod: {
        const double x = number(n.a, buf);
        const double y = number(n.b, buf);
        if (y == 0)
            return 0;
        // MOD(-7, 3): fmod gives -1, whose sign differs from the divisor, so 3 is added and the
        // result is 2.
        double r = std::fmod(x, y);
        if (r != 0 && (r < 0) != (y < 0)) // the sign follows the divisor, as MOD() does
            r += y;
        return r;
    }
    case Op::Neg:
        return -number(n.a, buf);
    case Op::DateDiff: {
        const std::int64_t x = date(n.a, buf);
        const std::int64_t y = date(n.b, buf);
        // Days between two dates, or 0 when either is the empty date.
        return x != 0 && y != 0 ? static_cast<double>(x - y) : 0;
    }
    case Op::Len:
        return static_cast<double>(chars(n.a, buf));
    case Op::Year:
    case Op::Month:
    case Op::Day: {
        const std::int64_t d = date(n.a, buf);
        // The empty date has no year, month or day; all three give 0.
        if (d == 0)
            return 0;
        const Date day = Date::fromJulianDay(d);
        return n.op == Op::Year ? day.year() : n.op == Op::Month ? day.month() : day.day();
    }
    case Op::Abs:
        return std::fabs(number(n.a, buf));
    case Op::Int:
        return std::trunc(number(n.a, buf));
    case Op::Round: {
        const double x = number(n.a, buf);
        // Places are truncated and held to -15..15: ROUND(1234.5, -2) scales by 0.01, rounds
        // 12.345 to 12 and gives 1200. An overflowing scale returns x unrounded.
        const double places = std::clamp(std::trunc(number(n.b, buf)), -15.0, 15.0);
        const double scale = std::pow(10.0, places);
        const double r = std::round(x * scale) / scale; // half away from zero
        return std::isfinite(r) ? r : x;
    }
    case Op::Val:
        // The text is evaluated into buf and read from there.
        return leadingNumber(buf, chars(n.a, buf));
    case Op::At: {
        const std::size_t ll = chars(n.a, buf);
        // The text sought is at buf; the text searched goes after the widest value a could write,
        // so neither overwrites the other. AT("LL", "HELLO") finds it at offset 2 and returns 3;
        // not found, empty or longer gives 0.
        char *right = buf + m_nodes[static_cast<std::size_t>(n.a)].width;
        const std::size_t rl = chars(n.b, right);
        if (ll == 0 || ll > rl)
            return 0;
        const char *found = std::search(right, right + rl, buf, buf + ll);
        return found == right + rl ? 0 : static_cast<double>(found - right + 1);
    }
    default:
        assert(false && "not a numeric node");
        return 0;
    }
}

std::int64_t Evaluator::date(int i, char *buf) const
{
    const Node &n = m_nodes[static_cast<std::size_t>(i)];
    switch (n.op) {
    case Op::DField:
        return readDate(m_rec + n.offset, n.length);
    case Op::DConst:
        return n.jdn;
    case Op::DateAdd:
    case Op::DateSub: {
        // An empty date stays empty; a result outside the calendar is empty too.
        const std::int64_t d = date(n.a, buf);
        const double days = number(n.b, buf);
        // The magnitude test also refuses NaN and keeps the cast to an integer in range; the
        // fraction of a day is dropped.
        if (d == 0 || !(std::fabs(days) < 1e7))
            return 0;
        const auto delta = static_cast<std::int64_t>(days);
        const std::int64_t r = n.op == Op::DateAdd ? d + delta : d - delta;
        return r < kMinJdn || r > kMaxJdn ? 0 : r;
    }
    case Op::Ctod: {
        // n.strLength holds the current year, for two-digit years.
        const std::size_t l = chars(n.a, buf);
        const auto d = Date::fromDisplay(std::string_view(buf, l), n.strLength);
        return d ? d->julianDay() : 0;
    }
    default:
        assert(false && "not a date node");
        return 0;
    }
}

bool Evaluator::logical(int i, char *buf) const
{
    const Node &n = m_nodes[static_cast<std::size_t>(i)];
    switch (n.op) {
    case Op::LField:
        return readLogical(m_rec + n.offset, n.length);
    case Op::LConst:
        return n.flag;
    case Op::And:
        return logical(n.a, buf) && logical(n.b, buf);
    case Op::Or:
        return logical(n.a, buf) || logical(n.b, buf);
    case Op::Not:
        return !logical(n.a, buf);
    case Op::Deleted:
        // The record's first byte is its deletion mark; '*' means deleted.
        return m_rec[0] == '*';
    case Op::CmpChar:
    case Op::Contains: {
        // Same buffer layout as AT: left value at buf, right value after a's width. For $ the left
        // text must occur in the right, and an empty left text never does.
        const std::size_t ll = chars(n.a, buf);
        char *right = buf + m_nodes[static_cast<std::size_t>(n.a)].width;
        const std::size_t rl = chars(n.b, right);
        if (n.op == Op::Contains) {
            if (ll == 0 || ll > rl)
                return false;
            return std::search(right, right + rl, buf, buf + ll) != right + rl;
        }
        if (n.cmp == Cmp::ExactEq)
            return ll == rl && (ll == 0 || std::memcmp(buf, right, ll) == 0);
        // Other comparisons follow compareChars, so "ABC" = "AB" holds and "ABC" <> "AB" does not.
        return compare(n.cmp, compareChars(buf, ll, right, rl));
    }
    case Op::CmpNum:
        return compare(n.cmp, threeWay(number(n.a, buf), number(n.b, buf)));
    case Op::CmpDate:
        return compare(n.cmp, threeWay(date(n.a, buf), date(n.b, buf)));
    case Op::CmpBool:
        return compare(n.cmp, threeWay(logical(n.a, buf), logical(n.b, buf)));
    case Op::Empty: {
        const Node &child = m_nodes[static_cast<std::size_t>(n.a)];
        // What counts as empty depends on the argument type: a text of only blanks, tabs, line
        // ends or NULs (including the empty text), the number 0, the empty date, or false.
        switch (child.type) {
        case Type::Character: {
            const std::size_t l = chars(n.a, buf);
            return std::all_of(buf, buf + l, [](char c) {
                return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
            });
        }
        case Type::Numeric:
            return number(n.a, buf) == 0;
        case Type::Date:
            return date(n.a, buf) == 0;
        case Type::Logical:
            return !logical(n.a, buf);
        }
        return false;
    }
    default:
        assert(false && "not a logical node");
        return false;
    }
}

// ---- parser -------------------------------------------------------------------------------

enum class Tok : std::uint8_t {
    // Token kinds of the lexer; Tok::End marks the end of the text and is also the kind of a
    // default Token.
    End,
    Ident,
    Number,
    String,
    DateLit,
    True,
    False,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Eq,
    ExactEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Dollar,
    Not,
    And,
    Or,
};

// One token; pos is its byte offset in the text, and text is a view into the expression, so it
// lives as long as the text.
struct Token
{
    Tok kind = Tok::End;
    std::size_t pos = 0;
    // For strings, text is the bytes between the quotes; for dates, jdn holds the day number (0
    // for {}); for numbers, number holds the value.
    std::string_view text; // identifier, string contents, or the token as written
    double number = 0;
    std::int64_t jdn = 0;
};

bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// ASCII-only case-insensitive equality, used to match field names.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i]))
            return false;
    return true;
}

std::string upperAscii(std::string_view s)
{
    std::string r(s);
    for (char &c : r)
        c = asciiUpper(c);
    return r;
}

const char *typeName(Type t)
{
    switch (t) {
    case Type::Character:
        return "character";
    case Type::Numeric:
        return "numeric";
    case Type::Date:
        return "date";
    case Type::Logical:
        return "logical";
    }
    return "?";
}

// Functions the parser knows; those after Empty are only found when parsing an expression of
// values.
enum class Func : std::uint8_t {
    Dtos,
    Upper,
    Lower,
    Str,
    Substr,
    Left,
    Right,
    Trim,
    RTrim,
    LTrim,
    AllTrim,
    Deleted,
    Empty,
    // expressions of values only
    Len,
    Date,
    Dtoc,
    Ctod,
    Year,
    Month,
    Day,
    Abs,
    Int,
    Round,
    Val,
    At,
};

// A function name may be shortened to its first four letters or more, as xBase allows.
// `values`: an expression of values, which knows a few more.
std::optional<Func> findFunction(std::string_view name, bool values)
{
    // A function entry; valuesOnly hides it from keys and conditions.
    struct Entry
    {
        std::string_view name;
        Func func;
        bool valuesOnly = false;
    };
    static constexpr Entry kFunctions[] = {
        {"DTOS", Func::Dtos},         {"UPPER", Func::Upper},       {"LOWER", Func::Lower},
        {"STR", Func::Str},           {"SUBSTR", Func::Substr},     {"LEFT", Func::Left},
        {"RIGHT", Func::Right},       {"TRIM", Func::Trim},         {"RTRIM", Func::RTrim},
        {"LTRIM", Func::LTrim},       {"ALLTRIM", Func::AllTrim},   {"DELETED", Func::Deleted},
        {"EMPTY", Func::Empty},       {"LEN", Func::Len, true},     {"DATE", Func::Date, true},
        {"DTOC", Func::Dtoc, true},   {"CTOD", Func::Ctod, true},   {"YEAR", Func::Year, true},
        {"MONTH", Func::Month, true}, {"DAY", Func::Day, true},     {"ABS", Func::Abs, true},
        {"INT", Func::Int, true},     {"ROUND", Func::Round, true}, {"VAL", Func::Val, true},
        {"AT", Func::At, true},
    };
    // A name matches an entry when it is a prefix at least four letters long, or the whole name
    // when it is shorter: "SUBS" finds SUBSTR, "UPP" finds nothing, "STR" finds STR. The first
    // matching entry in the table wins.
    const std::string upper = upperAscii(name);
    for (const Entry &e : kFunctions) {
        if (e.valuesOnly && !values)
            continue;
        if (upper.size() > e.name.size() || upper.size() < std::min<std::size_t>(4, e.name.size()))
            continue;
        if (e.name.substr(0, upper.size()) == upper)
            return e.func;
    }
    return std::nullopt;
}

// Recursive-descent parser. It appends Nodes to the caller's vector and literal bytes to the
// caller's pool; on error it returns -1 and keeps only the first message and position.
class Parser
{
public:
    // `names` (an expression of values) resolves names that are no field, and opens the
    // functions of values; nullptr for keys and conditions.
    Parser(std::string_view text,
           const std::vector<FieldDef> &fields,
           std::vector<Node> &nodes,
           std::string &pool,
           const ExpressionNames *names = nullptr)
        : m_text(text)
        , m_fields(fields)
        , m_nodes(nodes)
        , m_pool(pool)
        , m_names(names)
    {}

    // The root node, or -1 with error()/errorPos() set.
    int parse();
    const std::string &error() const { return m_error; }
    std::size_t errorPos() const { return m_errorPos; }
    // The error is a name or function that does not exist.
    bool unknownName() const { return m_unknownName; }

    // Value of a constant numeric node.
    double constantNumber(int i) const
    {
        // Only constant nodes may be evaluated here, since no record is given.
        assert(m_nodes[static_cast<std::size_t>(i)].constant);
        // LEN() of a constant text needs room for the text.
        std::vector<char> scratch(m_nodes[static_cast<std::size_t>(i)].need + 1);
        return Evaluator(m_nodes, m_pool, nullptr).number(i, scratch.data());
    }

private:
    bool advance();
    int fail(std::string what, std::size_t pos);
    int failUnknown(std::string what, std::size_t pos)
    {
        // The flag only records whether the first error was an unknown name; a later unknown name
        // does not change it.
        m_unknownName = m_unknownName || m_error.empty();
        return fail(std::move(what), pos);
    }
    bool lexError(std::string what, std::size_t pos)
    {
        fail(std::move(what), pos);
        return false;
    }
    int add(Node n);
    const Node &node(int i) const { return m_nodes[static_cast<std::size_t>(i)]; }

    int parseOr();
    int parseAnd();
    int parseNot();
    int parseRelation();
    int parseSum();
    int parseProduct();
    int parseUnary();
    int parsePrimary();
    int parseCall(const Token &name);
    int parseValueCall(Func func,
                       const std::vector<int> &args,
                       const std::vector<std::size_t> &argPos,
                       const Token &name);
    int parseField(const Token &name);
    int parseItem(const Token &name);
    int constantValue(const ExpressionValue &value);

    int binary(Op op, Type type, int a, int b);
    int characterOp(Op op, int a, int b, std::uint32_t width, std::size_t pos);
    int numberConst(double v);

    std::string_view m_text;
    const std::vector<FieldDef> &m_fields;
    std::vector<Node> &m_nodes;
    std::string &m_pool;
    const ExpressionNames *m_names;
    bool m_unknownName = false;
    Token m_tok;
    std::size_t m_pos = 0; // lexer position
    std::string m_error;
    std::size_t m_errorPos = 0;
    // Counts nested parseOr, prefix .NOT. and sign calls; checked through Nesting before they
    // recurse.
    int m_nesting = 0; // parentheses, calls and prefix operators being parsed

    // Bounds the parser's own recursion, which happens before any node exists.
    struct Nesting
    {
        // Raises the nesting count for the lifetime of one parse function and lowers it on every
        // return path.
        explicit Nesting(Parser &p)
            : parser(p)
        {
            ++parser.m_nesting;
        }
        ~Nesting() { --parser.m_nesting; }
        bool tooDeep() const { return parser.m_nesting > kMaxDepth; }
        Parser &parser;
    };
};

// The first error wins: later failures while unwinding keep the original message and position.
int Parser::fail(std::string what, std::size_t pos)
{
    if (m_error.empty()) {
        m_error = std::move(what);
        m_errorPos = pos;
    }
    return -1;
}

// Appends a node after computing its depth (one more than its deepest child) and whether it is
// constant; returns its index, or -1 when a bound is exceeded.
int Parser::add(Node n)
{
    int depth = 1;
    // DELETED() reads the record even without children, so it is never constant.
    bool constant = n.op != Op::Deleted;
    for (int child : {n.a, n.b, n.c}) {
        if (child < 0)
            continue;
        depth = std::max(depth, node(child).depth + 1);
        constant = constant && node(child).constant;
    }
    switch (n.op) {
    case Op::CField:
    case Op::NField:
    case Op::DField:
    case Op::LField:
        // Fields are leaves yet depend on the record, so they are never constant.
        constant = false;
        break;
    default:
        break;
    }
    // The same depth bound as for parsing, so evaluation recursion never goes deeper than
    // kMaxDepth nodes.
    if (depth > kMaxDepth)
        return fail("expression nested too deeply", m_tok.pos);
    if (n.type == Type::Character && n.width > kMaxWidth)
        return fail("character value too long", m_tok.pos);
    n.depth = depth;
    n.constant = constant;
    m_nodes.push_back(n);
    return static_cast<int>(m_nodes.size() - 1);
}

// Reads the next token into m_tok after skipping blanks, tabs and line ends. Returns false with
// the error set on invalid input; at the end of text it yields Tok::End at the text length.
bool Parser::advance()
{
    const std::string_view t = m_text;
    while (m_pos < t.size()
           && (t[m_pos] == ' ' || t[m_pos] == '\t' || t[m_pos] == '\r' || t[m_pos] == '\n'))
        ++m_pos;
    Token tok;
    tok.pos = m_pos;
    if (m_pos >= t.size()) {
        m_tok = tok;
        return true;
    }
    const std::size_t start = m_pos;
    const char c = t[m_pos];
    const auto next = [&](std::size_t k) { return m_pos + k < t.size() ? t[m_pos + k] : '\0'; };
    const auto simple = [&](Tok kind, std::size_t len) {
        tok.kind = kind;
        m_pos += len;
    };

    // A name is a letter or underscore followed by letters, digits or underscores.
    if (isAlpha(c)) {
        while (m_pos < t.size() && (isAlpha(t[m_pos]) || isDigit(t[m_pos])))
            ++m_pos;
        // In an expression of values "ALIAS->NAME" is one name.
        if (m_names && next(0) == '-' && next(1) == '>' && isAlpha(next(2))) {
            m_pos += 2;
            while (m_pos < t.size() && (isAlpha(t[m_pos]) || isDigit(t[m_pos])))
                ++m_pos;
        }
        tok.kind = Tok::Ident;
    } else if (isDigit(c) || (c == '.' && isDigit(next(1)))) {
        while (m_pos < t.size() && isDigit(t[m_pos]))
            ++m_pos;
        // "1.AND." leaves the dot to the operator; "1.5" and "1." are numbers.
        if (m_pos < t.size() && t[m_pos] == '.' && !isAlpha(next(1))) {
            ++m_pos;
            while (m_pos < t.size() && isDigit(t[m_pos]))
                ++m_pos;
        }
        std::string_view digits = t.substr(start, m_pos - start);
        // "1." is read as "1" since the trailing dot is part of the number but not of its digits.
        if (digits.back() == '.')
            digits.remove_suffix(1);
        double v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return lexError("invalid number", start);
        tok.kind = Tok::Number;
        tok.number = v;
    } else if (c == '.') {
        std::size_t j = m_pos + 1;
        while (j < t.size() && isAlpha(t[j]))
            ++j;
        const std::string word = upperAscii(t.substr(m_pos + 1, j - m_pos - 1));
        if (j >= t.size() || t[j] != '.')
            return lexError("unexpected '.'", start);
        if (word == "AND")
            tok.kind = Tok::And;
        else if (word == "OR")
            tok.kind = Tok::Or;
        else if (word == "NOT")
            tok.kind = Tok::Not;
        else if (word == "T" || word == "Y")
            tok.kind = Tok::True;
        else if (word == "F" || word == "N")
            tok.kind = Tok::False;
        else
            return lexError("unknown operator ." + word + ".", start);
        m_pos = j + 1;
    } else if (c == '"' || c == '\'' || c == '[') {
        const char close = c == '[' ? ']' : c;
        const std::size_t end = t.find(close, m_pos + 1);
        if (end == std::string_view::npos)
            return lexError("unterminated string", start);
        tok.kind = Tok::String;
        tok.text = t.substr(m_pos + 1, end - m_pos - 1);
        m_pos = end + 1;
    } else if (c == '{') {
        // Date literals: {} (empty) or {^yyyy-mm-dd}.
        const std::size_t end = t.find('}', m_pos + 1);
        if (end == std::string_view::npos)
            return lexError("unterminated date", start);
        std::string_view body = t.substr(m_pos + 1, end - m_pos - 1);
        while (!body.empty() && body.front() == ' ')
            body.remove_prefix(1);
        while (!body.empty() && body.back() == ' ')
            body.remove_suffix(1);
        tok.kind = Tok::DateLit;
        if (!body.empty()) {
            int parts[3] = {0, 0, 0};
            int part = 0;
            bool ok = body.front() == '^';
            std::size_t k = 1;
            // Splits the body after '^' into three parts of at most five digits each, separated by
            // '-', '/' or '.'; a missing part or a third separator makes the literal invalid.
            while (ok && k < body.size()) {
                const std::size_t from = k;
                while (k < body.size() && isDigit(body[k]) && k - from < 5)
                    parts[part] = parts[part] * 10 + (body[k++] - '0');
                ok = k > from;
                if (ok && k < body.size()) {
                    ok = part < 2 && (body[k] == '-' || body[k] == '/' || body[k] == '.');
                    ++part;
                    ++k;
                }
            }
            const Date d = ok && part == 2 ? Date::fromYmd(parts[0], parts[1], parts[2]) : Date();
            if (d.isEmpty())
                return lexError("invalid date (write {^yyyy-mm-dd})", start);
            tok.jdn = d.julianDay();
        }
        m_pos = end + 1;
    } else if (c == '=' && next(1) == '=') {
        simple(Tok::ExactEq, 2);
    } else if (c == '=') {
        simple(Tok::Eq, 1);
    } else if (c == '<' && next(1) == '>') {
        simple(Tok::Ne, 2);
    } else if (c == '<' && next(1) == '=') {
        simple(Tok::Le, 2);
    } else if (c == '<') {
        simple(Tok::Lt, 1);
    } else if (c == '>' && next(1) == '=') {
        simple(Tok::Ge, 2);
    } else if (c == '>') {
        simple(Tok::Gt, 1);
    } else if (c == '#') {
        // '#' and '!=' are other spellings of '<>'; a lone '!' is .NOT..
        simple(Tok::Ne, 1);
    } else if (c == '!' && next(1) == '=') {
        simple(Tok::Ne, 2);
    } else if (c == '!') {
        simple(Tok::Not, 1);
    } else if (c == '+') {
        simple(Tok::Plus, 1);
    } else if (c == '-') {
        simple(Tok::Minus, 1);
    } else if (c == '*') {
        simple(Tok::Star, 1);
    } else if (c == '/') {
        simple(Tok::Slash, 1);
    } else if (c == '%') {
        simple(Tok::Percent, 1);
    } else if (c == '$') {
        simple(Tok::Dollar, 1);
    } else if (c == '(') {
        simple(Tok::LParen, 1);
    } else if (c == ')') {
        simple(Tok::RParen, 1);
    } else if (c == ',') {
        simple(Tok::Comma, 1);
    } else {
        // Printable bytes are quoted in the message, others shown in hex.
        const unsigned char u = static_cast<unsigned char>(c);
        std::string what = "unexpected character ";
        if (u >= 0x20 && u < 0x7F) {
            what += '\'';
            what += c;
            what += '\'';
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", u);
            what += hex;
        }
        return lexError(what, start);
    }
    // Other tokens keep their text as written, used in error messages and for the [n] subscript
    // check.
    if (tok.kind != Tok::String)
        tok.text = t.substr(start, m_pos - start);
    m_tok = tok;
    return true;
}

// Parses the whole text; anything left after the top expression is an error, with a lone ')'
// reported as unbalanced.
int Parser::parse()
{
    if (!advance())
        return -1;
    if (m_tok.kind == Tok::End)
        return fail("empty expression", 0);
    const int root = parseOr();
    if (root < 0)
        return -1;
    if (m_tok.kind == Tok::RParen)
        return fail("unbalanced ')'", m_tok.pos);
    if (m_tok.kind != Tok::End)
        return fail("unexpected '" + std::string(m_tok.text) + "'", m_tok.pos);
    return root;
}

// A binary node writes no character bytes itself, so it needs as much buffer as its hungrier
// child; children are evaluated one after the other in the same buffer.
int Parser::binary(Op op, Type type, int a, int b)
{
    Node n;
    n.op = op;
    n.type = type;
    n.a = a;
    n.b = b;
    n.need = std::max(node(a).need, node(b).need);
    return add(n);
}

// Builds a character-operand node: b is written after a's value, whose length is at most a's
// width, so need is the larger of a's own need and a's width plus b's need.
int Parser::characterOp(Op op, int a, int b, std::uint32_t width, std::size_t pos)
{
    // b is written after a's value, whose length is at most a's width.
    Node n;
    n.op = op;
    n.type = op == Op::CmpChar || op == Op::Contains ? Type::Logical : Type::Character;
    n.a = a;
    n.b = b;
    n.width = width;
    n.need = std::max(node(a).need, node(a).width + node(b).need);
    // Character values are each bounded by kMaxWidth, and this caps the buffer a chain of operands
    // can ask for.
    if (n.need > 4 * kMaxWidth)
        return fail("character value too long", pos);
    return add(n);
}

int Parser::numberConst(double v)
{
    Node n;
    n.op = Op::NConst;
    n.type = Type::Numeric;
    n.number = v;
    return add(n);
}

// Precedence from loosest to tightest: .OR., .AND., .NOT., comparisons, + and -, * / and %, signs,
// then primaries. Every parenthesis and call argument returns here, which is why the nesting check
// sits at this level.
int Parser::parseOr()
{
    const Nesting nesting(*this);
    if (nesting.tooDeep())
        return fail("expression nested too deeply", m_tok.pos);
    int left = parseAnd();
    while (left >= 0 && m_tok.kind == Tok::Or) {
        const std::size_t pos = m_tok.pos;
        if (!advance())
            return -1;
        const int right = parseAnd();
        if (right < 0)
            return -1;
        if (node(left).type != Type::Logical || node(right).type != Type::Logical)
            return fail(std::string("type mismatch: .OR. needs logical values, not ")
                            + typeName(node(left).type) + " and " + typeName(node(right).type),
                        pos);
        // Left-associative: a .OR. b .OR. c becomes (a .OR. b) .OR. c.
        left = binary(Op::Or, Type::Logical, left, right);
    }
    return left;
}

int Parser::parseAnd()
{
    int left = parseNot();
    while (left >= 0 && m_tok.kind == Tok::And) {
        const std::size_t pos = m_tok.pos;
        if (!advance())
            return -1;
        const int right = parseNot();
        if (right < 0)
            return -1;
        if (node(left).type != Type::Logical || node(right).type != Type::Logical)
            return fail(std::string("type mismatch: .AND. needs logical values, not ")
                            + typeName(node(left).type) + " and " + typeName(node(right).type),
                        pos);
        left = binary(Op::And, Type::Logical, left, right);
    }
    return left;
}

// Prefix .NOT. recurses on itself, so ".NOT. .NOT. x" nests; each level counts against the nesting
// bound.
int Parser::parseNot()
{
    if (m_tok.kind != Tok::Not)
        return parseRelation();
    const Nesting nesting(*this);
    if (nesting.tooDeep())
        return fail("expression nested too deeply", m_tok.pos);
    const std::size_t pos = m_tok.pos;
    if (!advance())
        return -1;
    const int operand = parseNot();
    if (operand < 0)
        return -1;
    if (node(operand).type != Type::Logical)
        return fail(std::string("type mismatch: .NOT. of a ") + typeName(node(operand).type)
                        + " value",
                    pos);
    Node n;
    n.op = Op::Not;
    n.type = Type::Logical;
    n.a = operand;
    n.need = node(operand).need;
    return add(n);
}

// Comparisons chain left to right; both sides must have the same type.
int Parser::parseRelation()
{
    int left = parseSum();
    while (left >= 0) {
        Cmp cmp;
        bool contains = false;
        switch (m_tok.kind) {
        case Tok::Eq:
            cmp = Cmp::Eq;
            break;
        case Tok::ExactEq:
            cmp = Cmp::ExactEq;
            break;
        case Tok::Ne:
            cmp = Cmp::Ne;
            break;
        case Tok::Lt:
            cmp = Cmp::Lt;
            break;
        case Tok::Le:
            cmp = Cmp::Le;
            break;
        case Tok::Gt:
            cmp = Cmp::Gt;
            break;
        case Tok::Ge:
            cmp = Cmp::Ge;
            break;
        case Tok::Dollar:
            cmp = Cmp::Eq;
            contains = true;
            break;
        default:
            return left;
        }
        const Token op = m_tok;
        if (!advance())
            return -1;
        const int right = parseSum();
        if (right < 0)
            return -1;
        const Type lt = node(left).type;
        const Type rt = node(right).type;
        if (lt != rt)
            return fail(std::string("type mismatch: ") + typeName(lt) + " " + std::string(op.text)
                            + " " + typeName(rt),
                        op.pos);
        // $ only applies to texts, and logical values only support =, == and <>.
        if ((contains && lt != Type::Character)
            || (lt == Type::Logical && cmp != Cmp::Eq && cmp != Cmp::ExactEq && cmp != Cmp::Ne))
            return fail("operator " + std::string(op.text) + " does not apply to " + typeName(lt)
                            + " values",
                        op.pos);
        int n = -1;
        switch (lt) {
        case Type::Character:
            // Character comparisons have width 0 since their logical result writes no bytes, but
            // need space for both operand texts.
            n = characterOp(contains ? Op::Contains : Op::CmpChar, left, right, 0, op.pos);
            break;
        case Type::Numeric:
            n = binary(Op::CmpNum, Type::Logical, left, right);
            break;
        case Type::Date:
            n = binary(Op::CmpDate, Type::Logical, left, right);
            break;
        case Type::Logical:
            n = binary(Op::CmpBool, Type::Logical, left, right);
            break;
        }
        if (n < 0)
            return -1;
        // The operator is stored after add(), since the node builders take no comparison argument.
        m_nodes[static_cast<std::size_t>(n)].cmp = cmp;
        left = n;
    }
    return left;
}

// + and - mean different things by type: joining texts, arithmetic, adding days to a date, or the
// number of days between two dates.
int Parser::parseSum()
{
    int left = parseProduct();
    while (left >= 0 && (m_tok.kind == Tok::Plus || m_tok.kind == Tok::Minus)) {
        const Token op = m_tok;
        const bool plus = op.kind == Tok::Plus;
        if (!advance())
            return -1;
        const int right = parseProduct();
        if (right < 0)
            return -1;
        const Type lt = node(left).type;
        const Type rt = node(right).type;
        if (lt == Type::Character && rt == Type::Character) {
            // The result width is the sum of both widths; ConcatTrim only moves spaces, so its
            // width is the same.
            left = characterOp(plus ? Op::Concat : Op::ConcatTrim,
                               left,
                               right,
                               node(left).width + node(right).width,
                               op.pos);
        } else if (lt == Type::Numeric && rt == Type::Numeric) {
            left = binary(plus ? Op::Add : Op::Sub, Type::Numeric, left, right);
        } else if (lt == Type::Date && rt == Type::Numeric) {
            left = binary(plus ? Op::DateAdd : Op::DateSub, Type::Date, left, right);
        } else if (plus && lt == Type::Numeric && rt == Type::Date) {
            // number + date is stored as date + number, so DateAdd always finds the date in a.
            left = binary(Op::DateAdd, Type::Date, right, left);
        } else if (!plus && lt == Type::Date && rt == Type::Date) {
            left = binary(Op::DateDiff, Type::Numeric, left, right);
        } else {
            return fail(std::string("type mismatch: ") + typeName(lt) + (plus ? " + " : " - ")
                            + typeName(rt),
                        op.pos);
        }
    }
    return left;
}

// *, / and % only take numbers; / and % by zero evaluate to 0.
int Parser::parseProduct()
{
    int left = parseUnary();
    while (left >= 0
           && (m_tok.kind == Tok::Star || m_tok.kind == Tok::Slash || m_tok.kind == Tok::Percent)) {
        const Token op = m_tok;
        if (!advance())
            return -1;
        const int right = parseUnary();
        if (right < 0)
            return -1;
        if (node(left).type != Type::Numeric || node(right).type != Type::Numeric)
            return fail(std::string("type mismatch: ") + typeName(node(left).type) + " "
                            + std::string(op.text) + " " + typeName(node(right).type),
                        op.pos);
        const Op o = op.kind == Tok::Star ? Op::Mul : op.kind == Tok::Slash ? Op::Div : Op::Mod;
        left = binary(o, Type::Numeric, left, right);
    }
    return left;
}

// Signs may repeat, as in "- -x"; only numbers take them.
int Parser::parseUnary()
{
    if (m_tok.kind != Tok::Minus && m_tok.kind != Tok::Plus)
        return parsePrimary();
    const Nesting nesting(*this);
    if (nesting.tooDeep())
        return fail("expression nested too deeply", m_tok.pos);
    const Token op = m_tok;
    if (!advance())
        return -1;
    const int operand = parseUnary();
    if (operand < 0)
        return -1;
    if (node(operand).type != Type::Numeric)
        return fail(std::string("type mismatch: sign before a ") + typeName(node(operand).type)
                        + " value",
                    op.pos);
    // A unary plus adds no node.
    if (op.kind == Tok::Plus)
        return operand;
    Node n;
    n.op = Op::Neg;
    n.type = Type::Numeric;
    n.a = operand;
    n.need = node(operand).need;
    return add(n);
}

int Parser::parsePrimary()
{
    const Token tok = m_tok;
    switch (tok.kind) {
    case Tok::Number: {
        if (!advance())
            return -1;
        return numberConst(tok.number);
    }
    case Tok::String: {
        if (!advance())
            return -1;
        Node n;
        n.op = Op::CConst;
        n.type = Type::Character;
        // The literal's bytes go into the shared pool; offset and length locate them there, and
        // width and need equal the length.
        n.offset = static_cast<std::uint32_t>(m_pool.size());
        n.length = static_cast<std::uint32_t>(tok.text.size());
        n.width = n.need = n.length;
        m_pool.append(tok.text);
        return add(n);
    }
    case Tok::DateLit: {
        if (!advance())
            return -1;
        Node n;
        n.op = Op::DConst;
        n.type = Type::Date;
        n.jdn = tok.jdn;
        return add(n);
    }
    case Tok::True:
    case Tok::False: {
        if (!advance())
            return -1;
        Node n;
        n.op = Op::LConst;
        n.type = Type::Logical;
        n.flag = tok.kind == Tok::True;
        return add(n);
    }
    case Tok::LParen: {
        if (!advance())
            return -1;
        const int inner = parseOr();
        if (inner < 0)
            return -1;
        // The error names the 1-based position of the opening parenthesis.
        if (m_tok.kind != Tok::RParen)
            return fail("missing ')' for the '(' at position " + std::to_string(tok.pos + 1),
                        m_tok.pos);
        if (!advance())
            return -1;
        return inner;
    }
    case Tok::Ident: {
        if (!advance())
            return -1;
        // A name followed by '(' is a call, even when a field of that name exists.
        if (m_tok.kind == Tok::LParen)
            return parseCall(tok);
        // NAME[n] right after a name is an item of a list the caller knows, not a text.
        if (m_names && m_tok.kind == Tok::String && m_tok.pos == tok.pos + tok.text.size()
            && m_text[m_tok.pos] == '[')
            return parseItem(tok);
        return parseField(tok);
    }
    case Tok::End:
        return fail("unexpected end of expression", tok.pos);
    case Tok::RParen:
        return fail("unbalanced ')'", tok.pos);
    default:
        return fail("unexpected '" + std::string(tok.text) + "'", tok.pos);
    }
}

int Parser::parseField(const Token &name)
{
    // Fields are matched ignoring ASCII case; the first match in the field list wins.
    const auto it = std::find_if(m_fields.begin(), m_fields.end(), [&](const FieldDef &f) {
        return equalsNoCase(f.name, name.text);
    });
    if (it == m_fields.end()) {
        // In a key or condition an unknown name is always an error; in an expression of values the
        // caller's lookup may supply a constant for it.
        if (!m_names)
            return fail("unknown field " + upperAscii(name.text), name.pos);
        std::optional<ExpressionValue> value;
        if (m_names->lookup)
            value = m_names->lookup(upperAscii(name.text));
        if (!value)
            return failUnknown("unknown name " + upperAscii(name.text), name.pos);
        return constantValue(*value);
    }
    Node n;
    n.offset = it->offset;
    n.length = it->length;
    // Only character fields get a width: numbers, dates and logicals are read straight from the
    // record and write nothing to the buffer.
    switch (it->type) {
    case 'C':
        n.op = Op::CField;
        n.type = Type::Character;
        n.width = n.need = it->length;
        break;
    case 'N':
    case 'F':
        n.op = Op::NField;
        n.type = Type::Numeric;
        break;
    case 'D':
        n.op = Op::DField;
        n.type = Type::Date;
        break;
    case 'L':
        n.op = Op::LField;
        n.type = Type::Logical;
        break;
    default:
        return fail("field " + it->name + " of type " + std::string(1, it->type)
                        + " cannot be used in an expression",
                    name.pos);
    }
    return add(n);
}

// Parses the argument list, then checks the count and types per function and builds the node. The
// name is resolved before the arguments so an unknown function is reported at its name.
int Parser::parseCall(const Token &name)
{
    // m_tok is the '('.
    const std::optional<Func> func = findFunction(name.text, m_names != nullptr);
    if (!func)
        return failUnknown("unknown function " + upperAscii(name.text) + "()", name.pos);
    if (!advance())
        return -1;
    std::vector<int> args;
    std::vector<std::size_t> argPos;
    if (m_tok.kind != Tok::RParen) {
        while (true) {
            argPos.push_back(m_tok.pos);
            const int arg = parseOr();
            if (arg < 0)
                return -1;
            args.push_back(arg);
            if (m_tok.kind == Tok::Comma) {
                if (!advance())
                    return -1;
                continue;
            }
            if (m_tok.kind != Tok::RParen)
                return fail("missing ')' for the call at position " + std::to_string(name.pos + 1),
                            m_tok.pos);
            break;
        }
    }
    if (!advance())
        return -1;

    const std::string fname = upperAscii(name.text) + "()";
    // Checks the argument count and sets an error such as "SUBSTR() takes 2 to 3 arguments, not
    // 1".
    const auto arity = [&](std::size_t lo, std::size_t hi) {
        if (args.size() >= lo && args.size() <= hi)
            return true;
        fail(fname + " takes " + std::to_string(lo)
                 + (hi != lo ? " to " + std::to_string(hi) : std::string())
                 + (hi == 1 ? " argument" : " arguments") + ", not " + std::to_string(args.size()),
             name.pos);
        return false;
    };
    const auto expect = [&](std::size_t k, Type t) {
        if (node(args[k]).type == t)
            return true;
        fail("type mismatch: argument " + std::to_string(k + 1) + " of " + fname + " must be "
                 + typeName(t) + ", not " + typeName(node(args[k]).type),
             argPos[k]);
        return false;
    };
    // The integer value of argument k when it is constant, evaluated now; nullopt when it is
    // absent or depends on the record.
    const auto constantArg = [&](std::size_t k) -> std::optional<std::int64_t> {
        if (k >= args.size() || !node(args[k]).constant)
            return std::nullopt;
        return toIndex(constantNumber(args[k]));
    };

    Node n;
    n.type = Type::Character;
    switch (*func) {
    case Func::Dtos:
        if (!arity(1, 1) || !expect(0, Type::Date))
            return -1;
        n.op = Op::Dtos;
        n.a = args[0];
        n.width = 8;
        // DTOS() writes 8 bytes, but its date argument may need more scratch while it is computed.
        n.need = std::max<std::uint32_t>(8, node(args[0]).need);
        return add(n);
    case Func::Upper:
    case Func::Lower:
    case Func::Trim:
    case Func::RTrim:
    case Func::LTrim:
    case Func::AllTrim:
        if (!arity(1, 1) || !expect(0, Type::Character))
            return -1;
        n.op = *func == Func::Upper     ? Op::Upper
               : *func == Func::Lower   ? Op::Lower
               : *func == Func::LTrim   ? Op::LTrim
               : *func == Func::AllTrim ? Op::AllTrim
                                        : Op::RTrim;
        n.a = args[0];
        // Trimmed values keep the width: the key is padded back to it.
        n.width = node(args[0]).width;
        n.need = node(args[0]).need;
        return add(n);
    case Func::Str: {
        if (!arity(1, 3) || !expect(0, Type::Numeric))
            return -1;
        for (std::size_t k = 1; k < args.size(); ++k) {
            if (!expect(k, Type::Numeric))
                return -1;
            if (!node(args[k]).constant)
                return fail("argument " + std::to_string(k + 1) + " of STR() must be a constant",
                            argPos[k]);
        }
        // Defaults are length 10 and no decimals; a length of 1 to 255 and decimals below the
        // length are required.
        const std::int64_t len = args.size() > 1 ? *constantArg(1) : 10;
        const std::int64_t dec = args.size() > 2 ? *constantArg(2) : 0;
        if (len < 1 || len > kMaxStrLength)
            return fail("STR() length must be 1 to " + std::to_string(kMaxStrLength), argPos[1]);
        if (dec < 0 || dec >= len)
            return fail("STR() decimals must be 0 to the length less one", argPos[2]);
        n.op = Op::Str;
        n.a = args[0];
        n.strLength = static_cast<int>(len);
        n.strDecimals = static_cast<int>(dec);
        n.width = static_cast<std::uint32_t>(len);
        n.need = std::max(n.width, node(args[0]).need);
        return add(n);
    }
    case Func::Substr:
    case Func::Left:
    case Func::Right: {
        const bool substr = *func == Func::Substr;
        if (!(substr ? arity(2, 3) : arity(2, 2)) || !expect(0, Type::Character))
            return -1;
        for (std::size_t k = 1; k < args.size(); ++k)
            if (!expect(k, Type::Numeric))
                return -1;
        // The width is computed from constant arguments where there are any; with a non-constant
        // start or count it stays at the full width of the text.
        const std::int64_t w = node(args[0]).width;
        // The width is that of the result for a full-width value.
        std::int64_t width = w;
        if (*func == Func::Right) {
            n.op = Op::Right;
            n.a = args[0];
            n.b = args[1];
            if (const auto count = constantArg(1))
                width = std::clamp<std::int64_t>(*count, 0, w);
        } else {
            n.op = Op::Substr;
            n.a = args[0];
            int countArg = -1;
            std::optional<std::int64_t> start;
            std::optional<std::int64_t> count;
            if (substr) {
                n.b = args[1];
                start = constantArg(1);
                if (args.size() > 2) {
                    countArg = args[2];
                    count = constantArg(2);
                }
            } else {
                // LEFT(a, n) is SUBSTR(a, 1, n); the start 1 gets its own constant node.
                n.b = numberConst(1);
                if (n.b < 0)
                    return -1;
                start = 1;
                countArg = args[1];
                count = constantArg(1);
            }
            n.c = countArg;
            // Widths mirror the runtime rules: SUBSTR of a 10-byte text at start 3 leaves 8 bytes,
            // at start -3 leaves 3, and start 0 leaves all 10. A constant count is then clamped to
            // that, so SUBSTR(f, 3, 4) has width 4.
            std::int64_t avail = w;
            if (start && *start >= 1)
                avail = std::max<std::int64_t>(0, w - *start + 1);
            else if (start && *start < 0)
                avail = std::min(w, -*start);
            width = countArg >= 0 && count ? std::clamp<std::int64_t>(*count, 0, avail) : avail;
        }
        n.width = static_cast<std::uint32_t>(width);
        // The text and the numeric arguments are evaluated one after another in the same buffer,
        // so the largest child need is enough.
        n.need = node(args[0]).need;
        for (int child : {n.b, n.c})
            if (child >= 0)
                n.need = std::max(n.need, node(child).need);
        return add(n);
    }
    case Func::Deleted:
        if (!arity(0, 0))
            return -1;
        n.op = Op::Deleted;
        n.type = Type::Logical;
        return add(n);
    // EMPTY() takes an argument of any type; the evaluator picks the test by the argument's type.
    case Func::Empty:
        if (!arity(1, 1))
            return -1;
        n.op = Op::Empty;
        n.type = Type::Logical;
        n.a = args[0];
        n.need = node(args[0]).need;
        return add(n);
    default:
        return parseValueCall(*func, args, argPos, name);
    }
}

// The functions only expressions of values know.
int Parser::parseValueCall(Func func,
                           const std::vector<int> &args,
                           const std::vector<std::size_t> &argPos,
                           const Token &name)
{
    const std::string fname = upperAscii(name.text) + "()";
    // One signature each: the argument types, then the result.
    struct Signature
    {
        Func func;
        Op op;
        std::vector<Type> args;
        Type result;
    };
    // Signatures of the value-only functions; DATE() has no arguments and becomes a date constant.
    static const Signature kSignatures[] = {
        {Func::Len, Op::Len, {Type::Character}, Type::Numeric},
        {Func::Date, Op::DConst, {}, Type::Date},
        {Func::Dtoc, Op::Dtoc, {Type::Date}, Type::Character},
        {Func::Ctod, Op::Ctod, {Type::Character}, Type::Date},
        {Func::Year, Op::Year, {Type::Date}, Type::Numeric},
        {Func::Month, Op::Month, {Type::Date}, Type::Numeric},
        {Func::Day, Op::Day, {Type::Date}, Type::Numeric},
        {Func::Abs, Op::Abs, {Type::Numeric}, Type::Numeric},
        {Func::Int, Op::Int, {Type::Numeric}, Type::Numeric},
        {Func::Round, Op::Round, {Type::Numeric, Type::Numeric}, Type::Numeric},
        {Func::Val, Op::Val, {Type::Character}, Type::Numeric},
        {Func::At, Op::At, {Type::Character, Type::Character}, Type::Numeric},
    };
    const auto sig = std::find_if(std::begin(kSignatures),
                                  std::end(kSignatures),
                                  [func](const Signature &s) { return s.func == func; });
    if (sig == std::end(kSignatures))
        return failUnknown("unknown function " + fname, name.pos);
    if (args.size() != sig->args.size())
        return fail(fname + " takes " + std::to_string(sig->args.size())
                        + (sig->args.size() == 1 ? " argument" : " arguments") + ", not "
                        + std::to_string(args.size()),
                    name.pos);
    for (std::size_t k = 0; k < args.size(); ++k)
        if (node(args[k]).type != sig->args[k])
            return fail("type mismatch: argument " + std::to_string(k + 1) + " of " + fname
                            + " must be " + typeName(sig->args[k]) + ", not "
                            + typeName(node(args[k]).type),
                        argPos[k]);

    Node n;
    n.op = sig->op;
    n.type = sig->result;
    if (func == Func::Date) {
        // DATE() is fixed at parse time to the caller's day, so the node is a constant.
        n.jdn = m_names->today.julianDay();
        return add(n);
    }
    n.a = args[0];
    n.b = args.size() > 1 ? args[1] : -1;
    n.need = node(n.a).need;
    // At writes the searched text after the widest sought text, as in Evaluator::number.
    if (n.op == Op::At) // the text searched is written after the one sought
        n.need = std::max(n.need, node(n.a).width + node(n.b).need);
    else if (n.b >= 0)
        n.need = std::max(n.need, node(n.b).need);
    // DTOC() writes at most 10 bytes of display text.
    if (n.op == Op::Dtoc) {
        n.width = 10;
        n.need = std::max<std::uint32_t>(n.need, 10);
    }
    if (n.op == Op::Ctod)
        n.strLength = m_names->today.isEmpty() ? 2000 : m_names->today.year();
    return add(n);
}

// NAME[n], n a whole number: the caller's value of "NAME[n]". m_tok is the "[n]".
int Parser::parseItem(const Token &name)
{
    const Token item = m_tok;
    const std::string_view n = item.text;
    // The subscript must be one to six digits; a sign, dot or blank inside the brackets is
    // refused.
    const bool number = !n.empty() && n.size() <= 6
                        && std::all_of(n.begin(), n.end(), [](char c) { return isDigit(c); });
    if (!number)
        return fail("a subscript must be a whole number", item.pos + 1);
    if (!advance())
        return -1;
    // The caller's list is asked for the name in capitals with its subscript, e.g. "NAME[3]".
    const std::string key = upperAscii(name.text) + "[" + std::string(n) + "]";
    std::optional<ExpressionValue> value;
    if (m_names->lookup)
        value = m_names->lookup(key);
    if (!value)
        return failUnknown("unknown name " + key, name.pos);
    return constantValue(*value);
}

// A name's value, a constant of the expression.
int Parser::constantValue(const ExpressionValue &value)
{
    // Turns a value the caller supplied into a constant node of its type; a text goes into the
    // literal pool like a string literal.
    Node n;
    switch (value.type) {
    case KeyType::Character:
        if (value.text.size() > kMaxWidth)
            return fail("character value too long", m_tok.pos);
        n.op = Op::CConst;
        n.type = Type::Character;
        n.offset = static_cast<std::uint32_t>(m_pool.size());
        n.length = static_cast<std::uint32_t>(value.text.size());
        n.width = n.need = n.length;
        m_pool.append(value.text);
        return add(n);
    case KeyType::Numeric:
        return numberConst(value.number);
    case KeyType::Date:
        n.op = Op::DConst;
        n.type = Type::Date;
        n.jdn = value.date.julianDay();
        return add(n);
    case KeyType::Logical:
        n.op = Op::LConst;
        n.type = Type::Logical;
        n.flag = value.logical;
        return add(n);
    }
    return fail("unknown type", m_tok.pos);
}

// The common keys (fields, DTOS() of a date field, literals, joined by +) are a list of
// copies: no tree walk per row.
struct Segment
{
    // One piece of a flattened key: Copy takes record bytes, Literal takes pool bytes, DtosField
    // copies a date field or blanks.
    enum class Kind : std::uint8_t { Copy, DtosField, Literal } kind;
    std::uint32_t offset;
    std::uint32_t length;
};

// Tries to express a character tree as a list of segments; fails on any node other than Concat, a
// character field, a literal or DTOS() of a date field. On failure the segments written so far are
// left in out but not used.
bool flatten(const std::vector<Node> &nodes, int i, std::vector<Segment> &out)
{
    const Node &n = nodes[static_cast<std::size_t>(i)];
    switch (n.op) {
    case Op::Concat:
        return flatten(nodes, n.a, out) && flatten(nodes, n.b, out);
    case Op::CField:
        out.push_back({Segment::Kind::Copy, n.offset, n.length});
        return true;
    case Op::CConst:
        out.push_back({Segment::Kind::Literal, n.offset, n.length});
        return true;
    case Op::Dtos: {
        const Node &d = nodes[static_cast<std::size_t>(n.a)];
        // The fast copy assumes the usual 8-byte date field; other lengths keep the tree walk.
        if (d.op != Op::DField || d.length != 8)
            return false;
        out.push_back({Segment::Kind::DtosField, d.offset, 8});
        return true;
    }
    default:
        return false;
    }
}

// Buffer for evaluating non-character roots: on the stack unless the expression needs more.
class Scratch
{
public:
    // Uses the 512 local bytes when need fits, otherwise a heap buffer of need bytes; data() picks
    // accordingly.
    explicit Scratch(std::uint32_t need)
    {
        if (need > sizeof m_local)
            m_heap.resize(need);
    }
    char *data() { return m_heap.empty() ? m_local : m_heap.data(); }

private:
    char m_local[512];
    std::vector<char> m_heap;
};

} // namespace

// ---- key encoding ---------------------------------------------------------------------------

std::string encodeNumericKey(double value)
{
    // Same 8-byte order-preserving encoding the evaluator writes into keys, for callers building
    // keys to search with.
    std::string key(8, '\0');
    encodeNumericKeyInto(value, key.data());
    return key;
}

std::string encodeDateKey(const Date &date)
{
    // A date key is its day number encoded as a number, so dates sort by day.
    return encodeNumericKey(static_cast<double>(date.julianDay()));
}

double decodeNumericKey(std::string_view key)
{
    assert(key.size() == 8);
    if (key.size() != 8)
        return 0;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(key[static_cast<std::size_t>(i)]);
    // Inverse of encodeNumericKeyInto: a set top bit marks a non-negative value and is cleared;
    // otherwise every bit is flipped back.
    bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t(1) << 63) : ~bits;
    return std::bit_cast<double>(bits);
}

// ---- KeyExpression ---------------------------------------------------------------------------

namespace {

// The parser's output before it is moved into an Impl.
struct Parsed
{
    std::vector<Node> nodes;
    std::string pool;
    int root = -1;
    // Starts at 1 so the record always holds the first byte DELETED() reads.
    std::uint32_t recordLength = 1;
};

} // namespace

// The compiled form kept by a KeyExpression: the original text, the nodes and pool, and the key
// type and length derived from the root.
struct KeyExpression::Impl
{
    // The type and length follow the root: a character result is as long as its width.
    Impl(std::string_view expression, Parsed &&parsed)
        : text(expression)
        , nodes(std::move(parsed.nodes))
        , pool(std::move(parsed.pool))
        , root(parsed.root)
        , recordLength(parsed.recordLength)
    {
        const Node &top = nodes[static_cast<std::size_t>(root)];
        switch (top.type) {
        case Type::Character:
            type = KeyType::Character;
            // Example: UPPER(NAME) + DTOS(D) over a 20-byte name is 28 bytes long.
            keyLength = static_cast<int>(top.width);
            break;
        case Type::Numeric:
        case Type::Date:
            type = top.type == Type::Numeric ? KeyType::Numeric : KeyType::Date;
            keyLength = 8;
            break;
        case Type::Logical:
            type = KeyType::Logical;
            keyLength = 1;
            break;
        }
    }

    std::string text;
    KeyType type = KeyType::Character;
    int keyLength = 0;
    std::vector<Node> nodes;
    std::string pool; // bytes of the character literals
    int root = -1;
    std::uint32_t recordLength = 1; // bytes a record must have for the fields it may read
    // True when evaluateKey can use segments instead of walking the tree; only compile() sets it.
    bool segmented = false;
    std::vector<Segment> segments;
};

namespace {

// Shared front end of the three compile functions: bounds the text length, runs the Parser, and
// fills *error, when given, with a 1-based position, whether a name was unknown, and the message.
Result<Parsed> parseExpression(std::string_view text,
                               const std::vector<FieldDef> &fields,
                               const std::string &label,
                               const ExpressionNames *names = nullptr,
                               ExpressionError *error = nullptr)
{
    if (text.size() > kMaxTextLength) {
        const std::string what = "longer than " + std::to_string(kMaxTextLength) + " characters";
        if (error)
            *error = {kMaxTextLength + 1, false, what};
        return Status::invalidArgument(label + what);
    }
    Parsed parsed;
    Parser parser(text, fields, parsed.nodes, parsed.pool, names);
    parsed.root = parser.parse();
    if (parsed.root < 0) {
        if (error)
            *error = {parser.errorPos() + 1, parser.unknownName(), parser.error()};
        return Status::invalidArgument(label + parser.error() + " at position "
                                       + std::to_string(parser.errorPos() + 1));
    }
    // recordLength is the end of the furthest field in the field list, so the evaluate functions
    // can check one size before reading any field.
    for (const FieldDef &f : fields)
        parsed.recordLength = std::max(parsed.recordLength, f.offset + std::uint32_t(f.length));
    return parsed;
}

} // namespace

// Compiles an index key: any root type is allowed, but a character key must be 1 to 240 bytes
// wide.
Result<KeyExpression> KeyExpression::compile(std::string_view text,
                                             const std::vector<FieldDef> &fields)
{
    const std::string label = "key expression \"" + std::string(text) + "\": ";
    Result<Parsed> parsed = parseExpression(text, fields, label);
    if (!parsed)
        return parsed.status();
    const Node &root = parsed->nodes[static_cast<std::size_t>(parsed->root)];
    // A zero width arises e.g. from "" or a constant count of 0 in SUBSTR() or LEFT().
    if (root.type == Type::Character && root.width == 0)
        return Status::invalidArgument(label + "the key has no width");
    if (root.type == Type::Character && root.width > kMaxKeyLength)
        return Status::invalidArgument(label + "the key would be " + std::to_string(root.width)
                                       + " bytes; at most " + std::to_string(kMaxKeyLength)
                                       + " are allowed");
    auto impl = std::make_unique<Impl>(text, std::move(*parsed));
    // Only character keys can be flattened; numeric, date and logical keys always walk the tree.
    if (impl->type == KeyType::Character)
        impl->segmented = flatten(impl->nodes, impl->root, impl->segments);
    return KeyExpression(std::move(impl));
}

// Compiles a filter condition: the result must be logical, and there is no limit on the width of
// the values it compares.
Result<KeyExpression> KeyExpression::compileCondition(std::string_view text,
                                                      const std::vector<FieldDef> &fields)
{
    const std::string label = "condition \"" + std::string(text) + "\": ";
    Result<Parsed> parsed = parseExpression(text, fields, label);
    if (!parsed)
        return parsed.status();
    // A condition has no key width limit: it may compare values longer than a key.
    const Node &root = parsed->nodes[static_cast<std::size_t>(parsed->root)];
    if (root.type != Type::Logical)
        return Status::invalidArgument(label + "the result is " + typeName(root.type)
                                       + ", not logical");
    return KeyExpression(std::make_unique<Impl>(text, std::move(*parsed)));
}

// Compiles an expression of values: names the record lacks come from names, and the value-only
// functions are available. Any result type is accepted.
Result<KeyExpression> KeyExpression::compileValue(std::string_view text,
                                                  const std::vector<FieldDef> &fields,
                                                  const ExpressionNames &names,
                                                  ExpressionError *error)
{
    const std::string label = "expression \"" + std::string(text) + "\": ";
    Result<Parsed> parsed = parseExpression(text, fields, label, &names, error);
    if (!parsed)
        return parsed.status();
    return KeyExpression(std::make_unique<Impl>(text, std::move(*parsed)));
}

// Evaluates the expression over one record and returns its value with its own type; character
// results keep their real length, without padding.
ExpressionValue KeyExpression::evaluateValue(std::span<const std::uint8_t> record) const
{
    const Impl &d = *m_impl;
    assert(record.size() >= d.recordLength);
    const Node &root = d.nodes[static_cast<std::size_t>(d.root)];
    const Evaluator eval(d.nodes, d.pool, record.data());
    ExpressionValue value;
    value.type = d.type;
    switch (d.type) {
    case KeyType::Character: {
        // The buffer must hold the result and every intermediate value, so it is the larger of
        // need and width, and never 0 bytes.
        std::string text(std::max<std::size_t>({root.need, root.width, 1}), '\0');
        text.resize(eval.chars(d.root, text.data()));
        value.text = std::move(text);
        break;
    }
    case KeyType::Numeric: {
        Scratch scratch(root.need);
        value.number = eval.number(d.root, scratch.data());
        break;
    }
    case KeyType::Date: {
        Scratch scratch(root.need);
        value.date = Date::fromJulianDay(eval.date(d.root, scratch.data()));
        break;
    }
    case KeyType::Logical: {
        Scratch scratch(root.need);
        value.logical = eval.logical(d.root, scratch.data());
        break;
    }
    }
    return value;
}

KeyExpression::KeyExpression(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{}

KeyExpression::KeyExpression(KeyExpression &&) noexcept = default;
KeyExpression &KeyExpression::operator=(KeyExpression &&) noexcept = default;
KeyExpression::~KeyExpression() = default;

const std::string &KeyExpression::text() const
{
    return m_impl->text;
}

KeyType KeyExpression::type() const
{
    return m_impl->type;
}

int KeyExpression::keyLength() const
{
    return m_impl->keyLength;
}

std::string KeyExpression::evaluateKey(std::span<const std::uint8_t> record) const
{
    std::string key;
    evaluateKey(record, key);
    return key;
}

// Builds the key for one record into out, reusing its storage. Character keys are always padded
// with spaces to keyLength; numeric and date keys are 8 encoded bytes; logical keys are 'T' or
// 'F'.
void KeyExpression::evaluateKey(std::span<const std::uint8_t> record, std::string &out) const
{
    const Impl &d = *m_impl;
    // Every field offset was checked against this length, so no read leaves the record.
    assert(record.size() >= d.recordLength);
    const std::uint8_t *rec = record.data();
    const auto keyLength = static_cast<std::size_t>(d.keyLength);

    // Flattened keys are written segment by segment straight into out; their lengths add up to
    // keyLength.
    if (d.segmented) {
        out.resize(keyLength);
        char *p = out.data();
        for (const Segment &s : d.segments) {
            switch (s.kind) {
            case Segment::Kind::Copy: // short fields: a call to memcpy would cost more
                bytes::copyShort(reinterpret_cast<std::uint8_t *>(p), rec + s.offset, s.length);
                break;
            case Segment::Kind::Literal:
                std::memcpy(p, d.pool.data() + s.offset, s.length);
                break;
            case Segment::Kind::DtosField:
                // Same test readDate applies, without computing the day number: a valid date is
                // copied, anything else becomes 8 spaces, as in the tree walk.
                if (holdsDtosDate(rec + s.offset))
                    std::memcpy(p, rec + s.offset, 8);
                else
                    std::memset(p, ' ', 8);
                break;
            }
            p += s.length;
        }
        assert(p == out.data() + keyLength);
        return;
    }

    const Evaluator eval(d.nodes, d.pool, rec);
    const Node &root = d.nodes[static_cast<std::size_t>(d.root)];
    switch (d.type) {
    case KeyType::Character: {
        // The evaluation may use more scratch than the key length, so out is first sized for the
        // larger of the two, then cut to the result and padded.
        out.resize(std::max<std::size_t>(root.need, keyLength));
        const std::size_t len = eval.chars(d.root, out.data());
        assert(len <= keyLength);
        out.resize(len);
        // A trimmed or shorter result is padded with spaces, so every character key has the same
        // length.
        out.resize(keyLength, ' ');
        return;
    }
    case KeyType::Numeric: {
        Scratch scratch(root.need);
        out.resize(8);
        double v = eval.number(d.root, scratch.data());
        encodeNumericKeyInto(v, out.data());
        return;
    }
    case KeyType::Date: {
        Scratch scratch(root.need);
        out.resize(8);
        // The day number is encoded like a number; the empty date gives day 0 and so sorts before
        // every real date.
        encodeNumericKeyInto(static_cast<double>(eval.date(d.root, scratch.data())), out.data());
        return;
    }
    case KeyType::Logical: {
        Scratch scratch(root.need);
        out.assign(1, eval.logical(d.root, scratch.data()) ? 'T' : 'F');
        return;
    }
    }
}

// Evaluates a condition for one record; it expects a logical expression, as compileCondition
// ensures.
bool KeyExpression::evaluateCondition(std::span<const std::uint8_t> record) const
{
    const Impl &d = *m_impl;
    assert(d.type == KeyType::Logical);
    assert(record.size() >= d.recordLength);
    // For any other type the asserts go away in a release build, so this check returns false
    // instead of evaluating.
    if (d.type != KeyType::Logical)
        return false;
    Scratch scratch(d.nodes[static_cast<std::size_t>(d.root)].need);
    return Evaluator(d.nodes, d.pool, record.data()).logical(d.root, scratch.data());
}

} // namespace store
