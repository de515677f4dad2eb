#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Stakes.h"
#include "reports/Report.h"

#include <QImage>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace reports {

// The sheets on which the players note each game's score and money by hand. A sheet carries
// two forms of 12 games, one in each half; its front (part 1) holds the score cells, its back
// (part 2) the stakes, the heading and the money grid.
inline constexpr int kGamesPerForm = 12;
inline constexpr int kFormsPerSheet = 2;
inline constexpr int kMoneyColumns = 12;

// A game of the open tournament as the sheets show it.
struct SheetGame
{
    int number = 0;                   // its place among the date's games, from 1
    int table = 0;                    // ((number - 1) mod tables) + 1
    std::array<std::string, 4> seats; // `JUG1`..`JUG4` as stored: 1-2 win when it is played
    int points = 0;                   // `JSDT`: 0 while it is not played
    int winnersTantos = 0;            // the tantos written down for each pair
    int losersTantos = 0;
    int winnersAmount = 0; // `IMGA`: what each winner collects
    int losersAmount = 0;  // `IMPE`: what each loser pays

    bool played() const { return points > 0; }
};

// What the sheets print. Blank meeting forms carry the stakes and the frequent players'
// initials as money columns; tournament forms carry the tournament's games, one table per
// form.
struct GameSheets
{
    bool tournament = false;
    int sheets = 0;
    meeting::Stakes stakes;
    // The club logo; null when there is none.
    QImage logo;

    // Meeting forms: up to 12 initials (as stored) heading the money columns.
    std::vector<std::string> columns;

    // Tournament forms.
    std::string number; // "0007"
    core::Date date;
    int tables = 0;
    // The forms counted in each form's "Hoja: n/forms": one per table, more when a table
    // has more than 12 games.
    int forms = 0;
    std::vector<SheetGame> games; // in schedule order: games[k - 1] is game k
    // The form slots: the game number of each cell, 12 per form (the upper form of sheet 1
    // first); 0 where the cell has no game.
    std::vector<int> cells;

    // The game in `slot` (from 0), or null when the slot is empty or beyond the list.
    const SheetGame *gameIn(std::size_t slot) const;
    // The 12 games (or nulls) of form `form` (from 0: sheet s has forms 2s-2 and 2s-1).
    std::array<const SheetGame *, kGamesPerForm> formGames(int form) const;
};

// The form slots of the games: walking them by table and then number, a new form starts
// whenever the table changes or 12 games fill it; each form takes 12 slots. `sheets` grows to
// hold every form (two per sheet) and `forms` counts them (at least `tables`).
void fillSlots(GameSheets &sheets);

// `ESTADIMPTHJS`: the accounts table of a tournament form: the first row "Ref", "Imp" and
// the initials of the form's players in order of first appearance (at most 12); one row per
// played game ("Ju" + its 2-digit number, the club's share and, in the columns of its
// winners and losers, what each collects and pays, 5 characters each, other cells empty);
// then "STot" with the sums. A form without played games has only the first row, one without
// games has no table at all.
std::vector<std::vector<std::string>> ESTADIMPTHJS(const GameSheets &sheets, int form);

// The club logo "LogoClub.JPG" of the pictures folder, decoded; null when it cannot be read.
QImage clubLogo();

// Blank meeting forms: the stakes of `Parametr`, the frequent players of `Jugador` (those
// with a short key, in its order) and `count` sheets.
core::Result<GameSheets> meetingSheets(int count);

// The forms of the open tournament: its number and stakes and each game's tantos from
// "Torneo.INI", its date and tables from `TorneosR`, its games from `Juegos`. NotFound when
// no tournament is open.
core::Result<GameSheets> tournamentSheets();

// The pages of the sheets `first`..`last` (from 1) of the parts given (1 the fronts, 2 the
// backs), part by part, one page per sheet, in portrait.
class SheetPages : public Report
{
public:
    SheetPages(const GameSheets &sheets, std::vector<int> parts, int first, int last);

    PageSetup setup() const override;
    void paint(Canvas &canvas) const override;

private:
    void paintFront(Page &page, int sheet) const;
    void paintBack(Page &page, int sheet) const;
    void paintBackForm(Page &page, int form, double top) const;

    const GameSheets &m_sheets;
    std::vector<int> m_parts;
    int m_first, m_last;
};

// Prints a job of pages; false when nothing was printed (no file named, a failure reported).
using PrintJob = std::function<bool(const Report &)>;

// The printing of the sheets in two passes, fronts and then backs, with its questions: a
// pause after each page or not (without pause all sheets make one job; with pause each sheet
// is its own job, asked for first, "No" ending that part), and whether to go on to the backs
// once the pile is turned. Meeting forms first ask how many sheets. Every job goes to
// `print`; a job that prints nothing ends its part.
void printGameSheets(bool tournamentMode, const PrintJob &print);

} // namespace reports
