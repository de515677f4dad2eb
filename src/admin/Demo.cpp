/*
 * Fills a blank installation with a made-up club that depends only on a seed. A Random wrapper
 * draws every number; makePlayers builds a roster with skill, attendance and a span of meetings,
 * and each weekly meeting then gets its games, the club's account rows and occasional player
 * amounts through the meeting:: functions. The tables are opened by alias through store, and all
 * writing runs inside one lambda, so store::CIERRA closes them on every path, including failures.
 */
#include "admin/Demo.h"

#include "core/Session.h"
#include "meeting/Accounts.h"
#include "meeting/Catalogs.h"
#include "meeting/Games.h"
#include "meeting/Stakes.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace admin {

namespace {

using core::Date;
using core::Status;

// The engine's output is fixed by the standard, so a seed gives the same club everywhere;
// the distributions are our own for the same reason.
class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_engine(seed)
    {}
    // The raw 64-bit output modulo n, so n must be positive; between() includes both ends, so
    // between(10, 60) can give 10 or 60.
    int below(int n) { return int(m_engine() % std::uint64_t(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    // The top 53 bits scaled by 2^-53 give a value in [0, 1) that is never 1.
    double unit() { return double(m_engine() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    double normal()
    {
        // The floor keeps log away from zero (and so from infinity); Box–Muller gives one standard
        // normal value.
        const double u = std::max(unit(), 1e-300);
        return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * unit());
    }
    template<typename T>
    const T &pick(const std::vector<T> &from)
    {
        // `from` must not be empty, since below(0) divides by zero.
        return from[std::size_t(below(int(from.size())))];
    }

private:
    std::mt19937_64 m_engine;
};

const std::vector<std::string> kFirstNames
    = {"Juan",    "José",      "Luis",      "Carlos",  "Jorge",    "Miguel",   "Pedro",
       "Antonio", "Manuel",    "Alejandro", "Ricardo", "Fernando", "Roberto",  "Javier",
       "Raúl",    "Enrique",   "Arturo",    "Sergio",  "Eduardo",  "Alberto",  "Héctor",
       "Ramón",   "Rafael",    "Guillermo", "Andrés",  "Óscar",    "Ignacio",  "Tomás",
       "María",   "Guadalupe", "Rosa",      "Carmen",  "Ana",      "Laura",    "Patricia",
       "Elena",   "Teresa",    "Silvia",    "Lucía",   "Marta",    "Verónica", "Gabriela"};

const std::vector<std::string> kSurnames
    = {"García",  "Hernández", "Martínez", "López",     "González",  "Pérez",     "Rodríguez",
       "Sánchez", "Ramírez",   "Cruz",     "Flores",    "Gómez",     "Morales",   "Vázquez",
       "Reyes",   "Jiménez",   "Torres",   "Díaz",      "Gutiérrez", "Ruiz",      "Mendoza",
       "Aguilar", "Ortiz",     "Moreno",   "Castillo",  "Romero",    "Álvarez",   "Méndez",
       "Chávez",  "Rivera",    "Juárez",   "Ramos",     "Domínguez", "Herrera",   "Medina",
       "Castro",  "Vargas",    "Guzmán",   "Velázquez", "Rojas",     "Contreras", "Salazar",
       "Luna",    "Ortega",    "Estrada",  "Bautista",  "Cortés",    "Soto",      "Núñez",
       "Peña",    "Ibarra",    "Carrillo", "Delgado",   "Fuentes",   "Acosta",    "Navarro",
       "Campos",  "Ávila",     "Miranda",  "Sandoval",  "Molina",    "Lara",      "Ríos",
       "Robles",  "Vega",      "Cabrera",  "Valdez",    "Zúñiga",    "Ochoa",     "Solís"};

// The letters of a name as initials use them: upper case, without accents.
std::string asciiUpper(const std::string &utf8)
{
    std::string out;
    // A byte below 0x80 is upper-cased. A two-byte sequence led by 0xC3 is looked up in the table.
    // Any other byte of 0x80 or above adds nothing.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += char(std::toupper(c));
            continue;
        }
        if (c == 0xC3 && i + 1 < utf8.size()) {
            // Latin-1 letters: strip the accent.
            const auto d = static_cast<unsigned char>(utf8[++i]) | 0x20; // lower case
            const char *plain = "AAAAAAACEEEEIIII"
                                "DNOOOOO OUUUUY";
            const int at = int(d) - 0xA0;
            if (at >= 0 && at < 30 && plain[at] != ' ')
                out += plain[at];
        }
    }
    return out;
}

// skill feeds the game odds, attendance weighs the draw of who comes, and joins/leaves bound the
// meetings at which the player is active.
struct Player
{
    std::string initials;
    std::string name;
    double skill = 0;
    double attendance = 0;
    std::size_t joins = 0, leaves = 0; // meetings [joins, leaves)
};

std::vector<Player> makePlayers(Random &random, std::size_t meetings)
{
    // The roster holds 38 to 42 players.
    const int count = random.between(38, 42);
    std::vector<Player> players;
    // "XXXX" is marked as taken from the start, so no player is ever given it.
    std::set<std::string> names, initials = {"XXXX"};
    while (int(players.size()) < count) {
        const std::string first = random.pick(kFirstNames);
        const std::string s1 = random.pick(kSurnames), s2 = random.pick(kSurnames);
        const std::string name = first + " " + s1 + " " + s2;
        if (!names.insert(name).second)
            continue;
        const std::string f = asciiUpper(first), a = asciiUpper(s1), b = asciiUpper(s2);
        // The forms are tried in order and the first one not yet taken is used. When all five are
        // taken, the person is dropped; the name stays in `names`, so it cannot be drawn again.
        const std::string candidates[] = {
            std::string{f[0], a[0], b[0], ' '},
            std::string{f[0], f[1], a[0], b[0]},
            std::string{f[0], a[0], a[1], b[0]},
            std::string{f[0], a[0], b[0], b[1]},
            std::string{f[0], f[1], a[0], a[1]},
        };
        std::string chosen;
        for (const auto &c : candidates)
            if (!initials.count(c)) {
                chosen = c;
                break;
            }
        if (chosen.empty())
            continue;
        initials.insert(chosen);
        Player p;
        p.initials = chosen;
        p.name = name;
        p.skill = random.normal() * 0.5;
        // Attendance lies in [0.25, 0.95) and acts as the weight in drawWeighted.
        p.attendance = 0.25 + 0.7 * random.unit();
        // Seven players in ten are active from the first meeting; the rest join within the first
        // 60%, so with 100 meetings between meeting 0 and 59.
        p.joins = random.chance(0.7) ? 0 : std::size_t(random.unit() * 0.6 * double(meetings));
        p.leaves = meetings;
        // One in five leaves at least meetings/5 after joining. With 100 meetings and joins 30,
        // leaves falls between 50 and 99; when that floor is past the end, the player stays.
        if (random.chance(0.2)) {
            const std::size_t from = p.joins + meetings / 5;
            if (from < meetings)
                p.leaves = from + std::size_t(random.unit() * double(meetings - from));
        }
        players.push_back(p);
    }
    return players;
}

int roundTo5(double amount)
{
    // Rounds to the nearest multiple of 5, but never below 5: 12 gives 10, and 1 gives 5.
    return std::max(5, int(std::lround(amount / 5)) * 5);
}

meeting::Stakes scaledStakes(double scale)
{
    const meeting::Stakes base{{5, 10, 15}, {8, 14, 20}};
    meeting::Stakes s;
    for (int i = 0; i < 3; ++i) {
        // At scale 1 this gives winners {5, 10, 15} and losers {10, 15, 20}. The +1 keeps the
        // losers strictly above the winners even when rounding makes them equal.
        s.winners[i] = roundTo5(base.winners[i] * scale);
        // The losers pay a little more than the winners get: the tax.
        s.losers[i] = std::max(roundTo5(base.losers[i] * scale), s.winners[i] + 1);
    }
    return s;
}

// Tables opened exclusively for the length of the work.
struct Tables
{
    // Each field holds the alias that store::ABREARCHIVO returned, and store::area uses it to find
    // the table.
    std::string jugador, juegos, ctasClub, ingEgrSe, concepto, parametr;
};

Status openTables(Tables &t)
{
    const std::pair<const char *, std::string *> tables[] = {
        {"Jugador", &t.jugador},
        {"Juegos", &t.juegos},
        {"CtasClub", &t.ctasClub},
        {"IngEgrSe", &t.ingEgrSe},
        {"Concepto", &t.concepto},
        {"Parametr", &t.parametr},
    };
    for (const auto &[name, alias] : tables) {
        // It stops at the first table that fails; the caller's CIERRA closes the ones already
        // opened.
        auto opened = store::ABREARCHIVO(name, false);
        if (!opened)
            return opened.status();
        *alias = *opened;
    }
    return Status::ok();
}

Status writeClubName(const std::string &parametr, const std::string &name)
{
    store::Table &t = *store::area(parametr);
    STORE_RETURN_IF_ERROR(t.goTo(4));
    // The record is locked for the write and unlocked even when setString failed; setString's own
    // status is returned afterwards.
    STORE_RETURN_IF_ERROR(store::LOCKR(1, -1, parametr));
    const Status st = t.setString(0, name);
    STORE_RETURN_IF_ERROR(store::LOCKR(0, -1, parametr));
    return st;
}

// Draws `count` of `from` without repeats, each with its weight (Efraimidis–Spirakis).
std::vector<std::size_t> drawWeighted(Random &random,
                                      const std::vector<std::size_t> &from,
                                      const std::vector<Player> &players,
                                      std::size_t count)
{
    // Each key is u^(1/attendance) and the highest keys win, so higher attendance wins more often.
    // With u = 0.5, weight 0.95 gives about 0.48, while 0.25 gives 0.0625. Asking for more than
    // `from` holds returns all of it.
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(from.size());
    for (std::size_t p : from)
        keyed.push_back({std::pow(random.unit(), 1 / players[p].attendance), p});
    std::sort(keyed.begin(), keyed.end(), std::greater<>());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count && i < keyed.size(); ++i)
        out.push_back(keyed[i].second);
    return out;
}

} // namespace

Status fillDemoClub(const std::string &folder,
                    const DemoOptions &options,
                    const std::function<void(std::uint64_t, std::uint64_t)> &progress)
{
    // An out-of-range count is rejected before the folder is touched.
    if (options.games == 0 || options.games > kMostDemoGames)
        return Status::invalidArgument("a demo club holds 1 to " + std::to_string(kMostDemoGames)
                                       + " games");
    Random random(options.seed);

    // The meetings and their sizes first: the last one ends on a fixed Friday, so the same
    // seed always gives the same dates.
    std::vector<int> sizes;
    for (std::uint64_t total = 0; total < options.games;) {
        // The mean of two draws from 10 to 60 clusters near 35. The last meeting is cut short so
        // the sizes add up exactly to options.games: with 50 games and a first meeting of 35, the
        // second gets 15.
        int games = (random.between(10, 60) + random.between(10, 60)) / 2;
        games = int(std::min<std::uint64_t>(std::uint64_t(games), options.games - total));
        sizes.push_back(games);
        total += std::uint64_t(games);
    }
    const std::size_t meetings = sizes.size();
    const Date last = Date::fromYmd(2024, 12, 27);
    // Meetings are one week apart, counted back from the fixed last one; too many of them would
    // reach before year 1.
    const Date first = last.addDays(-7 * std::int64_t(meetings - 1));
    if (first.isEmpty() || first.year() < 1)
        return Status::invalidArgument("too many games for weekly meetings");

    // ABREARCHIVO opens tables by name, so the session must point at this installation first.
    core::Session::instance().setInstallationFolder(folder);
    Tables t;
    Status st = openTables(t);
    if (!st) {
        store::CIERRA();
        return st;
    }
    // Every early return of the lambda still passes through the CIERRA after it.
    st = [&]() -> Status {
        // A blank installation holds exactly one Jugador record and no Juegos records.
        if (*store::area(t.jugador)->recordCount() != 1 || *store::area(t.juegos)->recordCount())
            return Status::invalidArgument("the folder does not hold a blank installation");

        std::vector<Player> players = makePlayers(random, meetings);
        // The most regular players get short keys.
        std::vector<std::size_t> byAttendance(players.size());
        for (std::size_t i = 0; i < players.size(); ++i)
            byAttendance[i] = i;
        // A stable sort keeps equal attendances in roster order, so the keys depend only on the
        // seed.
        std::stable_sort(byAttendance.begin(), byAttendance.end(), [&](auto a, auto b) {
            return players[a].attendance > players[b].attendance;
        });
        const int shortKeys = random.between(5, 9);
        std::vector<std::string> keys(players.size());
        // The 5 to 9 most regular players get the keys "1" onwards; everyone else gets an empty
        // key.
        for (int k = 0; k < shortKeys; ++k)
            keys[byAttendance[std::size_t(k)]] = std::string(1, char('1' + k));
        for (std::size_t i = 0; i < players.size(); ++i)
            STORE_RETURN_IF_ERROR(
                meeting::appendPlayer(t.jugador, players[i].initials, players[i].name, keys[i]));

        const std::pair<const char *, const char *> concepts[] = {
            {"REF", "Refrescos"},
            {"BOT", "Botanas"},
            {"REN", "Renta del local"},
            {"CUO", "Cuotas de socios"},
            {"FIC", "Fichas y material de juego"},
            {"DON", "Donativos"},
        };
        for (const auto &[key, description] : concepts)
            STORE_RETURN_IF_ERROR(meeting::appendConcept(t.concepto, key, description));

        // A few changes of stakes over the years.
        std::set<std::size_t> changes;
        // A few, and not more often than every fifty meetings or so.
        const int changeCount = std::min(random.between(2, 4), int(meetings / 50));
        while (int(changes.size()) < changeCount)
            changes.insert(1 + std::size_t(random.below(int(meetings - 1))));
        double scale = 1;
        meeting::Stakes stakes = scaledStakes(scale);

        std::uint64_t stored = 0;
        std::vector<std::size_t> active;
        for (std::size_t m = 0; m < meetings; ++m) {
            const Date date = first.addDays(7 * std::int64_t(m));
            if (changes.count(m)) {
                // Each change raises every later amount by a factor between 1.4 and 2.0.
                scale *= 1.4 + 0.6 * random.unit();
                stakes = scaledStakes(scale);
            }
            active.clear();
            for (std::size_t p = 0; p < players.size(); ++p)
                if (players[p].joins <= m && m < players[p].leaves)
                    active.push_back(p);
            const std::size_t wanted = std::size_t(random.between(12, 24));
            std::vector<std::size_t> present = drawWeighted(random, active, players, wanted);
            // The fallback draws 12 from the whole roster, which always holds at least 38 players,
            // so a table can always seat four.
            if (present.size() < 4) // a quiet week: the regulars come anyway
                present = drawWeighted(random, byAttendance, players, 12);

            int tax = 0;
            for (int g = 0; g < sizes[m]; ++g) {
                // Four different participants at a table, the stronger pair winning more often.
                for (int i = 0; i < 4; ++i)
                    std::swap(present[std::size_t(i)],
                              present[std::size_t(i + random.below(int(present.size()) - i))]);
                std::array<std::size_t, 4> seat{present[0], present[1], present[2], present[3]};
                const double edge = players[seat[0]].skill + players[seat[1]].skill
                                    - players[seat[2]].skill - players[seat[3]].skill;
                // The first pair wins with logistic probability 1/(1+e^-edge): 50% at edge 0,
                // about 73% at edge 1. On a loss the pairs swap, so seats 0 and 1 always hold the
                // winners.
                if (!random.chance(1 / (1 + std::exp(-edge)))) {
                    std::swap(seat[0], seat[2]);
                    std::swap(seat[1], seat[3]);
                }
                meeting::Game game;
                game.date = date;
                for (int i = 0; i < 4; ++i)
                    game.players[std::size_t(i)] = players[seat[std::size_t(i)]].initials;
                const double r = random.unit();
                // One point 55% of the time, two 33%, three 12%.
                game.points = r < 0.55 ? 1 : r < 0.88 ? 2 : 3;
                game.justina = random.chance(0.04);
                auto recno = meeting::storeGame(t.juegos, 0, game, stakes);
                if (!recno)
                    return recno.status();
                // The tax is summed over the meeting's games and written once at the end of the
                // meeting.
                tax += meeting::gameTax(meeting::gameAmounts(stakes, game.points, game.justina));
                // Progress is reported every 4096 games and once more after the last meeting.
                if (++stored % 4096 == 0 && progress)
                    progress(stored, options.games);
            }

            // The club's account of the meeting.
            auto taxRow = meeting::refreshTaxRow(t.ctasClub, date);
            if (!taxRow)
                return taxRow.status();
            STORE_RETURN_IF_ERROR(meeting::setMeetingTax(t.ctasClub, date, tax));
            const int people = int(present.size());
            std::vector<meeting::ClubRow> rows;
            if (random.chance(0.85)) {
                // Between `people` and one and a half times that many bottles, each costing 8 at
                // the current scale: 16 people give 16 to 24 bottles.
                const int bottles = people + random.below(people / 2 + 1);
                rows.push_back({date,
                                "Refrescos",
                                "REF",
                                double(bottles),
                                0,
                                int(std::lround(bottles * 8 * scale))});
            }
            if (random.chance(0.5))
                rows.push_back(
                    {date, "Botanas", "BOT", 1, 0, roundTo5(random.between(60, 200) * scale)});
            // With weekly meetings, a day of 7 or less means the first meeting of the month, which
            // gets rent and dues. Dues come from 70% of the active players: 20 active give 14
            // members and 700 at scale 1.
            if (date.day() <= 7) {
                rows.push_back({date, "Renta local", "REN", 1, 0, roundTo5(800 * scale)});
                const int members = int(active.size() * 7 / 10);
                rows.push_back({date,
                                "Cuotas del mes",
                                "CUO",
                                double(members),
                                roundTo5(members * 50 * scale),
                                0});
            }
            if (random.chance(0.03))
                rows.push_back({date,
                                "Fichas nuevas",
                                "FIC",
                                1,
                                0,
                                roundTo5(random.between(150, 400) * scale)});
            if (random.chance(0.02))
                rows.push_back(
                    {date, "Donativo", "DON", 1, roundTo5(random.between(100, 500) * scale), 0});
            for (const auto &row : rows) {
                auto added = meeting::addClubRow(t.ctasClub, row);
                if (!added)
                    return added.status();
            }

            // Now and then a player brings or takes something.
            for (std::size_t p : present)
                if (random.chance(0.03)) {
                    const int amount = roundTo5(random.between(20, 150) * scale);
                    const bool brings = random.chance(0.5);
                    STORE_RETURN_IF_ERROR(meeting::storeOtherAmounts(t.ingEgrSe,
                                                                     date,
                                                                     players[p].initials,
                                                                     brings ? amount : 0,
                                                                     brings ? 0 : amount));
                }
        }
        if (progress)
            progress(stored, options.games);
        // Parametr is left with the stakes at their final scale, then the club name.
        STORE_RETURN_IF_ERROR(meeting::writeStakes(t.parametr, stakes));
        return writeClubName(t.parametr, "Club de Domin\u00f3 Los Compadres");
    }();
    store::CIERRA();
    return st;
}

} // namespace admin
