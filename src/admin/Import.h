#pragma once

#include <ostream>
#include <string>

namespace admin {

// Stores the games of a CSV file brought on paper, each through the game capture exactly as
// its "Aceptar" does (lookups, refusals, ratings, tax row). One game a line: date dd/mm/yyyy,
// winner 1, winner 2, loser 1, loser 2, points 1..3, Justina S or N; fields split at ',' or
// ';', blanks and quotes around a field ignored, blank lines and a first line without a date
// (a header) skipped. A refused line is reported on `err` as "linea N: reason" and the rest
// go on; the count of both ends on `out`.
// Returns the process exit status: 0 when every line was stored, 1 when some was refused or
// the tables failed, 2 when the folder or the file cannot be opened.
// Installs its own messages for its run: questions are answered no (unknown initials are not
// added) and every message goes into the report of its line.
// Games go in meeting by meeting, and the ratings of every meeting that received some are
// computed once at the end; the tables end as storing the games one by one leaves them
// (for a file in date order, byte for byte). `progress`, when given, shows a line with how
// far a long file has got (the caller passes a terminal).
int importGames(const std::string &folder,
                const std::string &csvFile,
                std::ostream &out,
                std::ostream &err,
                std::ostream *progress = nullptr);

} // namespace admin
