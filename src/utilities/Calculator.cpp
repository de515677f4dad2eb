/*
 * Implements an adding-machine calculator driven by key codes. key builds the typed number as text
 * and keeps m_entry as its value. Operators and Return fold the entry into an accumulator under
 * the pending operator, and each step appends lines to the tape. calculatorNumber shows a number
 * rounded to cents, grouped in thousands and right-aligned to the picture's width, or fills that
 * width with asterisks. m_newNumber and m_textCurrent decide whether the next key starts a fresh
 * number or first rebuilds the text from m_entry.
 */
#include "utilities/Calculator.h"

#include "utilities/Keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace utilities {

namespace {

constexpr std::size_t kWidth = kCalculatorPicture.size();
// Digit positions before the decimal point; a minus sign takes one of them.
constexpr std::size_t kIntegerPositions = 12;

// Two decimals, halves away from zero, and never a negative zero.
double roundedToCents(double value)
{
    const double r = std::round(value * 100) / 100;
    // Comparing with zero turns -0.0 into 0.0, so -0.004 rounds to 0 and never shows as "-0.00".
    return r == 0 ? 0.0 : r;
}

// The integer and decimal digits of |value| with two decimals.
std::string fixedCents(double value)
{
    // Large enough for the fixed form of the largest double, about 309 integer digits plus ".00".
    char buffer[400];
    const auto end
        = std::to_chars(
              buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, 2)
              .ptr;
    return std::string(buffer, end);
}

std::string rightAligned(const std::string &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

int digitOfKey(int code)
{
    if (code >= keys::kDigit0 && code <= keys::kDigit0 + 9)
        return code - keys::kDigit0;
    if (code >= keys::kPad0 && code <= keys::kPad0 + 9)
        return code - keys::kPad0;
    return -1;
}

char operatorOfKey(int code)
{
    switch (code) {
    case keys::kPlus:
    case keys::kPadAdd:
        return '+';
    case keys::kMinus:
    case keys::kPadSubtract:
        return '-';
    case keys::kPadMultiply:
        return '*';
    case keys::kPadDivide:
        return '/';
    default:
        return 0;
    }
}

} // namespace

std::string calculatorNumber(double value)
{
    if (!std::isfinite(value))
        return std::string(kWidth, '*');
    const double rounded = roundedToCents(value);
    const std::string fixed = fixedCents(rounded);
    const std::size_t point = fixed.find('.');
    const std::string digits = fixed.substr(0, point);
    const bool negative = rounded < 0;
    // Example: -123456789012 has 12 digits plus the sign, which makes 13 and shows as asterisks.
    if (digits.size() + (negative ? 1 : 0) > kIntegerPositions)
        return std::string(kWidth, '*');
    std::string shown = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // "1234567" becomes "1,234,567"; the ".00" part is appended after the grouping.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            shown += ',';
        shown += digits[i];
    }
    shown += fixed.substr(point);
    return rightAligned(shown, kWidth);
}

double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::string number;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        number += text[i++];
    // A point is only taken when a digit follows it, so "12." reads as 12.
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        number += text[i++];
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            number += text[i++];
    }
    double value = 0;
    // No digits, or a number from_chars cannot represent, reads as 0.
    if (number.empty()
        || std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        return 0;
    return negative ? -value : value;
}

Calculator::Calculator()
    : m_tape{"Inicio"}
{}

bool Calculator::key(int code)
{
    // The first key after an operator or total starts an empty number.
    if (m_newNumber) {
        m_text.clear();
        m_decimals = 0;
        m_newNumber = false;
        m_entry = 0;
        m_textCurrent = true;
    } else if (!m_textCurrent) {
        entryToText();
    }

    if (const int digit = digitOfKey(code); digit >= 0) {
        const std::size_t point = m_text.find('.');
        const std::size_t integerDigits
            = std::count_if(m_text.begin(),
                            point == std::string::npos ? m_text.end() : m_text.begin() + point,
                            [](char c) { return c >= '0' && c <= '9'; });
        // A digit the display could not show is refused like any other key.
        if (m_decimals == 0
            && integerDigits + (m_text.starts_with('-') ? 1 : 0) >= kIntegerPositions)
            return false;
        // m_decimals: 0 means integer digits, 1 a point pending, 2 one decimal written and 3 two.
        // Keys 1 . 5 7 9 give "1.5", then "1.57", then "1.59".
        switch (m_decimals) {
        case 1:
            m_text += '.';
            m_decimals = 2;
            break;
        case 2:
            m_decimals = 3;
            break;
        case 3:
            m_text.pop_back(); // the second decimal is replaced
            break;
        default:
            break;
        }
        m_text += char('0' + digit);
    } else if ((code == keys::kPeriod || code == keys::kPadDecimal) && m_decimals == 0) {
        m_decimals = 1; // the point is written together with the next digit
    } else if (const char op = operatorOfKey(code)) {
        operate(op);
        return true;
    } else if (code == keys::kReturn) {
        total();
        return true;
    } else if (code == keys::kBackspace && !m_text.empty()) {
        // Backspace on empty text falls to the last branch and is refused.
        if (m_text.back() == '.')
            m_decimals = 0;
        else if (m_decimals > 0)
            --m_decimals;
        m_text.pop_back();
    } else {
        return false;
    }
    // The value is parsed again from the text after each edit; a trailing point is ignored.
    m_entry = leadingNumber(m_text);
    return true;
}

void Calculator::takeLine(int line)
{
    if (line < 0 || std::size_t(line) >= m_tape.size())
        return;
    // The number fills the first kWidth characters; the operator follows them. "   1,234.50 +"
    // gives 1234.5. Lines such as the starting line or the rule read as 0.
    std::string first = m_tape[std::size_t(line)].substr(0, kWidth);
    std::erase(first, ',');
    m_entry = leadingNumber(first);
    m_newNumber = false;
    m_decimals = 0;
    m_textCurrent = false;
}

std::string Calculator::tapeText() const
{
    std::size_t width = 0;
    for (const std::string &line : m_tape)
        width = std::max(width, line.size());
    std::string out;
    for (const std::string &line : m_tape)
        out += rightAligned(line, width) + '\n';
    return out;
}

void Calculator::operate(char op)
{
    // The previous pending operator is applied first, so operators chain left to right with no
    // precedence. 2 + 3 * makes 5 the accumulator.
    m_tape.push_back(calculatorNumber(m_entry) + ' ' + op);
    if (m_pending != ' ')
        apply();
    m_accumulator = m_entry;
    m_pending = op;
    m_newNumber = true;
    m_textCurrent = false;
}

void Calculator::total()
{
    // 2 + 3 Return adds "2.00 +", "3.00 =", a rule of '=' and "5.00 T", each right-aligned to the
    // picture's width.
    m_tape.push_back(calculatorNumber(m_entry) + " =");
    m_tape.push_back(std::string(kWidth, '='));
    if (m_pending != ' ') {
        apply();
    } else {
        // With nothing pending, the total is 0 and the next key starts afresh. After a computed
        // total, m_newNumber keeps its value, so typing continues from the result.
        m_newNumber = true;
        m_entry = 0;
    }
    m_pending = ' ';
    m_decimals = 0;
    m_textCurrent = false;
    m_tape.push_back(calculatorNumber(m_entry) + " T");
}

void Calculator::apply()
{
    switch (m_pending) {
    case '+':
        m_entry = m_accumulator + m_entry;
        break;
    case '-':
        m_entry = m_accumulator - m_entry;
        break;
    case '*':
        m_entry = m_accumulator * m_entry;
        break;
    case '/':
        // Division by zero gives 0.
        m_entry = m_entry == 0 ? 0 : m_accumulator / m_entry;
        break;
    default:
        break;
    }
    // A result past what a double holds would poison every later operation.
    if (!std::isfinite(m_entry))
        m_entry = 0;
}

void Calculator::entryToText()
{
    // Typing goes on from the entry as shown: two decimals at most, trailing zeros dropped;
    // the decimals state follows the decimals it has, so a third one replaces the second.
    const double shown = roundedToCents(m_entry);
    std::string digits = fixedCents(shown);
    // 12.50 becomes "12.5" with m_decimals 2, and 3.00 becomes "3" with 0. The sign is put back
    // below because fixedCents writes the absolute value.
    while (digits.back() == '0')
        digits.pop_back();
    if (digits.back() == '.')
        digits.pop_back();
    const std::size_t point = digits.find('.');
    m_decimals = point == std::string::npos ? 0 : 1 + int(digits.size() - point - 1);
    m_text = std::string(shown < 0 ? 1 : 0, '-') + digits;
    m_textCurrent = true;
}

Calculator &sessionCalculator()
{
    // One calculator, and its tape, lasts for the whole program run.
    static Calculator calculator;
    return calculator;
}

} // namespace utilities
