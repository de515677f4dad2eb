#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Accounts.h"
#include "meeting/Stakes.h"
#include "tournament/Definition.h"
#include "tournament/Standings.h"
#include "tournament/TournamentFile.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tournament {

// The game being captured in the control window.
struct GameEntry
{
    int JUESEL = 0;             // position (1..n) of the selected game; 0 = none
    std::string PARGAN = " / "; // the winning pair: the two initials, trimmed, "A/B"
    std::string PARPER = " / "; // the losing pair
    int TANPGA = 0;             // tantos typed for the winning pair
    int TANPPE = 0;             // tantos typed for the losing pair
    int PTSPAR = 0;             // points of the game derived from the tantos (0..3)
    bool JUEJUS = false;        // Justina
    bool FINANO = false;        // an abnormal end was confirmed in the winners' tantos
};

// A participant's account as its dialog (`CTA_TORP`) shows it.
struct TournamentAccount
{
    std::string initials;
    std::string name;
    // His played games: the game, whether he won it, and what he collected (a winner) or
    // paid (a loser).
    struct Game
    {
        TournamentGame game;
        bool won = false;
        int collected = 0;
        int paid = 0;
    };
    std::vector<Game> games;
    // The auction: his own row, then one per participant he bought.
    struct Auction
    {
        std::string initials; // the participant auctioned
        int price = 0;
        int percent = 0; // the percentage that falls to him
        // His part (auctionSplit) of the price, and of the auction prize of that
        // participant's place.
        int cost = 0;
        int prize = 0;
    };
    std::vector<Auction> auction;
    int gamesWon = 0, gamesLost = 0;            // the sums of collected and paid
    int tournamentPrize = 0, fee = 0;           // columns 23 and 28 of his row
    int auctionPrize = 0, auctionPurchases = 0; // 24 and 29
    int otherIncome = 0, otherExpense = 0;      // 25 and 30, editable

    int totalIncome() const { return gamesWon + tournamentPrize + auctionPrize + otherIncome; }
    int totalExpense() const { return gamesLost + fee + auctionPurchases + otherExpense; }
};

// How a tournament is closed (`TLS_CT`): every game played (complete), its unplayed games
// dropped and the rest kept as an ordinary meeting of its date (meeting), or all of it
// removed (erase).
enum class ClosingMode { Complete, Meeting, Erase };

// The control of an open long tournament (`TORNEOLS`) apart from its window: the tables it
// works on, the games (`JUETOR`), the standings and accounts (`DATPAR`), the stakes, fee and
// prizes, the club rows of the date (`CUETOR`) and the game being captured. Every change is
// written at once by the recompute (`TLS_RCT`).
//
// Several copies of the program may control the same tournament. Each change is one step
// under the writers' lock of `Juegos` (the one the meeting capture and the generation take):
// the tournament is read again from the tables and "Torneo.INI", the change is made on what
// was read, and everything is recomputed and written; so no copy writes back another's
// results from stale lists. refresh() shows what other copies wrote meanwhile.
//
//     auto control = tournament::Control::open("0007");
//     control->TLS_CJ(1, 3);               // select game 3
//     control->entry().TANPGA = 120;       // typed into the winners' tantos
//     control->TLS_CJ(3);                  // ... and checked
//     control->entry().TANPPE = 50;
//     control->TLS_CJ(4);
//     control->TLS_CJ(7);                  // saved: a Doble, recomputed and written
//
// Messages and questions go through core::QORMSG / ERROR. Threading: the user-interface
// thread only; one at a time (it owns the session names JG, JS, IE, CC, TP, TR while open).
class Control
{
public:
    // How the tables are opened: shared, as the window works; alone (every table but
    // `Jugador` held exclusively, waiting while other copies have them), as the closing does;
    // or to watch, as the display does: read-only and shared (store::openToRead: Busy at
    // once while another copy has one alone), no session name taken, no writers' lock
    // waited for, the tournament read and computed as refresh() does and nothing ever
    // written.
    enum class Access { Shared, Exclusive, Watch };

    // Opens `Jugador`, `Juegos`, `IngEgrSe`, `CtasClub`, `TorParti` and `TorneosR`, reads the
    // concepts, the tournament `number` (its `TorneosR` row, its games, "Torneo.INI", its
    // participants) and computes it without writing the games (TLS_RCT(false)), or, when
    // `look`, without writing anything (to show it). NotFound when there is no such
    // tournament; Corruption naming "Torneo.INI" when it does not fit the tournament's games.
    static core::Result<std::unique_ptr<Control>>
    open(const std::string &number, bool look = false, Access access = Access::Shared);
    // open(number, true, Access::Watch). Only what the window shows may be asked of it;
    // destroy it once read, so that it holds no table open meanwhile.
    static core::Result<std::unique_ptr<Control>> watch(const std::string &number);
    // Closes the tables, so that the closing can take them alone; nothing else may be
    // called until reopen().
    void release();
    // Opens the tables again, shared, and reads the tournament as open() does.
    core::Status reopen();
    // Closes the tables it opened.
    ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    // ---- what the window shows --------------------------------------------------------
    const std::string &NUMTOR() const { return m_number; }
    const core::Date &FECTOR() const { return m_date; }
    int NPAR() const { return m_npar; }
    const std::vector<TournamentGame> &JUETOR() const { return m_games; }
    const std::vector<Standing> &DATPAR() const { return m_rows; }
    const std::vector<meeting::ClubListRow> &CUETOR() const { return m_clubRows; }
    const std::vector<meeting::Concept> &concepts() const { return m_concepts; }
    const meeting::Stakes &stakes() const { return m_stakes; } // IMJUG, IMJUP
    const Fees &fees() const { return m_fees; }                // CINSC, PREM, IMPUE
    const Tally &tally() const { return m_tally; }             // pots, prizes, taxes

    // ---- the game capture -------------------------------------------------------------
    GameEntry &entry() { return m_entry; }
    const GameEntry &entry() const { return m_entry; }
    // The actions on the game being captured: 1 select game `game` (1..n), 2 swap the pairs,
    // 3 check the winners' tantos, 4 check the losers' tantos, 7 save, 8 mark as not played,
    // 9 cancel. For 3, 4 and 7 the result says whether the value or the save is accepted;
    // the others give true. Without a selected game every action but 1 does nothing (true).
    // Saving, marking and cancelling recompute with writing; a swap is written by that
    // recompute whatever ends the capture.
    core::Result<bool> TLS_CJ(int action, int game = 0);

    // The recompute: games priced and counted, standings, pots, prizes, every participant's
    // money, the club rows of the date; `write` false only for the first computation on
    // entry, which leaves the games as they are. Writes the tournament's `TorneosR` row,
    // the games, the club rows of the date and "Torneo.INI", each only where it changes,
    // so that running it twice leaves every file as it was. Refuses (false, after ERROR,
    // writing nothing) values that a field of the tables cannot hold. Clears the capture.
    core::Result<bool> TLS_RCT(bool write = true);

    // ---- the stakes, fee and prizes (each a change recomputed and written; false when the
    // value is refused) -----------------------------------------------------------------
    // What each winner collects (`loser` false) or each loser pays, for `points` 1..3.
    core::Result<bool> setStake(int points, bool loser, int amount);
    core::Result<bool> setFee(int fee);
    // The prize percentage of `place` 1..3.
    core::Result<bool> setShare(int place, int percent);

    // ---- the club rows of the date (`TLS_CXS`) ------------------------------------------
    // Whether row `row` (0-based in CUETOR()) may be edited, -1 added: empty when it may,
    // otherwise the message that refuses it (shown through ERROR when `report`).
    std::string clubRowProblem(int row, bool report);
    // The values the club row dialog starts with for `row` (-1: the date, a blank
    // description, the first concept).
    meeting::ClubListRow clubRowDraft(int row) const;
    // Ends the club row dialog: `accepted` stores `values` (an addition with a blank
    // description and no amounts stores nothing; an edit to that deletes the row); then
    // recomputes with writing (which drops what a cancelled edit typed).
    core::Status finishClubRow(int row, bool accepted, const meeting::ClubListRow &values);

    // ---- a participant's account (`TLS_CXP`) --------------------------------------------
    // The account of row `row` (0-based in DATPAR()).
    TournamentAccount account(int row) const;
    // Stores his other income and expense of the date (his `IngEgrSe` row made, rewritten or
    // deleted when both are 0), then recomputes with writing.
    core::Status storeOtherAmounts(int row, int income, int expense);

    // ---- the closing (`TLS_CT`) ----------------------------------------------------------
    // The games not played yet.
    int unplayedGames() const;
    // Why the closing in `mode` cannot be written (a value that its field cannot hold), or
    // empty when it can.
    std::string closingProblem(ClosingMode mode) const;
    // Writes the closing in `mode` into the tables: the places and tantos differences of
    // the participants (complete) or their rows, the tournament's row and its games removed
    // as the mode says, every participant's money of the date in his `IngEgrSe` row (made,
    // rewritten, or deleted when he has none) and the club's two tax rows of the date
    // ("Impuestos", "ImpuestosTorneo") with the amounts computed here, so that the
    // participants and the club add up to zero; in mode erase the rows of the date removed
    // instead. Each row under its lock; then every table it changed is packed. Leaves
    // "Torneo.INI" and the rebuild to the caller.
    // REQUIRES: opened with Access::Exclusive, computed as read (open() with `look`), and
    // closingProblem(mode) empty.
    core::Status writeClosing(ClosingMode mode);

    // ---- the game timer -----------------------------------------------------------------
    // Shares the countdown that this copy's timer started (or stopped: `timer` not running)
    // with the copies that show the tournament: written into "Torneo.INI" under the writers'
    // lock, the rest of the file as it is. The capture under way is left alone.
    core::Status shareTimer(const SharedTimer &timer);

    // ---- other copies -------------------------------------------------------------------
    // Reads the tournament again and computes it without writing anything; true when what
    // the window shows changed (another copy wrote). Does nothing while a game is selected
    // or a change is being made, nor while the tables are let go. Takes no lock: it never
    // waits for another copy.
    core::Result<bool> refresh();

private:
    Control() = default;
    struct Tables;
    std::unique_ptr<Tables> m_tables;
    enum class Mode { Entry, Write, Look };

    core::Status attach(bool look, Access access);
    core::Status readParticipants();
    core::Status load();
    core::Result<bool> recompute(Mode mode);
    core::Result<bool> change(const std::function<core::Status()> &apply);
    core::Result<std::map<std::string, OtherAmounts>> otherAmounts();
    std::string fitProblem() const;
    core::Result<bool> writeTournamentRow();
    core::Result<bool> writeGames();
    core::Result<bool> writeTaxRows(Mode mode);
    core::Status writeFile(bool wroteTables);
    void clearEntry();
    void applySwaps();
    void selectGame(int game);

    std::string m_number = "0000";
    core::Date m_date;
    int m_npar = 0;
    std::vector<TournamentGame> m_games;
    std::vector<Standing> m_rows;
    std::vector<meeting::ClubListRow> m_clubRows;
    std::vector<meeting::Concept> m_concepts;
    meeting::Stakes m_stakes;
    Fees m_fees;
    Tally m_tally;
    GameEntry m_entry;
    // The games whose pairs were swapped since the last recompute, with the pairs as the
    // window shows them: the next recompute writes them.
    std::map<int, std::array<std::string, 4>> m_swapped;
    // "Torneo.INI" as last read or written.
    TournamentFile m_file;
    bool m_changing = false;
    // The step under way wrote rows of its own (a club row, a participant's other amounts).
    bool m_wroteRows = false;
};

} // namespace tournament
