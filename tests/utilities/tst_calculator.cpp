// The calculator's rules: the number picture, chaining without precedence, the two decimals,
// Backspace, operator after operator, the two-step Enter and the tape it writes.

#include "utilities/Calculator.h"
#include "utilities/Keys.h"

#include <gtest/gtest.h>

#include <map>

using namespace utilities;

namespace {

// The keys of `typed`: digits, "." (main keyboard), "+", "-", "*", "/", "E" for Enter and
// "<" for Backspace. Returns whether each key was handled, as "1"/"0".
std::string type(Calculator &calculator, std::string_view typed)
{
    // Only the seven non-digit characters need a table, because digits are computed in the loop
    // below. "+" and "-" map to the main keyboard's codes while "*" and "/" map to the keypad's,
    // so one typed string exercises both kinds of key. A character missing from the map makes
    // `codes.at` throw `std::out_of_range`, which fails the test instead of sending some unrelated
    // code.
    const std::map<char, int> codes = {{'.', keys::kPeriod},
                                       {'+', keys::kPlus},
                                       {'-', keys::kMinus},
                                       {'*', keys::kPadMultiply},
                                       {'/', keys::kPadDivide},
                                       {'E', keys::kReturn},
                                       {'<', keys::kBackspace}};
    std::string handled;
    for (char c : typed) {
        // Digit codes rely on `kDigit0` to `kDigit0 + 9` being consecutive: '7' becomes `kDigit0 +
        // 7`.
        const int code = c >= '0' && c <= '9' ? keys::kDigit0 + (c - '0') : codes.at(c);
        // One flag is written per typed character. Position i of the result therefore tells
        // whether the i-th key was accepted, as in the "1111111111110" expected when a thirteenth
        // digit is refused.
        handled += calculator.key(code) ? '1' : '0';
    }
    return handled;
}

// A fresh calculator is used on every call, so the cases of a table share no state. The
// accept/refuse flags are dropped because only the final entry is compared.
double after(std::string_view typed)
{
    Calculator calculator;
    type(calculator, typed);
    return calculator.entry();
}

} // namespace

// Every value becomes an 18-character, right-aligned picture with comma thousands separators and
// two rounded decimals. 1.005 + 1e-9 rounds up to 1.01, and -0.001 rounds to zero and loses its
// sign. 999,999,999,999.99 fills all 18 positions exactly. 1e12 needs 19, and so does
// -999,999,999,999.00 once its sign is counted, so both overflow to asterisks.
TEST(CalculatorNumber, FollowsThePictureOf18Characters)
{
    const std::pair<double, std::string> cases[] = {
        {0, "              0.00"},
        {7, "              7.00"},
        {-3, "             -3.00"},
        {1234567.891, "      1,234,567.89"},
        {1.005 + 1e-9, "              1.01"},
        {-0.001, "              0.00"}, // no negative zero
        {999999999999.99, "999,999,999,999.99"},
        {-99999999999.5, "-99,999,999,999.50"},
        {1000000000000.0, "******************"},
        {-999999999999.0, "******************"}, // the sign needs a position too
    };
    // Both the text and its width are checked for each case, so a picture that is right but padded
    // wrongly still fails.
    for (const auto &[value, shown] : cases) {
        EXPECT_EQ(calculatorNumber(value), shown) << value;
        EXPECT_EQ(calculatorNumber(value).size(), 18u);
    }
}

// `leadingNumber` reads a number at the start of the text after any leading blanks and ignores
// what follows it, such as " T" or " +". "12." reads as 12. Text that does not start with a number
// gives 0: a word, a rule line, the empty string, a lone "-" and the overflow asterisks.
TEST(CalculatorNumber, LeadingNumberReadsAsTheOldRuntimeDoes)
{
    const std::pair<std::string_view, double> cases[] = {
        {"             20.00 T", 20},
        {"      1234567.89 +", 1234567.89},
        {"             -3.50", -3.5},
        {"12.", 12},
        {"Inicio", 0},
        {"==================", 0},
        {"", 0},
        {"-", 0},
        {"******************", 0},
    };
    for (const auto &[text, value] : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(text), value) << text;
}

// No precedence is applied: 7 + 3 gives 10, then * 2 gives 20. Each operand goes on the tape with
// the operator typed after it. Enter writes the last operand with "=", then a rule line, then the
// total with "T". After a single Enter no operator is pending and `newNumberDue` is false, so
// digits typed next extend the total (the "7+3E5" case below gives 105).
TEST(Calculator, ChainsLeftToRightAndWritesTheTape)
{
    Calculator calculator;
    EXPECT_EQ(type(calculator, "7+3*2E"), "111111");
    EXPECT_DOUBLE_EQ(calculator.entry(), 20);
    EXPECT_EQ(calculator.tape(),
              std::vector<std::string>({"Inicio",
                                        "              7.00 +",
                                        "              3.00 *",
                                        "              2.00 =",
                                        "==================",
                                        "             20.00 T"}));
    // The display is the same 18-character picture of the entry that `calculatorNumber` gives.
    EXPECT_EQ(calculator.display(), "             20.00");
    EXPECT_EQ(calculator.pendingOperator(), ' ');
    EXPECT_FALSE(calculator.newNumberDue());
}

TEST(Calculator, Results)
{
    // Traced cases: in "1.234" the 4 replaces the 3, giving 1.24. "10/4E1" gives 2.5 and then
    // 2.51. "10/4E17" gives 2.51 and then the 7 replaces the second decimal, giving 2.57. "5-8E1"
    // gives -3 and then -31. In "1.<" one Backspace removes the 1 together with the unwritten
    // point, leaving 0.
    const std::pair<std::string_view, double> cases[] = {
        {"5/0E", 0},         // division by 0
        {"5/0+2E", 2},       // and the chain goes on from 0
        {"1.234", 1.24},     // the third decimal replaces the second
        {"2+3*4-6/2E", 7},   // ((2 + 3) * 4 - 6) / 2
        {"5+*3E", 15},       // "*" after "+" takes 0: 5 + 0, then * 3
        {"5*+3E", 3},        // 5 * 0, then + 3
        {"7+3E5", 105},      // digits go on from the total
        {"7+3EE", 0},        // the second Enter starts a new calculation
        {"7+3EE4+1E", 5},    //
        {"1..5", 1.5},       // a second point is refused
        {"1.5<", 1},         //
        {"1.5<<", 1},        // the point goes with its own Backspace
        {"1.5<<<", 0},       //
        {"12.34<5", 12.35},  //
        {"1.<", 0},          // the point not yet written goes with the digit before it
        {"10/4E1", 2.51},    // after a total with decimals, typing goes on from them
        {"10/4E17", 2.57},   //
        {"10/3E", 10.0 / 3}, // the entry keeps every decimal; only the display rounds
        {"10/3*3E", 10},     //
        {"5-8E", -3},        //
        {"5-8E1", -31},      //
        {"9-2-3E", 4},       //
    };
    // The 1e-9 tolerance lets 10.0 / 3 and values such as 2.57 be compared despite binary rounding
    // of decimal fractions.
    for (const auto &[typed, value] : cases)
        EXPECT_NEAR(after(typed), value, 1e-9) << typed;
}

TEST(Calculator, OperatorAfterOperatorWritesZeroOnTheTape)
{
    Calculator calculator;
    type(calculator, "5+*3E");
    EXPECT_EQ(calculator.tape()[2], "              0.00 *");
    EXPECT_EQ(calculator.tape().back(), "             15.00 T");
}

// After the first Enter, `newNumberDue` is still false, so typing continues from the total. The
// second Enter writes the total again as an operand with "=", adds a new rule line and a 0 total,
// and leaves a new number due with an entry of 0.
TEST(Calculator, TheSecondEnterWritesTheTotalAgainAndZero)
{
    Calculator calculator;
    type(calculator, "7+3E");
    EXPECT_FALSE(calculator.newNumberDue());
    type(calculator, "E");
    EXPECT_EQ(calculator.tape(),
              std::vector<std::string>({"Inicio",
                                        "              7.00 +",
                                        "              3.00 =",
                                        "==================",
                                        "             10.00 T",
                                        "             10.00 =",
                                        "==================",
                                        "              0.00 T"}));
    EXPECT_TRUE(calculator.newNumberDue());
    EXPECT_DOUBLE_EQ(calculator.entry(), 0);
}

TEST(Calculator, BackspaceWhileANewNumberIsDueIsRefusedAndLeavesZero)
{
    // The three prefixes are the three states in which a new number is due: a fresh calculator,
    // right after an operator, and after the second Enter. In each of them Backspace is refused,
    // the entry is 0 and the tape does not grow.
    for (std::string_view before : {"", "5+", "5+3EE"}) {
        Calculator calculator;
        type(calculator, before);
        const std::size_t lines = calculator.tape().size();
        EXPECT_EQ(type(calculator, "<"), "0") << before;
        EXPECT_DOUBLE_EQ(calculator.entry(), 0) << before;
        EXPECT_EQ(calculator.tape().size(), lines);
    }
    // The pending operation is still there.
    EXPECT_DOUBLE_EQ(after("5+<3E"), 8);
}

// Keypad digit codes are formed as `kPad0 + n`, assuming consecutive codes as the main-keyboard
// digits do. The keys spell 1.5 + 2 - 1, which is 2.5, so keypad point, add and subtract behave
// like their main-keyboard twins.
TEST(Calculator, KeypadKeysAreTheSameKeys)
{
    Calculator calculator;
    for (int code : {keys::kPad0 + 1,
                     keys::kPadDecimal,
                     keys::kPad0 + 5,
                     keys::kPadAdd,
                     keys::kPad0 + 2,
                     keys::kPadSubtract,
                     keys::kPad0 + 1,
                     keys::kReturn})
        EXPECT_TRUE(calculator.key(code)) << code;
    EXPECT_DOUBLE_EQ(calculator.entry(), 2.5);
}

TEST(Calculator, OtherKeysAreRefused)
{
    Calculator calculator;
    type(calculator, "12");
    // None of these codes belongs to the calculator. Each is refused without touching the entry,
    // which stays 12, or the tape, which keeps only its opening line.
    for (int code : {-1, 65, 188, keys::kPadDecimal + 100})
        EXPECT_FALSE(calculator.key(code)) << code;
    EXPECT_DOUBLE_EQ(calculator.entry(), 12);
    EXPECT_EQ(calculator.tape().size(), 1u);
}

TEST(Calculator, DigitsTheDisplayCannotShowAreRefused)
{
    Calculator calculator;
    // Twelve integer digits already fill the picture: "123,456,789,012" is 15 characters, and
    // ".00" makes 18. The thirteenth digit is refused, while the two decimals still fit and are
    // accepted.
    EXPECT_EQ(type(calculator, "1234567890123"), "1111111111110");
    EXPECT_EQ(calculator.display(), "123,456,789,012.00");
    EXPECT_EQ(type(calculator, ".99"), "111");
    EXPECT_EQ(calculator.display(), "123,456,789,012.99");
}

TEST(Calculator, ATapeLineBecomesTheEntry)
{
    Calculator calculator;
    // The tape after this is: 0 "Inicio", 1 "1,234,567.80 +", 2 "1.00 =", 3 the rule, 4 the total.
    type(calculator, "1234567.8+1E");
    calculator.takeLine(1); // "      1,234,567.80 +"
    EXPECT_DOUBLE_EQ(calculator.entry(), 1234567.8);
    EXPECT_FALSE(calculator.newNumberDue());
    type(calculator, "*2E");
    EXPECT_DOUBLE_EQ(calculator.entry(), 2469135.6);

    type(calculator, "+");
    calculator.takeLine(7); // "==================": no number
    EXPECT_DOUBLE_EQ(calculator.entry(), 0);
    calculator.takeLine(0); // "Inicio"
    EXPECT_DOUBLE_EQ(calculator.entry(), 0);
    calculator.takeLine(99); // no such line: nothing changes
    calculator.takeLine(2);  // "              1.00 ="
    type(calculator, "E");
    EXPECT_DOUBLE_EQ(calculator.entry(), 2469136.6);
}

// `tapeText` right-aligns every line to 20 characters, the width of an operand line, and ends each
// with "\n". The 6-character "Inicio" gets 14 blanks and the 18-character rule gets 2.
TEST(Calculator, TheTapeAsTextIsRightAligned)
{
    Calculator calculator;
    type(calculator, "7+3E");
    EXPECT_EQ(calculator.tapeText(),
              "              Inicio\n"
              "              7.00 +\n"
              "              3.00 =\n"
              "  ==================\n"
              "             10.00 T\n");
}
