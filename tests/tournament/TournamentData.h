#pragma once

// A club for the tournament tests: players with ratings and earlier tournaments with their
// places written straight into the tables, and the tables and the folder read back plainly.

#include "core/Date.h"
#include "core/Session.h"
#include "meeting/Stakes.h"
#include "store/Schema.h"
#include "store/TableAccess.h"
#include "tournament/Definition.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The twelve players: initials, name, rating. PEPE has the short key 5 and comes first in
// the catalog.
struct Player
{
    const char *initials;
    const char *name;
    double rating;
};
inline const Player kPlayers[] = {
    {"ANA", "Ana Lopez", 520},
    {"BETO", "Beto Diaz", 480},
    {"CARL", "Carlos Ruiz", 500},
    {"DORA", "Dora Gil", 610},
    {"EDUA", "Eduardo Paz", 450},
    {"FELI", "Felipe Sol", 505},
    {"GABY", "Gabriela Rey", 530},
    {"HUGO", "Hugo Luna", 470},
    {"IVAN", "Ivan Mar", 515},
    {"JUAN", "Juan Rio", 495},
    {"KIKO", "Enrique Vaz", 525},
    {"PEPE", "Pepe Mora", 490},
};

// A blank installation in `dir` made the session's, on `today`, with the stakes 10/15,
// 20/25, 30/45 and no tournament defined yet in this run; false when a step fails.
inline bool startClub(const std::filesystem::path &dir, const core::Date &today)
{
    if (!store::createBlankInstallation(dir.string(), {}))
        return false;
    core::Session::instance().setInstallationFolder(dir.string());
    core::Session::instance().FHOY = today;
    tournament::definitionMemory() = {};
    return bool(meeting::saveStakes(meeting::Stakes{{10, 20, 30}, {15, 25, 45}}));
}

// Appends a row to `table` and fills it under its lock; false when any step fails.
inline bool appendRow(const std::string &table, const std::function<bool(store::Table &)> &fill)
{
    auto alias = store::ABREARCHIVO(table);
    if (!alias)
        return false;
    store::Table &t = *store::area(*alias);
    bool ok = store::LOCKR(1, 0, *alias) && store::LOCKR(1, -1, *alias) && fill(t);
    ok = store::LOCKR(0, -1, *alias) && ok;
    store::CIERRA(*alias);
    return ok;
}

inline bool addPlayer(const std::string &initials,
                      const std::string &name,
                      double rating,
                      const std::string &shortKey = "|")
{
    return appendRow("Jugador", [&](store::Table &t) {
        return t.setString(t.fieldIndex("INIC"), initials)
               && t.setString(t.fieldIndex("NOMB"), name)
               && t.setString(t.fieldIndex("STAT"), shortKey)
               && t.setNumber(t.fieldIndex("RATI"), rating);
    });
}

// A closed tournament: its `TorneosR` row and one `TorParti` row per player with his place.
inline bool addTournament(int number,
                          const core::Date &date,
                          int participants,
                          const std::map<std::string, int> &places,
                          int fee = 0,
                          std::array<int, 4> shares = {45, 25, 15, 15})
{
    bool ok = appendRow("TorneosR", [&](store::Table &t) {
        return t.setNumber(t.fieldIndex("TORN"), number) && t.setDate(t.fieldIndex("FECH"), date)
               && t.setString(t.fieldIndex("TIPO"), "LAR")
               && t.setNumber(t.fieldIndex("NPAR"), participants)
               && t.setNumber(t.fieldIndex("INSC"), fee)
               && t.setNumber(t.fieldIndex("PRE1"), shares[0])
               && t.setNumber(t.fieldIndex("PRE2"), shares[1])
               && t.setNumber(t.fieldIndex("PRE3"), shares[2])
               && t.setNumber(t.fieldIndex("IMPU"), shares[3]);
    });
    for (const auto &[initials, place] : places)
        ok = ok && appendRow("TorParti", [&](store::Table &t) {
                 return t.setNumber(t.fieldIndex("TORN"), number)
                        && t.setString(t.fieldIndex("NJUG"), initials)
                        && t.setNumber(t.fieldIndex("LUGT"), place)
                        && t.setNumber(t.fieldIndex("PADC"), 50);
             });
    return ok;
}

// Defines and generates, as its windows do, a tournament on `date` of the first `count`
// players of the catalog in catalog order, one round, the seats drawn from `seed`; false
// when a step fails.
inline bool generateTournament(const core::Date &date, int count, std::uint64_t seed = 5)
{
    auto def = tournament::Definition::open(date);
    if (!def)
        return false;
    (*def)->startRegistration(count);
    for (int row = 0; row < count; ++row) {
        double performance = 0;
        if (!(*def)->TORL_CPV(row, row, performance))
            return false;
        (*def)->choose(row, row, performance);
    }
    return bool((*def)->TORL_GJ(1, seed));
}

// A game of a meeting, as the capture stores one.
inline bool addGame(const core::Date &date, const std::array<const char *, 4> &players)
{
    return appendRow("Juegos", [&](store::Table &t) {
        bool ok = t.setDate(t.fieldIndex("FECH"), date) && t.setNumber(t.fieldIndex("JSDT"), 1);
        for (int i = 0; i < 4; ++i)
            ok = ok
                 && t.setString(t.fieldIndex("JUG" + std::to_string(i + 1)),
                                players[std::size_t(i)]);
        return ok;
    });
}

// The visible rows of a table in record order, each as the texts of `fields` joined by '|'
// (numbers as the shortest text, dates yyyymmdd, logicals T/F, texts trimmed).
inline std::vector<std::string> tableRows(const std::string &table,
                                          const std::vector<std::string> &fields)
{
    std::vector<std::string> out;
    auto alias = store::ABREARCHIVO(table, true, false);
    if (!alias)
        return {"cannot open " + table};
    store::Table &t = *store::area(*alias);
    for (auto st = t.goTop(); st && !t.eof(); st = t.skip(1)) {
        std::string row;
        for (const std::string &f : fields) {
            const int i = t.fieldIndex(f);
            if (!row.empty())
                row += '|';
            switch (t.fields()[std::size_t(i)].type) {
            case 'N': {
                std::ostringstream number;
                number << t.getNumber(i);
                row += number.str();
                break;
            }
            case 'D':
                row += t.getDate(i).value_or(core::Date()).dtos();
                break;
            case 'L':
                row += t.getLogical(i).value_or(false) ? "T" : "F";
                break;
            default:
                row += t.getTrimmed(i);
            }
        }
        out.push_back(row);
    }
    store::CIERRA(*alias);
    return out;
}

// Every file under `folder` with its bytes, by path relative to it.
inline std::map<std::string, std::string> folderSnapshot(const std::filesystem::path &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), folder).string()]
            = std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return files;
}

} // namespace testsupport
