#include "meeting/Stakes.h"

#include "store/TableAccess.h"

#include <algorithm>
#include <cstdlib>

namespace meeting {

namespace {

constexpr std::uint32_t kWinnersRecord = 2;
constexpr std::uint32_t kLosersRecord = 3;
constexpr int kWidth = 5;

// The numeric value of five characters; blanks (and anything unreadable) read as 0.
int amountAt(const std::string &text, std::size_t level)
{
    const std::size_t at = level * kWidth;
    if (at >= text.size())
        return 0;
    const std::string field = text.substr(at, kWidth);
    char *end = nullptr;
    const long value = std::strtol(field.c_str(), &end, 10);
    return int(value);
}

std::string rightAligned(int amount)
{
    std::string s = std::to_string(amount);
    return std::string(std::size_t(kWidth) - s.size(), ' ') + s;
}

bool fits(int amount)
{
    return amount <= 99999 && amount >= -9999;
}

store::Status
writeRecord(const std::string &alias, std::uint32_t recno, const std::array<int, 3> &amounts)
{
    store::Table *t = store::area(alias);
    const int para = t->fieldIndex("PARA");
    if (para < 0)
        return store::Status::invalidArgument("Parametr has no field PARA");
    STORE_RETURN_IF_ERROR(t->goTo(recno));
    STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, alias));
    std::string text = t->getString(para);
    std::string amountsText;
    for (int a : amounts)
        amountsText += rightAligned(a);
    text.replace(0, std::min(text.size(), amountsText.size()), amountsText);
    const store::Status st = t->setString(para, text);
    STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, alias));
    return st;
}

} // namespace

store::Result<Stakes> readStakes(const std::string &parametrAlias)
{
    store::Table *t = store::area(parametrAlias);
    if (!t)
        return store::Status::invalidArgument("no open table " + parametrAlias);
    const int para = t->fieldIndex("PARA");
    if (para < 0)
        return store::Status::invalidArgument("Parametr has no field PARA");
    Stakes stakes;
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

store::Status writeStakes(const std::string &parametrAlias, const Stakes &stakes)
{
    if (!store::area(parametrAlias))
        return store::Status::invalidArgument("no open table " + parametrAlias);
    for (std::size_t level = 0; level < 3; ++level)
        if (!fits(stakes.winners[level]) || !fits(std::abs(stakes.losers[level])))
            return store::Status::invalidArgument("a stake does not fit in five characters");
    std::array<int, 3> losers = stakes.losers;
    for (int &l : losers)
        l = std::abs(l);
    STORE_RETURN_IF_ERROR(writeRecord(parametrAlias, kWinnersRecord, stakes.winners));
    return writeRecord(parametrAlias, kLosersRecord, losers);
}

} // namespace meeting
