#pragma once

#include "club/Ratings.h"
#include "core/Date.h"
#include "core/Status.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace club {

// One of the player's games of the meeting, as the rating computes it.
struct ExplainedGame
{
    int number = 0;                   // the game's number in the meeting, from 1
    std::array<std::string, 4> seats; // winners first, as stored
    int value = 0;                    // JSDT
    // The four players' ratings at the start of the meeting, and what the game moves.
    std::array<double, 4> start{};
    rating::GameTransfer transfer;
    int seat = 0; // the player's seat, 0..3

    double change() const { return transfer.change[std::size_t(seat)]; }
};

// One of the player's earlier meetings, as it weighs in the rating out of the meeting.
struct EarlierMeeting
{
    int k = 0; // 1 for the meeting before, 2 for the one before that ...
    core::Date date;
    double gain = 0; // its PGES
    int weight = 0;  // percent
    double contribution = 0;
};

// Why a player's rating is what it is after one meeting: each of his games with the four
// start ratings, the pairs' and the table's sums, the transfer and his change; the day's gain;
// his earlier meetings with their weights; and the rating they give, beside what is stored.
struct RatingExplanation
{
    std::string initials; // as stored
    core::Date date;
    // His rating when the meeting started (his last ratings row before it; 500 without one).
    double startRating = rating::kStartRating;
    std::vector<ExplainedGame> games;
    double gain = 0;                     // his changes added up, in the order of the games
    double weighted = 0;                 // the gain plus the earlier meetings' contributions
    std::vector<EarlierMeeting> earlier; // newest first, at most 100
    double rating = 0;                   // from `weighted` and the number of his games
    // His ratings row of the meeting: its PGES and RATI; none when the meeting has no row of his.
    std::optional<double> storedGain, storedRating;
};

// Explains the rating of the player of `initials` (as stored, or without the trailing blanks)
// out of the meeting of `date`, computing through the same rules as CALRATUS over what the
// tables hold now. Opens `Juegos` and `Ratings` shared and closes them; writes nothing.
core::Result<RatingExplanation> explainRating(const std::string &initials, const core::Date &date);

// The dates of the player's meetings (his ratings rows), newest first. Opens and closes
// `Ratings`.
core::Result<std::vector<core::Date>> ratedMeetings(const std::string &initials);

} // namespace club
