/*
 * Runs the long tournament's entry dialogue. enterOrDefine either hands an open tournament to the
 * control window or walks a new Definition through prompts in a fixed order: date, participants,
 * rounds, registration window, fees, optional auction and confirmation. Only after all of these
 * does it call TORL_GJ to generate the tournament. Each question helper loops on its own prompt
 * until it gets an acceptable answer, and a 0 from the participants or rounds question ends the
 * definition. The Definition stays open through the whole dialogue and is released before the
 * control window gets the new number.
 */
#include "tournament/Torneol.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "tournament/Definition.h"
#include "tournament/Schedules.h"
#include "tournament/TournamentFile.h"

#include <cmath>

namespace tournament {

namespace {

constexpr char kHelp[] = "Torn_Lar_De";
constexpr char kNothingDefined[] = "No se define ningun torneo";

int wholeAnswer(const core::PromptValue &answer)
{
    // An answer that holds no number counts as 0, which the number questions treat as ending the
    // definition; lround rounds halves away from zero, so 2.5 becomes 3.
    const double *number = std::get_if<double>(&answer);
    return number ? int(std::lround(*number)) : 0;
}

int askNumber(const std::string &question, int value, const char *mask, const std::string &caption)
{
    return wholeAnswer(core::PREGUNTA(question, double(value), mask, caption, kHelp));
}

void abandoned()
{
    core::QORMSG("ST",
                 "Siguiendo tus instrucciones, el torneo ha sido abandonado.",
                 "Fin del torneo",
                 kHelp);
}

// The date question until it names a date without games; false when the tables fail.
bool askDate(Definition &def)
{
    const std::string question
        = "Fecha en que se celebrara el torneo No.: " + withoutLeadingZeros(def.NUMTOR())
          + " (DD/MM/AAAA)\r\n\r\nEsta fecha no debe estar ocupada por otra reunion";
    // The Definition's current date is offered first; after a refused date, the refused one is
    // offered again.
    core::Date date = def.FECTOR();
    for (;;) {
        const core::PromptValue answer
            = core::PREGUNTA(question, date, {}, "Definir la fecha del torneo largo", kHelp);
        const core::Date *typed = std::get_if<core::Date>(&answer);
        // An answer that is not a date becomes an empty date, which the next check turns back to
        // the question.
        date = typed ? *typed : core::Date();
        if (date.isEmpty()) {
            // A tournament needs a date: its games are told apart by it alone.
            core::ERROR("Teclea la fecha del torneo", kHelp);
            continue;
        }
        // The check reads the tables, so it can fail instead of answering; a failure abandons the
        // dialogue rather than asking again.
        auto taken = def.dateHasGames(date);
        if (!taken) {
            core::ERRSIS(taken.status().toString(), kHelp);
            return false;
        }
        if (!*taken)
            break;
        core::ERROR("Ya existe una reunion en esa fecha. Intenta otra", kHelp);
    }
    // The date is stored only once a free one is found, so a refused date never reaches the
    // definition.
    def.setDate(date);
    return true;
}

// The number of participants, 0 when the user ends the definition.
int askParticipants()
{
    const std::string question = "Cuantos jugadores participaran en el torneo?\r\n"
                                 "4 (3 a 9 juegos en 1 mesa)\r\n"
                                 "5 (5 a 15 juegos en 1 mesa)\r\n"
                                 "6 (15 juegos en 1 mesa)\r\n"
                                 "7 (21 juegos en 1 mesa)\r\n"
                                 "8 (14 a 28 juegos en 2 mesas)\r\n"
                                 "9 (18 a 36 juegos en 2 mesas)\r\n"
                                 "10 (20 a 45 juegos en 2 mesas)\r\n"
                                 "11 (55 juegos en 2 mesas)\r\n"
                                 "12 (33 juegos en 3 mesas)";
    // The last number that made a tournament is offered; a refused one is offered again
    // as it was typed.
    int offered = definitionMemory().NUMPAR;
    for (;;) {
        const int answer
            = askNumber(question, offered, "##", "Definir No. de participantes en el torneo largo");
        offered = answer;
        if (answer == 0) {
            core::QORMSG("ST", kNothingDefined, {}, kHelp);
            return 0;
        }
        if (answer >= kFewestParticipants && answer <= kMostParticipants) {
            // Remembered only when accepted, so the next definition offers the last valid count.
            definitionMemory().NUMPAR = answer;
            return answer;
        }
        core::QORMSG("AL",
                     std::to_string(answer)
                         + " no es un numero valido de participantes para este torneo largo.\r\n"
                           "Deben ser entre 4 y 12.",
                     "Numero invalido de participantes",
                     kHelp);
    }
}

// The number of rounds (1 without a question where only one is possible), 0 when the user
// ends the definition.
int askRounds(int participants)
{
    const int most = maxRounds(participants);
    // A count that allows a single round skips the question and returns 1 directly.
    if (most == 1)
        return 1;
    const std::string n = std::to_string(participants);
    std::string choices;
    switch (participants) {
    case 4:
        choices = "1 (3 juegos)\r\n2 (6 juegos)\r\n3 (9 juegos)\r\nTodos ellos a jugar en una mesa";
        break;
    case 5:
        choices
            = "1 (5 juegos)\r\n2 (10 juegos)\r\n3 (15 juegos)\r\nTodos ellos a jugar en una mesa";
        break;
    case 8:
        choices = "1 (14 juegos)\r\n2 (28 juegos)\r\nTodos ellos a jugar en dos mesas";
        break;
    case 9:
        choices = "1 (18 juegos)\r\n2 (36 juegos)\r\nTodos ellos a jugar en dos mesas";
        break;
    // This covers every count other than 4, 5, 8 and 9 for which more than one round is possible.
    default:
        choices = "1 (20 juegos y seran solo 8 juegos por jugador)\r\n2 (45 juegos)\r\nTodos "
                  "ellos a jugar en dos mesas";
        break;
    }
    const std::string question
        = "A cuantas rondas deseas el torneo de " + n + " jugadores?\r\n" + choices;
    const std::string caption
        = "Definir No. de rondas para en el torneo largo con " + n + " participantes";
    // The first offer is 1 round; after a refused answer, the refused value is offered again.
    int rounds = 1;
    for (;;) {
        rounds = askNumber(question, rounds, "#", caption);
        if (rounds == 0) {
            core::QORMSG("ST", kNothingDefined, {}, kHelp);
            return 0;
        }
        if (rounds >= 1 && rounds <= most)
            return rounds;
        core::QORMSG("AL",
                     std::to_string(rounds)
                         + " no es un numero valido de rondas para este torneo largo.\r\nDeben "
                           "ser entre 1 y "
                         + std::to_string(most) + ".",
                     "Numero invalido de rondas",
                     kHelp);
    }
}

} // namespace

std::string generationFailure(const Definition &def, const core::Status &status)
{
    // The message depends on whether rows were left behind on the FECTOR date; either way the
    // status text is appended.
    if (def.leftRowsBehind())
        return "No fue posible generar el torneo, y parte de el quedo grabada en la fecha "
               + def.FECTOR().display() + ". Ningun torneo quedo abierto.\r\n" + status.toString();
    return "No fue posible generar el torneo; no quedo grabado nada de el.\r\n" + status.toString();
}

void askFees(Definition &def)
{
    constexpr char kCaption[] = "Cuotas y premios del torneo largo";
    Fees &f = def.fees();
    for (;;) {
        // The current fee is offered, and the question repeats until the answer is not negative.
        f.fee = askNumber("Si el torneo tendra premios en efectivo, indica el costo de "
                          "inscripcion por participante. (Da cero de lo contrario)",
                          f.fee,
                          "##,###",
                          kCaption);
        if (f.fee >= 0)
            break;
        // A negative fee would pay the participants for taking part.
        core::ERROR("La cuota de inscripcion no puede ser negativa", kHelp);
    }
    // With no fee, no prize question is asked and the percentages stay as they were.
    if (f.fee == 0)
        return;
    const auto ask = [&](int &value, const char *place) {
        // Each percentage question shows feesSummary of the current figures, so the organiser sees
        // the earlier answers while typing the next.
        value = askNumber(feesSummary(def.NUMTOR(), f)
                              + "\r\nIndica el porcentaje del total recaudado que se llevara el "
                              + place + " lugar:",
                          value,
                          "###",
                          kCaption);
    };
    for (;;) {
        ask(f.first, "1er");
        // Before each question the offered value is the one that brings the four percentages to
        // 100: first 50, third 20 and tax 10 offer 20 for second. The tax is then set to the
        // remainder, so the four always total 100 and feesProblem judges only the split.
        f.second = 100 - f.first - f.third - f.tax;
        ask(f.second, "2do");
        f.third = 100 - f.first - f.second - f.tax;
        ask(f.third, "3ER");
        f.tax = 100 - f.first - f.second - f.third;
        // While feesProblem returns text, all three questions are asked again from the first,
        // offering the values just typed.
        const std::string problem = feesProblem(f);
        if (problem.empty())
            return;
        core::ERROR(problem, kHelp);
    }
}

void enterOrDefine(const TournamentWindows &windows, std::optional<std::uint64_t> seed)
{
    DefinitionMemory &memory = definitionMemory();
    if (tournamentIsOpen()) {
        // AVITOR lives in definitionMemory, so the notice shows on the first entry with a
        // tournament open and not again while the flag stays set.
        if (!memory.AVITOR) {
            core::QORMSG("IN",
                         "Aun no se ha cerrado el ultimo torneo.\r\nDebes hacerlo antes de "
                         "iniciar uno nuevo.",
                         {},
                         "Torn_Lar_Ca_CT");
            memory.AVITOR = true;
        }
        // The number comes from "Torneo.INI"; when the file cannot be read, its problem is
        // reported and no control opens.
        auto number = readTournamentNumber();
        if (!number) {
            core::ERROR(tournamentFileProblem(number.status()), "Torn_Lar_Ca_CT");
            return;
        }
        windows.control(*number);
        return;
    }

    // The definition opens against the session's FHOY date.
    auto opened = Definition::open(core::Session::instance().FHOY);
    if (!opened) {
        core::ERRSIS(opened.status().toString(), kHelp);
        return;
    }
    // def refers into opened, so it is valid only until opened is reset at the end.
    Definition &def = **opened;
    if (!askDate(def))
        return;
    const int participants = askParticipants();
    if (participants == 0)
        return;
    const int rounds = askRounds(participants);
    if (rounds == 0)
        return;
    // Registration starts from the chosen count; any answer of the window other than "Ok" abandons
    // the tournament.
    def.startRegistration(participants);
    if (windows.registration(def) != "Ok") {
        abandoned();
        return;
    }
    askFees(def);
    def.SUBASTA = core::QORMSG("YN",
                               "Para hacer aun mas interesante la premiacion, el sistema te "
                               "permite hacer una subasta de participantes entre los propios "
                               "jugadores.\r\n\r\nDeseas hacerlo?",
                               "Definir subasta",
                               kHelp);
    if (def.SUBASTA) {
        // The auction window expects the participants in performance order, so they are ordered
        // before it opens.
        def.orderByPerformance();
        if (windows.auction(def) != "Ok") {
            abandoned();
            return;
        }
    }
    if (!core::QORMSG("YN",
                      "Todo esta listo para generar el torneo, procedo a hacerlo?",
                      "Confirma el inicio del torneo",
                      kHelp)) {
        abandoned();
        return;
    }
    // The rounds as chosen and the optional seed go straight to the generation.
    const core::Status generated = def.TORL_GJ(rounds, seed);
    if (!generated) {
        // A refusal was already explained to the user; a failure was not.
        if (!generated.isBusy())
            core::ERRSIS(generationFailure(def, generated), kHelp);
        return;
    }
    // The number is copied before the reset, because def no longer refers to a live Definition
    // afterwards.
    const std::string number = def.NUMTOR();
    opened->reset(); // the tables close before the control opens its own
    windows.control(number);
}

} // namespace tournament
