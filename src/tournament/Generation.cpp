// TORL_GJ: the seat draw and the writing of a generated tournament.

#include "core/Messages.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"
#include "tournament/Definition.h"
#include "tournament/DefinitionTables.h"
#include "tournament/Schedules.h"
#include "tournament/TournamentFile.h"
#include "tournament/WritersLock.h"

#include <algorithm>
#include <cassert>
#include <random>

namespace tournament {

namespace {

using core::Status;
using store::LOCKR;
using store::Table;

constexpr char kHelp[] = "Torn_Lar_De";

// The rows a generation appends, so that a failure half way can take them back.
class Undo
{
public:
    // Notes where `table` ends now; rows past it are the generation's own (every writer of
    // these tables holds their writers' locks, as the generation does).
    Status mark(const std::string &alias)
    {
        Table *t = store::area(alias);
        auto count = t->recordCount();
        if (!count)
            return count.status();
        m_marks.push_back({alias, *count});
        return Status::ok();
    }
    // Deletes every row appended since mark(). Tries every row even when one fails, and
    // gives the first failure.
    Status run()
    {
        Status first;
        const auto keep = [&](const Status &st) {
            if (!st && first)
                first = st;
        };
        for (const auto &[alias, start] : m_marks) {
            Table *t = store::area(alias);
            auto count = t->recordCount();
            if (!count) {
                keep(count.status());
                continue;
            }
            for (std::uint32_t recno = start + 1; recno <= *count; ++recno) {
                if (Status st = t->goTo(recno); !st) {
                    keep(st);
                    continue;
                }
                if (t->eof() || t->deleted())
                    continue;
                Status st = LOCKR(1, -1, alias);
                if (st)
                    st = t->deleteRecord();
                keep(st);
                keep(LOCKR(0, -1, alias));
            }
            keep(t->commit());
        }
        return first;
    }

private:
    std::vector<std::pair<std::string, std::uint32_t>> m_marks;
};

// Appends a row to the table of `alias` and fills it under its lock.
Status appendRow(const std::string &alias, const std::function<Status(Table &)> &fill)
{
    Table &t = *store::area(alias);
    STORE_RETURN_IF_ERROR(LOCKR(1, 0, alias));
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
    const Status filled = fill(t);
    const Status unlocked = LOCKR(0, -1, alias);
    return filled ? unlocked : filled;
}

} // namespace

Status Definition::TORL_GJ(int rounds, std::optional<std::uint64_t> seed)
{
    const int count = participants();
    assert(rounds >= 1 && rounds <= maxRounds(count));
    assert(std::all_of(
        m_participants.begin(), m_participants.end(), [](auto &p) { return p.registered(); }));
    DefinitionTables &tb = *m_tables;

    // 1. The seat draw: a number from 0 to 1000 for each participant in list order; the
    // lowest draw takes seat 1.
    std::mt19937_64 engine(seed ? *seed : std::random_device{}());
    std::uniform_int_distribution<int> draw(0, 1000);
    std::vector<std::pair<int, std::size_t>> draws;
    for (std::size_t i = 0; i < m_participants.size(); ++i)
        draws.emplace_back(draw(engine), i);
    std::stable_sort(
        draws.begin(), draws.end(), [](auto &a, auto &b) { return a.first < b.first; });
    std::vector<std::string> seating;
    for (const auto &d : draws)
        seating.push_back(m_participants[d.second].initials);

    // 2. The games.
    const std::vector<SeatGame> games = schedule(count, rounds);

    // No other copy stores games or starts a tournament until this one is whole.
    WritersLock gamesLock(*tb.juegos);
    STORE_RETURN_IF_ERROR(gamesLock.status());
    WritersLock tournamentsLock(*tb.torneosR);
    STORE_RETURN_IF_ERROR(tournamentsLock.status());

    // What the questions saw may have changed in another copy since.
    if (tournamentIsOpen()) {
        core::ERROR("Otro usuario inicio un torneo mientras definias este. El torneo no se genero",
                    kHelp);
        return Status::busy("another copy opened a tournament");
    }
    auto taken = tb.hasGames(m_date);
    if (!taken)
        return taken.status();
    if (*taken) {
        core::ERROR("Ya existe una reunion en esa fecha. Intenta otra", kHelp);
        return Status::busy("another copy stored a game on the tournament date");
    }
    auto last = tb.lastNumber();
    if (!last)
        return last.status();
    if (*last + 1 != std::stoi(m_number)) {
        core::ERROR("Otro usuario registro el torneo No. " + std::to_string(*last)
                        + " mientras definias este. El torneo no se genero",
                    kHelp);
        return Status::busy("another copy stored a tournament");
    }

    Undo undo;
    Status st = undo.mark(tb.js);
    if (st)
        st = undo.mark(tb.tr);
    if (st)
        st = undo.mark(tb.tp);
    if (!st)
        return st;

    const auto write = [&]() -> Status {
        // 4. The games, in schedule order: the first pair in the winners' fields.
        for (const SeatGame &g : games) {
            STORE_RETURN_IF_ERROR(appendRow(tb.js, [&](Table &t) -> Status {
                STORE_RETURN_IF_ERROR(t.setDate(tb.gFech, m_date));
                for (std::size_t i = 0; i < 4; ++i)
                    STORE_RETURN_IF_ERROR(
                        t.setString(tb.gJug[i], seating[std::size_t(g.seats[i] - 1)]));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.gJsdt, 0));
                STORE_RETURN_IF_ERROR(t.setLogical(tb.gJust, false));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.gImga, 0));
                return t.setNumber(tb.gImpe, 0);
            }));
        }
        // 5. The tournament.
        STORE_RETURN_IF_ERROR(appendRow(tb.tr, [&](Table &t) -> Status {
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rTorn, std::stoi(m_number)));
            STORE_RETURN_IF_ERROR(t.setDate(tb.rFech, m_date));
            STORE_RETURN_IF_ERROR(t.setString(tb.rTipo, "LAR"));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rInsc, m_fees.fee));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rPre1, m_fees.first));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rPre2, m_fees.second));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rPre3, m_fees.third));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.rImpu, m_fees.tax));
            return t.setNumber(tb.rNpar, count);
        }));
        // 6. The participants, in registration order.
        std::stable_sort(m_participants.begin(), m_participants.end(), [](auto &a, auto &b) {
            return a.registration < b.registration;
        });
        for (const Participant &p : m_participants) {
            STORE_RETURN_IF_ERROR(appendRow(tb.tp, [&](Table &t) -> Status {
                STORE_RETURN_IF_ERROR(t.setNumber(tb.pTorn, std::stoi(m_number)));
                STORE_RETURN_IF_ERROR(t.setString(tb.pNjug, p.initials));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.pRati, p.performance));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.pIsub, p.price));
                STORE_RETURN_IF_ERROR(t.setString(tb.pComp, p.buyer));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.pPadc, p.buyerPercent));
                STORE_RETURN_IF_ERROR(t.setNumber(tb.pLugt, 0));
                return t.setNumber(tb.pDtan, 0);
            }));
        }
        for (Table *t : {tb.juegos, tb.torneosR, tb.torParti})
            STORE_RETURN_IF_ERROR(t->commit());
        // 3. Last, the file that opens the tournament: its rows are all on disk by now.
        TournamentFile file;
        file.number = m_number;
        file.date = m_date;
        file.stakes = m_stakes;
        file.tantos.assign(games.size(), GameTantos{});
        return writeTournamentFile(file);
    };
    st = write();
    if (!st) {
        // Nothing of a tournament that did not come whole may stay behind.
        const Status undone = undo.run();
        m_leftRowsBehind = !undone;
        if (!undone)
            return Status::ioError(undone.file(),
                                   st.toString()
                                       + "; the rows written could not all be deleted again: "
                                       + undone.toString());
        return st;
    }
    m_seating = std::move(seating);
    return Status::ok();
}

} // namespace tournament
