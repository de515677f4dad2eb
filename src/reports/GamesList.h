#pragma once

#include "core/Date.h"
#include "core/Status.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace reports {

// The first entry of the games list's players: no player chosen.
inline constexpr char kEverybody[] = "Todos";

// The choices of the games list: the analysed player P, his partner Q and the opponents R and S,
// each as the list shows him (`INIC`) or "Todos", and the dates, both included.
struct GamesFilter
{
    std::string player = kEverybody;
    std::string partner = kEverybody;
    std::string opponent = kEverybody;
    std::string secondOpponent = kEverybody;
    core::Date from = core::Date::fromYmd(1900, 1, 1);
    core::Date to = core::Date::fromYmd(2100, 12, 31);
};

// "Todos", then every player's initials (`INIC`) in the order of tag "STAT": the frequent
// players by short key first. Opens and closes `Jugador`.
core::Result<std::vector<std::string>> listedPlayers();

// The four seats of a game as stored: winners first.
using Seats = std::array<std::string, 4>;

// Whether a game of these seats passes the choices (the dates aside). A player is on a side
// when his initials occur in that side's text ("JUG1|JUG2" for the winners, "JUG3|JUG4" for
// the losers, all four for any seat).
bool passes(const GamesFilter &filter, const Seats &seats);

// One row of the list: a game and the running totals of the games up to it, oldest first.
struct ListedGame
{
    core::Date date;
    std::uint32_t recno = 0;
    std::array<std::array<char, 4>, 4> seats{' ', ' ', ' ', ' '}; // as stored
    std::uint8_t points = 0;
    // Games, and those P won; of each kind (1, 2 or 3 points), games and those P won.
    std::int32_t games = 0;
    std::int32_t won = 0;
    std::array<std::int32_t, 3> kinds{};
    std::array<std::int32_t, 3> kindsWon{};

    // A seat's initials, UTF-8 as stored.
    std::string seat(int i) const;
};

// `RXJ_AXP`'s list over `Juegos`, held exclusively while the list is open.
class GamesList
{
public:
    // The headings of the 20 columns.
    static const std::array<const char *, 20> kHeadings;

    // Reads the players (`INIC` in the order of tag "STAT", after "Todos") and opens `Juegos`
    // exclusively, waiting through ABREARCHIVO while another copy has it.
    static core::Result<std::unique_ptr<GamesList>> open();
    ~GamesList();
    GamesList(const GamesList &) = delete;
    GamesList &operator=(const GamesList &) = delete;

    const std::vector<std::string> &players() const { return m_players; }

    // `RXJ_AXP_FILT`: the played games that pass, newest first, each with the totals of the
    // games up to it, so that the top row carries those of the whole selection; one blank row
    // when no game passes. A tournament's games not played yet are left out.
    core::Status rebuild(const GamesFilter &filter);
    const std::vector<ListedGame> &rows() const { return m_rows; }
    const GamesFilter &filter() const { return m_filter; }
    // Whether the blank row stands for an empty selection.
    bool empty() const { return m_empty; }

    // Column `column` (1..20) of row `row` as the list shows it: a date, initials, a number
    // (columns 6 and 8..19), or a blank.
    std::string text(std::size_t row, int column) const;
    std::int32_t number(std::size_t row, int column) const;

    // The listed games as CSV, UTF-8: a heading line and one line per game, newest first, in
    // the columns shown (the two blank ones left out), numbers without separators.
    void writeCsv(std::ostream &out) const;

private:
    GamesList() = default;

    std::vector<std::string> m_players;
    std::string m_alias;
    GamesFilter m_filter;
    std::vector<ListedGame> m_rows;
    bool m_empty = true;
};

} // namespace reports
