/*
 * Runs the Python reader script on a table and turns its output into rows. It either filters them
 * to the rows not marked deleted or passes the one failure line straight through.
 */
#include "support/Reader.h"

#include "support/Process.h"

#include <sstream>

namespace testsupport {

std::vector<std::string> readerRows(const std::filesystem::path &table)
{
    const auto r
        = runProcess({"/usr/bin/python3", ZARVENDO_READER_SCRIPT, "dbfread", table.string()});
    if (r.exitCode != 0)
        return {"reader failed: " + r.err};
    std::vector<std::string> rows;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            rows.push_back(line);
    return rows;
}

std::vector<std::string> readerLiveRows(const std::filesystem::path &table)
{
    std::vector<std::string> rows = readerRows(table);
    // The single failure line is passed on as is rather than filtered.
    if (rows.size() == 1 && rows.front().rfind("reader failed: ", 0) == 0)
        return rows;
    std::vector<std::string> live;
    for (const std::string &line : rows) {
        // The mark sits right after the first blank. For "3 - ANA|5", mark is 2, the character
        // there is "-", and substr(4) leaves "ANA|5".
        const std::size_t mark = line.find(' ') + 1;
        if (line.compare(mark, 1, "-") == 0)
            live.push_back(line.substr(mark + 2));
    }
    return live;
}

} // namespace testsupport
