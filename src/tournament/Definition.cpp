/*
 * Builds a long tournament's definition in memory. open() reads the stakes, opens the tables,
 * takes the last tournament's fees and number as defaults and loads the player catalog, in that
 * order, with any failure ending the open. Registration fills the participant list row by row:
 * startingChoice() proposes a player, TORL_CPV() refuses duplicates and computes the performance,
 * and choose() stores both. The auction step sorts the list by performance and records each buyer.
 * TORL_VAL() and TORL_FSUB() check that every row is complete and answer "Ok" or the user's
 * abandon choice.
 */
#include "tournament/Definition.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"
#include "tournament/DefinitionTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tournament {

namespace {

using core::Status;
using meeting::isBlank;
using meeting::padded;
using meeting::trimmed;

// The help topic passed with every message and question raised here.
constexpr char kHelp[] = "Torn_Lar_De";

// A text right-aligned in `width` characters.
std::string rightAligned(const std::string &text, std::size_t width)
{
    // Text that is already as wide or wider comes back whole, not cut: rightAligned("12345", 4)
    // gives "12345".
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string rightAligned(long long value, std::size_t width)
{
    return rightAligned(std::to_string(value), width);
}

// A whole amount through the picture "##,###": six characters, the thousands separated.
std::string amountText(int amount)
{
    // Groups the digits of the absolute value and adds the sign afterwards. A comma goes before
    // each digit whose distance from the end is a multiple of three: "1234567" gets commas at i=1
    // and i=4, giving "1,234,567", and -1234 gives "-1,234".
    const std::string digits = std::to_string(std::abs(amount));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    if (amount < 0)
        grouped = "-" + grouped;
    // Padded to six but never cut, so amounts from 100,000 up come out seven or more characters
    // wide.
    return rightAligned(grouped, 6);
}

bool sameInitials(const std::string &a, const std::string &b)
{
    // Initials compare after trimming, so the four-character padded form kept in a row matches the
    // same initials without padding.
    return trimmed(a) == trimmed(b);
}

} // namespace

// A row counts as holding a player as soon as its initials are not blank.
bool Participant::registered() const
{
    return !isBlank(initials);
}

bool Participant::hasBuyer() const
{
    return !isBlank(buyer);
}

// The checks run in order and only the first failure is reported: 50/30/15/10 passes every sign
// check but sums to 110 and gets the sum message. The fee itself is not checked here.
std::string feesProblem(const Fees &f)
{
    if (f.first < 0)
        return "El premio al 1er lugar no puede ser negativo";
    if (f.second < 0)
        return "El premio al 2do lugar no puede ser negativo";
    if (f.third < 0)
        return "El premio al 3er lugar no puede ser negativo";
    if (f.tax < 0)
        return "El impuesto no puede ser negativo";
    if (f.first + f.second + f.third + f.tax != 100)
        return "La suma de todos los porcentajes no puede ser diferente a 100";
    return {};
}

// Percentages are right-aligned in four characters, lines end in CR LF, and a number "0012" is
// shown as "12".
std::string feesSummary(const std::string &number, const Fees &f)
{
    return "Cuotas y premios del torneo No.:" + withoutLeadingZeros(number)
           + "\r\n\r\nCuota de incripcion: " + amountText(f.fee) + "\r\nPremio al 1er lugar:"
           + rightAligned(f.first, 4) + "%\r\nPremio al 2do lugar:" + rightAligned(f.second, 4)
           + "%\r\nPremio al 3er lugar:" + rightAligned(f.third, 4)
           + "%\r\nImpuestos p/gastos: " + rightAligned(f.tax, 4) + "%\r\n";
}

// A price of 0 and percentages of 0 or 100 are accepted.
std::string auctionProblem(int price, int percent)
{
    if (price < 0)
        return "El importe de la compra no puede ser negativo";
    if (percent < 0 || percent > 100)
        return "El porcentaje de la compra debe estar entre 0 y 100";
    return {};
}

std::string withoutLeadingZeros(const std::string &number)
{
    // Only leading zeros are removed, so "0070" gives "70"; a number made only of zeros gives "0".
    const auto first = number.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : number.substr(first);
}

DefinitionMemory &definitionMemory()
{
    // A function-local static, created on first use and kept for the rest of the run, so its
    // answers carry over from one definition to the next.
    static DefinitionMemory memory;
    return memory;
}

// ---- Definition ---------------------------------------------------------------------------

core::Result<std::unique_ptr<Definition>> Definition::open(const core::Date &today)
{
    // Built with new because the constructor is private.
    std::unique_ptr<Definition> def(new Definition);
    def->m_date = today;
    auto stakes = meeting::loadStakes();
    if (!stakes)
        return stakes.status();
    def->m_stakes = *stakes;
    auto tables = DefinitionTables::open();
    if (!tables)
        return tables.status();
    def->m_tables = std::move(*tables);
    // Both reads need m_tables, so the tables must be open first. An error returns early, and
    // destroying the partly built definition closes whatever tables were opened.
    STORE_RETURN_IF_ERROR(def->readDefaults());
    STORE_RETURN_IF_ERROR(def->readCatalog());
    return def;
}

Definition::~Definition() = default;

Status Definition::readDefaults()
{
    DefinitionTables &tb = *m_tables;
    store::Table &tr = *tb.torneosR;
    // goBottom then reads the last row in this order; that row's number and fees become the
    // defaults.
    STORE_RETURN_IF_ERROR(tr.setOrder(""));
    STORE_RETURN_IF_ERROR(tr.goBottom());
    int last = 0;
    // With an empty table the Fees defaults (fee 0, 45/25/15/15) stay and the number starts at
    // "0001".
    if (!tr.eof()) {
        last = int(tr.getNumber(tb.rTorn));
        // Stored values are rounded to the nearest int, so 44.6 becomes 45.
        m_fees.fee = int(std::lround(tr.getNumber(tb.rInsc)));
        m_fees.first = int(std::lround(tr.getNumber(tb.rPre1)));
        m_fees.second = int(std::lround(tr.getNumber(tb.rPre2)));
        m_fees.third = int(std::lround(tr.getNumber(tb.rPre3)));
        m_fees.tax = int(std::lround(tr.getNumber(tb.rImpu)));
    }
    // Four digits hold at most 9999, so no further number can be made.
    if (last >= 9999)
        return Status::invalidArgument("the tournament numbers end at 9999");
    const std::string digits = std::to_string(last + 1);
    // Left-pads to four digits: a last number of 6 gives "7" and then "0007".
    m_number = std::string(4 - std::min<std::size_t>(digits.size(), 4), '0') + digits;
    return Status::ok();
}

Status Definition::readCatalog()
{
    DefinitionTables &tb = *m_tables;
    store::Table &jg = *tb.jugador;
    // The catalog follows the "STAT" order; initials are kept as stored while names are trimmed.
    STORE_RETURN_IF_ERROR(jg.setOrder("STAT"));
    Status st = jg.goTop();
    // A failed skip ends the loop and is returned, leaving the players read so far in m_catalog.
    while (st && !jg.eof()) {
        m_catalog.push_back(
            {jg.getString(tb.jInic), jg.getTrimmed(tb.jNomb), jg.getNumber(tb.jRati)});
        st = jg.skip(1);
    }
    return st;
}

core::Result<bool> Definition::dateHasGames(const core::Date &date)
{
    return m_tables->hasGames(date);
}

void Definition::startRegistration(int count)
{
    // Any previous rows are discarded, and a negative count gives an empty list, so the numbering
    // loop below does nothing.
    m_participants.assign(std::size_t(std::max(count, 0)), Participant{});
    for (int i = 0; i < count; ++i)
        m_participants[std::size_t(i)].registration = i + 1;
}

int Definition::catalogIndex(const std::string &initials) const
{
    for (std::size_t i = 0; i < m_catalog.size(); ++i)
        if (sameInitials(m_catalog[i].initials, initials))
            return int(i);
    return -1;
}

int Definition::startingChoice(int row) const
{
    const Participant &p = m_participants.at(std::size_t(row));
    if (p.registered())
        return std::max(catalogIndex(p.initials), 0);
    // For each catalog player this scans every row, so the first catalog entry not held by any row
    // wins: rows holding entries 0 and 1 give 2.
    for (std::size_t i = 0; i < m_catalog.size(); ++i) {
        const bool taken = std::any_of(m_participants.begin(), m_participants.end(), [&](auto &q) {
            return q.registered() && sameInitials(q.initials, m_catalog[i].initials);
        });
        if (!taken)
            return int(i);
    }
    return 0;
}

core::Result<double> Definition::performance(const std::string &initials)
{
    const int index = catalogIndex(initials);
    // Initials that are not in the catalog start from a rating of 0.
    double rating = index >= 0 ? m_catalog[std::size_t(index)].rating : 0;
    auto history = m_tables->history(initials);
    if (!history)
        return history.status();
    // The last tournament weighs 1.00 and each earlier one 0.01 less, with no floor.
    const auto &tournaments = *history;
    for (std::size_t back = 0; back < tournaments.size(); ++back) {
        const TournamentPlace &t = tournaments[tournaments.size() - 1 - back];
        // back 0 is the newest entry and weighs 1.00, and back 3 weighs 0.97. Only the upper half
        // scores: with 9 participants 9/2 is 4, so places 1..4 count, and 2nd place in the newest
        // tournament adds (9-2)×1.00 = 7.
        const double weight = double(100 - int(back)) / 100.0;
        // A place of 0 is no place: the tournament was never closed.
        if (t.place >= 1 && t.place <= t.participants / 2)
            rating += (t.participants - t.place) * weight;
    }
    return rating;
}

// The duplicate check skips `row` itself, so a row can keep its own player when edited again. A
// choice outside the catalog returns false with no message. A duplicate or a read error is
// reported before returning false, and performanceOut is then left untouched.
bool Definition::TORL_CPV(int choice, int row, double &performanceOut)
{
    if (choice < 0 || choice >= int(m_catalog.size()))
        return false;
    const std::string &initials = m_catalog[std::size_t(choice)].initials;
    for (std::size_t i = 0; i < m_participants.size(); ++i)
        if (int(i) != row && m_participants[i].registered()
            && sameInitials(m_participants[i].initials, initials)) {
            core::ERROR("Estas duplicando a este participante", kHelp);
            return false;
        }
    auto computed = performance(initials);
    if (!computed) {
        core::ERRSIS(computed.status().toString(), kHelp);
        return false;
    }
    performanceOut = *computed;
    return true;
}

void Definition::choose(int row, int choice, double performanceValue)
{
    Participant &p = m_participants.at(std::size_t(row));
    const CatalogPlayer &player = m_catalog.at(std::size_t(choice));
    // Initials are padded to 4 and names to 30, matching a blank row's widths. Nothing is checked
    // here, so callers pass a choice that TORL_CPV accepted.
    p.initials = padded(player.initials, 4);
    p.name = padded(player.name, 30);
    p.performance = performanceValue;
}

std::string Definition::TORL_VAL()
{
    // Counts the rows with blank initials: 8 rows with 6 filled asks about 2 missing participants.
    const auto missing = std::count_if(m_participants.begin(),
                                       m_participants.end(),
                                       [](const Participant &p) { return !p.registered(); });
    if (missing == 0)
        return "Ok";
    // A true answer means the user chose to abandon, giving "Si".
    const bool abandon = core::QORMSG("NY",
                                      "Aun te faltan " + std::to_string(missing)
                                          + " participantes por capturar. Deseas abandonar el "
                                            "torneo?",
                                      {},
                                      kHelp);
    return abandon ? "Si" : "No";
}

void Definition::orderByPerformance()
{
    // The sort is stable, so equal performances keep their current relative order; `registration`
    // still records each row's original position.
    std::stable_sort(
        m_participants.begin(),
        m_participants.end(),
        [](const Participant &a, const Participant &b) { return a.performance < b.performance; });
}

void Definition::setAuction(int row, const std::string &buyer, int price, int percent)
{
    Participant &p = m_participants.at(std::size_t(row));
    // The buyer is padded to 4 like the initials; price and percent are stored as given.
    p.buyer = padded(buyer, 4);
    p.price = price;
    p.buyerPercent = percent;
}

std::string Definition::TORL_FSUB()
{
    // Stops at the first row without a buyer and asks only about that one; later rows are not
    // looked at.
    for (const Participant &p : m_participants) {
        if (p.hasBuyer())
            continue;
        const bool abandon
            = core::QORMSG("NY",
                           "No se ha indicado el comprador del participante: \""
                               + trimmed(p.initials) + "\". Deseas abandonar el torneo?",
                           {},
                           kHelp);
        return abandon ? "Si" : "No";
    }
    return "Ok";
}

} // namespace tournament
