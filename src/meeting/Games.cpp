/*
 * Game arithmetic and storage for the `Juegos` table. gameAmounts turns the stakes in force into
 * the two amounts a row stores, gameProblem vets the four players, readGames lists one date's rows
 * and storeGame writes one row. storeGame runs gameProblem and gameAmounts itself, so its caller
 * supplies only the stakes in force and the row number. Both table functions resolve every field
 * index first and refuse the table when any is missing, before a row is read or touched.
 */
#include "meeting/Games.h"
#include "meeting/Text.h"

#include "store/TableAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace meeting {

GameAmounts gameAmounts(const Stakes &inForce, int points, bool justina)
{
    // Justina doubles both amounts, and the points level only picks the stake. Example: level 2
    // with winner 20 and loser 25 gives {20, 25}, and with Justina {40, 50}.
    const int factor = justina ? 2 : 1;
    // abs keeps the loser amount positive even when the stake it comes from is signed.
    return {inForce.winner(points) * factor, std::abs(inForce.loser(points)) * factor};
}

std::string gameProblem(const Game &game)
{
    for (const auto &p : game.players)
        if (isBlank(p))
            return "hay un jugador en blanco";
    // Initials compare as the four-character field holds them: trailing blanks do not count.
    const auto withoutTrailing = [](std::string s) {
        // Only trailing blanks go: "AB  " and "AB" are the same player, while " AB" and "AB" are
        // not.
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    // Each of the six pairs is compared once. Blank players were refused above, so two blank
    // fields never reach this check.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (withoutTrailing(game.players[i]) == withoutTrailing(game.players[j]))
                return "hay un jugador repetido";
    return {};
}

core::Result<std::vector<GameRow>> readGames(const std::string &juegosAlias, const core::Date &date)
{
    using core::Status;
    store::Table *t = store::area(juegosAlias);
    if (!t)
        return Status::invalidArgument("no open table " + juegosAlias);
    const int fech = t->fieldIndex("FECH"), jsdt = t->fieldIndex("JSDT"),
              just = t->fieldIndex("JUST"), imga = t->fieldIndex("IMGA"),
              impe = t->fieldIndex("IMPE");
    const int jug[] = {
        t->fieldIndex("JUG1"), t->fieldIndex("JUG2"), t->fieldIndex("JUG3"), t->fieldIndex("JUG4")};
    if (std::min({fech, jsdt, just, imga, impe, jug[0], jug[1], jug[2], jug[3]}) < 0)
        return Status::corruption(t->path(), 0, "the table lacks a field of the games");
    std::vector<GameRow> games;
    store::Table::ReadBatch batch(*t);
    STORE_RETURN_IF_ERROR(batch.status());
    // The seek looks for the date's key in the current order. On a miss, *found is false and the
    // loop below never runs, so the list is empty.
    auto found = t->seek(date.dtos());
    if (!found)
        return found.status();
    // The loop stops at the first row of another date, so only this date's run of rows is read.
    while (*found && !t->eof() && t->getDate(fech) == date) {
        GameRow g;
        // Numbering follows read order, so a game's number counts the rows of that date read
        // before it.
        g.number = int(games.size()) + 1;
        for (std::size_t i = 0; i < 4; ++i)
            g.players[i] = t->getString(jug[i]);
        // Stored numbers are rounded to the nearest integer rather than truncated.
        g.points = int(std::lround(t->getNumber(jsdt)));
        // A logical field with no value reads as no Justina.
        g.justina = t->getLogical(just).value_or(false);
        g.recno = t->recno();
        g.winnerAmount = int(std::lround(t->getNumber(imga)));
        g.loserAmount = int(std::lround(t->getNumber(impe)));
        games.push_back(std::move(g));
        STORE_RETURN_IF_ERROR(t->skip(1));
    }
    return games;
}

core::Result<std::uint32_t> storeGame(const std::string &juegosAlias,
                                      std::uint32_t recno,
                                      const Game &game,
                                      const Stakes &inForce)
{
    using core::Status;
    using store::LOCKR;
    const std::string problem = gameProblem(game);
    if (!problem.empty())
        return Status::invalidArgument(problem);
    if (game.points < 1 || game.points > 3)
        return Status::invalidArgument("a game is worth 1, 2 or 3 points");
    store::Table *t = store::area(juegosAlias);
    if (!t)
        return Status::invalidArgument("no open table " + juegosAlias);
    const int fech = t->fieldIndex("FECH");
    const int jsdt = t->fieldIndex("JSDT");
    const int just = t->fieldIndex("JUST");
    const int imga = t->fieldIndex("IMGA");
    const int impe = t->fieldIndex("IMPE");
    int jug[4];
    for (int i = 0; i < 4; ++i)
        jug[i] = t->fieldIndex("JUG" + std::to_string(i + 1));
    if (std::min({fech, jsdt, just, imga, impe, jug[0], jug[1], jug[2], jug[3]}) < 0)
        return Status::invalidArgument("Juegos lacks a field of the games");

    // Adding: LOCKR(1, 0) appends the row, which is then locked while its date is written and
    // unlocked. The new row's number becomes the result.
    if (recno == 0) {
        STORE_RETURN_IF_ERROR(LOCKR(1, 0, juegosAlias));
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, juegosAlias));
        const Status st = t->setDate(fech, game.date);
        // The date's status is checked only after unlocking, so a failed write never leaves the
        // new row locked.
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, juegosAlias));
        STORE_RETURN_IF_ERROR(st);
        recno = t->recno();
    } else {
        // Editing leaves FECH alone: the row keeps the date it was stored with.
        STORE_RETURN_IF_ERROR(t->goTo(recno));
    }
    const GameAmounts amounts = gameAmounts(inForce, game.points, game.justina);
    // Everything else is written under one lock. The lambda stops at the first failure and hands
    // back its status, so the unlock on the next step always runs before that failure is returned.
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, juegosAlias));
    const Status st = [&]() -> Status {
        for (int i = 0; i < 4; ++i)
            STORE_RETURN_IF_ERROR(t->setString(jug[i], game.players[std::size_t(i)]));
        STORE_RETURN_IF_ERROR(t->setNumber(jsdt, game.points));
        STORE_RETURN_IF_ERROR(t->setLogical(just, game.justina));
        STORE_RETURN_IF_ERROR(t->setNumber(imga, amounts.winner));
        return t->setNumber(impe, amounts.loser);
    }();
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, juegosAlias));
    STORE_RETURN_IF_ERROR(st);
    return recno;
}

} // namespace meeting
