// The definition of a long tournament, headless: its number and defaults, the player
// catalog, the performance bonus, the fees and prizes questions with their checks, the
// completeness checks of the two lists, and the whole walk of TORNEOL question by question,
// abandoned at every step without leaving a trace.

#include "TournamentFixture.h"
#include "TournamentTexts.h"

#include "tournament/Schedules.h"
#include "tournament/TournamentFile.h"

#include <cmath>

using namespace tournament;
using namespace testsupport;
using core::Date;

namespace {

const std::string kFeeQuestion = "Si el torneo tendra premios en efectivo, indica el costo de "
                                 "inscripcion por participante. (Da cero de lo contrario)";
const std::string kAuctionQuestion
    = "Para hacer aun mas interesante la premiacion, el sistema te permite hacer una subasta de "
      "participantes entre los propios jugadores.\r\n\r\nDeseas hacerlo?";
const std::string kConfirmation = "Todo esta listo para generar el torneo, procedo a hacerlo?";
const std::string kAbandoned = "Siguiendo tus instrucciones, el torneo ha sido abandonado.";

std::string roundsQuestion(int n)
{
    const std::map<int, std::string> choices = {
        {4, "1 (3 juegos)\r\n2 (6 juegos)\r\n3 (9 juegos)\r\nTodos ellos a jugar en una mesa"},
        {5, "1 (5 juegos)\r\n2 (10 juegos)\r\n3 (15 juegos)\r\nTodos ellos a jugar en una mesa"},
        {8, "1 (14 juegos)\r\n2 (28 juegos)\r\nTodos ellos a jugar en dos mesas"},
        {9, "1 (18 juegos)\r\n2 (36 juegos)\r\nTodos ellos a jugar en dos mesas"},
        {10,
         "1 (20 juegos y seran solo 8 juegos por jugador)\r\n2 (45 juegos)\r\nTodos ellos a "
         "jugar en dos mesas"},
    };
    return "A cuantas rondas deseas el torneo de " + std::to_string(n) + " jugadores?\r\n"
           + choices.at(n);
}

std::string percentQuestion(const std::string &summary, const char *place)
{
    return summary + "\r\nIndica el porcentaje del total recaudado que se llevara el " + place
           + " lugar:";
}

std::string summary(int fee, int first, int second, int third, int tax)
{
    char text[300];
    std::snprintf(text,
                  sizeof text,
                  "Cuotas y premios del torneo No.:1\r\n\r\nCuota de incripcion: %6s\r\n"
                  "Premio al 1er lugar:%4d%%\r\nPremio al 2do lugar:%4d%%\r\n"
                  "Premio al 3er lugar:%4d%%\r\nImpuestos p/gastos: %4d%%\r\n",
                  fee == 1500 ? "1,500" : std::to_string(fee).c_str(),
                  first,
                  second,
                  third,
                  tax);
    return text;
}

} // namespace

class DefinitionTest : public TournamentFixture
{};

// The first tournament ever: number 0001, no fee, 45/25/15 and 15 for the club, and nobody
// has a bonus. The catalog follows the short keys first, then the initials.
TEST_F(DefinitionTest, FirstTournamentEver)
{
    auto def = openDefinition();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->NUMTOR(), "0001");
    EXPECT_EQ(def->fees(), (Fees{0, 45, 25, 15, 15}));
    EXPECT_EQ(def->FECTOR(), kToday);
    EXPECT_EQ(def->stakes(), (meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
    ASSERT_EQ(def->CATJUG().size(), 13u); // the twelve and the installation's XXXX
    EXPECT_EQ(def->CATJUG()[0].initials, "PEPE");
    EXPECT_EQ(def->CATJUG()[1].initials, "ANA ");
    EXPECT_EQ(def->CATJUG()[1].name, "Ana Lopez");
    EXPECT_EQ(def->CATJUG().back().initials, "XXXX");
    for (const Player &p : kPlayers) {
        auto performance = def->performance(p.initials);
        ASSERT_TRUE(performance);
        EXPECT_DOUBLE_EQ(*performance, p.rating) << p.initials;
    }
}

// The next number follows the last row of `TorneosR` (not the highest number), and the fees
// of that row are the defaults.
TEST_F(DefinitionTest, NumberAndDefaultsFollowTheLastTournament)
{
    ASSERT_TRUE(addTournament(12, Date::fromYmd(2023, 5, 1), 8, {}, 300, {40, 30, 20, 10}));
    ASSERT_TRUE(addTournament(9, Date::fromYmd(2023, 6, 1), 6, {}, 150, {50, 30, 10, 10}));
    auto def = openDefinition();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->NUMTOR(), "0010");
    EXPECT_EQ(def->fees(), (Fees{150, 50, 30, 10, 10}));
}

// The bonus: (participants - place) times the weight, for places in the upper half, with the
// last tournament weighing 1.00 and each earlier one 0.01 less whether or not the player
// took part. A place of 0 (a tournament never closed) is no place.
TEST_F(DefinitionTest, PerformanceBonus)
{
    ASSERT_TRUE(
        addTournament(1, Date::fromYmd(2023, 1, 7), 8, {{"CARL", 1}, {"ANA", 6}, {"DORA", 2}}));
    ASSERT_TRUE(addTournament(2, Date::fromYmd(2023, 2, 4), 8, {{"ANA", 1}, {"BETO", 4}}));
    ASSERT_TRUE(addTournament(
        3, Date::fromYmd(2023, 3, 4), 8, {{"ANA", 2}, {"BETO", 5}, {"DORA", 0}, {"EDUA", 4}}));
    auto def = openDefinition();
    ASSERT_TRUE(def);
    const std::map<std::string, double> bonus = {
        {"ANA", 6 * 1.00 + 7 * 0.99}, // 2nd of 8 in the last, 1st of 8 in the one before: 12.93
        {"BETO", 4 * 0.99},           // 5th of 8 is the lower half
        {"CARL", 7 * 0.98},           // two tournaments without him since
        {"DORA", 6 * 0.98},           // no place in the last one
        {"EDUA", 4 * 1.00},
        {"FELI", 0},
    };
    for (const auto &[initials, expected] : bonus) {
        double rating = 0;
        for (const Player &p : kPlayers)
            if (initials == p.initials)
                rating = p.rating;
        auto performance = def->performance(initials);
        ASSERT_TRUE(performance);
        EXPECT_NEAR(*performance, rating + expected, 1e-9) << initials;
    }
    EXPECT_NEAR(*def->performance("ANA") - 520, 12.93, 1e-9);
}

// The weight has no floor: the 101st most recent tournament weighs nothing and older ones
// take points away.
TEST_F(DefinitionTest, OldTournamentsWeighLessThanNothing)
{
    ASSERT_TRUE(addTournament(1, Date::fromYmd(2000, 1, 1), 4, {{"ANA", 1}}));
    ASSERT_TRUE(addTournament(2, Date::fromYmd(2000, 1, 8), 4, {{"BETO", 1}}));
    for (int n = 3; n <= 102; ++n)
        ASSERT_TRUE(addTournament(n, Date::fromYmd(2000, 1, 8).addDays(7 * n), 4, {}));
    auto def = openDefinition();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->NUMTOR(), "0103");
    EXPECT_NEAR(*def->performance("ANA"), 520 - 3 * 0.01, 1e-9); // 102nd most recent
    EXPECT_NEAR(*def->performance("BETO"), 480, 1e-9);           // 101st
}

// Validating the same player twice gives the same performance; a player already in another
// row is refused; a blank row starts on the first catalog player not yet registered.
TEST_F(DefinitionTest, ValidationOfTheChosenPlayer)
{
    ASSERT_TRUE(addTournament(1, Date::fromYmd(2023, 1, 7), 8, {{"ANA", 2}}));
    auto def = openDefinition();
    ASSERT_TRUE(def);
    def->startRegistration(4);
    EXPECT_EQ(def->startingChoice(0), 0); // PEPE
    const int ana = choiceOf(*def, "ANA");
    double first = 0, second = 0;
    ASSERT_TRUE(def->TORL_CPV(ana, 0, first));
    ASSERT_TRUE(def->TORL_CPV(ana, 0, second));
    EXPECT_DOUBLE_EQ(first, 526);
    EXPECT_DOUBLE_EQ(second, first);
    EXPECT_FALSE(def->LISPAR()[0].registered()); // validating is not accepting
    def->choose(0, ana, first);
    EXPECT_EQ(def->LISPAR()[0].initials, "ANA ");
    EXPECT_EQ(def->LISPAR()[0].name, "Ana Lopez" + std::string(21, ' '));
    EXPECT_DOUBLE_EQ(def->LISPAR()[0].performance, 526);
    EXPECT_EQ(def->startingChoice(0), ana);
    EXPECT_EQ(def->startingChoice(1), 0);

    m_messages.expect("ERROR", "Estas duplicando a este participante");
    double refused = -1;
    EXPECT_FALSE(def->TORL_CPV(ana, 2, refused));
    EXPECT_DOUBLE_EQ(refused, -1);
    EXPECT_TRUE(def->TORL_CPV(ana, 0, refused)); // his own row
    def->choose(1, 0, 490);
    EXPECT_EQ(def->startingChoice(2), 2); // PEPE and ANA taken: BETO
}

// Leaving the lists: the participants still missing are counted, the first participant
// without a buyer (in list order, lowest performance first) is named; "Si" abandons.
TEST_F(DefinitionTest, CompletenessOfTheLists)
{
    auto def = openDefinition();
    ASSERT_TRUE(def);
    def->startRegistration(4);
    def->choose(1, choiceOf(*def, "DORA"), 610);
    def->choose(3, choiceOf(*def, "BETO"), 480);
    m_messages
        .expect(
            "NY", "Aun te faltan 2 participantes por capturar. Deseas abandonar el torneo?", false)
        .expect(
            "NY", "Aun te faltan 2 participantes por capturar. Deseas abandonar el torneo?", true);
    EXPECT_EQ(def->TORL_VAL(), "No");
    EXPECT_EQ(def->TORL_VAL(), "Si");
    def->choose(0, choiceOf(*def, "ANA"), 520);
    def->choose(2, choiceOf(*def, "CARL"), 500);
    EXPECT_EQ(def->TORL_VAL(), "Ok");

    def->orderByPerformance();
    std::vector<std::string> order;
    for (const Participant &p : def->LISPAR())
        order.push_back(p.initials + std::to_string(p.registration));
    EXPECT_EQ(order, (std::vector<std::string>{"BETO4", "CARL3", "ANA 1", "DORA2"}));
    def->setAuction(0, "DORA", 200, 60);
    m_messages.expect(
        "NY",
        "No se ha indicado el comprador del participante: \"CARL\". Deseas abandonar el torneo?",
        false);
    EXPECT_EQ(def->TORL_FSUB(), "No");
    def->setAuction(1, "CARL", 0, 50);
    def->setAuction(2, "BETO", 150, 50);
    def->setAuction(3, "ANA", 300, 100);
    EXPECT_EQ(def->TORL_FSUB(), "Ok");
    EXPECT_EQ(def->LISPAR()[0].buyer, "DORA");
    EXPECT_EQ(def->LISPAR()[0].price, 200);
    EXPECT_EQ(def->LISPAR()[0].buyerPercent, 60);

    EXPECT_EQ(auctionProblem(99999, 0), "");
    EXPECT_EQ(auctionProblem(0, 100), "");
    EXPECT_EQ(auctionProblem(-1, 50), "El importe de la compra no puede ser negativo");
    EXPECT_EQ(auctionProblem(10, 101), "El porcentaje de la compra debe estar entre 0 y 100");
    EXPECT_EQ(auctionProblem(10, -1), "El porcentaje de la compra debe estar entre 0 y 100");
}

// The five checks of the percentages, in their order.
TEST(Fees, ChecksInOrder)
{
    struct Case
    {
        Fees fees;
        const char *problem;
    };
    const Case cases[] = {
        {{100, 45, 25, 15, 15}, ""},
        {{100, 100, 0, 0, 0}, ""},
        {{100, -5, -1, -1, 107}, "El premio al 1er lugar no puede ser negativo"},
        {{100, 60, -5, 30, 15}, "El premio al 2do lugar no puede ser negativo"},
        {{100, 60, 30, -5, 15}, "El premio al 3er lugar no puede ser negativo"},
        {{100, 60, 30, 20, -10}, "El impuesto no puede ser negativo"},
        {{100, 50, 30, 10, 5}, "La suma de todos los porcentajes no puede ser diferente a 100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(feesProblem(c.fees), c.problem);
    EXPECT_EQ(feesSummary("0001", {1500, 45, 25, 15, 15}), summary(1500, 45, 25, 15, 15));
    EXPECT_EQ(feesSummary("0120", {0, 100, 0, 0, 0}).substr(0, 35),
              "Cuotas y premios del torneo No.:120");
}

// A fee of 0 asks nothing more and keeps the percentages of the last tournament.
TEST_F(DefinitionTest, FeeZeroKeepsThePercentages)
{
    ASSERT_TRUE(addTournament(1, Date::fromYmd(2023, 1, 7), 8, {}, 100, {50, 30, 10, 10}));
    auto def = openDefinition();
    ASSERT_TRUE(def);
    m_messages.expectQuestion(kFeeQuestion, 0.0);
    askFees(*def);
    EXPECT_EQ(def->fees(), (Fees{0, 50, 30, 10, 10}));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].caption, "Cuotas y premios del torneo largo");
    EXPECT_EQ(m_messages.shown[0].mask, "##,###");
    EXPECT_EQ(m_messages.shown[0].help, "Torn_Lar_De");
    EXPECT_EQ(m_messages.offeredNumbers(), (std::vector<double>{100}));
}

// 60, 30, 20 leave -10 for the club: "El impuesto no puede ser negativo", and the questions
// start again at the 1st place with the summary and proposals of the current values. A
// negative fee is refused before any percentage.
TEST_F(DefinitionTest, NegativeTaxStartsTheQuestionsAgain)
{
    auto def = openDefinition();
    ASSERT_TRUE(def);
    m_messages.expectQuestion(kFeeQuestion, -50.0)
        .expect("ERROR", "La cuota de inscripcion no puede ser negativa")
        .expectQuestion(kFeeQuestion, 1500.0)
        .expectQuestion(percentQuestion(summary(1500, 45, 25, 15, 15), "1er"), 60.0)
        .expectQuestion(percentQuestion(summary(1500, 60, 10, 15, 15), "2do"), 30.0)
        .expectQuestion(percentQuestion(summary(1500, 60, 30, -5, 15), "3ER"), 20.0)
        .expect("ERROR", "El impuesto no puede ser negativo")
        .expectQuestion(percentQuestion(summary(1500, 60, 30, 20, -10), "1er"), 50.0)
        .expectQuestion(percentQuestion(summary(1500, 50, 40, 20, -10), "2do"), 30.0)
        .expectQuestion(percentQuestion(summary(1500, 50, 30, 30, -10), "3ER"), 10.0);
    askFees(*def);
    EXPECT_EQ(def->fees(), (Fees{1500, 50, 30, 10, 10}));
    EXPECT_EQ(m_messages.offeredNumbers(), (std::vector<double>{0, -50, 45, 10, -5, 60, 40, 30}));
    for (const auto &s : m_messages.shown)
        if (s.kind == "PREGUNTA" && s.text != kFeeQuestion) {
            EXPECT_EQ(s.mask, "###");
            EXPECT_EQ(s.caption, "Cuotas y premios del torneo largo");
        }
}

// The walk of TORNEOL up to the participants' list for every number of participants: the
// rounds question only for 4, 5, 8, 9 and 10, with its text and caption. Answering 0 there
// ends with "No se define ningun torneo"; elsewhere the list opens, and abandoning it ends.
TEST_F(DefinitionTest, RoundsQuestionOnlyWhereThereIsAChoice)
{
    for (int n = 4; n <= 12; ++n) {
        SCOPED_TRACE(n);
        m_messages.shown.clear();
        const bool asked = maxRounds(n) > 1;
        m_messages.expectQuestion(kDateQuestion, kToday)
            .expectQuestion(kParticipantsQuestion, double(n));
        if (asked)
            m_messages.expectQuestion(roundsQuestion(n), 0.0)
                .expect("ST", "No se define ningun torneo");
        else
            m_messages.expect("ST", kAbandoned);
        int lists = 0;
        TournamentWindows windows;
        windows.registration = [&](Definition &def) {
            ++lists;
            EXPECT_EQ(def.participants(), n);
            return std::string("Si");
        };
        windows.control = [](const std::string &) { ADD_FAILURE() << "no tournament to control"; };
        enterOrDefine(windows);
        EXPECT_TRUE(m_messages.done());
        EXPECT_EQ(lists, asked ? 0 : 1);
        if (asked) {
            const auto &q = m_messages.shown[2];
            EXPECT_EQ(q.caption,
                      "Definir No. de rondas para en el torneo largo con " + std::to_string(n)
                          + " participantes");
            EXPECT_EQ(q.mask, "#");
            EXPECT_EQ(std::get<double>(q.offered), 1);
        } else {
            EXPECT_EQ(m_messages.shown.back().caption, "Fin del torneo");
        }
    }
}

// The date question refuses a date that holds games; the number of participants and of
// rounds refuse what has no schedule; the last number answered is offered next time.
TEST_F(DefinitionTest, RefusedAnswersAreAskedAgain)
{
    ASSERT_TRUE(addGame(kToday, {"ANA", "BETO", "CARL", "DORA"}));
    const Date next = kToday.addDays(1);
    m_messages.expectQuestion(kDateQuestion, kToday)
        .expect("ERROR", "Ya existe una reunion en esa fecha. Intenta otra")
        .expectQuestion(kDateQuestion, Date())
        .expect("ERROR", "Teclea la fecha del torneo")
        .expectQuestion(kDateQuestion, next)
        .expectQuestion(kParticipantsQuestion, 3.0)
        .expect("AL",
                "3 no es un numero valido de participantes para este torneo largo.\r\nDeben ser "
                "entre 4 y 12.")
        .expectQuestion(kParticipantsQuestion, 13.0)
        .expect("AL",
                "13 no es un numero valido de participantes para este torneo largo.\r\nDeben ser "
                "entre 4 y 12.")
        .expectQuestion(kParticipantsQuestion, 8.0)
        .expectQuestion(roundsQuestion(8), 3.0)
        .expect("AL",
                "3 no es un numero valido de rondas para este torneo largo.\r\nDeben ser entre 1 y "
                "2.")
        .expectQuestion(roundsQuestion(8), 0.0)
        .expect("ST", "No se define ningun torneo");
    TournamentWindows windows;
    enterOrDefine(windows);
    EXPECT_TRUE(m_messages.done());
    const auto &shown = m_messages.shown;
    EXPECT_EQ(shown[0].caption, "Definir la fecha del torneo largo");
    EXPECT_EQ(std::get<Date>(shown[0].offered), kToday);
    EXPECT_EQ(shown[5].caption, "Definir No. de participantes en el torneo largo");
    EXPECT_EQ(shown[5].mask, "##");
    EXPECT_EQ(shown[6].caption, "Numero invalido de participantes");
    EXPECT_EQ(shown[11].caption, "Numero invalido de rondas");
    for (const auto &s : shown)
        EXPECT_EQ(s.help, "Torn_Lar_De") << s.text;
    // The offered numbers of participants: 4 the first time, then what was last answered.
    EXPECT_EQ(m_messages.offeredNumbers(), (std::vector<double>{4, 3, 13, 1, 3}));

    m_messages.shown.clear();
    m_messages.expectQuestion(kDateQuestion, next)
        .expectQuestion(kParticipantsQuestion, 0.0)
        .expect("ST", "No se define ningun torneo");
    enterOrDefine(windows);
    EXPECT_EQ(m_messages.offeredNumbers(), (std::vector<double>{8}));
}

// Abandoning at any step, by 0 participants or rounds, by leaving either list with "Si" or
// by answering no to the last question, leaves every file of the folder byte for byte as it
// was and opens no tournament.
TEST_F(DefinitionTest, AbandoningLeavesNoTrace)
{
    ASSERT_TRUE(
        addTournament(1, Date::fromYmd(2023, 1, 7), 8, {{"ANA", 2}}, 100, {50, 30, 10, 10}));
    enum class Step { Participants, Rounds, Registration, Auction, Confirmation };
    for (const Step step : {Step::Participants,
                            Step::Rounds,
                            Step::Registration,
                            Step::Auction,
                            Step::Confirmation}) {
        SCOPED_TRACE(int(step));
        const auto before = folderSnapshot(m_dir.path());
        const std::string dateQuestion
            = "Fecha en que se celebrara el torneo No.: 2 (DD/MM/AAAA)"
              "\r\n\r\nEsta fecha no debe estar ocupada por otra reunion";
        m_messages.expectQuestion(dateQuestion, kToday)
            .expectQuestion(kParticipantsQuestion, step == Step::Participants ? 0.0 : 8.0);
        if (step == Step::Participants) {
            m_messages.expect("ST", "No se define ningun torneo");
        } else {
            m_messages.expectQuestion(roundsQuestion(8), step == Step::Rounds ? 0.0 : 2.0);
            if (step == Step::Rounds)
                m_messages.expect("ST", "No se define ningun torneo");
        }
        if (step >= Step::Auction)
            m_messages.expectQuestion(kFeeQuestion, 0.0).expect("YN", kAuctionQuestion, true);
        if (step == Step::Confirmation)
            m_messages.expect("YN", kConfirmation, false);
        if (step >= Step::Registration)
            m_messages.expect("ST", kAbandoned);

        TournamentWindows windows;
        windows.registration = [&](Definition &def) {
            if (step == Step::Registration)
                return std::string("Si");
            registerAll(def, firstPlayers(8));
            return std::string("Ok");
        };
        windows.auction = [&](Definition &def) {
            if (step == Step::Auction)
                return std::string("Si");
            for (int row = 0; row < def.participants(); ++row)
                def.setAuction(row, "ANA", 100, 50);
            return std::string("Ok");
        };
        windows.control = [](const std::string &) { ADD_FAILURE() << "no tournament to control"; };
        enterOrDefine(windows);
        EXPECT_TRUE(m_messages.done());
        EXPECT_EQ(store::currentArea(), 0); // every table closed
        EXPECT_FALSE(tournamentIsOpen());
        EXPECT_TRUE(folderSnapshot(m_dir.path()) == before) << "a file changed";
    }
}

// The whole walk with an auction: five players in two rounds, a fee with its prizes, buyers
// set in the auction list (shown from the lowest performance up), and the tournament written
// in registration order; the control opens on it.
TEST_F(DefinitionTest, WholeDefinitionWithAuction)
{
    const std::vector<std::string> players = {"DORA", "ANA", "BETO", "CARL", "EDUA"};
    m_messages.expectQuestion(kDateQuestion, kToday.addDays(1))
        .expectQuestion(kParticipantsQuestion, 5.0)
        .expectQuestion(roundsQuestion(5), 2.0)
        .expectQuestion(kFeeQuestion, 100.0)
        .expectQuestion(percentQuestion(summary(100, 45, 25, 15, 15), "1er"), 50.0)
        .expectQuestion(percentQuestion(summary(100, 50, 20, 15, 15), "2do"), 30.0)
        .expectQuestion(percentQuestion(summary(100, 50, 30, 5, 15), "3ER"), 10.0)
        .expect("YN", kAuctionQuestion, true)
        .expect("YN", kConfirmation, true);
    std::vector<std::string> auctionOrder;
    std::vector<std::string> controlled;
    TournamentWindows windows;
    windows.registration = [&](Definition &def) {
        registerAll(def, players);
        return std::string("Ok");
    };
    windows.auction = [&](Definition &def) {
        for (int row = 0; row < def.participants(); ++row) {
            const Participant &p = def.LISPAR()[std::size_t(row)];
            auctionOrder.push_back(p.initials);
            def.setAuction(row, p.initials == "DORA" ? "ANA" : "DORA", 100 * (row + 1), 40 + row);
        }
        return def.TORL_FSUB();
    };
    windows.control = [&](const std::string &number) {
        controlled.push_back(number);
        EXPECT_EQ(store::currentArea(), 0) << "the definition's tables are closed first";
    };
    enterOrDefine(windows, 7);
    EXPECT_TRUE(m_messages.done());
    EXPECT_EQ(controlled, (std::vector<std::string>{"0001"}));
    EXPECT_EQ(auctionOrder, (std::vector<std::string>{"EDUA", "BETO", "CARL", "ANA ", "DORA"}));
    EXPECT_TRUE(tournamentIsOpen());
    EXPECT_EQ(tableRows("TorneosR",
                        {"TORN", "FECH", "TIPO", "INSC", "PRE1", "PRE2", "PRE3", "IMPU", "NPAR"}),
              (std::vector<std::string>{"1|20240316|LAR|100|50|30|10|10|5"}));
    EXPECT_EQ(
        tableRows("TorParti", {"TORN", "NJUG", "RATI", "ISUB", "COMP", "PADC", "LUGT", "DTAN"}),
        (std::vector<std::string>{"1|DORA|610|500|ANA|44|0|0",
                                  "1|ANA|520|400|DORA|43|0|0",
                                  "1|BETO|480|200|DORA|41|0|0",
                                  "1|CARL|500|300|DORA|42|0|0",
                                  "1|EDUA|450|100|DORA|40|0|0"}));
    EXPECT_EQ(tableRows("Juegos", {"FECH"}).size(), 10u);
}

// With "Torneo.INI" present the entry goes to the open tournament: the notice the first
// time in a run only. A damaged file is named and nothing opens.
TEST_F(DefinitionTest, OpenTournamentIsEntered)
{
    TournamentFile file;
    file.number = "0007";
    file.date = kToday;
    file.tantos.resize(3);
    ASSERT_TRUE(writeTournamentFile(file));
    std::vector<std::string> controlled;
    TournamentWindows windows;
    windows.control = [&](const std::string &number) { controlled.push_back(number); };
    m_messages.expect(
        "IN",
        "Aun no se ha cerrado el ultimo torneo.\r\nDebes hacerlo antes de iniciar uno nuevo.");
    enterOrDefine(windows);
    enterOrDefine(windows);
    EXPECT_EQ(controlled, (std::vector<std::string>{"0007", "0007"}));
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].help, "Torn_Lar_Ca_CT");

    std::ofstream(tournamentFilePath(), std::ios::binary) << "[TORNEO]\r\nNum=00\r\n";
    m_messages.expect("ERROR",
                      "El archivo \"Torneo.INI\" del torneo abierto esta dañado (la clave Num de "
                      "la seccion [TORNEO] tiene \"00\", no cuatro digitos)");
    enterOrDefine(windows);
    EXPECT_EQ(controlled.size(), 2u);
}
