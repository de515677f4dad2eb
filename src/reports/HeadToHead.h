#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "reports/Report.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace reports {

// What two players did in some games: games, won, lost, points won and lost (`JSDT`), and the
// money of one of them (what he collected on his wins less what he paid on his losses).
struct HeadToHeadFigures
{
    int games = 0;
    int won = 0;
    int lost = 0;
    int pointsWon = 0;
    int pointsLost = 0;
    int money = 0;
};

// A game of the two players, together or against each other.
struct HeadToHeadGame
{
    core::Date date;
    std::array<std::string, 4> seats; // winners first, as stored
    int points = 0;
    bool justina = false;
    int collected = 0; // `IMGA`, each winner
    int paid = 0;      // `IMPE`, each loser
    bool together = false;
};

// Two players face to face over a date range: the games they played as partners, and those
// they played against each other, seen from each side; the games themselves newest first.
struct HeadToHead
{
    std::string club;
    core::Date today;
    std::string first, second; // as stored
    core::Date from, to;
    HeadToHeadFigures together;      // the pair's; the money is each one's
    HeadToHeadFigures firstAgainst;  // the first's wins over the second ...
    HeadToHeadFigures secondAgainst; // ... and the second's over the first
    std::vector<HeadToHeadGame> games;
};

// The played games (1 to 3 points) of `first` and `second` (initials as stored) from `from` to
// `to`, both included. The same player twice has no game. The heading's club and date are the
// session's. Opens and closes `Juegos`; writes nothing.
core::Result<HeadToHead> headToHead(const std::string &first,
                                    const std::string &second,
                                    const core::Date &from,
                                    const core::Date &to);

// The lines the page and the window show: the figures' headings and rows, the games' heading
// and one line per game.
QString headToHeadFiguresHeading();
std::vector<QString> headToHeadFiguresLines(const HeadToHead &h);
QString headToHeadGamesHeading();
QString headToHeadGameLine(const HeadToHeadGame &g);

// The printed face to face: portrait, under the program's heading, the date range, the figures
// and the games, on as many pages as they take.
class HeadToHeadPage : public Report
{
public:
    explicit HeadToHeadPage(HeadToHead data);

    PageSetup setup() const override;
    void paint(Canvas &canvas) const override;

    QString title() const;

private:
    HeadToHead m_data;
};

} // namespace reports
