// TORNEOLS apart from its window: the control of an open tournament, its game capture
// (TLS_CJ), its recompute (TLS_RCT), its club rows and its participants' accounts.

#include "tournament/Control.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Catalogs.h"
#include "meeting/Games.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"
#include "tournament/Schedules.h"
#include "tournament/TournamentFile.h"
#include "tournament/WritersLock.h"

#include <algorithm>
#include <cmath>

namespace tournament {

namespace {

using core::Status;
using store::LOCKR;
using store::Table;

// Help topic passed with every message of the game capture and the recompute; the club rows use
// kClubHelp instead.
constexpr char kHelp[] = "Torn_Lar_Ca_CJT";
constexpr char kClubHelp[] = "Torn_Lar_Ca_CC";
constexpr char kAbnormalEnd[]
    = "La pareja ganadora debe tener mas de 100 tantos para dar por terminado el juego a menos "
      "que sea debido a que el tiempo se agoto.\r\nEstas seguro de dar por terminado este "
      "juego? (Para mayor informacion oprime la tecla [F1])";
constexpr char kLosersAbove[]
    = "Los tantos que los perdedores ganaron no pueden ser mas que los de los ganadores";
constexpr char kNegativeTantos[] = "Los tantos no pueden ser negativos";
// Description that tells the tournament's tax row apart from the games' tax row. Both rows share
// the concept meeting::kTaxConcept.
constexpr char kTournamentTax[] = "ImpuestosTorneo";

// Rounds to the nearest integer, halves away from zero. For example 2.5 gives 3 and -2.5 gives -3.
// Numeric fields read as doubles become ints this way before they are compared or stored.
int whole(double value)
{
    return int(std::lround(value));
}

// Whether `value` fits a numeric field of `width` characters without decimals.
bool fits(long long value, int width)
{
    // most = 10^width. A negative value must leave one character for its sign, so width 3 accepts
    // -99..999 and width 7 accepts -999999..9999999.
    long long most = 1;
    for (int i = 0; i < width; ++i)
        most *= 10;
    return value < most && value > -(most / 10);
}

// The two initials of a pair, trimmed, joined by a slash.
std::string pairText(const std::string &a, const std::string &b)
{
    // For example, "AB  " and "CD  " give "AB/CD". The entry shows winners as players 0 and 1 and
    // losers as players 2 and 3.
    return meeting::trimmed(a) + "/" + meeting::trimmed(b);
}

// The session names the control opens its tables under, in the order it opens them, with
// the tag each keeps current.
struct TableName
{
    const char *table;
    const char *sessionName;
    const char *order;
};
// Order matters. attach() fills its alias and table arrays by the same index. Index 0, the
// players, is the only table opened shared under Access::Exclusive. An empty order is given to
// TorParti and TorneosR because they are only scanned from the top, never sought.
constexpr TableName kTables[] = {
    {"Jugador", "JG", "INIC"},
    {"Juegos", "JS", "FECH"},
    {"IngEgrSe", "IE", "FECH"},
    {"CtasClub", "CC", "FECH"},
    {"TorParti", "TP", ""},
    {"TorneosR", "TR", ""},
};

// Corruption naming "Torneo.INI" when it holds another tournament than `number`.
Status sameTournament(const TournamentFile &file, const std::string &number)
{
    // Guards against a "Torneo.INI" left by, or rewritten for, another tournament. Its tantos and
    // stakes must never be laid over this tournament's games.
    if (file.number == number)
        return Status::ok();
    return Status::corruption(
        tournamentFilePath(), 0, "names the tournament " + file.number + ", not " + number);
}

} // namespace

// Owns everything attach() opens for one Control. Destroying it (release(), a new attach(), or the
// Control's end) closes each alias and removes the session names.
struct Control::Tables
{
    // Aliases under which each table is open. The writes lock records through these with LOCKR.
    std::string jg, js, ie, cc, tp, tr;
    // Work areas of the aliases above. They stay valid only while this Tables keeps the aliases
    // open.
    Table *jugador = nullptr, *juegos = nullptr, *ingEgrSe = nullptr, *ctasClub = nullptr,
          *torParti = nullptr, *torneosR = nullptr;
    // Every alias opened so far, so that the destructor also closes the tables of an attach() that
    // failed half way.
    std::vector<std::string> opened;
    bool named = false;                // the session names JG, JS, ... are this control's
    std::uint32_t tournamentRecno = 0; // the `TorneosR` row

    // Field indices, -1 until lookUpFields() finds them. The prefix tells the table: j Jugador, g
    // Juegos, o IngEgrSe, c CtasClub, p TorParti, r TorneosR.
    int jInic = -1, jNomb = -1;
    int gJsdt = -1, gJust = -1, gImga = -1, gImpe = -1;
    int gJug[4] = {-1, -1, -1, -1};
    int oFech = -1, oInic = -1, oOtin = -1, oOteg = -1;
    int cFech = -1, cConc = -1, cCcon = -1, cIngr = -1;
    int pTorn = -1, pNjug = -1, pRati = -1, pIsub = -1, pComp = -1, pPadc = -1;
    int rTorn = -1, rFech = -1, rNpar = -1, rInsc = -1, rPre[3] = {-1, -1, -1}, rImpu = -1;

    // Session names are removed only when this control set them. A watcher never does, so it
    // cannot erase the names of a window that is editing.
    ~Tables()
    {
        auto &aliases = core::Session::instance().aliases;
        if (named)
            for (const TableName &name : kTables)
                aliases.erase(name.sessionName);
        for (const std::string &alias : opened)
            store::CIERRA(alias);
    }

    Status lookUpFields()
    {
        const struct
        {
            Table *table;
            const char *name;
            int *index;
        } fields[] = {
            {jugador, "INIC", &jInic},    {jugador, "NOMB", &jNomb},
            {juegos, "JSDT", &gJsdt},     {juegos, "JUST", &gJust},
            {juegos, "IMGA", &gImga},     {juegos, "IMPE", &gImpe},
            {juegos, "JUG1", &gJug[0]},   {juegos, "JUG2", &gJug[1]},
            {juegos, "JUG3", &gJug[2]},   {juegos, "JUG4", &gJug[3]},
            {ingEgrSe, "FECH", &oFech},   {ingEgrSe, "INIC", &oInic},
            {ingEgrSe, "OTIN", &oOtin},   {ingEgrSe, "OTEG", &oOteg},
            {ctasClub, "FECH", &cFech},   {ctasClub, "CONC", &cConc},
            {ctasClub, "CCON", &cCcon},   {ctasClub, "INGR", &cIngr},
            {torParti, "TORN", &pTorn},   {torParti, "NJUG", &pNjug},
            {torParti, "RATI", &pRati},   {torParti, "ISUB", &pIsub},
            {torParti, "COMP", &pComp},   {torParti, "PADC", &pPadc},
            {torneosR, "TORN", &rTorn},   {torneosR, "FECH", &rFech},
            {torneosR, "NPAR", &rNpar},   {torneosR, "INSC", &rInsc},
            {torneosR, "PRE1", &rPre[0]}, {torneosR, "PRE2", &rPre[1]},
            {torneosR, "PRE3", &rPre[2]}, {torneosR, "IMPU", &rImpu},
        };
        // Each field must exist before anything is read. The first missing one stops attach() with
        // a corruption status naming that table's file.
        for (const auto &f : fields) {
            *f.index = f.table->fieldIndex(f.name);
            if (*f.index < 0)
                return Status::corruption(
                    f.table->path(), 0, std::string("the table has no field ") + f.name);
        }
        return Status::ok();
    }
};

// m_number is set before attach(), which finds the tournament's rows by it.
core::Result<std::unique_ptr<Control>>
Control::open(const std::string &number, bool look, Access access)
{
    std::unique_ptr<Control> control(new Control);
    control->m_number = number;
    STORE_RETURN_IF_ERROR(control->attach(look, access));
    return control;
}

// A watcher reads the tables through openToRead, takes no writers' lock, and writes nothing.
core::Result<std::unique_ptr<Control>> Control::watch(const std::string &number)
{
    return open(number, true, Access::Watch);
}

// Dropping the tables closes them and clears the session names. While m_tables is null, refresh()
// returns false, which is how the closing gets the tables to itself.
void Control::release()
{
    m_tables.reset();
}

// Shared access with look false: recompute() runs in Mode::Entry. This rewrites the tournament row
// and the tax rows when they differ from what was computed.
core::Status Control::reopen()
{
    return attach(false, Access::Shared);
}

core::Status Control::attach(bool look, Access access)
{
    // Every earlier table, participant row, pending swap and entry is dropped first, so a failed
    // attach() never leaves the old tournament half shown.
    m_tables.reset();
    m_rows.clear();
    m_swapped.clear();
    clearEntry();
    const bool watching = access == Access::Watch;
    // A watcher offers no club rows to edit: it needs no concepts.
    if (!watching) {
        auto concepts = meeting::readConcepts();
        if (!concepts)
            return concepts.status();
        m_concepts = std::move(*concepts);
    }

    m_tables = std::make_unique<Tables>();
    Tables &tb = *m_tables;
    tb.named = !watching;
    std::string *aliasOf[] = {&tb.jg, &tb.js, &tb.ie, &tb.cc, &tb.tp, &tb.tr};
    Table **tableOf[]
        = {&tb.jugador, &tb.juegos, &tb.ingEgrSe, &tb.ctasClub, &tb.torParti, &tb.torneosR};
    auto &aliases = core::Session::instance().aliases;
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        // The players are only read.
        const bool shared = access != Access::Exclusive || i == 0;
        auto alias = watching ? store::openToRead(kTables[i].table)
                              : store::ABREARCHIVO(kTables[i].table, shared);
        if (!alias)
            return alias.status();
        tb.opened.push_back(*alias);
        if (tb.named)
            aliases[kTables[i].sessionName] = *alias;
        *aliasOf[i] = *alias;
        *tableOf[i] = store::area(*alias);
        // Orders used by seeks: Jugador by initials, Juegos, IngEgrSe and CtasClub by date.
        // readParticipants(), otherAmounts(), writeTaxRows() and rowsOfDate() depend on these.
        STORE_RETURN_IF_ERROR((*tableOf[i])->setOrder(kTables[i].order));
    }
    STORE_RETURN_IF_ERROR(tb.lookUpFields());

    // The tournament's row: its date and number of participants.
    Table &r = *tb.torneosR;
    Status st = r.goTop();
    while (st && !r.eof() && tb.tournamentRecno == 0) {
        // The "0" prefix lets an empty number parse as 0 and leaves leading zeros harmless, so
        // "007" becomes "0007", which gives 7. Record number 0 means "not found yet", and the loop
        // stops at the first match.
        if (whole(r.getNumber(tb.rTorn)) == std::stoi("0" + m_number)) {
            tb.tournamentRecno = r.recno();
            m_date = r.getDate(tb.rFech).value_or(core::Date());
            m_npar = whole(r.getNumber(tb.rNpar));
        }
        st = r.skip(1);
    }
    STORE_RETURN_IF_ERROR(st);
    if (tb.tournamentRecno == 0)
        return Status::notFound("the table " + r.baseName() + " has no tournament "
                                + withoutLeadingZeros(m_number));
    STORE_RETURN_IF_ERROR(readParticipants());

    // Load and recompute in Look mode, so nothing is written.
    if (watching) {
        // Without the writers' lock, as refresh() reads: a copy at work is never held up.
        STORE_RETURN_IF_ERROR(load());
        auto computed = recompute(Mode::Look);
        return computed ? Status::ok() : computed.status();
    }
    // The writers' lock on Juegos is held through load() and the recompute. Another copy's step
    // cannot interleave with this first write.
    WritersLock lock(*tb.juegos);
    STORE_RETURN_IF_ERROR(lock.status());
    STORE_RETURN_IF_ERROR(load());
    auto computed = recompute(look ? Mode::Look : Mode::Entry);
    if (!computed)
        return computed.status();
    // A false recompute means fitProblem() refused the values and already told the user. attach()
    // then fails rather than showing values it could not store.
    if (!*computed)
        return Status::invalidArgument("the tournament holds values its tables cannot take");
    return Status::ok();
}

Control::~Control() = default;

// The participants, in registration order; their auction data never changes while the
// tournament is open.
core::Status Control::readParticipants()
{
    // Participants get registration numbers 1, 2, ... in TorParti record order. writeClosing()
    // relies on the same record order to match its k-th row with registration k+1.
    Tables &tb = *m_tables;
    Table &t = *tb.torParti;
    const int number = std::stoi("0" + m_number);
    Status st = t.goTop();
    for (; st && !t.eof(); st = t.skip(1)) {
        if (whole(t.getNumber(tb.pTorn)) != number)
            continue;
        Standing row;
        row.initials = meeting::padded(t.getString(tb.pNjug), 4);
        row.performance = t.getNumber(tb.pRati);
        row.buyer = meeting::padded(t.getString(tb.pComp), 4);
        row.price = whole(t.getNumber(tb.pIsub));
        row.buyerPercent = whole(t.getNumber(tb.pPadc));
        row.registration = int(m_rows.size()) + 1;
        m_rows.push_back(std::move(row));
    }
    STORE_RETURN_IF_ERROR(st);
    for (Standing &row : m_rows) {
        // Looked up by initials through Jugador's INIC order. A participant missing from Jugador
        // gets an empty name.
        auto found = tb.jugador->seek(row.initials);
        if (!found)
            return found.status();
        row.name = *found ? tb.jugador->getTrimmed(tb.jNomb) : std::string();
    }
    return Status::ok();
}

// Reads what the tournament holds now: its games, "Torneo.INI" and its fee and prizes.
core::Status Control::load()
{
    // Games come from the date's Juegos rows. Their tantos and the stakes come from "Torneo.INI",
    // whose k-th entry belongs to the k-th game. The fees come from the TorneosR row found by
    // attach().
    Tables &tb = *m_tables;
    auto stored = meeting::readGames(tb.js, m_date);
    if (!stored)
        return stored.status();
    // The date's rows in record order are the schedule.
    std::vector<TournamentGame> games;
    for (const meeting::GameRow &row : *stored) {
        TournamentGame g;
        g.number = row.number;
        // The participant count is clamped into the range tableOf() knows, so a stored count
        // outside it still yields a table.
        g.table = tableOf(g.number, std::clamp(m_npar, kFewestParticipants, kMostParticipants));
        g.players = row.players;
        g.points = row.points;
        g.justina = row.justina;
        g.winnerAmount = row.winnerAmount;
        g.loserAmount = row.loserAmount;
        g.recno = row.recno;
        games.push_back(std::move(g));
    }
    // The file is read for as many games as the tables hold. A file of another tournament fails
    // below before any of its values are used.
    auto file = readTournamentFile(int(games.size()));
    if (!file)
        return file.status();
    STORE_RETURN_IF_ERROR(sameTournament(*file, m_number));
    for (std::size_t k = 0; k < games.size(); ++k) {
        games[k].tantosWon = file->tantos[k].winners;
        games[k].tantosLost = file->tantos[k].losers;
    }
    m_games = std::move(games);
    m_stakes = file->stakes;
    m_file = std::move(*file);

    Table &r = *tb.torneosR;
    STORE_RETURN_IF_ERROR(r.goTo(tb.tournamentRecno));
    m_fees.fee = whole(r.getNumber(tb.rInsc));
    m_fees.first = whole(r.getNumber(tb.rPre[0]));
    m_fees.second = whole(r.getNumber(tb.rPre[1]));
    m_fees.third = whole(r.getNumber(tb.rPre[2]));
    m_fees.tax = whole(r.getNumber(tb.rImpu));
    return Status::ok();
}

core::Result<std::map<std::string, OtherAmounts>> Control::otherAmounts()
{
    Tables &tb = *m_tables;
    Table &t = *tb.ingEgrSe;
    std::map<std::string, OtherAmounts> other;
    // IngEgrSe is ordered by date, so the seek lands on the date's first row and the loop stops at
    // the first row of another date. A failed seek yields an empty map.
    auto found = t.seek(m_date.dtos());
    if (!found)
        return found.status();
    while (*found && !t.eof() && t.getDate(tb.oFech) == m_date) {
        // A second row of the same player is not his: a seek finds the first.
        other.try_emplace(meeting::padded(t.getString(tb.oInic), 4),
                          OtherAmounts{whole(t.getNumber(tb.oOtin)), whole(t.getNumber(tb.oOteg))});
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return other;
}

// Values the recompute would write that their fields cannot hold: the message that refuses
// them, empty when all fit.
std::string Control::fitProblem() const
{
    // m_fees.tax is 100 minus the three prize percents. Percents summing to 200, for example, make
    // it -100, which needs four characters; 199 gives -99, the lowest that fits.
    if (!fits(m_fees.tax, 3))
        return "La suma de los porcentajes de premios no puede pasar de 199";
    // Added as long long, so two large int taxes cannot overflow before the check.
    const long long tournamentTax = (long long)m_tally.tournament.tax + m_tally.auction.tax;
    if (!fits(tournamentTax, 7) || !fits(m_tally.stakesTax, 7))
        return "Los impuestos del torneo no caben en las cuentas del club";
    return {};
}

// Returns true only when it wrote. Fields already holding the computed fee, prizes and tax are
// left alone, so an unchanged recompute commits nothing.
core::Result<bool> Control::writeTournamentRow()
{
    Tables &tb = *m_tables;
    Table &r = *tb.torneosR;
    STORE_RETURN_IF_ERROR(r.goTo(tb.tournamentRecno));
    const int values[] = {m_fees.fee, m_fees.first, m_fees.second, m_fees.third, m_fees.tax};
    const int fields[] = {tb.rInsc, tb.rPre[0], tb.rPre[1], tb.rPre[2], tb.rImpu};
    bool same = true;
    for (std::size_t i = 0; i < 5; ++i)
        same = same && r.getNumber(fields[i]) == values[i];
    if (same)
        return false;
    // The record stays locked only for the writes. It is unlocked before the write status is
    // checked, so a failed setNumber never leaves it locked.
    STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.tr));
    Status st;
    for (std::size_t i = 0; i < 5 && st; ++i)
        st = r.setNumber(fields[i], values[i]);
    STORE_RETURN_IF_ERROR(LOCKR(0, -1, tb.tr));
    STORE_RETURN_IF_ERROR(st);
    return true;
}

core::Result<bool> Control::writeGames()
{
    Tables &tb = *m_tables;
    Table &t = *tb.juegos;
    bool wrote = false;
    for (const TournamentGame &g : m_games) {
        STORE_RETURN_IF_ERROR(t.goTo(g.recno));
        // The row is compared with the game in memory, players included. Only games that differ
        // are locked and written, and wrote tells the caller whether Juegos needs a commit.
        bool same = t.getNumber(tb.gJsdt) == g.points
                    && t.getLogical(tb.gJust).value_or(false) == g.justina
                    && t.getNumber(tb.gImga) == g.winnerAmount
                    && t.getNumber(tb.gImpe) == g.loserAmount;
        for (std::size_t i = 0; i < 4; ++i)
            same = same && t.getString(tb.gJug[i]) == g.players[i];
        if (same)
            continue;
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.js));
        const Status st = [&]() -> Status {
            for (std::size_t i = 0; i < 4; ++i)
                STORE_RETURN_IF_ERROR(t.setString(tb.gJug[i], g.players[i]));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.gJsdt, g.points));
            STORE_RETURN_IF_ERROR(t.setLogical(tb.gJust, g.justina));
            STORE_RETURN_IF_ERROR(t.setNumber(tb.gImga, g.winnerAmount));
            return t.setNumber(tb.gImpe, g.loserAmount);
        }();
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, tb.js));
        STORE_RETURN_IF_ERROR(st);
        wrote = true;
    }
    return wrote;
}

// The two rows the program keeps for the date in the club's account: "Impuestos" with the
// tax on the games and, after it, "ImpuestosTorneo" with the taxes of the two pots. A
// missing one is appended (also on entry); an existing one takes its amount when writing.
core::Result<bool> Control::writeTaxRows(Mode mode)
{
    Tables &tb = *m_tables;
    Table &t = *tb.ctasClub;
    const std::string day = m_date.dtos();
    std::uint32_t taxRow = 0, tournamentRow = 0;
    // The seek key is the date followed by the tax concept. The loop walks only the date's rows
    // with that concept and keeps the first record of each kind.
    auto found = t.seek(day + meeting::kTaxConcept);
    if (!found)
        return found.status();
    while (*found && !t.eof() && t.getDate(tb.cFech) == m_date
           && t.getString(tb.cCcon) == meeting::kTaxConcept) {
        // Told apart by their descriptions, whichever was made first.
        std::uint32_t &row = t.getTrimmed(tb.cConc) == kTournamentTax ? tournamentRow : taxRow;
        if (row == 0)
            row = t.recno();
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    bool wrote = false;
    // With an existing row, only Mode::Write changes its income, and only when it differs. A
    // missing row is made in any mode that reaches here, through the LOCKR(1, 0) step, and gets
    // the date, description and concept before its income.
    const auto keep = [&](std::uint32_t recno, const char *description, int income) -> Status {
        if (recno != 0) {
            STORE_RETURN_IF_ERROR(t.goTo(recno));
            if (mode != Mode::Write || t.getNumber(tb.cIngr) == income)
                return Status::ok();
            STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.cc));
        } else {
            STORE_RETURN_IF_ERROR(LOCKR(1, 0, tb.cc));
            STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.cc));
        }
        const Status st = [&]() -> Status {
            if (recno == 0) {
                STORE_RETURN_IF_ERROR(t.setDate(tb.cFech, m_date));
                STORE_RETURN_IF_ERROR(t.setString(tb.cConc, description));
                STORE_RETURN_IF_ERROR(t.setString(tb.cCcon, meeting::kTaxConcept));
            }
            return t.setNumber(tb.cIngr, income);
        }();
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, tb.cc));
        wrote = true;
        return st;
    };
    // The games' tax row comes first and the tournament's second. The tournament's income is the
    // tournament tax plus the auction tax, as fitProblem() checked.
    STORE_RETURN_IF_ERROR(keep(taxRow, "Impuestos", m_tally.stakesTax));
    STORE_RETURN_IF_ERROR(
        keep(tournamentRow, kTournamentTax, m_tally.tournament.tax + m_tally.auction.tax));
    return wrote;
}

// `wroteTables`: the step changed a table. Either that or a new content of the file moves the
// change counter, so that the copies showing the tournament read it again.
core::Status Control::writeFile(bool wroteTables)
{
    // The file is rebuilt from memory and keeps the change counter and the shared timer as last
    // read or written.
    TournamentFile file;
    file.number = m_number;
    file.date = m_date;
    file.stakes = m_stakes;
    for (const TournamentGame &g : m_games)
        file.tantos.push_back({g.tantosWon, g.tantosLost});
    file.changes = m_file.changes;
    file.timer = m_file.timer;
    // Nothing is written when the content is unchanged and no table was written. Otherwise the
    // counter rises by one, for example from 5 to 6, so watching copies see a new state.
    if (file == m_file && !wroteTables)
        return Status::ok();
    ++file.changes;
    STORE_RETURN_IF_ERROR(writeTournamentFile(file));
    m_file = std::move(file);
    return Status::ok();
}

core::Result<bool> Control::recompute(Mode mode)
{
    Tables &tb = *m_tables;
    // Derived before every computation. For example, prizes of 50, 30 and 10 percent leave 10
    // percent of tax.
    m_fees.tax = 100 - m_fees.first - m_fees.second - m_fees.third;
    auto other = otherAmounts();
    if (!other)
        return other.status();
    m_tally = computeStandings(m_games, m_rows, m_stakes, m_fees, *other);
    bool wroteTournament = false, wroteGames = false, wroteClub = false;
    // Look writes nothing. Entry writes the tournament row and the tax rows. Write also writes the
    // games. A fit problem refuses before any write and returns false.
    if (mode != Mode::Look) {
        if (const std::string problem = fitProblem(); !problem.empty()) {
            core::ERROR(problem, kHelp);
            return false;
        }
        auto tournamentRow = writeTournamentRow();
        if (!tournamentRow)
            return tournamentRow.status();
        wroteTournament = *tournamentRow;
        if (mode == Mode::Write) {
            auto games = writeGames();
            if (!games)
                return games.status();
            wroteGames = *games;
        }
        auto taxRows = writeTaxRows(mode);
        if (!taxRows)
            return taxRows.status();
        wroteClub = *taxRows;
    }
    // The club rows are read after the tax rows were written, so they list them. The call may also
    // set wroteClub when not in Look mode.
    auto club = meeting::readClubRows(tb.cc, m_date, mode != Mode::Look, &wroteClub);
    if (!club)
        return club.status();
    m_clubRows = std::move(*club);
    // Commits follow all the writes and cover only the tables that changed. writeFile() then moves
    // the change counter when any table, a participant's or club row included, was written.
    if (mode != Mode::Look) {
        if (wroteTournament)
            STORE_RETURN_IF_ERROR(tb.torneosR->commit());
        if (wroteGames)
            STORE_RETURN_IF_ERROR(tb.juegos->commit());
        if (wroteClub)
            STORE_RETURN_IF_ERROR(tb.ctasClub->commit());
        const bool wroteTables = wroteTournament || wroteGames || wroteClub || m_wroteRows;
        m_wroteRows = false;
        STORE_RETURN_IF_ERROR(writeFile(wroteTables));
    }
    // A recompute always ends the game being captured, which is why refresh() does not run while a
    // game is selected.
    clearEntry();
    return true;
}

// Every edit goes through here. It takes the writers' lock, reads the tables afresh, applies the
// pending swaps, then the edit itself, then recomputes and writes. So each edit lands on what
// other copies wrote, never on a stale copy in memory.
core::Result<bool> Control::change(const std::function<core::Status()> &apply)
{
    Tables &tb = *m_tables;
    // A question shown during the step lets the window's timer run: it must not refresh.
    struct Changing
    {
        bool &flag;
        explicit Changing(bool &f)
            : flag(f)
        {
            flag = true;
        }
        // The flag drops when the step ends, on every return path, error returns included.
        ~Changing() { flag = false; }
    } changing(m_changing);
    WritersLock lock(*tb.juegos);
    STORE_RETURN_IF_ERROR(lock.status());
    m_wroteRows = false;
    STORE_RETURN_IF_ERROR(load());
    // The pairs swapped since the last recompute, as they are shown: a swap holds whatever
    // ends the capture.
    applySwaps();
    // An error in the edit returns at once. Nothing has been recomputed, and the lock is let go by
    // its destructor.
    STORE_RETURN_IF_ERROR(apply());
    auto done = recompute(Mode::Write);
    if (done && *done)
        m_swapped.clear();
    // On a refusal the swaps are kept, since they were not written, and the tables' values are
    // read back and shown in Look mode.
    if (done && !*done) {
        // Refused: what the tables hold stands, and is shown.
        STORE_RETURN_IF_ERROR(load());
        applySwaps();
        auto shown = recompute(Mode::Look);
        if (!shown)
            return shown.status();
    }
    return done;
}

core::Result<bool> Control::TLS_RCT(bool write)
{
    // Writing goes through change() with no edit: reload, swaps, full Write recompute. Otherwise
    // it reloads and recomputes in Entry mode, which does not write the games.
    if (write)
        return change([] { return Status::ok(); });
    WritersLock lock(*m_tables->juegos);
    STORE_RETURN_IF_ERROR(lock.status());
    STORE_RETURN_IF_ERROR(load());
    return recompute(Mode::Entry);
}

void Control::clearEntry()
{
    m_entry = GameEntry();
}

void Control::applySwaps()
{
    // Game numbers outside the loaded schedule are skipped, in case another copy changed the
    // number of games.
    for (const auto &[game, players] : m_swapped)
        if (game >= 1 && game <= int(m_games.size()))
            m_games[std::size_t(game - 1)].players = players;
}

void Control::selectGame(int game)
{
    clearEntry();
    // A game out of range leaves the entry as clearEntry() made it, which TLS_CJ treats as nothing
    // selected.
    if (game < 1 || game > int(m_games.size()))
        return;
    const TournamentGame &g = m_games[std::size_t(game - 1)];
    m_entry.JUESEL = game;
    m_entry.PARGAN = pairText(g.players[0], g.players[1]);
    m_entry.PARPER = pairText(g.players[2], g.players[3]);
    m_entry.PTSPAR = g.points;
    m_entry.JUEJUS = g.justina;
    m_entry.TANPGA = g.tantosWon;
    m_entry.TANPPE = g.tantosLost;
}

// Actions: 1 selects `game`; 2 swaps the winning and losing pairs; 3 and 4 check the winners' and
// losers' tantos as their fields are left; 7 saves; 8 marks the game not played; 9 keeps it. Other
// actions, and every action but 1 without a selected game, return true and change nothing.
core::Result<bool> Control::TLS_CJ(int action, int game)
{
    GameEntry &e = m_entry;
    if (action == 1) {
        selectGame(game);
        return true;
    }
    if (e.JUESEL < 1 || e.JUESEL > int(m_games.size()))
        return true;
    const std::size_t selected = std::size_t(e.JUESEL - 1);
    switch (action) {
    case 2: {
        // Positions 0 and 1 are the winners and 2 and 3 the losers. The swap is also recorded in
        // m_swapped so that reloads in change() and refresh() keep showing it until a save writes
        // it.
        std::array<std::string, 4> &p = m_games[selected].players;
        std::swap(p[0], p[2]);
        std::swap(p[1], p[3]);
        m_swapped[e.JUESEL] = p;
        e.PARGAN = pairText(p[0], p[1]);
        e.PARPER = pairText(p[2], p[3]);
        return true;
    }
    case 3:
        if (e.TANPGA < 0) {
            core::ERROR(kNegativeTantos, kHelp);
            return false;
        }
        // Winners' tantos below 101 count as an abnormal end, to be confirmed. For example, 90
        // asks the question. With 101 or more, losers may not exceed winners, so 120 against 130
        // is refused.
        if (e.TANPGA < 101) {
            // An abnormal end confirmed is checked against the losers' tantos in their own
            // field and at "Aceptar".
            e.FINANO = core::QORMSG("NY", kAbnormalEnd, "Finalizacion anormal del juego", kHelp);
            if (!e.FINANO)
                return false;
        } else if (e.TANPPE > e.TANPGA) {
            core::ERROR(kLosersAbove, kHelp);
            return false;
        }
        // Points are derived from the two tantos and shown at once.
        e.PTSPAR = pointsFromTantos(e.TANPGA, e.TANPPE);
        return true;
    case 4:
        if (e.TANPPE < 0) {
            core::ERROR(kNegativeTantos, kHelp);
            return false;
        }
        if (e.TANPPE > e.TANPGA) {
            core::ERROR(kLosersAbove, kHelp);
            return false;
        }
        e.PTSPAR = pointsFromTantos(e.TANPGA, e.TANPPE);
        return true;
    case 7: {
        if (e.TANPGA < 0 || e.TANPPE < 0) {
            core::ERROR(kNegativeTantos, kHelp);
            return false;
        }
        // A confirmation given when leaving the winners' field is not asked again. Otherwise it is
        // asked now.
        if (!e.FINANO && e.TANPGA < 101
            && !core::QORMSG(
                "NY", kAbnormalEnd, "CONFIRMA la finalizacion anormal del juego", kHelp))
            return false;
        if (e.TANPPE > e.TANPGA) {
            core::ERROR(kLosersAbove, kHelp);
            return false;
        }
        // A saved game was played: its points follow from the tantos, even when neither
        // field was left before "Aceptar".
        e.PTSPAR = pointsFromTantos(e.TANPGA, e.TANPPE);
        // The entry is copied, and `selected` indexes m_games after change() reloads it. The
        // date's rows keep their record order, so the index still names the same game.
        const GameEntry saved = e;
        return change([this, selected, saved] {
            TournamentGame &g = m_games[selected];
            g.points = saved.PTSPAR;
            g.justina = saved.JUEJUS;
            g.tantosWon = saved.TANPGA;
            g.tantosLost = saved.TANPPE;
            return Status::ok();
        });
    }
    case 8:
        core::QORMSG("IN",
                     "De acuerdo a tus instrucciones, este juego se ha definido como NO JUGADO",
                     "Juego NO JUGADO",
                     kHelp);
        // A game not played gets zero points, tantos and amounts. The informative message's answer
        // is not used.
        return change([this, selected] {
            TournamentGame &g = m_games[selected];
            g.points = 0;
            g.justina = false;
            g.tantosWon = g.tantosLost = 0;
            g.winnerAmount = g.loserAmount = 0;
            return Status::ok();
        });
    case 9:
        core::QORMSG("IN",
                     "De acuerdo a tus instrucciones, este juego NO se ha modificado",
                     "Juego NO MODIFICADO",
                     kHelp);
        // Even without an edit, change() reloads, applies the pending swaps and writes them, so a
        // swap is stored by whichever choice ends the capture.
        return change([] { return Status::ok(); });
    default:
        return true;
    }
}

core::Result<bool> Control::setStake(int points, bool loser, int amount)
{
    // Stake points run 1 to 3 and map to index 0 to 2. Other values refuse without touching
    // anything.
    if (points < 1 || points > 3)
        return false;
    return change([this, points, loser, amount] {
        (loser ? m_stakes.losers : m_stakes.winners)[std::size_t(points - 1)] = amount;
        return Status::ok();
    });
}

core::Result<bool> Control::setFee(int fee)
{
    return change([this, fee] {
        m_fees.fee = fee;
        return Status::ok();
    });
}

core::Result<bool> Control::setShare(int place, int percent)
{
    if (place < 1 || place > 3)
        return false;
    // Place 1, 2 or 3 sets the first, second or third prize percent. recompute() then derives the
    // tax from the three percents.
    return change([this, place, percent] {
        (place == 1 ? m_fees.first : place == 2 ? m_fees.second : m_fees.third) = percent;
        return Status::ok();
    });
}

// A negative row is an addition, which needs at least one concept. Existing rows with a blank
// concept or the tax concept cannot be edited, since writeTaxRows() keeps the tax rows.
std::string Control::clubRowProblem(int row, bool report)
{
    std::string problem;
    if (row < 0 && m_concepts.empty())
        problem = "Antes de agregar renglones a las cuentas de la reunion defina al menos un "
                  "concepto en el catalogo de conceptos";
    if (row >= 0 && row < int(m_clubRows.size())) {
        const std::string &key = m_clubRows[std::size_t(row)].conceptKey;
        if (meeting::isBlank(key) || key == meeting::kTaxConcept)
            problem = "Este renglon no puede ser editado";
    }
    if (report && !problem.empty())
        core::ERROR(problem, kClubHelp);
    return problem;
}

meeting::ClubListRow Control::clubRowDraft(int row) const
{
    if (row >= 0 && row < int(m_clubRows.size()))
        return m_clubRows[std::size_t(row)];
    meeting::ClubListRow draft;
    draft.date = m_date;
    // An addition starts on the tournament's date with 15 spaces of description and the first
    // concept of the catalog, or none when it is empty.
    draft.description = std::string(15, ' ');
    if (!m_concepts.empty())
        draft.conceptKey = m_concepts.front().key;
    return draft;
}

core::Status Control::finishClubRow(int row, bool accepted, const meeting::ClubListRow &values)
{
    const bool editing = row >= 0 && row < int(m_clubRows.size());
    const std::uint32_t recno = editing ? m_clubRows[std::size_t(row)].recno : 0;
    // Cancelled entries, and listed rows with no record, write nothing but still pass through
    // change(), so the window shows what the tables hold now.
    auto done = change([&]() -> Status {
        if (!accepted || (editing && recno == 0))
            return Status::ok();
        // An unknown concept is reported and stored nothing. The step still recomputes.
        if (const std::string problem = meeting::conceptProblem(m_concepts, values.conceptKey);
            !problem.empty()) {
            core::ERROR(problem, kClubHelp);
            return Status::ok();
        }
        meeting::ClubRow store;
        store.date = m_date;
        store.description = values.description;
        store.conceptKey = values.conceptKey;
        store.quantity = values.quantity;
        store.income = values.income;
        store.expense = values.expense;
        auto stored = meeting::storeClubRow(m_tables->cc, recno, store);
        // An addition left blank stores nothing.
        m_wroteRows = recno != 0 || (stored && *stored != 0);
        return stored ? Status::ok() : stored.status();
    });
    return done ? Status::ok() : done.status();
}

TournamentAccount Control::account(int row) const
{
    TournamentAccount a;
    // An out-of-range row yields an empty account.
    if (row < 0 || row >= int(m_rows.size()))
        return a;
    const Standing &me = m_rows[std::size_t(row)];
    a.initials = me.initials;
    a.name = me.name;
    // Only played games count. A participant in position 0 or 1 collects the winners' amount, and
    // one in position 2 or 3 pays the losers' amount.
    for (const TournamentGame &g : m_games) {
        if (!g.played())
            continue;
        const auto at = std::find(g.players.begin(), g.players.end(), me.initials);
        if (at == g.players.end())
            continue;
        const bool winner = at - g.players.begin() < 2;
        a.games.push_back({g, winner, winner ? g.winnerAmount : 0, winner ? 0 : g.loserAmount});
        a.gamesWon += a.games.back().collected;
        a.gamesLost += a.games.back().paid;
    }
    // A part of an auctioned participant, his own or his buyer's, of his price and of the
    // auction prize of his place when he is among the first three: the parts the
    // standings count.
    const auto auctionRow = [this](const Standing &p, bool own) {
        const Split price = auctionSplit(m_rows, p, p.price);
        const int prize
            = p.place >= 1 && p.place <= 3 ? m_tally.auction.prizes[std::size_t(p.place - 1)] : 0;
        const Split prizes = auctionSplit(m_rows, p, prize);
        TournamentAccount::Auction line{p.initials, p.price};
        // The participant keeps what the buyer did not take. For example, a buyer's 40 percent
        // leaves 60 percent to the participant, and price and prize are split the same way by
        // auctionSplit().
        line.percent = own ? 100 - p.buyerPercent : p.buyerPercent;
        line.cost = own ? price.participant : price.buyer;
        line.prize = own ? prizes.participant : prizes.buyer;
        return line;
    };
    // The participant's own line comes first, then one line for each participant this one bought.
    a.auction.push_back(auctionRow(me, true));
    for (const Standing &p : m_rows)
        if (p.buyer == me.initials)
            a.auction.push_back(auctionRow(p, false));
    a.tournamentPrize = me.tournamentPrize;
    a.fee = me.fee;
    a.auctionPrize = me.auctionPrize;
    a.auctionPurchases = me.auctionPurchases;
    a.otherIncome = me.otherIncome;
    a.otherExpense = me.otherExpense;
    return a;
}

core::Status Control::storeOtherAmounts(int row, int income, int expense)
{
    if (row < 0 || row >= int(m_rows.size()))
        return Status::ok();
    const std::string initials = m_rows[std::size_t(row)].initials;
    // The participant's other income and expense are stored inside a change() step, so the
    // standings are recomputed with them. m_wroteRows makes the file's counter move.
    auto done = change([&] {
        m_wroteRows = true;
        return meeting::storeOtherAmounts(m_tables->ie, m_date, initials, income, expense);
    });
    return done ? Status::ok() : done.status();
}

int Control::unplayedGames() const
{
    return int(std::count_if(
        m_games.begin(), m_games.end(), [](const TournamentGame &g) { return !g.played(); }));
}

std::string Control::closingProblem(ClosingMode mode) const
{
    // Erasing writes no amounts, so nothing has to fit.
    if (mode == ClosingMode::Erase)
        return {};
    if (std::string problem = fitProblem(); !problem.empty())
        return problem;
    for (const Standing &row : m_rows) {
        // Totals go into 7-character fields, so -999999 to 9999999 fit. A complete closing also
        // stores each tantos difference in 6 characters, so -99999 to 999999 fit.
        if (!fits(row.totalIncome, 7) || !fits(row.totalExpense, 7))
            return "El dinero de " + meeting::trimmed(row.initials)
                   + " en el torneo no cabe en sus cuentas de la reunion";
        if (mode == ClosingMode::Complete && !fits(row.tantosWon - row.tantosLost, 6))
            return "La diferencia de tantos de " + meeting::trimmed(row.initials)
                   + " no cabe en el registro del torneo";
    }
    return {};
}

// Called with the tables held alone and already checked by closingProblem(). Each table's changes
// are committed and packed only at the end, and any error returns at once, leaving the caller to
// put a backup back.
core::Status Control::writeClosing(ClosingMode mode)
{
    Tables &tb = *m_tables;
    const bool complete = mode == ClosingMode::Complete;
    const bool erase = mode == ClosingMode::Erase;
    const std::string day = m_date.dtos();
    // Each record is locked only for its deletion, and is unlocked before the deletion's status is
    // checked.
    const auto removeRows
        = [](Table &t, const std::string &alias, const std::vector<std::uint32_t> &rows) -> Status {
        for (std::uint32_t recno : rows) {
            STORE_RETURN_IF_ERROR(t.goTo(recno));
            STORE_RETURN_IF_ERROR(LOCKR(1, -1, alias));
            const Status st = t.deleteRecord();
            STORE_RETURN_IF_ERROR(LOCKR(0, -1, alias));
            STORE_RETURN_IF_ERROR(st);
        }
        return Status::ok();
    };
    // The rows of the date, in tag order, that `chosen` takes (the row is current).
    const auto rowsOfDate
        = [&day](Table &t,
                 int dateField,
                 const std::function<bool()> &chosen) -> core::Result<std::vector<std::uint32_t>> {
        std::vector<std::uint32_t> rows;
        auto found = t.seek(day);
        if (!found)
            return found.status();
        while (*found && !t.eof() && t.getDate(dateField).value_or(core::Date()).dtos() == day) {
            if (chosen())
                rows.push_back(t.recno());
            STORE_RETURN_IF_ERROR(t.skip(1));
        }
        return rows;
    };
    std::vector<Table *> changed;

    // The tournament's row.
    if (!complete) {
        // Only a complete closing keeps the tournament's row. A meeting or an erase removes it.
        STORE_RETURN_IF_ERROR(removeRows(*tb.torneosR, tb.tr, {tb.tournamentRecno}));
        changed.push_back(tb.torneosR);
    }

    // Its participants: their places and tantos differences, or their rows gone. The k-th
    // row of the tournament is the participant registered k-th.
    {
        Table &t = *tb.torParti;
        const int number = std::stoi("0" + m_number);
        std::vector<std::uint32_t> rows;
        Status st = t.goTop();
        for (; st && !t.eof(); st = t.skip(1))
            if (whole(t.getNumber(tb.pTorn)) == number)
                rows.push_back(t.recno());
        STORE_RETURN_IF_ERROR(st);
        if (complete) {
            // Fields only the closing uses are looked up here rather than in lookUpFields().
            const int lugt = t.fieldIndex("LUGT"), dtan = t.fieldIndex("DTAN");
            if (lugt < 0 || dtan < 0)
                return Status::corruption(t.path(), 0, "the table has no field LUGT or DTAN");
            for (std::size_t k = 0; k < rows.size(); ++k) {
                // The k-th TorParti row of the tournament gets the place and tantos difference of
                // the participant registered k-th. A row with no such participant is left alone.
                const auto row = std::find_if(m_rows.begin(), m_rows.end(), [k](const Standing &r) {
                    return r.registration == int(k) + 1;
                });
                if (row == m_rows.end())
                    continue;
                STORE_RETURN_IF_ERROR(t.goTo(rows[k]));
                STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.tp));
                const Status written = [&]() -> Status {
                    STORE_RETURN_IF_ERROR(t.setNumber(lugt, row->place));
                    return t.setNumber(dtan, row->tantosWon - row->tantosLost);
                }();
                STORE_RETURN_IF_ERROR(LOCKR(0, -1, tb.tp));
                STORE_RETURN_IF_ERROR(written);
            }
        } else {
            STORE_RETURN_IF_ERROR(removeRows(t, tb.tp, rows));
        }
        changed.push_back(tb.torParti);
    }

    // The club's rows of the date: all of them go, or its two tax rows take what this
    // closing computed (made when missing), so that they answer to the participants' money
    // written below: the club keeps the taxes of the games kept and of both pots.
    if (erase) {
        Table &t = *tb.ctasClub;
        auto rows = rowsOfDate(t, tb.cFech, [] { return true; });
        if (!rows)
            return rows.status();
        STORE_RETURN_IF_ERROR(removeRows(t, tb.cc, *rows));
        changed.push_back(tb.ctasClub);
    } else {
        // The tax rows are rewritten here. CtasClub is committed directly, without a pack, because
        // it is not added to `changed` in this case.
        auto taxRows = writeTaxRows(Mode::Write);
        if (!taxRows)
            return taxRows.status();
        if (*taxRows)
            STORE_RETURN_IF_ERROR(tb.ctasClub->commit());
    }

    // Every participant's money of the date, or every row of the date gone.
    if (erase) {
        auto rows = rowsOfDate(*tb.ingEgrSe, tb.oFech, [] { return true; });
        if (!rows)
            return rows.status();
        STORE_RETURN_IF_ERROR(removeRows(*tb.ingEgrSe, tb.ie, *rows));
    } else {
        // Each participant's income and expense of the date are replaced by the tournament totals.
        for (const Standing &row : m_rows)
            STORE_RETURN_IF_ERROR(meeting::storeOtherAmounts(
                tb.ie, m_date, row.initials, row.totalIncome, row.totalExpense));
    }
    changed.push_back(tb.ingEgrSe);

    // The games: those never played go, or all of them.
    if (!complete) {
        Table &t = *tb.juegos;
        const int fech = t.fieldIndex("FECH");
        if (fech < 0)
            return Status::corruption(t.path(), 0, "the table has no field FECH");
        // A meeting deletes only the games with zero points. An erase deletes every game of the
        // date.
        auto rows = rowsOfDate(t, fech, [&] { return erase || whole(t.getNumber(tb.gJsdt)) == 0; });
        if (!rows)
            return rows.status();
        STORE_RETURN_IF_ERROR(removeRows(t, tb.js, *rows));
        changed.push_back(tb.juegos);
    }

    // Commit, then pack, in the order the tables were changed.
    for (Table *t : changed) {
        STORE_RETURN_IF_ERROR(t->commit());
        STORE_RETURN_IF_ERROR(t->pack());
    }
    return Status::ok();
}

core::Status Control::shareTimer(const SharedTimer &timer)
{
    // Under the writers' lock, the file is read again, so another copy's games and tantos written
    // since are kept. Only the timer is replaced, and the change counter stays as read.
    WritersLock lock(*m_tables->juegos);
    STORE_RETURN_IF_ERROR(lock.status());
    // Read again: another copy may have written the file since this one last did.
    auto file = readTournamentFile(int(m_games.size()));
    if (!file)
        return file.status();
    STORE_RETURN_IF_ERROR(sameTournament(*file, m_number));
    if (file->timer == timer)
        return Status::ok();
    file->timer = timer;
    STORE_RETURN_IF_ERROR(writeTournamentFile(*file));
    // Only the timer is taken into memory. The next writeFile() carries it along with this copy's
    // other values.
    m_file.timer = timer;
    return Status::ok();
}

core::Result<bool> Control::refresh()
{
    // Nothing to read while the tables are let go (the closing has them).
    if (m_entry.JUESEL > 0 || m_changing || !m_tables)
        return false;
    // Without the writers' lock: a copy at work never holds up this one's window, and what
    // is read half way through its step is read whole at the next refresh.
    const auto games = m_games;
    // Snapshots of what is shown, compared after the reload to tell the window whether to redraw.
    const auto rows = m_rows;
    const auto club = m_clubRows;
    const auto stakes = m_stakes;
    const auto fees = m_fees;
    const auto tally = m_tally;
    STORE_RETURN_IF_ERROR(load());
    applySwaps();
    // Look mode writes nothing, so a refresh never commits or moves the change counter.
    auto computed = recompute(Mode::Look);
    if (!computed)
        return computed.status();
    // True when anything shown differs. Swapped pairs are applied first, so pending swaps alone do
    // not count as a difference.
    return games != m_games || rows != m_rows || club != m_clubRows || !(stakes == m_stakes)
           || !(fees == m_fees) || !(tally == m_tally);
}

} // namespace tournament
