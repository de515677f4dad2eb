// zarvendo-admin: headless work on an installation folder.

#include "admin/Commands.h"
#include "admin/Import.h"
#include "admin/Installation.h"
#include "admin/Reports.h"
#include "admin/Sheets.h"
#include "admin/Tournament.h"
#include "resources/Pictures.h"
#include "resources/Sounds.h"
#include "store/Schema.h"
#include "store/io/FolderCheck.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The usage text is printed on stdout, with status 0, when help is asked for, and on stderr, with
// status 2, when no command is given.
const char kUsage[]
    = "usage: zarvendo-admin COMMAND [ARGS...]\n"
      "\n"
      "Works on a Zarvendo installation folder without the desktop program.\n"
      "\n"
      "Commands:\n"
      "  init DIR            lays down a blank installation in DIR (refuses a folder that\n"
      "                      already holds tables)\n"
      "  dump-order DIR      for every table and tag: TABLE TAG and the row numbers in tag\n"
      "                      order, deleted rows left out\n"
      "  verify DIR          checks every index file against its table; one line per\n"
      "                      problem, exit status 0 only when all is consistent\n"
      "  export DIR TABLE    the table as CSV (UTF-8, a header line, record order, the\n"
      "                      deleted mark first)\n"
      "  rebuild DIR         packs every table, rebuilds every index file and recomputes\n"
      "                      the ratings and the club balances, showing its progress\n"
      "  startup-check DIR   the desktop program's start-up check without its window (a\n"
      "                      restore cut short finished, the data files looked for, a\n"
      "                      missing index rebuilt); exit status 0 only when the program\n"
      "                      would start as usual, 1 when only to read or not at all\n"
      "  demo DIR --games N [--seed S]\n"
      "                      lays down a new installation in DIR with a club history of\n"
      "                      N games (weekly meetings, about 40 players); the same seed\n"
      "                      (default 1) gives the same tables\n"
      "  import-games DIR FILE.csv\n"
      "                      stores the games of FILE.csv as the game capture does, one\n"
      "                      a line: date dd/mm/yyyy, winner 1, winner 2, loser 1, loser 2,\n"
      "                      points 1..3, Justina S or N (',' or ';' between fields); a\n"
      "                      refused line is reported as \"linea N: reason\" and the others\n"
      "                      are stored; exit status 0 only when no line was refused\n"
      "  report DIR performance --players A,B,... --pdf FILE\n"
      "                      the performance graph of those players (by their initials),\n"
      "                      as its print preview shows it, written to the PDF file\n"
      "  report DIR accounts --pdf FILE\n"
      "                      the club accounts graph, written to the PDF file\n"
      "  print-sheets DIR --pdf FILE [--sheets N | --tournament]\n"
      "                      the game sheets as the printer gets them, fronts then backs:\n"
      "                      N sheets of blank meeting forms (default 1, at most 99), or\n"
      "                      the forms of the open tournament\n"
      "  tournament DIR --date dd/mm/yyyy --players INI1,INI2,... [--rounds N] [--seed S]\n"
      "                      defines and generates a long tournament of the players given\n"
      "                      (4 to 12, in registration order) on that date, with the stakes\n"
      "                      in force and the fees of the last tournament, no auction; the\n"
      "                      same seed gives the same seats; exit status 0 only when the\n"
      "                      tournament was generated\n"
      "  report DIR summary --players A,B,... --pdf FILE\n"
      "                      the summary by player and pair of those players, as its\n"
      "                      print preview shows it, written to the PDF file\n"
      "  report DIR tournament --pdf FILE\n"
      "                      the report of the open tournament (its stakes, fee and\n"
      "                      prizes, games, accounts and standings graph), as its print\n"
      "                      preview shows it, written to the PDF file\n"
      "  tournament-result DIR GAME TANTOS_W TANTOS_L [--time] [--justina] [--swap]\n"
      "                      enters the result of game GAME of the open tournament as its\n"
      "                      control window does: the tantos of the winning pair (the first\n"
      "                      pair of the game, the second with --swap) and of the losing\n"
      "                      pair; winners at most 100 only with --time (the game ended by\n"
      "                      the time limit); --justina marks a Justina. Everything is\n"
      "                      recomputed and written, and the standings printed; exit status\n"
      "                      0 only when the result was stored\n"
      "  standings DIR       prints the standings and accounts of the open tournament,\n"
      "                      writing nothing\n"
      "  close-tournament DIR --mode complete|meeting|erase\n"
      "                      closes the open tournament as its control window does: a\n"
      "                      backup first, then complete (every game played: places and\n"
      "                      tantos kept), meeting (the games not played removed, the date\n"
      "                      kept as a meeting) or erase (everything of the tournament and\n"
      "                      its date removed); \"Torneo.INI\" deleted and the full rebuild;\n"
      "                      exit status 0 only when the tournament was closed\n"
      "  backup DIR          copies every table, index and memo file of the installation\n"
      "                      into DIR/Respaldos/AAAAMMDD-HHMMSS\n"
      "  backups DIR         lists the backups of the installation, newest first; a\n"
      "                      damaged one with why\n"
      "  restore DIR BACKUP  puts the installation back as it was in BACKUP (a name listed\n"
      "                      by backups), after backing it up as it is now; refused while\n"
      "                      another copy of the program has the tables open\n"
      "  import-installation DIR OLD_DIR\n"
      "                      carries the data of the previous version's installation in\n"
      "                      OLD_DIR (players, games, accounts, concepts, stakes, club\n"
      "                      name and margins) into DIR, replacing DIR's, after backing\n"
      "                      DIR's tables up; OLD_DIR is only read; the next start of the\n"
      "                      program rebuilds; exit status 0 only when imported\n"
      "  check-folder DIR [OTHER]\n"
      "                      whether several computers can share DIR: two processes\n"
      "                      write, lock and read a scratch file in it as two computers\n"
      "                      would (the second through OTHER, the same folder as another\n"
      "                      mount reaches it, when given), and this computer is asked\n"
      "                      whether it keeps copies of the folder's files; the report\n"
      "                      and, when not, the remedy; exit status 0 only when it can\n"
      "  help                this text\n";

// A whole number given on the command line, or nullopt.
std::optional<std::uint64_t> wholeNumber(const std::string &text)
{
    std::uint64_t value = 0;
    // from_chars for an unsigned type takes only digits, with no sign or spaces, and the whole
    // text must be consumed. So "12x", "", "-1" and values past the uint64 range all give nullopt.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The items of a comma-separated list, empty ones included.
std::vector<std::string> commaList(const std::string &list)
{
    std::vector<std::string> items;
    // The loop runs while from is at most the size, so the text after the last comma is always
    // pushed. "A,B," gives "A", "B" and "", and an empty list gives one empty item.
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        items.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

int usage(const std::string &complaint)
{
    // Command-line mistakes are printed with the help hint and give exit status 2.
    std::cerr << "zarvendo-admin: " << complaint << " (see --help)\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    // Unsynchronising the C++ streams from C stdio speeds them up; output written through C stdio
    // would no longer keep its order relative to them.
    std::ios::sync_with_stdio(false);
    // The program name is left out, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string &command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // When the command is store's partner name, runFolderCheckPartner runs it and its result is
    // the exit status.
    if (command == store::kFolderCheckPartner)
        return store::runFolderCheckPartner();
    if (command == "check-folder") {
        // OTHER is optional; when it is absent, an empty string is passed. If the check itself
        // cannot run, the status is 2; otherwise it is 0 when the folder is fit and 1 when not.
        if (args.size() != 2 && args.size() != 3)
            return usage("check-folder takes a folder and optionally the same folder as "
                         "another mount reaches it");
        const auto report = store::checkFolder(args[1], args.size() == 3 ? args[2] : "");
        if (!report) {
            std::cerr << "zarvendo-admin: no se pudo revisar la carpeta " << args[1] << ": "
                      << report.status().toString() << "\n";
            return 2;
        }
        std::cout << report->text();
        return report->fit() ? 0 : 1;
    }
    if (command == "init") {
        if (args.size() != 2)
            return usage("init takes one folder");
        // init creates the blank installation from the program's built-in installation files and
        // reports any failure with status 1.
        const core::Status st
            = store::createBlankInstallation(args[1], resources::installationFiles());
        if (!st) {
            std::cerr << "zarvendo-admin: " << st.toString() << "\n";
            return 1;
        }
        std::cout << "Instalacion en blanco creada en " << args[1] << "\n";
        return 0;
    }
    if (command == "dump-order") {
        if (args.size() != 2)
            return usage("dump-order takes one folder");
        return admin::dumpOrder(args[1], std::cout, std::cerr);
    }
    if (command == "verify") {
        if (args.size() != 2)
            return usage("verify takes one folder");
        return admin::verify(args[1], std::cout, std::cerr);
    }
    if (command == "export") {
        if (args.size() != 3)
            return usage("export takes a folder and a table");
        return admin::exportCsv(args[1], args[2], std::cout, std::cerr);
    }
    // backup and backups take the same single folder and differ only in the function called.
    if (command == "backup" || command == "backups") {
        if (args.size() != 2)
            return usage(command + " takes one folder");
        return command == "backup" ? admin::backup(args[1], std::cout, std::cerr)
                                   : admin::listBackups(args[1], std::cout, std::cerr);
    }
    if (command == "restore") {
        if (args.size() != 3)
            return usage("restore takes a folder and a backup");
        return admin::restore(args[1], args[2], std::cout, std::cerr);
    }
    if (command == "import-installation") {
        if (args.size() != 3)
            return usage("import-installation takes a folder and the previous installation's");
        return admin::importInstallation(args[1], args[2], std::cout, std::cerr);
    }
    if (command == "startup-check") {
        if (args.size() != 2)
            return usage("startup-check takes one folder");
        return admin::startupCheck(args[1], std::cout, std::cerr);
    }
    if (command == "rebuild") {
        if (args.size() != 2)
            return usage("rebuild takes one folder");
        return admin::rebuild(args[1], std::cout, std::cerr);
    }
    if (command == "demo") {
        admin::DemoOptions options;
        std::string folder;
        // Options may come in any order. The first argument not starting with "--" is the folder,
        // and a second one is refused. A flag with no value after it falls through to the usage
        // complaint.
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string &a = args[i];
            if ((a == "--games" || a == "--seed") && i + 1 < args.size()) {
                const auto value = wholeNumber(args[++i]);
                if (!value)
                    return usage(a + " takes a whole number");
                (a == "--games" ? options.games : options.seed) = *value;
            } else if (folder.empty() && a.rfind("--", 0) != 0) {
                folder = a;
            } else {
                return usage("demo takes a folder, --games N and optionally --seed S");
            }
        }
        // A missing --games and "--games 0" are refused alike, because games keeps 0 in both
        // cases.
        if (folder.empty() || options.games == 0)
            return usage("demo takes a folder and --games N");
        // The upper limit is checked here, before any table is touched.
        if (options.games > admin::kMostDemoGames)
            return usage("demo makes at most " + std::to_string(admin::kMostDemoGames) + " games");
        return admin::demo(folder, options, std::cout, std::cerr);
    }
    if (command == "import-games") {
        if (args.size() != 3)
            return usage("import-games takes a folder and a CSV file");
        // A pointer to cerr is passed as the last argument only when stderr is a terminal;
        // otherwise it is null.
        return admin::importGames(
            args[1], args[2], std::cout, std::cerr, ::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    }
    if (command == "report") {
        // The kind must be the third argument; flags are read only after it, and an unknown kind
        // is refused before any of them.
        if (args.size() < 3)
            return usage("report takes a folder, a report and --pdf FILE");
        admin::ReportOptions options;
        options.kind = args[2];
        const auto &kinds = admin::reportKinds();
        if (std::find(kinds.begin(), kinds.end(), options.kind) == kinds.end())
            return usage("unknown report \"" + options.kind + "\"");
        const bool takesPlayers = options.kind == "performance" || options.kind == "summary";
        for (std::size_t i = 3; i < args.size(); ++i) {
            const std::string &a = args[i];
            if (a == "--pdf" && i + 1 < args.size()) {
                options.pdf = args[++i];
            } else if (a == "--players" && i + 1 < args.size() && takesPlayers) {
                for (std::string &initials : commaList(args[++i]))
                    if (!initials.empty())
                        options.players.push_back(std::move(initials));
            } else {
                return usage("report " + options.kind + " does not take \"" + a + "\"");
            }
        }
        if (options.pdf.empty())
            return usage("report takes --pdf FILE");
        // Players are required for performance and summary even when every item given was empty.
        if (takesPlayers && options.players.empty())
            return usage("report " + options.kind + " takes --players A,B,...");
        return admin::report(args[1], options, std::cout, std::cerr);
    }
    if (command == "print-sheets") {
        admin::SheetsOptions options;
        std::string folder;
        // counted records an explicit --sheets, so the default of 1 sheet does not clash with
        // --tournament.
        bool counted = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string &a = args[i];
            if (a == "--pdf" && i + 1 < args.size()) {
                options.pdf = args[++i];
            } else if (a == "--sheets" && i + 1 < args.size()) {
                const auto value = wholeNumber(args[++i]);
                // The range is checked on the unsigned value before narrowing to int, so 1 to 99
                // passes and 0 or 100 is refused.
                if (!value || *value < 1 || *value > std::uint64_t(admin::kMostSheets))
                    return usage("--sheets takes a number from 1 to "
                                 + std::to_string(admin::kMostSheets));
                options.sheets = int(*value);
                counted = true;
            } else if (a == "--tournament") {
                options.tournament = true;
            } else if (folder.empty() && a.rfind("--", 0) != 0) {
                folder = a;
            } else {
                return usage("print-sheets takes a folder, --pdf FILE and --sheets N or "
                             "--tournament");
            }
        }
        if (folder.empty() || options.pdf.empty())
            return usage("print-sheets takes a folder and --pdf FILE");
        if (counted && options.tournament)
            return usage("print-sheets takes --sheets N or --tournament, not both");
        return admin::printSheets(folder, options, std::cout, std::cerr);
    }
    if (command == "tournament") {
        admin::TournamentOptions options;
        std::string folder;
        bool dated = false, listed = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string &a = args[i];
            const bool valued = i + 1 < args.size();
            if (a == "--date" && valued) {
                // The current year from the system clock is handed to fromDisplay along with the
                // typed text.
                const int year
                    = int(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
                                                          std::chrono::system_clock::now()))
                              .year());
                const auto date = core::Date::fromDisplay(args[++i], year);
                // A date that fails to parse and one that parses as empty are refused alike.
                if (!date || date->isEmpty())
                    return usage("--date takes a date dd/mm/yyyy");
                options.date = *date;
                dated = true;
            } else if (a == "--players" && valued) {
                // Unlike report, empty items are kept here and count as participants, so "A,,B" is
                // three players.
                options.players = commaList(args[++i]);
                listed = true;
            } else if ((a == "--rounds" || a == "--seed") && valued) {
                const auto value = wholeNumber(args[++i]);
                if (!value)
                    return usage(a + " takes a whole number");
                if (a == "--seed")
                    options.seed = *value;
                else
                    options.rounds = int(std::min<std::uint64_t>(*value, 9));
            } else if (folder.empty() && a.rfind("--", 0) != 0) {
                folder = a;
            } else {
                return usage("tournament takes a folder, --date, --players and optionally "
                             "--rounds and --seed");
            }
        }
        // The folder, --date and --players are required; --rounds and --seed are optional.
        if (folder.empty() || !dated || !listed)
            return usage("tournament takes a folder, --date dd/mm/yyyy and --players");
        return admin::defineTournament(folder, options, std::cout, std::cerr);
    }
    if (command == "tournament-result") {
        admin::ResultOptions options;
        std::vector<std::string> values;
        // The three flags may appear anywhere. Every other argument not starting with "--" is
        // positional, in the order folder, game, winners tantos, losers tantos.
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string &a = args[i];
            if (a == "--time")
                options.time = true;
            else if (a == "--justina")
                options.justina = true;
            else if (a == "--swap")
                options.swap = true;
            else if (a.rfind("--", 0) != 0)
                values.push_back(a);
            else
                return usage("tournament-result does not take \"" + a + "\"");
        }
        if (values.size() != 4)
            return usage("tournament-result takes a folder, a game and the tantos of both pairs");
        // Pointers map values[1] to values[3] onto the three fields in order. The 999 ceiling
        // keeps the narrowing to int exact.
        int *numbers[] = {&options.game, &options.winners, &options.losers};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto value = wholeNumber(values[i + 1]);
            if (!value || *value > 999)
                return usage("the game and the tantos are whole numbers up to 999");
            *numbers[i] = int(*value);
        }
        // The folder is the first positional value, not necessarily args[1].
        return admin::tournamentResult(values[0], options, std::cout, std::cerr);
    }
    if (command == "close-tournament") {
        std::string folder, mode;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // If --mode is repeated, the last one wins. An extra positional argument or an unknown
            // flag is refused.
            if (args[i] == "--mode" && i + 1 < args.size())
                mode = args[++i];
            else if (folder.empty() && args[i].rfind("--", 0) != 0)
                folder = args[i];
            else
                return usage("close-tournament takes a folder and --mode complete|meeting|erase");
        }
        const std::pair<const char *, tournament::ClosingMode> modes[]
            = {{"complete", tournament::ClosingMode::Complete},
               {"meeting", tournament::ClosingMode::Meeting},
               {"erase", tournament::ClosingMode::Erase}};
        // The mode must match one of the three names exactly; an unknown mode or a missing folder
        // falls through to the usage complaint below.
        for (const auto &[name, value] : modes)
            if (!folder.empty() && mode == name)
                return admin::closeTournament(folder, value, std::cout, std::cerr);
        return usage("close-tournament takes a folder and --mode complete|meeting|erase");
    }
    if (command == "standings") {
        if (args.size() != 2)
            return usage("standings takes one folder");
        return admin::standings(args[1], std::cout, std::cerr);
    }
    // Any command not matched above gives status 2.
    return usage("unknown command \"" + command + "\"");
}
