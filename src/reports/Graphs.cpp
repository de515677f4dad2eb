/*
 * Builds the data of the two line graphs from the store. performanceGraph reads the latest games
 * from `Juegos` and each player's rating rows from `Ratings`; clubAccountsGraph reads balances and
 * movements from `CtasClub`. Both start from headed, which stamps the session's club and date.
 * Each then fills the graph's dates, one values row per date with one cell per series, and the
 * text lines drawn behind the plot. A failed table, seek, skip or missing field returns its status
 * straight away.
 */
#include "reports/Graphs.h"

#include "core/Helpers.h"
#include "core/Session.h"
#include "store/TableFields.h"
#include "store/TableVisit.h"

#include <algorithm>
#include <set>

namespace reports {

namespace {

// The session's heading on a fresh graph.
LineGraph headed(std::string title)
{
    const core::Session &session = core::Session::instance();
    LineGraph graph;
    graph.club = session.EMPRESA[0];
    graph.today = session.FHOY;
    graph.title = std::move(title);
    return graph;
}

// Names the table by its base name so the message says which table lacks the field; `field` may
// name several at once.
core::Status missingField(const store::Table &t, const char *field)
{
    return core::Status::invalidArgument(t.baseName() + " no tiene el campo " + field);
}

// The latest played games of the players, newest first, as the lines behind the performance
// graph.
core::Status listGames(const std::set<std::string> &initials, std::vector<std::string> &lines)
{
    store::TableVisit juegos("Juegos");
    STORE_RETURN_IF_ERROR(juegos.status());
    store::Table &t = juegos.table();
    auto fields = store::gameFields(t);
    if (!fields)
        return fields.status();
    // `seats` holds the four seat fields; seats 0 and 1 are the winners, as the heading below has
    // it.
    const auto &[fech, jsdt, seats] = *fields;

    // "-Fecha:-" is eight characters wide, as are shortDate's "dd/mm/yy" and the eight blanks of a
    // repeated date.
    lines.push_back("-Fecha:- Gan1 Gan2 Per1 Per2 Pts");
    std::size_t kept = 0;
    std::optional<core::Date> previous;
    // Starting at the last row and skipping back one row at a time lists the games in the table's
    // order reversed.
    STORE_RETURN_IF_ERROR(t.goBottom());
    // Players who seldom play make this a walk over much of the table: one consistent look at
    // the index per stretch of rows instead of one per row.
    std::optional<store::Table::ReadBatch> batch;
    // `read` counts every row visited, chosen or not. The walk stops after kMostListedGames (99)
    // kept lines or at either end of the table.
    for (std::size_t read = 0; kept < kMostListedGames && !t.eof() && !t.bof(); ++read) {
        // The batch is renewed at rows 0, 1024, 2048 and so on. A batch that fails to open ends
        // the listing with its status.
        if (read % 1024 == 0) {
            batch.reset();
            batch.emplace(t);
            STORE_RETURN_IF_ERROR(batch->status());
        }
        std::string players[4];
        const double points = t.getNumber(jsdt);
        bool chosen = false;
        // A tournament game not played yet is nobody's game.
        if (store::playedGame(points))
            for (int i = 0; i < 4; ++i) {
                players[i] = t.getString(seats[i]);
                // A game is kept when any of its four seats holds one of the initials. Seats are
                // read only for played games, so unplayed rows keep blank seats and are never
                // kept.
                chosen = chosen || initials.count(players[i]) > 0;
            }
        if (chosen) {
            const core::Date date = t.getDate(fech).value_or(core::Date());
            // `previous` starts empty, so the first kept line always shows its date. Two games on
            // 05/03/24 give "05/03/24 ..." and then eight blanks.
            std::string line = previous == date ? std::string(8, ' ') : shortDate(date);
            for (const std::string &p : players)
                line += " " + p;
            lines.push_back(line + core::formatNumber(points, "###"));
            previous = date;
            ++kept;
        }
        STORE_RETURN_IF_ERROR(t.skip(-1));
    }
    return core::Status::ok();
}

} // namespace

core::Result<LineGraph> performanceGraph(std::vector<meeting::SelectionRow> players)
{
    // Highest rating first; players with equal ratings keep their selection order.
    std::stable_sort(players.begin(),
                     players.end(),
                     [](const meeting::SelectionRow &a, const meeting::SelectionRow &b) {
                         return a.rating > b.rating;
                     });
    LineGraph graph = headed({});
    graph.matrixMode = true;
    std::vector<std::string> keys; // the initials as stored
    for (const meeting::SelectionRow &p : players) {
        std::string name = p.initials;
        // The name with blanks replaces "_". It is both the series label and the key used to look
        // the player up in `Juegos` and `Ratings`.
        std::replace(name.begin(), name.end(), '_', ' ');
        graph.seriesNames.push_back(name);
        keys.push_back(name);
    }
    // Building the set drops any repeated initials from the game filter.
    STORE_RETURN_IF_ERROR(listGames({keys.begin(), keys.end()}, graph.textLines));

    store::TableVisit ratings("Ratings");
    STORE_RETURN_IF_ERROR(ratings.status());
    store::Table &t = ratings.table();
    // A negative index marks a field the table lacks.
    const int njug = t.fieldIndex("NJUG"), fech = t.fieldIndex("FECH"), rati = t.fieldIndex("RATI");
    if (njug < 0 || fech < 0 || rati < 0)
        return missingField(t, "NJUG, FECH o RATI");

    // The club's meeting dates: its summary rows, the latest 100.
    auto found = t.seek("RatP", {.soft = false, .last = true});
    if (!found)
        return found.status();
    while (*found && !t.eof() && !t.bof() && t.getString(njug) == "RatP"
           && graph.dates.size() < kMostGraphDates) {
        graph.dates.push_back(t.getDate(fech).value_or(core::Date()));
        STORE_RETURN_IF_ERROR(t.skip(-1));
    }
    // The dates were collected newest first, so they are reversed to run oldest to newest along
    // the axis.
    std::reverse(graph.dates.begin(), graph.dates.end());

    // Each cell: the player's last row on or before the date.
    for (const core::Date &date : graph.dates) {
        std::vector<std::optional<double>> row;
        for (const std::string &key : keys) {
            // If the row reached belongs to another player, or the seek ran past the end, the cell
            // stays empty. A stored rating of 1620 gives a cell of 1120.
            auto at = t.seek(key + date.dtos(), {.soft = true, .last = true});
            if (!at)
                return at.status();
            if (!t.eof() && t.getString(njug) == key)
                row.push_back(t.getNumber(rati) - 500);
            else
                row.push_back(std::nullopt);
        }
        graph.values.push_back(std::move(row));
    }
    // The title is set only now that the count is known: 37 dates give "... ultimas 37 reuniones".
    graph.title = "Desempeño en las ultimas " + std::to_string(graph.dates.size()) + " reuniones";
    return graph;
}

core::Result<LineGraph> clubAccountsGraph()
{
    LineGraph graph = headed("Saldos en las Cuentas del Club");
    graph.seriesNames = {"Saldos"};
    store::TableVisit ctasClub("CtasClub");
    STORE_RETURN_IF_ERROR(ctasClub.status());
    store::Table &t = ctasClub.table();
    const int fech = t.fieldIndex("FECH"), conc = t.fieldIndex("CONC"), cant = t.fieldIndex("CANT"),
              ingr = t.fieldIndex("INGR"), egre = t.fieldIndex("EGRE"), sldo = t.fieldIndex("SLDO");
    if (std::min({fech, conc, cant, ingr, egre, sldo}) < 0)
        return missingField(t, "FECH, CONC, CANT, INGR, EGRE o SLDO");
    auto dateOf = [&] { return t.getDate(fech).value_or(core::Date()); };

    // From the end backwards to the 100th date (or the first row): where the graph starts.
    STORE_RETURN_IF_ERROR(t.goBottom());
    // An empty table returns a graph with no dates, and LineGraphPage::message reports that.
    if (t.eof())
        return graph;
    // `distinct` counts each change of date met walking back. When it reaches 100 the walk stops
    // with `start` on that date; with fewer dates, `start` ends on the first row's date.
    std::size_t distinct = 0;
    core::Date start;
    while (!t.eof() && !t.bof()) {
        const core::Date date = dateOf();
        if (distinct == 0 || date != start) {
            start = date;
            if (++distinct == kMostGraphDates)
                break;
        }
        STORE_RETURN_IF_ERROR(t.skip(-1));
    }

    // Forward from its first row: each date's closing balance, and the movements.
    std::vector<std::pair<core::Date, std::string>> movements;
    // A soft seek on the date's text, so the forward pass begins at the first row for `start`.
    auto at = t.seek(start.dtos(), {.soft = true});
    if (!at)
        return at.status();
    while (!t.eof()) {
        const core::Date date = dateOf();
        const double balance = t.getNumber(sldo);
        // Several rows on one date leave one point, carrying the last of those rows' balance,
        // which is that date's closing balance.
        if (graph.dates.empty() || graph.dates.back() != date) {
            graph.dates.push_back(date);
            graph.values.push_back({balance});
        } else {
            graph.values.back() = {balance};
        }
        const double income = t.getNumber(ingr), expense = t.getNumber(egre);
        // Only rows with income or an expense become movement lines, but every row still updates
        // the balance.
        if (income > 0 || expense > 0) {
            const double quantity = t.getNumber(cant);
            std::string line(1, ' ');
            line.append(t.getString(conc));
            line.append(quantity == 0 ? std::string(6, ' ')
                                      : core::formatNumber(quantity, "###.##"));
            // An expense is shown as a negative amount: 250 paid out prints as -250.
            line.append(core::formatNumber(income > 0 ? income : -expense, "###,###"));
            line.append(core::formatNumber(balance, "####,###"));
            movements.emplace_back(date, std::move(line));
        }
        STORE_RETURN_IF_ERROR(t.skip(1));
    }

    // Newest first; in a run of one date only the first line carries it.
    graph.textLines.push_back("-Fecha:- ---Concepto:--- Canti Import -Saldo-");
    for (auto it = movements.rbegin(); it != movements.rend(); ++it) {
        // `movements` is in table order, so walking it backwards gives newest first. Only the
        // first line of a run of equal dates shows the date.
        const bool first = it == movements.rbegin() || std::prev(it)->first != it->first;
        graph.textLines.push_back((first ? shortDate(it->first) : std::string(8, ' '))
                                  + it->second);
    }
    return graph;
}

} // namespace reports
