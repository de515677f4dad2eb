// zarvendo-admin: headless work on an installation folder.

#include "admin/Commands.h"
#include "admin/Import.h"
#include "resources/Pictures.h"
#include "store/Schema.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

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
      "  help                this text\n";

int usage(const std::string &complaint)
{
    std::cerr << "zarvendo-admin: " << complaint << " (see --help)\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    std::ios::sync_with_stdio(false);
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
    if (command == "init") {
        if (args.size() != 2)
            return usage("init takes one folder");
        const core::Status st
            = store::createBlankInstallation(args[1], resources::installationPictures());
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
    if (command == "rebuild") {
        if (args.size() != 2)
            return usage("rebuild takes one folder");
        return admin::rebuild(args[1], std::cout, std::cerr);
    }
    if (command == "demo") {
        admin::DemoOptions options;
        std::string folder;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string &a = args[i];
            if ((a == "--games" || a == "--seed") && i + 1 < args.size()) {
                std::uint64_t value = 0;
                const std::string &text = args[++i];
                const auto [end, ec]
                    = std::from_chars(text.data(), text.data() + text.size(), value);
                if (ec != std::errc() || end != text.data() + text.size())
                    return usage(a + " takes a whole number");
                (a == "--games" ? options.games : options.seed) = value;
            } else if (folder.empty() && a.rfind("--", 0) != 0) {
                folder = a;
            } else {
                return usage("demo takes a folder, --games N and optionally --seed S");
            }
        }
        if (folder.empty() || options.games == 0)
            return usage("demo takes a folder and --games N");
        if (options.games > admin::kMostDemoGames)
            return usage("demo makes at most " + std::to_string(admin::kMostDemoGames) + " games");
        return admin::demo(folder, options, std::cout, std::cerr);
    }
    if (command == "import-games") {
        if (args.size() != 3)
            return usage("import-games takes a folder and a CSV file");
        return admin::importGames(
            args[1], args[2], std::cout, std::cerr, ::isatty(STDERR_FILENO) ? &std::cerr : nullptr);
    }
    return usage("unknown command \"" + command + "\"");
}
