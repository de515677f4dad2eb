#pragma once

#include "core/Date.h"
#include "core/Status.h"
#include "meeting/Stakes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tournament {

struct DefinitionTables;

// A player the registration offers (`CATJUG`): every `Jugador` row in "STAT" order.
struct CatalogPlayer
{
    std::string initials; // four characters, as stored
    std::string name;
    double rating = 0;
};

// A participant of the tournament being defined (a `LISPAR` row).
struct Participant
{
    std::string initials = std::string(4, ' ');
    std::string name = std::string(30, ' ');
    double performance = 0; // rating at registration plus the bonus for earlier tournaments
    int price = 0;          // auction price
    std::string buyer = std::string(4, ' ');
    int buyerPercent = 50; // the part of him his buyer acquires
    int registration = 0;  // 1..N, the row's position when the list was made

    bool registered() const;
    bool hasBuyer() const;
};

// The registration fee and the shares of the pot (`CINSC`, `PREM1`..`PREM3`, `IMPUE`).
struct Fees
{
    int fee = 0;
    int first = 45;
    int second = 25;
    int third = 15;
    int tax = 15;
    friend bool operator==(const Fees &, const Fees &) = default;
};

// The first of the five checks of the percentages that fails, as its message; empty when
// they may stand.
std::string feesProblem(const Fees &fees);
// The summary shown above each percentage question.
std::string feesSummary(const std::string &number, const Fees &fees);

// Why a price or percentage of the auction is refused; empty when it may be stored.
std::string auctionProblem(int price, int percent);

// The tournament number as the questions show it: "0007" -> "7".
std::string withoutLeadingZeros(const std::string &number);

// What the definition keeps from one tournament to the next within a run of the program.
struct DefinitionMemory
{
    int NUMPAR = 4;      // the last number of participants answered
    bool AVITOR = false; // the notice of a tournament still open was shown
};
DefinitionMemory &definitionMemory();

// A long tournament being defined: the four tables it works on (`Jugador`, `Juegos`,
// `TorParti`, `TorneosR`, open shared under the session names JG, JS, TP, TR while it
// lives), its number, date, stakes, fees, the participant list and the player catalog.
// Nothing is written to any table or file until generate() (`TORL_GJ`), which writes the
// whole tournament or nothing of it. Messages and questions go through core::QORMSG /
// ERROR / ERRSIS.
//
//     auto def = tournament::Definition::open(today);
//     def->startRegistration(8);
//     double performance = 0;
//     if (def->TORL_CPV(index, 0, performance)) def->choose(0, index, performance);
//     ...
//     def->TORL_GJ(1);
//
// Threading: the user-interface thread only; one at a time.
class Definition
{
public:
    // Reads the stakes in force from `Parametr` (`CUOGAN`, `CUOPER`), opens the four tables,
    // takes the fees of the last tournament as defaults, numbers the new tournament (the
    // last `TORN` plus 1, "0001" for the first) and reads the player catalog. The date
    // starts as `today`.
    static core::Result<std::unique_ptr<Definition>> open(const core::Date &today);
    // Closes the tables it opened.
    ~Definition();
    Definition(const Definition &) = delete;
    Definition &operator=(const Definition &) = delete;

    const std::string &NUMTOR() const { return m_number; }
    const core::Date &FECTOR() const { return m_date; }
    void setDate(const core::Date &date) { m_date = date; }
    const meeting::Stakes &stakes() const { return m_stakes; }
    Fees &fees() { return m_fees; }
    const Fees &fees() const { return m_fees; }
    bool SUBASTA = false;

    // Whether `Juegos` holds a game on `date` (such a date cannot take a tournament).
    core::Result<bool> dateHasGames(const core::Date &date);

    // ---- registration -------------------------------------------------------------------
    const std::vector<CatalogPlayer> &CATJUG() const { return m_catalog; }
    const std::vector<Participant> &LISPAR() const { return m_participants; }
    int participants() const { return int(m_participants.size()); }
    // The list gets `count` blank rows numbered 1..count.
    void startRegistration(int count);
    // The catalog player the edit dialog of row `row` starts on: the row's player, or for a
    // blank row the first catalog player not yet in the list (0 when every one is).
    int startingChoice(int row) const;
    // The performance of `initials` for this tournament: his rating in the catalog plus, for
    // every earlier tournament (weights 1.00 for the last, 0.99 for the one before, ...)
    // in which he placed in the upper half, (participants - place) x weight. Computed
    // afresh at each call.
    core::Result<double> performance(const std::string &initials);
    // Validation of the catalog player `choice` for row `row`: refused with "Estas duplicando
    // a este participante" when he stands in another row; otherwise `performance` gets his
    // performance and the choice is accepted.
    bool TORL_CPV(int choice, int row, double &performance);
    // The accept button of the edit dialog: the row takes the player and the performance.
    void choose(int row, int choice, double performance);
    // "Ok" when every row has a player; otherwise asks whether to abandon: "Si" or "No".
    std::string TORL_VAL();

    // ---- auction ------------------------------------------------------------------------
    // The list from the lowest performance to the highest (the auction shows it so).
    void orderByPerformance();
    // Stores the auction data of row `row`. REQUIRES: auctionProblem(price, percent) empty.
    void setAuction(int row, const std::string &buyer, int price, int percent);
    // "Ok" when every participant has a buyer; otherwise names the first without one and
    // asks whether to abandon: "Si" or "No".
    std::string TORL_FSUB();

    // ---- generation ---------------------------------------------------------------------
    // Draws the seats (from `seed` when given, else from the system's entropy), and writes
    // the games of `rounds` rounds into `Juegos` under the tournament date, the `TorneosR`
    // row, the `TorParti` rows in registration order and "Torneo.INI". Another copy of the
    // program cannot store games or start a tournament meanwhile. Refuses, writing nothing,
    // when a tournament was opened or a game stored on the date since the questions were
    // answered (reported through ERROR). On a failure half way every row written is
    // deleted again and no "Torneo.INI" is left: the status tells what failed.
    // REQUIRES: every row registered; 1 <= rounds <= maxRounds(participants()).
    core::Status TORL_GJ(int rounds, std::optional<std::uint64_t> seed = std::nullopt);
    // After TORL_GJ: the participants' initials by seat (index 0 is seat 1).
    const std::vector<std::string> &seating() const { return m_seating; }
    // After a failed TORL_GJ: some row it wrote could not be deleted again (the disk refused
    // even that), so the failure left part of the tournament behind.
    bool leftRowsBehind() const { return m_leftRowsBehind; }

private:
    Definition() = default;
    std::unique_ptr<DefinitionTables> m_tables;

    core::Status readDefaults();
    core::Status readCatalog();
    int catalogIndex(const std::string &initials) const;

    std::string m_number = "0000";
    core::Date m_date;
    meeting::Stakes m_stakes;
    Fees m_fees;
    std::vector<CatalogPlayer> m_catalog;
    std::vector<Participant> m_participants;
    std::vector<std::string> m_seating;
    bool m_leftRowsBehind = false;
};

} // namespace tournament
