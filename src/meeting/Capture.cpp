/*
 * Drives the game capture screen of one meeting date. It opens seven tables, publishes their
 * aliases in the session, and keeps in memory the meeting's games, participants with their
 * accounts and ratings, club account rows and the stakes in force. reload() rebuilds all of that
 * from the tables after every change. CAPJUEDNJ resolves the four initials of a game, CAPJUERRG
 * loads a stored game into the entry, and CAPJUEVGR stores it, then recomputes ratings, refreshes
 * the tax row and reloads. Every writing step holds the writers' lock of Juegos through
 * WritersGate, whose shared depth lets nested steps lock once, and tournament dates are refused
 * for any change.
 */
#include "meeting/Capture.h"

#include "club/Ratings.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/Text.h"
#include "meeting/Catalogs.h"
#include "meeting/Games.h"
#include "meeting/Text.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace meeting {

namespace {

using core::Status;
using store::LOCKR;
using store::Table;

constexpr char kHelp[] = "Actu_CEJ_CJ";
constexpr char kTournamentText[] = "Los datos de un torneo aqui no pueden ser modificados";
constexpr char kBlankName[] = " ";
constexpr char kNoDateText[] = "Teclea primero la fecha de la reunion";

int whole(double value)
{
    return int(std::lround(value));
}

// The session names the capture opens its tables under, in the order it opens them.
struct TableName
{
    const char *table;
    const char *sessionName;
};
// The order of this table must match the aliasOf and tableOf arrays in open(), which are filled by
// position.
constexpr TableName kTables[] = {
    {"TorneosR", "TORNEOSR"},
    {"TorParti", "TORPARTI"},
    {"Jugador", "JUGADOR"},
    {"IngEgrSe", "INGEGRSE"},
    {"CtasClub", "CTASCLUB"},
    {"Ratings", "RATINGS"},
    {"Juegos", "JUEGOS"},
};

void showTournamentRefusal()
{
    core::QORMSG("AL", kTournamentText, "Operacion no valida", kHelp);
}

} // namespace

// The open tables and their field numbers, looked up once.
struct Capture::Tables
{
    // The alias of each table as ABREARCHIVO returned it, and the work area that alias resolves
    // to. The field numbers below are valid only after lookUpFields.
    std::string torneosR, torParti, jugador, ingEgrSe, ctasClub, ratings, juegos;
    Table *tTorneosR = nullptr, *tTorParti = nullptr, *tJugador = nullptr, *tIngEgrSe = nullptr,
          *tCtasClub = nullptr, *tRatings = nullptr, *tJuegos = nullptr;
    // Holds only the aliases that opened successfully, so a failure part-way through open() closes
    // just those.
    std::vector<std::string> opened; // aliases, to close
    // Count of WritersGate objects alive on these tables; only the outermost gate locks and
    // unlocks.
    int gateDepth = 0;

    // Juegos fields
    int gFech = -1, gJsdt = -1, gJust = -1, gImga = -1, gImpe = -1;
    int gJug[4] = {-1, -1, -1, -1};
    // Jugador
    int pInic = -1, pNomb = -1, pStat = -1;
    // Ratings
    int rNjug = -1, rFech = -1, rNses = -1, rRati = -1;
    // IngEgrSe
    int oFech = -1, oInic = -1, oOtin = -1, oOteg = -1;
    // CtasClub
    int cFech = -1, cConc = -1, cCcon = -1, cCant = -1, cIngr = -1, cEgre = -1, cSldo = -1;
    // TorneosR, TorParti
    int tFech = -1, tTorn = -1, pTorn = -1, pNjug = -1, pRati = -1, pDtan = -1;

    // Every session key of kTables is erased, whether its table opened or not, and then each
    // opened alias is closed. This also runs when open() fails after the tables were created,
    // because the Capture that owns them is destroyed.
    ~Tables()
    {
        auto &aliases = core::Session::instance().aliases;
        for (const TableName &name : kTables)
            aliases.erase(name.sessionName);
        for (const std::string &alias : opened)
            store::CIERRA(alias);
    }

    Status field(Table *t, const char *name, int &index)
    {
        index = t->fieldIndex(name);
        // A missing field is reported as corruption of the table file rather than as a bad
        // argument.
        if (index < 0)
            return Status::corruption(t->path(), 0, std::string("the table has no field ") + name);
        return Status::ok();
    }

    // Requires every table pointer to be set, and stops at the first missing field.
    Status lookUpFields()
    {
        STORE_RETURN_IF_ERROR(field(tJuegos, "FECH", gFech));
        STORE_RETURN_IF_ERROR(field(tJuegos, "JSDT", gJsdt));
        STORE_RETURN_IF_ERROR(field(tJuegos, "JUST", gJust));
        STORE_RETURN_IF_ERROR(field(tJuegos, "IMGA", gImga));
        STORE_RETURN_IF_ERROR(field(tJuegos, "IMPE", gImpe));
        const char *jug[] = {"JUG1", "JUG2", "JUG3", "JUG4"};
        for (int i = 0; i < 4; ++i)
            STORE_RETURN_IF_ERROR(field(tJuegos, jug[i], gJug[i]));
        STORE_RETURN_IF_ERROR(field(tJugador, "INIC", pInic));
        STORE_RETURN_IF_ERROR(field(tJugador, "NOMB", pNomb));
        STORE_RETURN_IF_ERROR(field(tJugador, "STAT", pStat));
        STORE_RETURN_IF_ERROR(field(tRatings, "NJUG", rNjug));
        STORE_RETURN_IF_ERROR(field(tRatings, "FECH", rFech));
        STORE_RETURN_IF_ERROR(field(tRatings, "NSES", rNses));
        STORE_RETURN_IF_ERROR(field(tRatings, "RATI", rRati));
        STORE_RETURN_IF_ERROR(field(tIngEgrSe, "FECH", oFech));
        STORE_RETURN_IF_ERROR(field(tIngEgrSe, "INIC", oInic));
        STORE_RETURN_IF_ERROR(field(tIngEgrSe, "OTIN", oOtin));
        STORE_RETURN_IF_ERROR(field(tIngEgrSe, "OTEG", oOteg));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "FECH", cFech));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "CONC", cConc));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "CCON", cCcon));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "CANT", cCant));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "INGR", cIngr));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "EGRE", cEgre));
        STORE_RETURN_IF_ERROR(field(tCtasClub, "SLDO", cSldo));
        STORE_RETURN_IF_ERROR(field(tTorneosR, "FECH", tFech));
        STORE_RETURN_IF_ERROR(field(tTorneosR, "TORN", tTorn));
        STORE_RETURN_IF_ERROR(field(tTorParti, "TORN", pTorn));
        STORE_RETURN_IF_ERROR(field(tTorParti, "NJUG", pNjug));
        STORE_RETURN_IF_ERROR(field(tTorParti, "RATI", pRati));
        return field(tTorParti, "DTAN", pDtan);
    }
};

namespace {

// Every copy storing games, account rows or balances of a meeting holds the writers' lock of
// `Juegos` for the whole step (look up, append, recompute, reload), so two copies never
// both append a meeting's tax row nor compute its ratings from half of each other's work.
class WritersGate
{
public:
    WritersGate(Table &table, int &depth)
        : m_table(table)
        , m_depth(depth)
    {
        // Locks only when the count goes from 0 to 1. An inner gate keeps an ok status and relies
        // on the outer gate's lock.
        if (m_depth++ == 0)
            m_status = m_table.lockWriters();
    }
    ~WritersGate()
    {
        // Unlocks only in the gate that took the lock, and only if that lock succeeded.
        if (--m_depth == 0 && m_status)
            m_table.unlockWriters();
    }
    const Status &status() const { return m_status; }

private:
    Table &m_table;
    int &m_depth;
    Status m_status = Status::ok();
};

} // namespace

core::Result<std::unique_ptr<Capture>> Capture::open(std::optional<core::Date> date)
{
    core::Session &session = core::Session::instance();
    // ESTORNEO is cleared before anything is opened, and reload sets it again for a tournament
    // date.
    session.ESTORNEO = false;
    std::unique_ptr<Capture> capture(new Capture);
    auto stakes = loadStakes();
    if (!stakes)
        return stakes.status();
    // Both start as the loaded stakes. reload then overrides m_inForce level by level from the
    // meeting's games.
    capture->m_current = *stakes;
    capture->m_inForce = *stakes;

    auto concepts = readConcepts();
    if (!concepts)
        return concepts.status();
    capture->m_concepts = std::move(*concepts);

    capture->m_tables = std::make_unique<Tables>();
    Tables &tb = *capture->m_tables;
    std::string *aliasOf[] = {&tb.torneosR,
                              &tb.torParti,
                              &tb.jugador,
                              &tb.ingEgrSe,
                              &tb.ctasClub,
                              &tb.ratings,
                              &tb.juegos};
    Table **tableOf[] = {&tb.tTorneosR,
                         &tb.tTorParti,
                         &tb.tJugador,
                         &tb.tIngEgrSe,
                         &tb.tCtasClub,
                         &tb.tRatings,
                         &tb.tJuegos};
    // On any failure the partly built Capture is destroyed, and its Tables destructor closes what
    // was opened.
    for (std::size_t i = 0; i < std::size(kTables); ++i) {
        auto alias = store::ABREARCHIVO(kTables[i].table);
        if (!alias)
            return alias.status();
        tb.opened.push_back(*alias);
        *aliasOf[i] = *alias;
        *tableOf[i] = store::area(*alias);
        session.aliases[kTables[i].sessionName] = *alias;
    }
    STORE_RETURN_IF_ERROR(tb.lookUpFields());
    // Jugador stays in INIC order for lookups by initials. The other tables are ordered by date so
    // they can be sought by the date text.
    STORE_RETURN_IF_ERROR(tb.tJugador->setOrder("INIC"));
    STORE_RETURN_IF_ERROR(tb.tJuegos->setOrder("FECH"));
    STORE_RETURN_IF_ERROR(tb.tRatings->setOrder("FECH"));
    STORE_RETURN_IF_ERROR(tb.tIngEgrSe->setOrder("FECH"));
    STORE_RETURN_IF_ERROR(tb.tCtasClub->setOrder("FECH"));

    if (date) {
        capture->m_date = *date;
    } else {
        // With no date given, the last game's date in FECH order is used. With no games at all the
        // date stays empty and the screen opens blank.
        STORE_RETURN_IF_ERROR(tb.tJuegos->goBottom());
        if (!tb.tJuegos->eof())
            capture->m_date = tb.tJuegos->getDate(tb.gFech).value_or(core::Date());
    }
    STORE_RETURN_IF_ERROR(capture->reload());
    return capture;
}

Capture::~Capture()
{
    core::Session::instance().ESTORNEO = false;
}

core::Status Capture::setDate(const core::Date &date)
{
    m_date = date;
    return reload();
}

core::Status Capture::reload(Navigation navigation)
{
    Tables &tb = *m_tables;
    // The gate keeps other copies from writing while the meeting is read, and only nests when
    // reload runs inside a storing step.
    WritersGate gate(*tb.tJuegos, tb.gateDepth);
    STORE_RETURN_IF_ERROR(gate.status());

    m_participants.clear();
    m_games.clear();
    m_accounts.clear();
    m_clubRows.clear();
    m_tax = 0;
    m_meetingNumber = 0;
    m_tournamentNumber = 0;

    // The players with a short key are always listed, in short-key order.
    {
        Table &t = *tb.tJugador;
        // Participants with a quick key sort first in STAT order. Reading stops at the first STAT
        // equal to "|", and each player before it is listed with that STAT as quick key and an
        // empty account.
        STORE_RETURN_IF_ERROR(t.setOrder("STAT"));
        Status st = t.goTop();
        while (st && !t.eof()) {
            const std::string stat = t.getString(tb.pStat);
            if (stat == "|")
                break;
            m_participants.push_back({stat, t.getString(tb.pInic), t.getTrimmed(tb.pNomb)});
            AccountRow row;
            row.initials = t.getString(tb.pInic);
            m_accounts.push_back(row);
            st = t.skip(1);
        }
        // INIC order is restored before the loop's error is reported, because later seeks on
        // Jugador are by initials.
        STORE_RETURN_IF_ERROR(t.setOrder("INIC"));
        STORE_RETURN_IF_ERROR(st);
    }

    // Navigation moves m_date before anything is read for it.
    if (navigation != Navigation::None)
        STORE_RETURN_IF_ERROR(navigate(navigation));

    std::vector<std::string> missing;
    STORE_RETURN_IF_ERROR(tallyGames(missing));
    // The next new game is numbered one past the count of games read.
    m_gameNumber = int(m_games.size()) + 1;
    STORE_RETURN_IF_ERROR(fetchAccounts(missing));
    // Damaged data is reported and the meeting still shown, its unknown players unnamed.
    for (const std::string &initials : missing)
        core::ERRSIS("Funcion: CapJueNSe(). No se encontro al jugador con iniciales: \"" + initials
                     + "\"");

    // A tournament date is shown, never changed, here.
    m_tournament = false;
    if (!m_date.isEmpty()) {
        // TorneosR is scanned from the top row by row. The first row dated m_date marks the date
        // as a tournament and gives its number.
        Table &t = *tb.tTorneosR;
        Status st = t.goTop();
        while (st && !t.eof()) {
            if (t.getDate(tb.tFech) == m_date) {
                m_tournament = true;
                m_tournamentNumber = whole(t.getNumber(tb.tTorn));
                break;
            }
            st = t.skip(1);
        }
        STORE_RETURN_IF_ERROR(st);
    }
    core::Session::instance().ESTORNEO = m_tournament;
    if (m_tournament) {
        m_meetingNumber = m_tournamentNumber;
        STORE_RETURN_IF_ERROR(tournamentAccounts());
    }

    // Ranking order is points difference first, then games difference, tantos difference and
    // rating after. stable_sort keeps the listing order for full ties.
    std::stable_sort(m_accounts.begin(), m_accounts.end(), [](const auto &a, const auto &b) {
        if (a.pointsDiff != b.pointsDiff)
            return a.pointsDiff > b.pointsDiff;
        if (a.gamesDiff != b.gamesDiff)
            return a.gamesDiff > b.gamesDiff;
        if (a.tantosDiff != b.tantosDiff)
            return a.tantosDiff > b.tantosDiff;
        return a.ratingAfter > b.ratingAfter;
    });

    STORE_RETURN_IF_ERROR(rebuildClubRows());

    // The stakes in force: the meeting's last game of each level decides that level.
    m_inForce = m_current;
    // Each game overwrites its level, so the last game in m_games decides it, and games outside
    // levels 1 to 3 are skipped. A justina game counts double, so 40 won at justina gives a stake
    // of 20.
    for (const GameRow &g : m_games) {
        if (g.points < 1 || g.points > 3)
            continue;
        const double factor = g.justina ? 2 : 1;
        const std::size_t i = std::size_t(g.points - 1);
        m_inForce.winners[i] = whole(g.winnerAmount / factor);
        m_inForce.losers[i] = whole(std::abs(g.loserAmount) / factor);
    }
    core::Session &session = core::Session::instance();
    for (std::size_t i = 0; i < 3; ++i) {
        session.TIG[i] = m_inForce.winners[i];
        // Losers' stakes are published negated, as the amount they pay.
        session.TIP[i] = -m_inForce.losers[i];
        session.TII[i] = m_inForce.tax(int(i) + 1);
    }

    // The entry is cleared on every reload, so storing or deleting a game leaves the form empty.
    resetEntry();
    return Status::ok();
}

void Capture::resetEntry()
{
    m_entry = Entry();
    m_known = {};
    m_lookupOk = true;
    m_selected = 0;
}

core::Status Capture::navigate(Navigation navigation)
{
    Tables &tb = *m_tables;
    Table &t = *tb.tJuegos;
    if (m_date.isEmpty())
        return Status::ok();
    auto found = t.seek(m_date.dtos());
    if (!found)
        return found.status();
    if (!*found)
        return Status::ok();
    // Starting from the first game of m_date, steps forward or back until a row with another date
    // and takes that date. At either end of the table, or when m_date has no games, the date is
    // left as it is.
    const int step = navigation == Navigation::Previous ? -1 : 1;
    for (;;) {
        STORE_RETURN_IF_ERROR(t.skip(step));
        if (t.eof() || t.bof())
            return Status::ok();
        const auto date = t.getDate(tb.gFech);
        if (date && *date != m_date) {
            m_date = *date;
            return Status::ok();
        }
    }
}

std::string Capture::nextQuickKey(const std::string &initials) const
{
    auto taken = [this](const std::string &key) {
        return std::any_of(m_participants.begin(), m_participants.end(), [&](const auto &p) {
            return p.quickKey == key;
        });
    };
    // A letter of his initials ("Ñ" too: one character, however many bytes), then the rest.
    std::string candidates = core::textLeft(initials, 4) + "WXYKQZ";
    for (char c = 'A'; c <= 'Z'; ++c)
        candidates += c;
    // Candidates are tried character by character, blanks skipped, and the first one not taken
    // wins. For initials "JLM " with J taken, L is chosen; when every candidate is taken, Z is
    // returned even though it is in use.
    for (std::size_t i = 0, n = core::textWidth(candidates); i < n; ++i) {
        const std::string key = core::textMid(candidates, i, 1);
        if (key != " " && !taken(key))
            return key;
    }
    return "Z";
}

int Capture::accountIndex(const std::string &initials) const
{
    // Linear search on the exact padded initials, returning -1 when they are absent.
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].initials == initials)
            return int(i);
    return -1;
}

core::Status Capture::tallyGames(std::vector<std::string> &missing)
{
    Tables &tb = *m_tables;
    if (m_date.isEmpty())
        return Status::ok();
    {
        Table &r = *tb.tRatings;
        // The meeting number comes from a Ratings row keyed "RatP" plus the date; without such a
        // row it stays 0.
        auto found = r.seek("RatP" + m_date.dtos());
        if (!found)
            return found.status();
        if (*found)
            m_meetingNumber = whole(r.getNumber(tb.rNses));
    }
    {
        auto games = readGames(tb.juegos, m_date);
        if (!games)
            return games.status();
        m_games = std::move(*games);
    }
    for (const GameRow &g : m_games) {
        // Positions 0 and 1 of a game are the winners, and 2 and 3 are the losers.
        for (int i = 0; i < 4; ++i) {
            auto row = accountOf(g.players[std::size_t(i)], missing);
            if (!row)
                return row.status();
            AccountRow &a = m_accounts[*row];
            if (i < 2) {
                a.won += 1;
                a.pointsWon += g.points;
                a.gamesIncome += g.winnerAmount;
                // The difference is added once per winner, so a game with loser amount 25 and
                // winner amount 20 adds 10 to the meeting tax, as gameTax computes.
                m_tax += g.loserAmount - g.winnerAmount;
            } else {
                a.lost += 1;
                a.pointsLost += g.points;
                a.gamesExpense += g.loserAmount;
            }
            a.played += 1;
            // The differences and balance are recomputed after each game so they are correct at
            // every point. fetchAccounts later adds the other amounts to the balance.
            a.gamesDiff = a.won - a.lost;
            a.pointsDiff = a.pointsWon - a.pointsLost;
            a.balance = a.gamesIncome - a.gamesExpense;
        }
    }
    return Status::ok();
}

core::Result<std::size_t> Capture::accountOf(const std::string &initials,
                                             std::vector<std::string> &missing)
{
    Tables &tb = *m_tables;
    // Known initials return their index. Otherwise a participant and an account are appended, with
    // a fresh quick key.
    if (const int row = accountIndex(initials); row >= 0)
        return std::size_t(row);
    std::string name = kBlankName;
    auto found = tb.tJugador->seek(initials);
    if (!found)
        return found.status();
    if (*found)
        name = tb.tJugador->getTrimmed(tb.pNomb);
    else
        missing.push_back(initials);
    m_participants.push_back({nextQuickKey(initials), initials, name});
    AccountRow account;
    account.initials = initials;
    m_accounts.push_back(account);
    return m_accounts.size() - 1;
}

core::Status Capture::fetchAccounts(std::vector<std::string> &missing)
{
    Tables &tb = *m_tables;
    const std::string day = m_date.dtos();
    // Whoever has other income or expense at the meeting is one of its participants, with or
    // without a game: a tournament kept as a meeting leaves the fee and prizes of those
    // whose games were all dropped.
    if (!m_date.isEmpty()) {
        Table &o = *tb.tIngEgrSe;
        auto found = o.seek(day);
        if (!found)
            return found.status();
        // Each IngEgrSe row of the date adds to its player's other amounts, and the number of the
        // last such row is kept in otherRecno.
        while (*found && !o.eof() && o.getDate(tb.oFech) == m_date) {
            auto row = accountOf(o.getString(tb.oInic), missing);
            if (!row)
                return row.status();
            AccountRow &a = m_accounts[*row];
            a.otherRecno = o.recno();
            a.otherIncome += whole(o.getNumber(tb.oOtin));
            a.otherExpense += whole(o.getNumber(tb.oOteg));
            a.balance = a.gamesIncome + a.otherIncome - a.gamesExpense - a.otherExpense;
            STORE_RETURN_IF_ERROR(o.skip(1));
        }
    }
    // Accounts with no game and no other-amount row are dropped. These are players listed only for
    // their quick key, and otherRecno 0 means they have no such row.
    std::erase_if(m_accounts,
                  [](const AccountRow &a) { return a.played == 0 && a.otherRecno == 0; });

    Table &r = *tb.tRatings;
    for (AccountRow &a : m_accounts) {
        if (a.played == 0) {
            // Not rated at this meeting: his rating stands as his last meeting before it left
            // it (500 for a newcomer).
            auto found
                = r.seek(a.initials + m_date.addDays(-1).dtos(), {.soft = true, .last = true});
            if (!found)
                return found.status();
            if (!r.eof() && r.getString(tb.rNjug) == a.initials)
                a.ratingBefore = r.getNumber(tb.rRati);
            a.ratingAfter = a.ratingBefore;
            continue;
        }
        // For a player who played, the last rating row of this date gives the rating after. The
        // row before it, when it is this player's and dated earlier, gives the rating before.
        auto found = r.seek(a.initials + day, {.soft = false, .last = true});
        if (!found)
            return found.status();
        if (*found) {
            a.ratingAfter = r.getNumber(tb.rRati);
            STORE_RETURN_IF_ERROR(r.skip(-1));
            if (!r.bof() && !r.eof() && r.getString(tb.rNjug) == a.initials
                && r.getDate(tb.rFech).value_or(core::Date()) < m_date)
                a.ratingBefore = r.getNumber(tb.rRati);
        }
        // Only players who played reach this line, so the others keep ratingDiff untouched.
        a.ratingDiff = a.ratingAfter - a.ratingBefore;
    }
    return Status::ok();
}

core::Status Capture::tournamentAccounts()
{
    Tables &tb = *m_tables;
    Table &t = *tb.tTorParti;
    for (AccountRow &a : m_accounts) {
        // TorParti is scanned from the top for each account, looking for this player's row in this
        // tournament.
        Status st = t.goTop();
        while (st && !t.eof()) {
            if (whole(t.getNumber(tb.pTorn)) == m_tournamentNumber
                && t.getString(tb.pNjug) == a.initials) {
                const double rating = t.getNumber(tb.pRati);
                // A zero rating in TorParti leaves the ratingBefore taken from Ratings.
                // ratingAfter is then recomputed from it with the difference fetchAccounts found.
                if (rating != 0)
                    a.ratingBefore = rating;
                a.ratingAfter = a.ratingBefore + a.ratingDiff;
                a.tantosDiff = whole(t.getNumber(tb.pDtan));
                break;
            }
            st = t.skip(1);
        }
        STORE_RETURN_IF_ERROR(st);
    }
    return Status::ok();
}

core::Status Capture::rebuildClubRows()
{
    Tables &tb = *m_tables;
    if (!m_date.isEmpty()) {
        // The tax row's INGR is brought to the tax tallied from the games before the rows are
        // read, so the balances are recomputed with the right income.
        auto tax = tb.tCtasClub->seek(m_date.dtos() + kTaxConcept);
        if (!tax)
            return tax.status();
        if (*tax && tb.tCtasClub->getNumber(tb.cIngr) != m_tax)
            STORE_RETURN_IF_ERROR(setMeetingTax(tb.ctasClub, m_date, m_tax));
    }
    // Because writeBalances is true, every reload also rewrites any SLDO value that changed.
    auto rows = readClubRows(tb.ctasClub, m_date, true);
    if (!rows)
        return rows.status();
    m_clubRows = std::move(*rows);
    return Status::ok();
}

bool Capture::CAPJUEDNJ(int position, const std::string &text)
{
    Tables &tb = *m_tables;
    // Positions outside 1..4 are clamped to the nearest slot.
    const std::size_t i = std::size_t(std::clamp(position, 1, 4) - 1);
    const std::string typed = padded(core::upperText(text), 4);
    // Typing again exactly the initials already resolved in this slot counts as initials, not as a
    // quick key.
    const bool known = m_known[i] && typed == m_entry.initials[i];
    m_entry.initials[i] = typed;
    m_known[i] = false;
    const std::string key = trimmed(typed);
    // An empty slot is named invalid but leaves m_lookupOk as it was.
    if (key.empty()) {
        m_entry.names[i] = "JUGADOR INVALIDO";
        return m_lookupOk;
    }
    // A single character not already resolved is a quick key: "J" becomes the participant whose
    // quick key is J, with his initials and name.
    if (core::textWidth(key) == 1 && !known) {
        for (const Participant &p : m_participants)
            if (p.quickKey == key) {
                m_entry.initials[i] = p.initials;
                m_entry.names[i] = p.name;
                m_known[i] = true;
                m_lookupOk = true;
                return true;
            }
        core::ERROR("No existe ningun participante con ese identificador rapido", kHelp);
        m_lookupOk = false;
        m_entry.names[i] = kBlankName;
        return false;
    }
    // Anything else is looked up in Jugador by the padded initials.
    auto found = tb.tJugador->seek(typed);
    if (!found) {
        core::ERRSIS(found.status().toString());
        m_lookupOk = false;
        return false;
    }
    if (*found) {
        m_entry.names[i] = tb.tJugador->getTrimmed(tb.pNomb);
        m_known[i] = true;
        m_lookupOk = true;
        return true;
    }
    m_lookupOk = false;
    m_entry.names[i] = kBlankName;
    // For unknown initials the user may add the player through addPlayer, when it is set. Either
    // way the slot stays unresolved.
    if (core::QORMSG("NY",
                     "No existe registrado ningun participante con estas iniciales. Se agrega?",
                     {},
                     kHelp)
        && addPlayer)
        addPlayer(typed);
    return false;
}

bool Capture::CAPJUERRG(int row)
{
    if (row < 0 || row >= int(m_games.size()))
        return false;
    const GameRow &g = m_games[std::size_t(row)];
    // The selection and game number are kept even for a tournament, before the refusal is shown.
    m_selected = g.recno;
    m_gameNumber = row + 1;
    if (m_tournament) {
        showTournamentRefusal();
        return false;
    }
    // Stored initials are initials: a player "X   " is never read as quick key X.
    for (std::size_t i = 0; i < 4; ++i) {
        // With the slot marked known, CAPJUEDNJ skips the quick-key branch whenever the stored
        // initials are already upper case and four wide. It then only looks up the name.
        m_entry.initials[i] = g.players[i];
        m_known[i] = true;
        CAPJUEDNJ(int(i) + 1, g.players[i]);
    }
    m_entry.points = g.points;
    m_entry.justina = g.justina;
    return true;
}

core::Result<bool> Capture::CAPJUEVGR()
{
    Tables &tb = *m_tables;
    if (m_tournament) {
        showTournamentRefusal();
        return false;
    }
    Game game;
    game.date = m_date;
    game.players = m_entry.initials;
    game.points = m_entry.points;
    game.justina = m_entry.justina;
    // The checks run before the lock, in this order: gameProblem, then the level, then the date.
    if (const std::string problem = gameProblem(game); !problem.empty()) {
        core::ERROR(problem, kHelp);
        return false;
    }
    if (game.points < 1 || game.points > 3) {
        core::ERROR("El juego fue de 1, 2 o 3 puntos", kHelp);
        return false;
    }
    // A game without a date could never be found again under its meeting.
    if (m_date.isEmpty()) {
        core::ERROR(kNoDateText, kHelp);
        return false;
    }
    // The gate spans the store, the rating recomputation, the tax row refresh and the reload;
    // reload's own gate only nests inside it.
    WritersGate gate(*tb.tJuegos, tb.gateDepth);
    STORE_RETURN_IF_ERROR(gate.status());
    // m_selected 0 stores a new game, otherwise that row is rewritten. The stakes in force are
    // passed along.
    auto stored = storeGame(tb.juegos, m_selected, game, m_inForce);
    if (!stored)
        return stored.status();
    m_selected = *stored;
    STORE_RETURN_IF_ERROR(club::CALRATUS(m_date));
    STORE_RETURN_IF_ERROR(refreshTax());
    STORE_RETURN_IF_ERROR(reload());
    return true;
}

core::Status Capture::refreshTax()
{
    // Makes the date's tax row when it is missing; its row number is not needed here.
    auto tax = refreshTaxRow(m_tables->ctasClub, m_date);
    return tax ? Status::ok() : tax.status();
}

core::Result<bool> Capture::deleteSelected()
{
    Tables &tb = *m_tables;
    if (m_selected == 0)
        return false;
    if (m_tournament) {
        showTournamentRefusal();
        return false;
    }
    WritersGate gate(*tb.tJuegos, tb.gateDepth);
    STORE_RETURN_IF_ERROR(gate.status());
    Table &t = *tb.tJuegos;
    STORE_RETURN_IF_ERROR(t.goTo(m_selected));
    // A row that is already gone is skipped silently, and the screen is still reloaded and true
    // returned.
    if (!t.eof() && !t.deleted()) {
        STORE_RETURN_IF_ERROR(LOCKR(1, -1, tb.juegos));
        const Status st = t.deleteRecord();
        STORE_RETURN_IF_ERROR(LOCKR(0, -1, tb.juegos));
        STORE_RETURN_IF_ERROR(st);
    }
    STORE_RETURN_IF_ERROR(reload());
    return true;
}

ParticipantAccount Capture::participantAccount(int row)
{
    Tables &tb = *m_tables;
    ParticipantAccount account;
    // Set before the bounds check, so even an empty account says whether editing is allowed.
    account.editable = !m_tournament;
    if (row < 0 || row >= int(m_accounts.size()))
        return account;
    const AccountRow &a = m_accounts[std::size_t(row)];
    account.initials = a.initials;
    account.name = kBlankName;
    auto found = tb.tJugador->seek(a.initials);
    // A failed lookup just leaves the blank name.
    if (found && *found)
        account.name = tb.tJugador->getTrimmed(tb.pNomb);
    for (const GameRow &g : m_games) {
        const auto at = std::find(g.players.begin(), g.players.end(), a.initials);
        if (at == g.players.end())
            continue;
        const bool winner = at - g.players.begin() < 2;
        // A winner's amount is winnerAmount and a loser's is loserAmount negated. A positive
        // amount counts as income; otherwise its absolute value is added to expense.
        const int amount = winner ? g.winnerAmount : -g.loserAmount;
        account.games.push_back({g, amount});
        if (amount > 0)
            account.gamesIncome += amount;
        else
            account.gamesExpense -= amount;
    }
    account.otherIncome = a.otherIncome;
    account.otherExpense = a.otherExpense;
    return account;
}

core::Status Capture::storeOtherAmounts(int row, int income, int expense)
{
    Tables &tb = *m_tables;
    WritersGate gate(*tb.tJuegos, tb.gateDepth);
    STORE_RETURN_IF_ERROR(gate.status());
    // In a tournament, or for a row out of range, nothing is stored, but the screen still reloads.
    if (!m_tournament && row >= 0 && row < int(m_accounts.size()))
        STORE_RETURN_IF_ERROR(meeting::storeOtherAmounts(
            tb.ingEgrSe, m_date, m_accounts[std::size_t(row)].initials, income, expense));
    return reload();
}

std::string Capture::clubRowProblem(int row, bool report)
{
    if (m_tournament) {
        if (report)
            showTournamentRefusal();
        return kTournamentText;
    }
    if (m_date.isEmpty()) {
        if (report)
            core::ERROR(kNoDateText, kHelp);
        return kNoDateText;
    }
    if (row >= 0 && row < int(m_clubRows.size())) {
        const std::string &key = m_clubRows[std::size_t(row)].conceptKey;
        // The Saldo Anterior row (blank key) and the tax row cannot be edited. Rows past the end
        // are new rows and pass.
        if (isBlank(key) || key == kTaxConcept) {
            const std::string text = "Este renglon no puede ser editado";
            if (report)
                core::ERROR(text, kHelp);
            return text;
        }
    }
    return {};
}

std::string Capture::conceptProblem(const ClubListRow &values) const
{
    return meeting::conceptProblem(m_concepts, values.conceptKey);
}

ClubListRow Capture::clubRowDraft(int row) const
{
    if (row >= 0 && row < int(m_clubRows.size()))
        return m_clubRows[std::size_t(row)];
    // A new row gets the meeting's date, a blank 15-character description, and the catalog's first
    // concept when the catalog has one.
    ClubListRow draft;
    draft.date = m_date;
    draft.description = std::string(15, ' ');
    if (!m_concepts.empty())
        draft.conceptKey = m_concepts.front().key;
    return draft;
}

core::Status Capture::finishClubRow(int row, bool accepted, const ClubListRow &values)
{
    Tables &tb = *m_tables;
    WritersGate gate(*tb.tJuegos, tb.gateDepth);
    STORE_RETURN_IF_ERROR(gate.status());
    const bool editing = row >= 0 && row < int(m_clubRows.size());
    // An accepted row is stored only with a date and a known concept. Otherwise the error is shown
    // and the screen still reloads.
    if (accepted && m_date.isEmpty()) {
        core::ERROR(kNoDateText, kHelp);
    } else if (const std::string problem = accepted ? conceptProblem(values) : std::string();
               !problem.empty()) {
        core::ERROR(problem, kHelp);
    } else if (accepted && (!editing || m_clubRows[std::size_t(row)].recno != 0)) {
        ClubRow store;
        store.date = editing ? values.date : m_date;
        store.description = values.description;
        store.conceptKey = values.conceptKey;
        store.quantity = values.quantity;
        store.income = values.income;
        store.expense = values.expense;
        auto stored
            = storeClubRow(tb.ctasClub, editing ? m_clubRows[std::size_t(row)].recno : 0, store);
        if (!stored)
            return stored.status();
    }
    // The tax row is refreshed even when the dialog was cancelled, so any non-empty date always
    // ends up with one.
    if (!m_date.isEmpty())
        STORE_RETURN_IF_ERROR(refreshTax());
    return reload();
}

} // namespace meeting
