#pragma once

#include <string>
#include <vector>

namespace utilities {

// One row of the version history: number, release date (dd/mm/yy), kind ("+" improvement,
// "-" correction, "*" notice) and description.
struct VersionRow
{
    std::string version;
    std::string date;
    std::string kind;
    std::string description;
};

// `HISTVER`: the history of the versions, newest first.
const std::vector<VersionRow> &HISTVER();

} // namespace utilities
