#pragma once

#include <string>
#include <vector>

namespace utilities {

// The diagnostics console's state for the whole run (`UTILERIADEBU`): the page shown on
// opening, the watched expressions, the expression typed, its result and the report shown.
// Questions and messages go through core's messages. Threading: the user-interface thread.
class Console
{
public:
    static constexpr int kPages = 6;
    static constexpr std::size_t kExpressionLength = 240;
    static constexpr std::size_t kWatchLength = 40;

    // Page 1 until the console is first left, then the page it was left on.
    int page() const { return m_page; }
    void leave(int page);

    // The title label and the report text of a page (1..6): a fresh state report on page 2,
    // the variables on 3, the settings on 4, the credits on 6; "" where no report shows.
    static std::string title(int page);
    static std::string report(int page);

    // "&Evaluar": the expression (cut to 240 characters) is kept and, unless it is blank,
    // `result` becomes its VAL2STRING. False when it is blank or cannot be typed: the caller
    // alerts "Tipo de expresion desconocida\r\nAtencion".
    bool evaluate(const std::string &expression);
    const std::string &expression() const { return m_expression; }
    const std::string &result() const { return m_result; }

    // `E_EVALUA`: "AGREGAR" asks for an expression and appends it; "ELIMINAR" asks to remove
    // watch `selected` (0-based) and removes it on yes; every action then returns the watch
    // lines, each evaluated now ("text : VAL2STRING(text)"), or one empty line when there are
    // none.
    std::vector<std::string> E_EVALUA(const std::string &action, int selected = 0);
    const std::vector<std::string> &watches() const { return m_watches; }

private:
    int m_page = 1;
    std::vector<std::string> m_watches;
    std::string m_expression;
    std::string m_result;
};

// The console of this run.
Console &sessionConsole();

// `UTILERIAS`'s question: the option chosen, 0 to 5; any other answer asks again.
// `currentAlias` is the alias of the current table, named by option 4.
int askOption(const std::string &caption, const std::string &currentAlias);

// Option 3: asks for the name of a session value and shows it, until the name is blank.
void showVariables();

// The question of UTILERIAS, as shown.
std::string optionsQuestion(const std::string &currentAlias);

} // namespace utilities
