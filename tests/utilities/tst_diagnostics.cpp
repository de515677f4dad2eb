// The diagnostics console without its windows: the expression language over the session and
// the open work areas, the descriptions of VAL2STRING, the watch list, the question of
// UTILERIAS, and the reports of the routines, the work areas, the settings and the machine.

#include "core/Routines.h"
#include "core/Session.h"
#include "store/TableAccess.h"
#include "support/Environment.h"
#include "support/ScriptedMessages.h"
#include "support/TempDir.h"
#include "utilities/Console.h"
#include "utilities/Diagnostics.h"
#include "utilities/Expression.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace utilities;
using core::Date;
using testsupport::ScriptedMessages;

namespace {

std::string readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> files;
    // Only the folder's top level is read. Keys are file names, so comparing two snapshots catches
    // files added, removed or changed in content.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// A session in a copy of the club's tables, with Jugador open on its first row.
class Diagnostics : public testing::Test
{
protected:
    // The tables are copied into a temporary folder, so tests may change them. The `Session`
    // singleton is started on that copy with today fixed at 29 November 2010, which is what
    // `DATE()` and `FHOY` show below. `EMPRESA` and `TIS` get known values, Jugador is opened and
    // registered under "JUGADOR", and row 1 is made current.
    void SetUp() override
    {
        m_dir.copyFrom(testsupport::fixturesDir() / "club1");
        core::Session &s = core::Session::instance();
        s.start(m_dir.path().string(), Date::fromYmd(2010, 11, 29), std::nullopt);
        s.EMPRESA = {"Club Peña", "", "", "", ""};
        s.TIS = 3600;
        auto alias = store::ABREARCHIVO("Jugador");
        ASSERT_TRUE(alias.isOk()) << alias.status().toString();
        m_jugador = *alias;
        s.aliases["JUGADOR"] = m_jugador;
        ASSERT_TRUE(store::current()->goTo(1).isOk());
    }
    // Because `Session` is a single instance shared by every test, everything a test may set on it
    // is undone here. `OTMRCRO` in particular would otherwise keep pointing at a timer local to a
    // finished test.
    void TearDown() override
    {
        store::CIERRA();
        core::Session::instance().aliases.clear();
        core::Session::instance().OTMRCRO = nullptr;
        core::Session::instance().PARAMFIN.clear();
    }

    // The temporary copy of the tables that this test's session works on.
    testsupport::TempDir m_dir;
    // The alias that `ABREARCHIVO` returned for Jugador. Expressions are built from it, and the
    // "JUGADOR" case expects it to read "JUGADOR0".
    std::string m_jugador;
};

// ---- expressions and their descriptions ----------------------------------------------------

TEST_F(Diagnostics, Val2StringDescribesEachKindOfValue)
{
    // A live `QTimer` lets `OTMRCRO` be described as an object by its class name.
    QTimer timer;
    core::Session::instance().OTMRCRO = &timer;
    // Descriptions give the kind letter. Texts add their length in characters, not bytes, so a
    // 9-letter name with an "ñ" has length 9. Numbers add the digits of their integer part without
    // the sign: 1561.08 gives 4, 0.5 gives 1, -1561080 gives 7. Arrays list their elements and end
    // with "\r\n". Indexes start at 1, so [0] and [6] of a five-element array are refused. Error
    // positions count from 1: "X" is the 9th character of "EMPRESA[X]", the "+" is the 5th of "TIS
    // + 'x'", and 5 is one past the end of "(TIS".
    const std::pair<const char *, const char *> cases[] = {
        // texts with their length in characters
        {"'Hola'", "C,4->\"Hola\""},
        {"NOMB", "C,30->\"José García Muñoz             \""},
        {"TRIM(M->EMPRESA[1])", "C,9->\"Club Peña\""},
        {"UPPER(EMPRESA[1]) + STR(TIG[3], 2)", "C,11->\"CLUB PEÑA 0\""},
        {"UPPER(TRIM(NOMB)) + '!'", "C,18->\"JOSÉ GARCÍA MUÑOZ!\""},
        // numbers with the digits of their integer part
        {"TIS / 60", "N,2->60"},
        {"RATI", "N,4->1561.08"},
        {"-RATI * 1000", "N,7->-1561080"},
        {"0.5", "N,1->0.5"},
        {"LEN(JUGADOR0->INIC)", "N,1->4"},
        // logical values, dates, nothing, objects, lists
        {"FINORM", "L->TRUE"},
        {"SEAS > 20", "L->FALSE"},
        {"FULS", "D->12/01/2024"},
        {"FHOY + 2", "D->01/12/2010"},
        {"DATE()", "D->29/11/2010"},
        {"VERSION + ' / ' + DTOC(DATE()+30)", "C,27->\"04.00 (Dic'10) / 29/12/2010\""},
        {"OWNDPRIN", "NIL"},
        {"OTMRCRO", "O->QTimer"},
        {"EMPRESA", "A->\"Club Peña\",\"\",\"\",\"\",\"\"\r\n"},
        {"m->tig", "A->0,0,0\r\n"},
        {"JUGADOR", "C,8->\"JUGADOR0\""},
        // what cannot be typed
        {"NOSUCH", "Tipo de Dato Desconocido"},
        {"   ", "Tipo de Dato Desconocido"},
        {"OTRO0->INIC", "Tipo de Dato Desconocido"},
        {"LEN(EMPRESA)", "Tipo de Dato Desconocido"},
        {"EMPRESA[6]", "Tipo de Dato Desconocido"},
        {"EMPRESA[0]", "Tipo de Dato Desconocido"},
        {"FHOY[1]", "Tipo de Dato Desconocido"},
        {"EMPRESA[X]", "Tipo de Dato Desconocido: error en la posicion 9"},
        {"TIS + 'x'", "Tipo de Dato Desconocido: error en la posicion 5"},
        {"(TIS", "Tipo de Dato Desconocido: error en la posicion 5"},
    };
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(VAL2STRING(expression), expected) << expression;

    // A callback is described by what it returns; untrimmed descriptions keep their blanks.
    EXPECT_EQ(describe(core::Value::callback([] { return core::Value(42); })), "B->N,2->42");
    EXPECT_EQ(describe(core::Value::callback([] { return core::Value(); })), "B->NIL");
    EXPECT_EQ(VAL2STRING("'  '", false), "C,2->\"  \"");
}

// Bare field names resolve in the current area only, so once Juegos is current "INIC" is unknown.
// Another area's field is read through "alias->field" from that table's own current row.
// `DELETED()` refers to the current area.
TEST_F(Diagnostics, FieldsFollowTheCurrentRowAndAreaAndDeletedIsTheRows)
{
    store::Table *jugador = store::area(m_jugador);
    auto juegos = store::ABREARCHIVO("Juegos");
    ASSERT_TRUE(juegos.isOk());
    ASSERT_TRUE(store::current()->goTo(22).isOk());
    // Juegos is current now: its fields by name, Jugador's through its alias.
    EXPECT_EQ(VAL2STRING("JUG1 + '/' + " + m_jugador + "->INIC"), "C,9->\"JAH /JGM \"");
    EXPECT_EQ(VAL2STRING("INIC"), "Tipo de Dato Desconocido");
    ASSERT_TRUE(jugador->goTo(3).isOk());
    EXPECT_EQ(VAL2STRING(m_jugador + "->INIC"), "C,4->\"BSR \"");
    EXPECT_EQ(VAL2STRING("DELETED()"), "L->FALSE");
    store::select(m_jugador);
    // Past the last row the fields read blank, as xBase's phantom row.
    ASSERT_TRUE(jugador->goBottom().isOk());
    ASSERT_TRUE(jugador->skip(1).isOk());
    ASSERT_TRUE(jugador->eof());
    // On the phantom row, the four-character `INIC` is blank and `SEAS` reads 0. `STR(SEAS, 2)`
    // gives " 0", so the result is 6 characters long.
    EXPECT_EQ(VAL2STRING("INIC + STR(SEAS, 2)"), "C,6->\"     0\"");
    // Closes only the area this test opened, by its alias.
    store::CIERRA(*juegos);
}

TEST_F(Diagnostics, NothingOutsideTheFunctionListCanBeCalled)
{
    bool exitActionRan = false;
    core::Session::instance().PARAMFIN.push_back([&] { exitActionRan = true; });
    // A snapshot is taken before, and the exit action sets a flag. Once every expression has been
    // tried, the folder's bytes, the current area and the current row are compared, and the flag
    // is checked, to show that nothing was run or written.
    const auto before = snapshot(m_dir.path());
    // Commands, file and table operations, the program's own routines and macros: none is a
    // function of the language, whatever is around them.
    const char *const refused[] = {
        "FERASE('Jugador.DBF')",
        "FERASE(DIRESTESIST + 'Jugador.CDX')",
        "__QUIT()",
        "QUIT",
        "RUN('rm -rf /')",
        "CIERRA()",
        "ABREARCHIVO('Juegos')",
        "LOCKR(1)",
        "DBDELETE()",
        "DBAPPEND()",
        "FIELDPUT(1, 'XXXX')",
        "MEMOWRIT('x.txt', 'x')",
        "EVAL(PARAMFIN[1])",
        "&('FERASE(\"x\")')",
        "INIC := 'XXXX'",
        "UPPER(INIC) + FERASE('x')",
        "IIF(.T., FERASE('x'), 0)",
        "SYSTEM('ls')",
    };
    for (const char *expression : refused) {
        const std::string shown = VAL2STRING(expression);
        // `rfind(x, 0) == 0` tests that the description starts with the message, which allows an
        // error position to follow it.
        EXPECT_EQ(shown.rfind("Tipo de Dato Desconocido", 0), 0u) << expression << ": " << shown;
        // `evaluate` must also fail to produce a value, not only describe itself as unknown.
        EXPECT_NE(evaluate(expression).outcome, Evaluation::Outcome::Value) << expression;
    }
    // An array of code blocks is described without running them, each shown as "{|| ... }".
    EXPECT_EQ(VAL2STRING("PARAMFIN"), "A->{|| ... }\r\n");
    EXPECT_FALSE(exitActionRan);
    EXPECT_EQ(snapshot(m_dir.path()), before);
    EXPECT_EQ(store::aliasOf(store::currentArea()), m_jugador);
    EXPECT_EQ(store::current()->recno(), 1u);
}

// ---- the console's state -------------------------------------------------------------------

TEST_F(Diagnostics, WatchesAreAddedEvaluatedAndRemoved)
{
    // `ScriptedMessages` answers questions and confirmations from a queue, in order, and `done()`
    // checks that every answer was used. `E_EVALUA` returns one "expression : description" line
    // per watch, and a single empty line when there are none. "AGREGAR" asks for an expression and
    // trims the answer, and "ELIMINAR" with an index asks for confirmation.
    Console console;
    ScriptedMessages script;
    // No watch: one empty line, and removing asks nothing.
    EXPECT_EQ(console.E_EVALUA("UPDATE"), std::vector<std::string>{""});
    EXPECT_EQ(console.E_EVALUA("ELIMINAR", 0), std::vector<std::string>{""});

    script.expectQuestion("Expresion a Evaluar", std::string("  TIS / 60  "));
    EXPECT_EQ(console.E_EVALUA("AGREGAR"), std::vector<std::string>{"TIS / 60 : N,2->60"});
    script.expectQuestion("Expresion a Evaluar", std::string(40, ' '));
    EXPECT_EQ(console.E_EVALUA("AGREGAR").size(), 1u); // a blank answer adds nothing
    script.expectQuestion("Expresion a Evaluar", std::string("NOSUCH"));
    EXPECT_EQ(
        console.E_EVALUA("AGREGAR"),
        (std::vector<std::string>{"TIS / 60 : N,2->60", "NOSUCH : Tipo de Dato Desconocido"}));

    // Watches are evaluated each time the lines are asked for.
    core::Session::instance().TIS = 60;
    // Watches are stored as expressions, not results: with TIS at 60, "TIS / 60" now gives 1, a
    // single integer digit.
    EXPECT_EQ(console.E_EVALUA("UPDATE").front(), "TIS / 60 : N,1->1");

    // "No" keeps it; "Si" removes it and the next moves up.
    script.expect("YN", "Se eliminará la expresion\r\nTIS / 60", false);
    EXPECT_EQ(console.E_EVALUA("ELIMINAR", 0).size(), 2u);
    script.expect("YN", "Se eliminará la expresion\r\nTIS / 60", true);
    EXPECT_EQ(console.E_EVALUA("ELIMINAR", 0),
              std::vector<std::string>{"NOSUCH : Tipo de Dato Desconocido"});
    // Removing the only watch leaves one empty line.
    script.expect("YN", "Se eliminará la expresion\r\nNOSUCH", true);
    EXPECT_EQ(console.E_EVALUA("ELIMINAR", 0), std::vector<std::string>{""});
    EXPECT_TRUE(console.watches().empty());
    EXPECT_TRUE(script.done());
}

TEST_F(Diagnostics, TheOptionIsAskedUntilItIsZeroToFive)
{
    ScriptedMessages script;
    // Option 4 names the alias whose locks would be listed, so the question depends on the alias
    // passed.
    const std::string question = optionsQuestion(m_jugador);
    EXPECT_EQ(question,
              "1.- Archivos abiertos\r\n2.- Contenido de variables LOCALES de funciones\r\n"
              "3.- Valor de una variable PUBLICA o PRIVADA\r\n4.- Registros bloqueados en: "
                  + m_jugador + "\r\n5.- MSGDebug\r\n0.- FIN\r\n\r\nQue deseas ver?");
    // Answers 7, 99 and -1 are outside 0 to 5, so the same question is asked again until 4 is
    // given.
    script.expectQuestion(question, 7.0);
    script.expectQuestion(question, 99.0);
    script.expectQuestion(question, -1.0);
    script.expectQuestion(question, 4.0);
    EXPECT_EQ(askOption("MAIN", m_jugador), 4);
    script.expectQuestion(question, 0.0);
    EXPECT_EQ(askOption("", m_jugador), 0);
    EXPECT_TRUE(script.done());
}

// Each answer is trimmed and described in an "IN" message, and a leading "M->" is accepted even
// though the question asks for names without it. An all-blank answer ends the loop without any
// message.
TEST_F(Diagnostics, AVariableIsShownByNameUntilTheNameIsBlank)
{
    ScriptedMessages script;
    const std::string question = "Da el nombre de la variable PUBLICA o PRIVADA a mostrar\r\n"
                                 "(No incluir \"M->\" al inicio. / [En blanco]=FIN)";
    script.expectQuestion(question, std::string("TIS            "));
    script.expect("IN", "N,4->3600");
    script.expectQuestion(question, std::string("M->VERSION     "));
    script.expect("IN", "C,14->\"04.00 (Dic'10)\"");
    script.expectQuestion(question, std::string("NOSUCH         "));
    script.expect("IN", "Tipo de Dato Desconocido");
    script.expectQuestion(question, std::string(15, ' '));
    showVariables();
    EXPECT_TRUE(script.done());
}

// ---- reports -------------------------------------------------------------------------------

TEST_F(Diagnostics, OpenAreasShowTheCurrentOneItsKeyAndFilter)
{
    auto juegos = store::ABREARCHIVO("Juegos", true, false);
    ASSERT_TRUE(juegos.isOk());
    // A filter set by the program has no expression text, so the listing shows "(filtro del
    // programa)" instead.
    store::area(m_jugador)->setFilter([](const store::Table &) { return true; });
    store::select(m_jugador);
    // One row per work-area slot, 37 in all, numbered to width 2. The columns are number, a
    // "----->" marker on the current area, alias, controlling tag and filter. Juegos has no order
    // and no filter here, and the last slot is empty.
    const Rows rows = openAreaRows();
    ASSERT_EQ(rows.size(), 37u);
    EXPECT_EQ(
        rows[0],
        (std::vector<std::string>{" 1", "----->", m_jugador, "Inic", "(filtro del programa)"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{" 2", "      ", *juegos, "", ""}));
    EXPECT_EQ(rows[36], (std::vector<std::string>{"37", "      ", "", "", ""}));
    store::CIERRA(*juegos);
}

TEST_F(Diagnostics, LockedRecordsAreThoseThisSessionHolds)
{
    // Only the locks this session holds are listed, in record order: 2 and 5 come out as {2, 5}
    // even though 5 was locked first. `LOCKR(0)` leaves no row locked.
    EXPECT_TRUE(lockedRecords().empty());
    store::Table *jugador = store::current();
    ASSERT_TRUE(jugador->goTo(5).isOk());
    ASSERT_TRUE(store::LOCKR(1).isOk());
    EXPECT_EQ(lockedRecords(), std::vector<std::uint32_t>{5});
    // LOCKR holds one row at a time; the engine may hold more (a row and an appended one).
    ASSERT_TRUE(jugador->lockRecord(2).isOk());
    EXPECT_EQ(lockedRecords(), (std::vector<std::uint32_t>{2, 5}));
    ASSERT_TRUE(store::LOCKR(0).isOk());
    EXPECT_TRUE(lockedRecords().empty());
}

TEST_F(Diagnostics, RoutinesShowTheirArgumentsAndLocalsInnermostFirst)
{
    // A `Routine` appears in the reports for as long as it exists, innermost first. `inner`
    // disappears at the end of the block, which is why `REPXJUG` is first afterwards.
    const core::Routine outer("REPXJUG", {"RXJ"});
    {
        core::Routine inner("CALRATUS", {Date::fromYmd(2024, 1, 12), true});
        int count = 3;
        const std::string longText(300, 'x');
        // Locals are read through the lambdas each time a report is made, which is why `count`
        // shows 4 and not 3.
        inner.local([&count] { return core::Value(count); });
        inner.local([&longText] { return core::Value(longText); });
        count = 4; // locals are read when shown

        const Rows rows = routineRows();
        ASSERT_GE(rows.size(), 5u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"CALRATUS", "Param  1: D   12/01/2024", ""}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"CALRATUS", "Param  2: L   .T.", ""}));
        EXPECT_EQ(rows[2], (std::vector<std::string>{"CALRATUS", "", "Local  1: N    4"}));
        // The rows keep a long text in full, while the report below replaces it with "...MUY
        // LARGO!".
        EXPECT_EQ(rows[3][2], "Local  2: C    \"" + longText + "\"");
        EXPECT_EQ(rows[4], (std::vector<std::string>{"REPXJUG", "Param  1: C   \"RXJ\"", ""}));

        const std::string report = variablesReport();
        EXPECT_EQ(report.rfind("\r\nVariables in use\r\n================\r\n"
                               "   Procedure     Type   Value\r\n"
                               "   ==========================\r\n"
                               "   CALRATUS\r\n"
                               "     Param   1:    D    12/01/2024\r\n"
                               "     Param   2:    L    .T.\r\n"
                               "     Local   1:    N    4\r\n"
                               "     Local   2:    C    ...MUY LARGO!\r\n"
                               "   REPXJUG\r\n"
                               "     Param   1:    C    \"RXJ\"\r\n",
                               0),
                  0u)
            << report;
    }
    EXPECT_EQ(routineRows().front()[0], "REPXJUG");
}

TEST_F(Diagnostics, TheStateReportTellsOfTheProgramTheMachineAndEveryTable)
{
    const core::Routine routine("CAPJUEGOS");
    store::current()->setOrder("STAT");
    // `ESTADOM` builds the whole state report as one text, and `machineFacts` gives the same
    // machine figures as values that can be checked on their own.
    const std::string report = ESTADOM();
    const MachineFacts facts = machineFacts();

    // Sections in order, each underlined.
    std::size_t at = 0;
    for (const char *section : {"Application\r\n===========\r\n",
                                "Stack Calls\r\n===========\r\n",
                                "System\r\n======\r\n",
                                "Linked RDDs\r\n===========\r\n   DBFCDX\r\n",
                                "DataBases in use\r\n================\r\n",
                                "   Total in Use (including indexes): 3\r\n",
                                "Classes in use:\r\n",
                                "Memory Analysis\r\n"}) {
        const std::size_t found = report.find(section, at);
        ASSERT_NE(found, std::string::npos) << section << "\n" << report;
        // Each section is looked for from where the previous one started, so finding them all also
        // proves their order.
        at = found;
    }
    // This very program, its size and the limit of open files.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(facts.programPath, self);
    EXPECT_NE(report.find("   Path and name: " + self + "\r\n"), std::string::npos);
    EXPECT_NE(
        report.find("   Size: " + withThousands(std::filesystem::file_size(self)) + " bytes\r\n"),
        std::string::npos);
    EXPECT_NE(report.find("   Max files handles permited: ( SetHandleCount() ) "),
              std::string::npos);
    EXPECT_GT(facts.openFilesLimit, 0u);
    EXPECT_NE(report.find("   Called from ESTADOM("), std::string::npos);
    EXPECT_NE(report.find("   Called from CAPJUEGOS("), std::string::npos);
    EXPECT_GT(facts.memoryBytes, 0u);
    EXPECT_FALSE(facts.processor.empty());
    EXPECT_NE(report.find("   Kernel and Qt versions: Linux "), std::string::npos);
    EXPECT_GE(facts.processes.size(), 1u);
    EXPECT_GT(facts.residentBytes, 0u);
    EXPECT_GE(facts.peakBytes, facts.residentBytes);

    // The open table: where it stands, its tags with the controlling one, its row.
    EXPECT_NE(report.find("  1: => " + m_jugador + std::string(15 - m_jugador.size(), ' ')
                          + std::string(20, ' ') + "RddName: DBFCDX\r\n"
                          + "     RecNo    RecCount    BOF   EOF\r\n"
                          + "         1          16    .F.   .F.\r\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("       => Stat+Inic" + std::string(26, ' ') + " STAT\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("          Inic" + std::string(31, ' ') + " INIC\r\n"),
              std::string::npos);
    // Field lines give name, type, length, decimals and the value in the current row: a character
    // field as stored with its trailing blank, a number right-aligned to its width, a date as
    // dd/mm/yyyy.
    EXPECT_NE(report.find("     INIC       C   4 0 JGM \r\n"), std::string::npos);
    EXPECT_NE(report.find("     RATI       N   9 2   1561.08\r\n"), std::string::npos);
    EXPECT_NE(report.find("     FULS       D   8 0 12/01/2024\r\n"), std::string::npos);

    store::CIERRA();
    // With every area closed, the count reads "None" instead of a number.
    EXPECT_NE(ESTADOM().find("   Total in Use (including indexes): None\r\n"), std::string::npos);
}

TEST_F(Diagnostics, SettingsAreOneLineEachAfterTheirLabel)
{
    // Each label is padded to 20 characters before its value. The path shown is the session's
    // `DIRESTESIST`, the folder `SetUp` started the session on.
    const std::string report = settingsReport();
    const std::string folder = core::Session::instance().DIRESTESIST;
    for (const std::string line : {"Exact               .F.\r\n",
                                   "DateFormat          dd/mm/yyyy\r\n",
                                   "Epoch               1960\r\n",
                                   "Deleted             .T.\r\n",
                                   "Exclusive           .F.\r\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    EXPECT_NE(report.find("Path                " + folder + "\r\n"), std::string::npos);
    EXPECT_NE(report.find("DiskSpace(" + folder + ") "), std::string::npos);
    EXPECT_NE(report.find(" bytes\r\nVersion de Qt       6."), std::string::npos);
    EXPECT_NE(report.find("Estacion de Trabajo "), std::string::npos);
}

TEST(DiagnosticsConsole, OpensOnPageOneThenOnTheLastPageLeft)
{
    Console console;
    // The console opens on page 1. `leave` records the page being left only if that page exists,
    // so 9 leaves 4 in place.
    EXPECT_EQ(console.page(), 1);
    console.leave(4);
    EXPECT_EQ(console.page(), 4);
    console.leave(9); // no such page
    EXPECT_EQ(console.page(), 4);
    // `title` and `report` are static: they need no console instance.
    EXPECT_EQ(Console::title(5), "Seguimiento:");
    EXPECT_EQ(Console::report(6).rfind("Funcion MSGDEBUG()          [version 1.1]\r\n"
                                       " Mensajería para depurar programas\r\n",
                                       0),
              0u);
}

TEST(DiagnosticsConsole, NumbersAreWrittenPlainly)
{
    // Numbers are written without an exponent or trailing zeros. Negative zero reads "0", and at
    // most ten decimals are shown (1/3 gives ten 3s). 0.1 + 0.2 reads as "0.3", so the rounding
    // hides the binary error.
    const std::pair<double, const char *> cases[] = {{0, "0"},
                                                     {-0.0, "0"},
                                                     {12.5, "12.5"},
                                                     {1.0 / 3, "0.3333333333"},
                                                     {0.1 + 0.2, "0.3"},
                                                     {-1561.08, "-1561.08"},
                                                     {1e15, "1000000000000000"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(numberText(value), text) << value;
}

} // namespace
