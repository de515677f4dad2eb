#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Accounts.h"
#include "meeting/Stakes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace meeting {

// A row of the participants list: quick key, initials, name.
struct Participant
{
    std::string quickKey; // one character
    std::string initials; // four characters, as stored
    std::string name;
};

// A row of the participants' accounts of a meeting (the 18 columns of its list).
struct AccountRow
{
    std::uint32_t otherRecno = 0; // 1: the player's `IngEgrSe` row of the meeting, 0 when none
    std::string initials;         // 2
    int played = 0;               // 3
    int won = 0;                  // 4
    int lost = 0;                 // 5
    int gamesDiff = 0;            // 6 = won - lost
    int pointsWon = 0;            // 7
    int pointsLost = 0;           // 8
    int pointsDiff = 0;           // 9 = pointsWon - pointsLost
    int gamesIncome = 0;          // 10: `IMGA` of the games won
    int otherIncome = 0;          // 11: `OTIN`
    int gamesExpense = 0;         // 12: `IMPE` of the games lost
    int otherExpense = 0;         // 13: `OTEG`
    int balance = 0;              // 14 = 10 + 11 - 12 - 13
    double ratingBefore = 500;    // 15
    double ratingAfter = 0;       // 16
    double ratingDiff = 0;        // 17 = 16 - 15
    int tantosDiff = 0;           // 18: tournament dates only
};

// A player's account at the meeting as its dialog shows it.
struct ParticipantAccount
{
    std::string initials;
    std::string name; // blank when the player is not in the catalog
    // The meeting's games the player took part in, in game order; `amount` is `IMGA` for
    // a winner and -`IMPE` for a loser.
    struct Line
    {
        GameRow game;
        int amount = 0;
    };
    std::vector<Line> games;
    int gamesIncome = 0;
    int gamesExpense = 0;
    int otherIncome = 0;
    int otherExpense = 0;
    bool editable = true; // false on a tournament date

    int gamesDiff() const { return gamesIncome - gamesExpense; }
    int otherDiff() const { return otherIncome - otherExpense; }
    int totalIncome() const { return gamesIncome + otherIncome; }
    int totalExpense() const { return gamesExpense + otherExpense; }
    int totalDiff() const { return totalIncome() - totalExpense(); }
};

// The game being typed in the capture window.
struct Entry
{
    std::array<std::string, 4> initials{"    ", "    ", "    ", "    "};
    std::array<std::string, 4> names{" ", " ", " ", " "};
    int points = 1;
    bool justina = false;
};

enum class Navigation { None, Previous, Next };

// The game capture of one meeting, apart from its window: the tables it works on, the
// meeting shown, the game being entered and the lists the window shows. Every change to the
// tables goes through LOCKR; every message and question through core::ERROR / ERRSIS /
// QORMSG. The window (`CAPJUEGOS`) and the headless import both drive it.
//
//     auto capture = meeting::Capture::open();            // the latest meeting
//     capture->CAPJUEDNJ(1, "5");                         // quick key 5 in "Ganador 1"
//     ...
//     capture->entry().points = 2;
//     capture->CAPJUEVGR();                               // store, ratings, tax, reload
//
// Threading: the user-interface thread only; one at a time (it owns the session names
// JUGADOR, JUEGOS, RATINGS, CTASCLUB, INGEGRSE, TORNEOSR, TORPARTI while open).
class Capture
{
public:
    // Opens the tables (shared, through ABREARCHIVO), reads the current stakes and the
    // concepts, and loads the meeting of `date`, or the latest meeting when none is given
    // (no date at all when `Juegos` is empty). ESTORNEO is cleared first; TIG, TIP and TII
    // hold the stakes in force of the meeting shown.
    static core::Result<std::unique_ptr<Capture>> open(std::optional<core::Date> date = {});
    // Closes the tables it opened.
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // ---- the meeting shown ------------------------------------------------------------
    const core::Date &date() const { return m_date; }
    // `NSES` of the meeting's ratings summary (0 when none), or the tournament number.
    int meetingNumber() const { return m_meetingNumber; }
    // The selected game's position, or the count of games plus one for a new game.
    int gameNumber() const { return m_gameNumber; }
    std::uint32_t selectedGame() const { return m_selected; }
    bool tournament() const { return m_tournament; } // ESTORNEO
    int meetingTax() const { return m_tax; }
    const Stakes &currentStakes() const { return m_current; }
    const Stakes &stakesInForce() const { return m_inForce; }

    const std::vector<Participant> &participants() const { return m_participants; }
    const std::vector<GameRow> &games() const { return m_games; }
    // Every player who played at the meeting or has an `IngEgrSe` row of its date (one
    // without a game keeps his rating as it stood before the meeting).
    const std::vector<AccountRow> &accounts() const { return m_accounts; }
    const std::vector<ClubListRow> &clubRows() const { return m_clubRows; }
    const std::vector<Concept> &concepts() const { return m_concepts; }

    // The central step: every list rebuilt from the tables, the tax row and the balances of
    // the meeting's club rows rewritten, the stakes in force recomputed and the entry reset.
    // `Previous` / `Next` first move to the meeting before / after the one shown (the date
    // stays at the ends and on a date without games). A game naming initials missing from
    // `Jugador` is reported through ERRSIS and the reload goes on. A failing table
    // operation comes back as its Status.
    core::Status reload(Navigation navigation = Navigation::None);
    // A date typed in the date field: the meeting of that date is loaded.
    core::Status setDate(const core::Date &date);

    // ---- the game being entered -------------------------------------------------------
    Entry &entry() { return m_entry; }
    const Entry &entry() const { return m_entry; }
    bool lookupOk() const { return m_lookupOk; }

    // The lookup of an initials field (`position` 1..4) with its typed text; true when the
    // field may be left. A single character is a quick key of the participants list and is
    // replaced by the participant's initials; longer text is looked up in `Jugador`.
    // Unknown initials ask whether to add the player and, on yes, call addPlayer. Text that
    // is what the field already holds as a known player's initials (a stored game loaded, a
    // player found before) is looked up as initials, whatever its length: a player whose
    // initials are one letter is never taken for a quick key.
    bool CAPJUEDNJ(int position, const std::string &text);
    // Adds a player with the typed initials (the window opens the players' add dialog).
    std::function<void(const std::string &initials)> addPlayer;

    // Loads game `row` (0-based in games()) for editing; on a tournament date reports
    // "Los datos de un torneo aqui no pueden ser modificados" and loads only the number.
    bool CAPJUERRG(int row);

    // "Aceptar": stores the entry (blank or repeated players are refused with their
    // message: false), recomputes the meeting's ratings, refreshes the tax row and reloads.
    // Refused on a tournament date and for points outside 1..3.
    core::Result<bool> CAPJUEVGR();

    // "Eliminar": the selected game is marked deleted, then the meeting reloads. With no
    // stored game selected nothing is deleted or locked (false).
    core::Result<bool> deleteSelected();

    // ---- accounts ---------------------------------------------------------------------
    // The account of participants' accounts row `row` (0-based in accounts()).
    ParticipantAccount participantAccount(int row);
    // Stores the other income and expense of accounts row `row` as its dialog does (an
    // `IngEgrSe` row made, rewritten or deleted), then reloads. Nothing is stored on a
    // tournament date.
    core::Status storeOtherAmounts(int row, int income, int expense);

    // Whether club row `row` (0-based in clubRows()) may be edited, or -1 added: empty
    // when it may, otherwise the message that refuses it (already shown when `report`). A
    // meeting without a date takes no club rows, as it takes no games.
    std::string clubRowProblem(int row, bool report);
    // Why `values` cannot be stored as a club row: its concept key is not in concepts()
    // (a row brought in with a key the catalog lacks); empty when it can.
    std::string conceptProblem(const ClubListRow &values) const;
    // The values the club row dialog starts with for `row` (-1 adds: the meeting date, a
    // blank description, the first concept).
    ClubListRow clubRowDraft(int row) const;
    // Ends the club row dialog: `accepted` stores `values` (`row` -1 adds; an addition with
    // a blank description and no amounts stores nothing, an edit to that deletes the row);
    // in every case the tax row is refreshed and the meeting reloaded. A concept key that
    // is not in concepts() is refused with conceptProblem()'s message through ERROR, and
    // nothing is stored; so is a row for a meeting without a date.
    core::Status finishClubRow(int row, bool accepted, const ClubListRow &values);

private:
    Capture() = default;
    struct Tables;
    std::unique_ptr<Tables> m_tables;

    core::Status loadMeeting();
    core::Status navigate(Navigation navigation);
    // The players met in the meeting's games, or with other amounts at it, whom the catalog
    // lacks go to `missing`.
    core::Status tallyGames(std::vector<std::string> &missing);
    core::Status fetchAccounts(std::vector<std::string> &missing);
    core::Result<std::size_t> accountOf(const std::string &initials,
                                        std::vector<std::string> &missing);
    core::Status tournamentAccounts();
    core::Status rebuildClubRows();
    core::Status refreshTax();
    std::string nextQuickKey(const std::string &initials) const;
    int accountIndex(const std::string &initials) const;
    void resetEntry();

    core::Date m_date;
    int m_meetingNumber = 0;
    int m_tournamentNumber = 0;
    int m_gameNumber = 1;
    std::uint32_t m_selected = 0;
    bool m_tournament = false;
    int m_tax = 0;
    bool m_lookupOk = true;
    // Per initials field: the entry holds a known player's initials there.
    std::array<bool, 4> m_known{};
    Stakes m_current;
    Stakes m_inForce;
    Entry m_entry;
    std::vector<Participant> m_participants;
    std::vector<GameRow> m_games;
    std::vector<AccountRow> m_accounts;
    std::vector<ClubListRow> m_clubRows;
    std::vector<Concept> m_concepts;
};

} // namespace meeting
