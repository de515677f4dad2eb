/*
 * Keeps the money per points level as text in `Parametr`: five right-aligned characters per level,
 * in record 2 for winners and record 3 for losers. readStakes and writeStakes work on a table the
 * caller opened, and loadStakes and saveStakes open and close it around them for the stakes
 * dialog. stakesInForce rebuilds a meeting's stakes from the amounts its games stored, so a past
 * meeting is shown and priced with its own stakes rather than the current ones.
 */
#include "meeting/Stakes.h"

#include "store/TableAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace meeting {

namespace {

constexpr std::uint32_t kWinnersRecord = 2;
constexpr std::uint32_t kLosersRecord = 3;
// Width of one level's amount. Level n starts at character n * 5, so the three levels take the
// first 15 characters.
constexpr int kWidth = 5;

// The numeric value of five characters; blanks (and anything unreadable) read as 0.
int amountAt(const std::string &text, std::size_t level)
{
    // Level 2 reads characters 10 to 14. Text too short to reach the level reads as 0.
    const std::size_t at = level * kWidth;
    if (at >= text.size())
        return 0;
    const std::string field = text.substr(at, kWidth);
    char *end = nullptr;
    // strtol skips leading blanks, so "   25" reads as 25 and an all-blank field reads as 0.
    const long value = std::strtol(field.c_str(), &end, 10);
    return int(value);
}

std::string rightAligned(int amount)
{
    std::string s = std::to_string(amount);
    // Left-padded to five characters: 25 becomes "   25". writeStakes checks fits() before any
    // call, so the padding count never goes negative.
    return std::string(std::size_t(kWidth) - s.size(), ' ') + s;
}

bool fits(int amount)
{
    // Five characters hold at most 99999, and the sign takes one, so the lowest is -9999.
    return amount <= 99999 && amount >= -9999;
}

core::Status
writeRecord(const std::string &alias, std::uint32_t recno, const std::array<int, 3> &amounts)
{
    store::Table *t = store::area(alias);
    const int para = t->fieldIndex("PARA");
    if (para < 0)
        return core::Status::invalidArgument("Parametr has no field PARA");
    STORE_RETURN_IF_ERROR(t->goTo(recno));
    // The row is locked only while its text is rewritten. The write's status is returned after
    // unlocking, so the lock is released even when setString fails.
    STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, alias));
    std::string text = t->getString(para);
    std::string amountsText;
    for (int a : amounts)
        amountsText += rightAligned(a);
    // Only the first 15 characters are replaced and the rest of PARA is kept. Example: winners
    // {10, 20, 30} write "   10   20   30".
    text.replace(0, std::min(text.size(), amountsText.size()), amountsText);
    const core::Status st = t->setString(para, text);
    STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, alias));
    return st;
}

} // namespace

core::Result<Stakes> readStakes(const std::string &parametrAlias)
{
    store::Table *t = store::area(parametrAlias);
    if (!t)
        return core::Status::invalidArgument("no open table " + parametrAlias);
    const int para = t->fieldIndex("PARA");
    if (para < 0)
        return core::Status::invalidArgument("Parametr has no field PARA");
    Stakes stakes;
    // Winners and losers come from two different rows, and the table is left on record 3.
    STORE_RETURN_IF_ERROR(t->goTo(kWinnersRecord));
    const std::string winners = t->getString(para);
    STORE_RETURN_IF_ERROR(t->goTo(kLosersRecord));
    const std::string losers = t->getString(para);
    for (std::size_t level = 0; level < 3; ++level) {
        stakes.winners[level] = amountAt(winners, level);
        stakes.losers[level] = amountAt(losers, level);
    }
    return stakes;
}

core::Status writeStakes(const std::string &parametrAlias, const Stakes &stakes)
{
    if (!store::area(parametrAlias))
        return core::Status::invalidArgument("no open table " + parametrAlias);
    // All six amounts are checked before either record is written, so a refusal leaves both
    // records unchanged.
    for (std::size_t level = 0; level < 3; ++level)
        if (!fits(stakes.winners[level]) || !fits(std::abs(stakes.losers[level])))
            return core::Status::invalidArgument("a stake does not fit in five characters");
    // Losers are written by size: -25 and 25 both store "   25".
    std::array<int, 3> losers = stakes.losers;
    for (int &l : losers)
        l = std::abs(l);
    // Winners are written first, and a failure there stops before the losers' record is touched.
    STORE_RETURN_IF_ERROR(writeRecord(parametrAlias, kWinnersRecord, stakes.winners));
    return writeRecord(parametrAlias, kLosersRecord, losers);
}

} // namespace meeting

namespace meeting {

std::string stakeProblem(int amount, bool loser)
{
    // A loser's amount only needs its size to fit, because writeStakes drops the sign. So -99999
    // passes for a loser, but not for a winner.
    const bool ok = loser ? std::abs(amount) <= 99999 : fits(amount);
    if (ok)
        return {};
    return loser ? "El importe que pagara cada perdedor debe estar entre -99,999 y 99,999"
                 : "El importe que recibira cada ganador debe estar entre -9,999 y 99,999";
}

core::Result<Stakes> loadStakes()
{
    // The caller's area is remembered so that CIERRA can select it again once `Parametr` is
    // closed.
    const int caller = store::currentArea();
    auto alias = store::ABREARCHIVO("Parametr");
    if (!alias)
        return alias.status();
    auto stakes = readStakes(*alias);
    // The table is closed whether or not the read worked, and the read's result is returned either
    // way.
    store::CIERRA(*alias, caller);
    return stakes;
}

core::Status saveStakes(const Stakes &stakes)
{
    const int caller = store::currentArea();
    auto alias = store::ABREARCHIVO("Parametr");
    if (!alias)
        return alias.status();
    core::Status st = writeStakes(*alias, stakes);
    // Flushed only after a successful write; the table is closed either way.
    if (st)
        st = store::area(*alias)->flush();
    store::CIERRA(*alias, caller);
    return st;
}

core::Result<Stakes>
stakesInForce(const Stakes &current, const std::string &juegosAlias, const core::Date &date)
{
    store::Table *t = store::area(juegosAlias);
    if (!t)
        return core::Status::invalidArgument("no open table " + juegosAlias);
    const int fech = t->fieldIndex("FECH"), jsdt = t->fieldIndex("JSDT"),
              just = t->fieldIndex("JUST"), imga = t->fieldIndex("IMGA"),
              impe = t->fieldIndex("IMPE");
    if (fech < 0 || jsdt < 0 || just < 0 || imga < 0 || impe < 0)
        return core::Status::invalidArgument("Juegos lacks the fields of a game");
    // The FECH order is set here, which is why the caller's order and position are not kept.
    STORE_RETURN_IF_ERROR(t->setOrder("FECH"));
    auto found = t->seek(date.dtos());
    if (!found)
        return found.status();
    Stakes inForce = current;
    // Rows of one date sit in the index in row order, which is the order they were entered.
    for (bool more = *found; more && !t->eof() && t->getDate(fech) == date;) {
        const int points = int(t->getNumber(jsdt));
        // Rows with points outside 1..3 change nothing.
        if (points >= 1 && points <= 3) {
            // Undoing Justina: IMGA 60 with Justina gives a winner stake of 30.
            const double factor = t->getLogical(just).value_or(false) ? 2 : 1;
            inForce.winners[std::size_t(points - 1)]
                = int(std::lround(t->getNumber(imga) / factor));
            inForce.losers[std::size_t(points - 1)]
                = int(std::lround(std::abs(t->getNumber(impe)) / factor));
        }
        STORE_RETURN_IF_ERROR(t->skip(1));
    }
    return inForce;
}

} // namespace meeting
