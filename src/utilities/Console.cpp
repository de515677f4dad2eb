/*
 * Keeps the diagnostics console's state for the run and asks the questions of the utilities menu.
 * Console remembers the page last left, the watched expressions, and the last expression with its
 * result. Each watch is evaluated afresh every time E_EVALUA lists them, so the lines show values
 * as they are at that moment. Page reports are built on demand from the Diagnostics functions.
 * askOption asks until the answer is an option from 0 to 5, and showVariables asks until the name
 * is blank; answerText turns any prompt answer into text for both.
 */
#include "utilities/Console.h"

#include "core/Messages.h"
#include "core/Text.h"
#include "utilities/Diagnostics.h"
#include "utilities/Expression.h"

#include <cmath>
#include <cstdlib>
#include <variant>

namespace utilities {

namespace {

// A prompt answer holds text, a number or a date. A number goes through numberText and a date
// through its display form, so callers can cut and trim any of them.
std::string answerText(const core::PromptValue &answer)
{
    if (const auto *text = std::get_if<std::string>(&answer))
        return *text;
    if (const auto *number = std::get_if<double>(&answer))
        return numberText(*number);
    return std::get<core::Date>(answer).display();
}

} // namespace

void Console::leave(int page)
{
    // An out-of-range page is ignored, so page() stays within 1..kPages.
    if (page >= 1 && page <= kPages)
        m_page = page;
}

std::string Console::title(int page)
{
    switch (page) {
    case 1:
        return "Expresion a Evaluar";
    case 2:
        return "Estado Actual";
    case 3:
        return "Variables en Uso";
    case 4:
        return "Sets:";
    case 5:
        return "Seguimiento:";
    case 6:
        return "Acerca de...";
    default:
        return {};
    }
}

std::string Console::report(int page)
{
    switch (page) {
    case 2:
        return ESTADOM();
    case 3:
        return variablesReport();
    case 4:
        return settingsReport();
    case 6:
        return "Funcion MSGDEBUG()          [version 1.1]\r\n"
               " Mensajería para depurar programas\r\n"
               " Autor: el equipo de Zarvendo, para quienes dan soporte al programa\r\n";
    default:
        return {};
    }
}

bool Console::evaluate(const std::string &expression)
{
    // The field pads what was typed with blanks: they are no part of the expression, and an
    // error at its end is at the end of what was typed.
    m_expression = core::textLeft(expression, kExpressionLength);
    // For an all-blank text, find_last_not_of gives npos and npos + 1 wraps to 0, so everything is
    // erased and the empty check below catches it.
    m_expression.erase(m_expression.find_last_not_of(' ') + 1);
    if (m_expression.empty())
        return false;
    const Evaluation e = utilities::evaluate(m_expression);
    // The result names what went wrong, the position of an error included.
    m_result = VAL2STRING(e);
    // Only a value counts as success; any other outcome still leaves its message in m_result.
    return e.outcome == Evaluation::Outcome::Value;
}

std::vector<std::string> Console::E_EVALUA(const std::string &action, int selected)
{
    if (action == "AGREGAR") {
        const core::PromptValue answer = core::PREGUNTA(
            "Expresion a Evaluar", std::string(kWatchLength, ' '), {}, "Agregar una Expresion");
        // The answer is cut to 40 characters and trimmed, so a blank answer adds no watch.
        const std::string typed = trimmed(core::textLeft(answerText(answer), kWatchLength));
        if (!typed.empty())
            m_watches.push_back(typed);
    } else if (action == "ELIMINAR") {
        if (selected >= 0 && static_cast<std::size_t>(selected) < m_watches.size()
            && core::QORMSG("YN",
                            "Se eliminará la expresion\r\n" + m_watches[std::size_t(selected)],
                            "¿Confirma?"))
            m_watches.erase(m_watches.begin() + selected);
    }
    std::vector<std::string> lines;
    for (const std::string &watch : m_watches)
        lines.push_back(trimmed(watch) + " : " + VAL2STRING(watch));
    // When nothing is watched, a single empty line keeps the returned list non-empty.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

Console &sessionConsole()
{
    static Console console;
    return console;
}

std::string optionsQuestion(const std::string &currentAlias)
{
    return "1.- Archivos abiertos\r\n"
           "2.- Contenido de variables LOCALES de funciones\r\n"
           "3.- Valor de una variable PUBLICA o PRIVADA\r\n"
           "4.- Registros bloqueados en: "
           + currentAlias
           + "\r\n"
             "5.- MSGDebug\r\n"
             "0.- FIN\r\n"
             "\r\n"
             "Que deseas ver?";
}

int askOption(const std::string &caption, const std::string &currentAlias)
{
    const std::string question = optionsQuestion(currentAlias);
    while (true) {
        const core::PromptValue answer = core::PREGUNTA(
            question, 0.0, "##", caption.empty() ? "Utilerias exclusivas de QOR" : caption);
        double option = -1;
        // A numeric answer is used as it is. A text answer counts only if it is all digits after
        // trimming: " 3 " gives 3, while "3a" leaves -1 and the question repeats.
        if (const auto *number = std::get_if<double>(&answer))
            option = *number;
        else if (const auto *text = std::get_if<std::string>(&answer);
                 text && !trimmed(*text).empty()
                 && trimmed(*text).find_first_not_of("0123456789") == std::string::npos)
            option = std::atof(text->c_str());
        // Fractions and values outside 0..5 fail this test and the loop asks again.
        if (option >= 0 && option <= 5 && option == std::floor(option))
            return static_cast<int>(option);
    }
}

void showVariables()
{
    constexpr std::size_t kNameLength = 15;
    std::string name;
    while (true) {
        const core::PromptValue answer
            = core::PREGUNTA("Da el nombre de la variable PUBLICA o PRIVADA a mostrar\r\n"
                             "(No incluir \"M->\" al inicio. / [En blanco]=FIN)",
                             core::textPadded(name, kNameLength),
                             std::string(kNameLength, '!'),
                             "Mostrar el valor de una variable");
        // The trimmed name becomes the next default, so the name just shown is offered again.
        name = trimmed(core::textLeft(answerText(answer), kNameLength));
        if (name.empty())
            return;
        std::string shown = name;
        // Only a name longer than the prefix loses it, so "M->" on its own is looked up as typed.
        if (shown.size() > 3 && (shown.starts_with("M->") || shown.starts_with("m->")))
            shown.erase(0, 3);
        const auto value = sessionVariable(shown);
        core::QORMSG("IN", value ? describe(*value) : "Tipo de Dato Desconocido", "Valor");
    }
}

} // namespace utilities
