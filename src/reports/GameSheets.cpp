/*
 * Builds and prints the hand-scoring sheets for domino games, either blank meeting forms or the
 * forms of the open tournament. meetingSheets and tournamentSheets fill a GameSheets from the
 * stored tables: stakes, player initials, the tournament's date and games, and each game's tantos.
 * For tournaments, fillSlots lays the games into 12-cell forms grouped by table, and formGames and
 * ESTADIMPTHJS read a form back from those cells. printGameSheets picks the source, asks the
 * user's questions and sends SheetPages jobs through the PrintJob callback in two passes: the
 * fronts, then the backs once the pile has been turned over.
 */
#include "reports/GameSheets.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "resources/Pictures.h"
#include "store/TableVisit.h"
#include "tournament/TournamentFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace reports {

namespace {

using core::Status;

constexpr char kHelp[] = "Repo_IHC";
constexpr char kTitle[] = "Impresion de hojas para jugadas de domino";

// An amount in 5 characters, as the accounts table keeps it.
std::string amount5(long long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%5lld", value);
    return text;
}

// Zero-pads to two digits, so 7 becomes "07"; this gives game labels like "Ju07".
std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Stored numbers come back as doubles, so they are rounded before being compared as integers;
// 2.9999 becomes 3.
int whole(double value)
{
    return int(std::lround(value));
}

core::Status missingField(const store::Table &t, const char *fields)
{
    return Status::invalidArgument(t.baseName() + " no tiene el campo " + fields);
}

// The date and number of participants of tournament `number` in `TorneosR`: its first row
// with that number.
Status readTournamentRecord(GameSheets &s, int &participants)
{
    // A linear walk from the top of the table; the first matching row wins and later duplicates
    // are ignored.
    store::TableVisit torneosR("TorneosR");
    STORE_RETURN_IF_ERROR(torneosR.status());
    store::Table &t = torneosR.table();
    const int torn = t.fieldIndex("TORN"), fech = t.fieldIndex("FECH"), npar = t.fieldIndex("NPAR");
    if (torn < 0 || fech < 0 || npar < 0)
        return missingField(t, "TORN, FECH o NPAR");
    STORE_RETURN_IF_ERROR(t.setOrder(""));
    STORE_RETURN_IF_ERROR(t.goTop());
    // The tournament number is kept as text such as "0007", and stoi turns it into 7 so it can
    // match TORN.
    const int wanted = std::stoi(s.number);
    while (!t.eof()) {
        if (whole(t.getNumber(torn)) == wanted) {
            s.date = t.getDate(fech).value_or(core::Date());
            participants = whole(t.getNumber(npar));
            return Status::ok();
        }
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return Status::invalidArgument("El torneo No. " + std::to_string(wanted) + " del archivo "
                                   + tournament::kTournamentFileName + " no esta en TorneosR");
}

// The games of the tournament's date, in the order they were stored (the schedule's).
Status readTournamentGames(GameSheets &s)
{
    store::TableVisit juegos("Juegos");
    STORE_RETURN_IF_ERROR(juegos.status());
    store::Table &t = juegos.table();
    const int fech = t.fieldIndex("FECH"), jsdt = t.fieldIndex("JSDT"), imga = t.fieldIndex("IMGA"),
              impe = t.fieldIndex("IMPE");
    int seats[4];
    for (int i = 0; i < 4; ++i)
        if ((seats[i] = t.fieldIndex("JUG" + std::to_string(i + 1))) < 0)
            return missingField(t, "JUG1..JUG4");
    if (std::min({fech, jsdt, imga, impe}) < 0)
        return missingField(t, "FECH, JSDT, IMGA o IMPE");
    // Rows of one key follow their record order in the tag.
    STORE_RETURN_IF_ERROR(t.setOrder("FECH"));
    // The seek result holds either an error, which is returned, or whether a row with the date was
    // found; the loop then reads rows until the date changes.
    auto found = t.seek(s.date.dtos());
    if (!found)
        return found.status();
    while (*found && !t.eof() && t.getDate(fech) == s.date) {
        SheetGame g;
        // Games are numbered 1, 2, 3… in tag order, so games[k - 1] is always game k.
        g.number = int(s.games.size()) + 1;
        // Tables are dealt round-robin: with 3 tables, game 5 gets (4 % 3) + 1 = 2.
        g.table = (g.number - 1) % s.tables + 1;
        for (int i = 0; i < 4; ++i)
            g.seats[std::size_t(i)] = t.getString(seats[i]);
        g.points = whole(t.getNumber(jsdt));
        g.winnersAmount = whole(t.getNumber(imga));
        g.losersAmount = whole(t.getNumber(impe));
        s.games.push_back(std::move(g));
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return Status::ok();
}

// The number of the sheet pass in words, as the questions say it.
const char *ordinal(int part)
{
    return part == 1 ? "1ra" : "2da";
}

// One pass: the fronts (part 1) or the backs (part 2) of every sheet.
void printPart(const GameSheets &sheets, int part, const PrintJob &print)
{
    const std::string partTitle = "Parte " + std::to_string(part)
                                  + "/2 de impresion de hojas "
                                    "para jugadas de domino";
    // Without a pause, every sheet goes out in one job; with a pause, each sheet is asked for and
    // printed as its own job.
    const bool pause = core::QORMSG("YN",
                                    std::string("Deseas una pausa despues de imprimir cada pagina "
                                                "de la ")
                                        + ordinal(part) + " parte?",
                                    partTitle,
                                    kHelp);
    const int count = sheets.sheets;
    if (!pause) {
        print(SheetPages(sheets, {part}, 1, count));
        return;
    }
    for (int n = 1; n <= count; ++n) {
        const std::string page = std::to_string(n) + "/" + std::to_string(count);
        // Answering "No" to any page ends this part, and the pages after it are not printed.
        if (!core::QORMSG("YN",
                          "Deseas que imprima ahora la pagina " + page + "?",
                          std::string("Impresion de la ") + ordinal(part)
                              + " parte de hojas para jugadas de domino",
                          kHelp))
            return;
        // A job that printed nothing, because no file was named or a failure was reported, also
        // ends the part.
        if (!print(SheetPages(sheets, {part}, n, n)))
            return;
    }
}

} // namespace

const SheetGame *GameSheets::gameIn(std::size_t slot) const
{
    // Empty cells hold 0, and 0 fails the range check below, so empty cells also return null.
    if (slot >= cells.size())
        return nullptr;
    const int number = cells[slot];
    if (number < 1 || number > int(games.size()))
        return nullptr;
    return &games[std::size_t(number - 1)];
}

std::array<const SheetGame *, kGamesPerForm> GameSheets::formGames(int form) const
{
    std::array<const SheetGame *, kGamesPerForm> out{};
    // Form f owns slots f*12 to f*12+11; form 1 is therefore slots 12 to 23, the lower half of
    // sheet 1.
    for (int k = 0; k < kGamesPerForm; ++k)
        out[std::size_t(k)] = gameIn(std::size_t(form * kGamesPerForm + k));
    return out;
}

void fillSlots(GameSheets &s)
{
    std::vector<const SheetGame *> order;
    for (const SheetGame &g : s.games)
        order.push_back(&g);
    // Grouping by table, then by game number, keeps each table's games together and in schedule
    // order.
    std::stable_sort(order.begin(), order.end(), [](const SheetGame *a, const SheetGame *b) {
        return a->table != b->table ? a->table < b->table : a->number < b->number;
    });
    std::vector<std::vector<int>> forms;
    for (const SheetGame *g : order) {
        // A new form starts when the current one holds 12 games or when its last game, found by
        // number - 1, sits at another table.
        if (forms.empty() || forms.back().size() == std::size_t(kGamesPerForm)
            || s.games[std::size_t(forms.back().back() - 1)].table != g->table)
            forms.emplace_back();
        forms.back().push_back(g->number);
    }
    // Half the tables, rounded up; more when a table's games need more than one form.
    s.forms = std::max(s.tables, int(forms.size()));
    s.sheets = (s.forms + kFormsPerSheet - 1) / kFormsPerSheet;
    const std::size_t perSheet = kFormsPerSheet * kGamesPerForm;
    // Every cell starts at 0 (empty); each form then copies its game numbers into the start of its
    // own 12-slot block.
    s.cells.assign(std::max(s.games.size(), std::size_t(s.sheets) * perSheet), 0);
    for (std::size_t f = 0; f < forms.size(); ++f)
        std::copy(forms[f].begin(), forms[f].end(), s.cells.begin() + long(f * kGamesPerForm));
}

std::vector<std::vector<std::string>> ESTADIMPTHJS(const GameSheets &sheets, int form)
{
    const auto games = sheets.formGames(form);
    // No form table is built when none of the form's 12 cells holds a game.
    if (std::none_of(games.begin(), games.end(), [](const SheetGame *g) { return g; }))
        return {};
    std::vector<std::string> heading = {"Ref", "Imp"};
    std::map<std::string, std::size_t> column;
    for (const SheetGame *g : games) {
        if (!g)
            continue;
        for (const std::string &initials : g->seats)
            if (!column.count(initials) && column.size() < std::size_t(kMoneyColumns)) {
                column[initials] = heading.size();
                heading.push_back(initials);
            }
    }
    std::vector<std::vector<std::string>> table = {heading};
    std::vector<long long> sums(heading.size(), 0);
    for (const SheetGame *g : games) {
        // Games that have not been played, with points still 0, get no row, although their players
        // still head columns.
        if (!g || !g->played())
            continue;
        std::vector<std::string> row(heading.size());
        row[0] = "Ju" + twoDigits(g->number);
        auto put = [&](std::size_t at, long long value) {
            row[at] = amount5(value);
            sums[at] += value;
        };
        // The "Imp" column gets twice the difference between what each loser pays and what each
        // winner collects; for example, amounts of 30 and 25 give 10.
        put(1, 2LL * (g->losersAmount - g->winnersAmount));
        for (std::size_t seat = 0; seat < 4; ++seat)
            if (const auto it = column.find(g->seats[seat]); it != column.end())
                put(it->second, seat < 2 ? g->winnersAmount : -g->losersAmount);
        table.push_back(std::move(row));
    }
    // The "STot" row appears only when at least one played game made a row.
    if (table.size() > 1) {
        std::vector<std::string> total = {"STot"};
        for (std::size_t c = 1; c < heading.size(); ++c)
            total.push_back(amount5(sums[c]));
        table.push_back(std::move(total));
    }
    return table;
}

QImage clubLogo()
{
    const std::string path = store::findFile(core::Session::instance().DIRIMAGENES, "LogoClub.JPG");
    // A missing file gives a null image, and the sheets are then printed without a logo.
    if (!QFileInfo(QString::fromStdString(path)).isFile())
        return {};
    return resources::decodePictureFile(QString::fromStdString(path));
}

core::Result<GameSheets> meetingSheets(int count)
{
    GameSheets s;
    s.sheets = count;
    auto stakes = meeting::loadStakes();
    if (!stakes)
        return stakes.status();
    s.stakes = *stakes;

    store::TableVisit jugador("Jugador");
    STORE_RETURN_IF_ERROR(jugador.status());
    store::Table &t = jugador.table();
    const int inic = t.fieldIndex("INIC"), stat = t.fieldIndex("STAT");
    if (inic < 0 || stat < 0)
        return missingField(t, "INIC o STAT");
    STORE_RETURN_IF_ERROR(t.setOrder("STAT"));
    STORE_RETURN_IF_ERROR(t.goTop());
    // The walk stops at 12 initials, the number of money columns; rows whose STAT is exactly "|"
    // are skipped.
    while (!t.eof() && s.columns.size() < std::size_t(kMoneyColumns)) {
        if (t.getString(stat) != "|")
            s.columns.push_back(t.getString(inic));
        STORE_RETURN_IF_ERROR(t.skip(1));
    }
    return s;
}

core::Result<GameSheets> tournamentSheets()
{
    GameSheets s;
    s.tournament = true;
    auto number = tournament::readTournamentNumber();
    if (!number) {
        // NotFound is passed back unchanged so the caller can show its own missing-file message;
        // other failures become InvalidArgument carrying the file-problem text.
        if (number.status().isNotFound())
            return number.status();
        return Status::invalidArgument(tournament::tournamentFileProblem(number.status()));
    }
    s.number = *number;
    int participants = 0;
    STORE_RETURN_IF_ERROR(readTournamentRecord(s, participants));
    // Integer division, so 10 participants make 2 tables; fewer than 4 participants make 0 tables,
    // which is rejected below.
    s.tables = participants / 4;
    if (s.tables < 1 || s.date.isEmpty())
        return Status::invalidArgument("El torneo No. " + std::to_string(std::stoi(s.number))
                                       + " no tiene fecha o participantes en TorneosR");
    STORE_RETURN_IF_ERROR(readTournamentGames(s));
    // The tournament file is read for exactly as many games as Juegos holds for the date, and its
    // tantos are indexed by game number - 1.
    auto file = tournament::readTournamentFile(int(s.games.size()));
    if (!file)
        return Status::invalidArgument(tournament::tournamentFileProblem(file.status()));
    s.stakes = file->stakes;
    for (SheetGame &g : s.games) {
        g.winnersTantos = file->tantos[std::size_t(g.number - 1)].winners;
        g.losersTantos = file->tantos[std::size_t(g.number - 1)].losers;
    }
    fillSlots(s);
    return s;
}

void printGameSheets(bool tournamentMode, const PrintJob &print)
{
    const QImage logo = clubLogo();
    // The NotFound here only gives the Result an initial value; each branch below replaces it.
    core::Result<GameSheets> sheets = Status::notFound("");
    if (tournamentMode) {
        sheets = tournamentSheets();
        if (!sheets && sheets.status().isNotFound()) {
            core::ERROR("No existe el archivo TORNEO.INI que contiene la informacion del torneo");
            return;
        }
    } else {
        sheets = meetingSheets(0);
    }
    // InvalidArgument is shown as a plain user message, and any other failure is reported as a
    // system error.
    if (!sheets) {
        if (sheets.status().isInvalidArgument())
            core::ERROR(sheets.status().message());
        else
            core::ERRSIS(sheets.status().toString());
        return;
    }
    sheets->logo = logo;
    if (!tournamentMode) {
        const core::PromptValue answer
            = core::PREGUNTA("Cuantas hojas deseas imprimir?\r\n(Se imprimiran 2 formas por hoja)",
                             0.0,
                             "##",
                             kTitle,
                             kHelp);
        // An answer that is not a number counts as 0; a number is truncated, so 2.7 sheets means
        // 2.
        const double *count = std::get_if<double>(&answer);
        sheets->sheets = count ? int(*count) : 0;
        if (sheets->sheets < 1) {
            core::QORMSG("IN", "No se imprimira ninguna", kTitle, kHelp);
            return;
        }
    }

    // The backs are printed only after the fronts and after the user confirms the pile has been
    // turned over.
    printPart(*sheets, 1, print);
    if (!core::QORMSG("YN",
                      "Para imprimir la 2da parte deberas acomodar las hojas para que se impriman "
                      "en el reverso\r\nDa clic en \"Si\" para iniciar la 2da parte de la "
                      "impresion o clic en \"No\" para darla por terminada.",
                      "Parte 2/2 de impresion de hojas para jugadas de domino",
                      kHelp)) {
        core::QORMSG("IN",
                     "Se cancela la impresion de la 2da parte",
                     "Parte 2/2 de impresion de hojas para jugadas de domino",
                     kHelp);
        return;
    }
    printPart(*sheets, 2, print);
}

} // namespace reports
