#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace utilities {

// The picture of every number the calculator shows: 18 characters, thousands separators,
// two decimals.
inline constexpr std::string_view kCalculatorPicture = "###,###,###,###.##";

// `value` through the calculator's picture: right-aligned in 18 characters, rounded to two
// decimals (halves away from zero); 18 asterisks when it does not fit.
std::string calculatorNumber(double value);

// The number a text starts with, as the old runtime's VAL() reads it: leading blanks
// skipped, then a sign, digits and a decimal point; anything else ends it. No number is 0.
double leadingNumber(std::string_view text);

// The adding machine of the calculator (`CALCULADORA`): the paper tape, the entry being
// typed and the pending operation. Operations chain left to right without precedence; a
// division by 0 gives 0. Keys arrive by their codes (utilities/Keys.h).
// Threading: one thread.
class Calculator
{
public:
    Calculator();

    // One key. False when the calculator has no use for it (the caller beeps): then only the
    // start of a new number may have been consumed (the entry becomes 0).
    bool key(int code);
    // A double click on tape line `line`: its first 18 characters, without commas, become
    // the entry, ready to be operated on.
    void takeLine(int line);

    const std::vector<std::string> &tape() const { return m_tape; }
    double entry() const { return m_entry; }
    double accumulator() const { return m_accumulator; }
    // '+', '-', '*', '/' or ' ' for none.
    char pendingOperator() const { return m_pending; }
    // 0 typing the integer part, 1 after the decimal point, 2 and 3 after one and two decimals.
    int decimalsState() const { return m_decimals; }
    bool newNumberDue() const { return m_newNumber; }
    // The entry as the display shows it.
    std::string display() const { return calculatorNumber(m_entry); }
    // The tape as text to copy elsewhere: one line each, right-aligned as on the paper.
    std::string tapeText() const;

private:
    void operate(char op);
    void total();
    void apply();
    // The entry as the text typing goes on from.
    void entryToText();

    std::vector<std::string> m_tape;
    std::string m_text;
    bool m_textCurrent = true; // m_text is what produced m_entry
    double m_entry = 0;
    double m_accumulator = 0;
    char m_pending = ' ';
    int m_decimals = 0;
    bool m_newNumber = true;
};

// The calculator of this session: the tape and the pending operation are still there when
// the calculator is opened again.
Calculator &sessionCalculator();

} // namespace utilities
