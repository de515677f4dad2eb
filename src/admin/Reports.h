#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace admin {

// `report DIR KIND --pdf FILE`: one of the program's printed reports, as its print preview
// shows it, written to a PDF file.
struct ReportOptions
{
    // "performance" (the players' performance graph), "accounts" (the club accounts graph) or
    // "summary" (the summary by player and pair).
    std::string kind;
    // performance and summary: the players' initials, in any order and case.
    std::vector<std::string> players;
    std::string pdf;
};

// The kinds of report the command knows.
const std::vector<std::string> &reportKinds();

int report(const std::string &folder,
           const ReportOptions &options,
           std::ostream &out,
           std::ostream &err);

} // namespace admin
