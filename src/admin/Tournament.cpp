/*
 * Runs the tournament commands without windows: define and generate, enter a result, print the
 * standings, and close. It drives tournament::Definition and Control through the same steps and
 * checks their windows use. Each command opens the installation folder first, returning 2 when it
 * is missing. It then keeps a LineProgress and a messages object alive for its whole span and gets
 * its data through Definition::open or openTournament. Refusals go through core::ERROR, and table
 * failures are printed on err as "zarvendo-admin:" lines. printStandings is shared by the result
 * and standings commands.
 */
#include "admin/Tournament.h"

#include "admin/Console.h"
#include "core/Helpers.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/Text.h"
#include "meeting/Text.h"
#include "tournament/Closing.h"
#include "tournament/Control.h"
#include "tournament/Definition.h"
#include "tournament/Schedules.h"
#include "tournament/Torneol.h"
#include "tournament/TournamentFile.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

namespace admin {

namespace {

// The questions of a result entered headless: the abnormal end of a game is confirmed
// exactly when the command says the time ran out.
class ResultMessages : public LineMessages
{
public:
    ResultMessages(std::ostream &out, std::ostream &err, LineProgress &progress, bool time)
        : LineMessages(out, err, progress)
        , m_time(time)
    {}
    // Only the "NY" question is intercepted; it is answered from the --time flag given at
    // construction. Every other kind goes to LineMessages unchanged.
    bool qormsg(const std::string &kind,
                const std::string &text,
                const std::string &caption,
                const std::string &help) override
    {
        if (kind == "NY")
            return m_time;
        return LineMessages::qormsg(kind, text, caption, help);
    }

private:
    bool m_time;
};

// Opens the installation folder; the exit status 2 when it is no folder.
bool openFolder(const std::string &folder, std::ostream &err)
{
    // The session's folder is set only after the path is confirmed to be a directory; an error
    // while checking counts as no folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "zarvendo-admin: no existe la carpeta " << folder << "\n";
        return false;
    }
    core::Session::instance().setInstallationFolder(folder);
    return true;
}

// Money columns share one picture so they line up; the price column passes a narrower one.
std::string amount(int value, const char *picture = "###,###")
{
    return core::formatNumber(value, picture);
}

void printStandings(const tournament::Control &control, std::ostream &out)
{
    using namespace tournament;
    const auto &games = control.JUETOR();
    // Games whose played() is true are counted for the "N de M juegos jugados" header.
    const auto played = std::count_if(
        games.begin(), games.end(), [](const TournamentGame &g) { return g.played(); });
    out << "Torneo No. " << control.NUMTOR() << " del " << control.FECTOR().display() << ": "
        << control.DATPAR().size() << " participantes, " << played << " de " << games.size()
        << " juegos jugados\n";
    out << "Lug Inic Nombre                  DifPts DifJue DifTan   Desempe   SALDO PtsG PtsP "
           "JuJu JuGa JuPe TanG TanP SComp SImpo $%Ad PremTor PremSub  OtrIng  TotIng    Insc  "
           "ComSub  OtrEgr  TotEgr   XJgos\n";
    for (const Standing &r : control.DATPAR()) {
        std::ostringstream line;
        // Columns follow the header printed above, using setw widths and number pictures. The
        // Desempe column shows performance plus pointsDiff, not performance alone.
        line << std::setw(3) << r.place << " " << r.initials << " " << core::textPadded(r.name, 22)
             << std::setw(7) << r.pointsDiff << std::setw(7) << r.gamesDiff << std::setw(7)
             << r.tantosDiff << " " << core::formatNumber(r.performance + r.pointsDiff, "#####.###")
             << " " << amount(r.balance) << std::setw(5) << r.pointsWon << std::setw(5)
             << r.pointsLost << std::setw(5) << r.played << std::setw(5) << r.won << std::setw(5)
             << r.lost << std::setw(5) << r.tantosWon << std::setw(5) << r.tantosLost << "  "
             << r.buyer << " " << amount(r.price, "#####") << " " << std::setw(3) << r.buyerPercent
             << "%"
             << " " << amount(r.tournamentPrize) << " " << amount(r.auctionPrize) << " "
             << amount(r.otherIncome) << " " << amount(r.totalIncome) << " " << amount(r.fee) << " "
             << amount(r.auctionPurchases) << " " << amount(r.otherExpense) << " "
             << amount(r.totalExpense) << " " << amount(r.gameMoney) << "\n";
        out << line.str();
    }
    const Tally &t = control.tally();
    // The tournament pot and the auction pot are printed the same way: the total, the three prizes
    // and the tax.
    for (const auto &[name, pot] : {std::pair{"torneo", t.tournament}, {"subasta", t.auction}})
        out << "Bolsa de " << name << " " << pot.total << ": premios " << pot.prizes[0] << "/"
            << pot.prizes[1] << "/" << pot.prizes[2] << ", impuestos " << pot.tax << "\n";
    out << "Impuestos por juegos " << t.stakesTax << "\n";
}

} // namespace

int defineTournament(const std::string &folder,
                     const TournamentOptions &options,
                     std::ostream &out,
                     std::ostream &err)
{
    using namespace tournament;
    if (!openFolder(folder, err))
        return 2;
    core::Session &session = core::Session::instance();
    // FHOY is filled from the tournament's date only when the session has none; a date already set
    // is kept.
    if (session.FHOY.isEmpty())
        session.FHOY = options.date;
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    // Every refusal goes through core::ERROR with the window's text and gives exit status 1.
    const auto refuse = [&](const std::string &text) {
        core::ERROR(text);
        return 1;
    };

    // The checks run in this order: open tournament, participant count, rounds, date, then the
    // tables. Nothing is generated until all of them pass.
    if (tournamentIsOpen())
        return refuse("Aun no se ha cerrado el ultimo torneo.\r\nDebes hacerlo antes de iniciar "
                      "uno nuevo");
    const int count = int(options.players.size());
    if (count < kFewestParticipants || count > kMostParticipants)
        return refuse(std::to_string(count)
                      + " no es un numero valido de participantes para este torneo largo.\r\nDeben "
                        "ser entre 4 y 12");
    // The limit on rounds depends on the participant count. main has already capped any typed
    // value at 9.
    const int rounds = options.rounds.value_or(1);
    if (rounds < 1 || rounds > maxRounds(count))
        return refuse(std::to_string(rounds)
                      + " no es un numero valido de rondas para este torneo largo.\r\nDeben ser "
                        "entre 1 y "
                      + std::to_string(maxRounds(count)));
    if (options.date.isEmpty())
        return refuse("Teclea la fecha del torneo");

    auto opened = Definition::open(options.date);
    if (!opened) {
        err << "zarvendo-admin: " << opened.status().toString() << "\n";
        return 1;
    }
    Definition &def = **opened;
    // dateHasGames separates a table failure, printed on err, from a date that already has games,
    // which is refused.
    auto taken = def.dateHasGames(options.date);
    if (!taken) {
        err << "zarvendo-admin: " << taken.status().toString() << "\n";
        return 1;
    }
    if (*taken)
        return refuse("Ya existe una reunion en esa fecha. Intenta otra");

    def.startRegistration(count);
    // For each registration row, the typed initials are trimmed and uppercased, then compared with
    // each catalogue entry's trimmed initials, and the first equal entry is chosen. An unknown
    // player is refused with the uppercased text.
    for (int row = 0; row < count; ++row) {
        const std::string wanted
            = core::upperText(meeting::trimmed(options.players[std::size_t(row)]));
        int choice = -1;
        for (std::size_t i = 0; i < def.CATJUG().size() && choice < 0; ++i)
            if (meeting::trimmed(def.CATJUG()[i].initials) == wanted)
                choice = int(i);
        if (choice < 0)
            return refuse("No existe el jugador " + wanted);
        double performance = 0;
        // When TORL_CPV returns false, the command ends with status 1 and prints nothing more
        // here.
        if (!def.TORL_CPV(choice, row, performance))
            return 1;
        def.choose(row, choice, performance);
    }

    const core::Status generated = def.TORL_GJ(rounds, options.seed);
    if (!generated) {
        // A busy status ends the command without a further message; any other failure is reported
        // through ERRSIS with the generationFailure text.
        if (!generated.isBusy())
            core::ERRSIS(generationFailure(def, generated));
        return 1;
    }

    const Fees &fees = def.fees();
    // The schedule is computed again from the count and rounds only for printing.
    const std::vector<SeatGame> games = schedule(count, rounds);
    out << "Torneo No. " << def.NUMTOR() << " del " << def.FECTOR().display() << ": " << count
        << " participantes, " << rounds << (rounds == 1 ? " ronda, " : " rondas, ") << games.size()
        << " juegos en " << tablesFor(count) << (tablesFor(count) == 1 ? " mesa" : " mesas")
        << "\n";
    out << "Inscripcion " << fees.fee << "; premios " << fees.first << "/" << fees.second << "/"
        << fees.third << " %, impuestos " << fees.tax << " %\n";
    // std::fixed and setprecision(3) are sticky, so they stay set on out after this loop.
    for (const Participant &p : def.LISPAR())
        out << std::setw(2) << p.registration << "  " << p.initials << "  " << std::fixed
            << std::setprecision(3) << std::setw(9) << p.performance << "  "
            << meeting::trimmed(p.name) << "\n";
    const auto &seats = def.seating();
    for (std::size_t k = 0; k < games.size(); ++k) {
        const auto &s = games[k].seats;
        // Seat numbers in the schedule start at 1, so seat 3 reads seating[2]. tableOf is given
        // the game's number starting at 1 as well.
        const auto at = [&](int i) { return seats[std::size_t(s[std::size_t(i)] - 1)]; };
        out << "Juego " << std::setw(2) << k + 1 << "  mesa " << tableOf(int(k) + 1, count) << "  "
            << at(0) << " " << at(1) << "  contra  " << at(2) << " " << at(3) << "\n";
    }
    return 0;
}

int tournamentResult(const std::string &folder,
                     const ResultOptions &options,
                     std::ostream &out,
                     std::ostream &err)
{
    if (!openFolder(folder, err))
        return 2;
    LineProgress progress(out);
    // The messages object gets --time so the abnormal-end question is answered from it during the
    // steps below.
    ResultMessages messages(out, err, progress, options.time);
    // The control is opened for writing (look is false), because saving the result writes the
    // tables.
    auto control = openTournament(false, err);
    if (!control)
        return 1;
    const int games = int(control->JUETOR().size());
    if (options.game < 1 || options.game > games) {
        core::ERROR("El torneo No. " + tournament::withoutLeadingZeros(control->NUMTOR())
                    + " tiene los juegos del 1 al " + std::to_string(games));
        return 1;
    }
    // Winners must have more than 100 tantos unless the time ran out. For example, 95 without
    // --time is refused here, while 95 with --time goes on to the control's checks.
    if (options.winners <= 100 && !options.time) {
        core::ERROR("La pareja ganadora debe tener mas de 100 tantos para dar por terminado el "
                    "juego, a menos que el tiempo se haya agotado (--time)");
        return 1;
    }
    // Both a failing Result and a false value count as failure, but only the failing Result is
    // printed here.
    const auto failed = [&](const core::Result<bool> &done) {
        if (!done)
            err << "zarvendo-admin: " << done.status().toString() << "\n";
        return !done || !*done;
    };
    // The window's steps: select the game, swap the pairs when the other one won, the two
    // tantos fields with their checks, the Justina mark, "Aceptar".
    if (failed(control->TLS_CJ(1, options.game)))
        return 1;
    if (options.swap && failed(control->TLS_CJ(2)))
        return 1;
    tournament::GameEntry &entry = control->entry();
    entry.TANPGA = options.winners;
    if (failed(control->TLS_CJ(3)))
        return 1;
    entry.TANPPE = options.losers;
    if (failed(control->TLS_CJ(4)))
        return 1;
    entry.JUEJUS = options.justina;
    if (failed(control->TLS_CJ(7)))
        return 1;
    // The game is read back after saving; options.game - 1 is in range because of the check above.
    const tournament::TournamentGame &g = control->JUETOR()[std::size_t(options.game - 1)];
    out << "Juego " << g.number << ": " << meeting::trimmed(g.players[0]) << "/"
        << meeting::trimmed(g.players[1]) << " " << g.tantosWon << " a "
        << meeting::trimmed(g.players[2]) << "/" << meeting::trimmed(g.players[3]) << " "
        << g.tantosLost << ", " << g.points << (g.points == 1 ? " punto" : " puntos")
        << (g.justina ? ", Justina" : "") << "\n";
    printStandings(*control, out);
    return 0;
}

int standings(const std::string &folder, std::ostream &out, std::ostream &err)
{
    if (!openFolder(folder, err))
        return 2;
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    // Opened with look true, so the standings are printed without writing anything.
    auto control = openTournament(true, err);
    if (!control)
        return 1;
    printStandings(*control, out);
    return 0;
}

// Returns null in three cases, each already reported: no tournament open and an unreadable
// tournament number go through core::ERROR, and a failed Control::open is printed on err. Callers
// therefore print nothing more.
std::unique_ptr<tournament::Control> openTournament(bool look, std::ostream &err)
{
    using namespace tournament;
    if (!tournamentIsOpen()) {
        core::ERROR("No hay ningun torneo abierto");
        return nullptr;
    }
    auto number = readTournamentNumber();
    if (!number) {
        core::ERROR(tournamentFileProblem(number.status()));
        return nullptr;
    }
    auto control = Control::open(*number, look);
    if (!control) {
        err << "zarvendo-admin: " << control.status().toString() << "\n";
        return nullptr;
    }
    return std::move(*control);
}

int closeTournament(const std::string &folder,
                    tournament::ClosingMode mode,
                    std::ostream &out,
                    std::ostream &err)
{
    using tournament::ClosingMode;
    if (!openFolder(folder, err))
        return 2;
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    std::string number;
    int unplayed = 0;
    {
        // The control is opened in its own block and destroyed there; only the number and the
        // count of unplayed games outlive it.
        auto control = openTournament(true, err);
        if (!control)
            return 1;
        number = control->NUMTOR();
        unplayed = control->unplayedGames();
    }
    // The modes the window's questions lead to.
    if (mode == ClosingMode::Complete && unplayed > 0) {
        core::ERROR("Aun hay " + std::to_string(unplayed)
                    + " partidos NO jugados: el torneo se cierra como reunion (--mode meeting) o "
                      "se elimina (--mode erase)");
        return 1;
    }
    if (mode != ClosingMode::Complete && unplayed == 0) {
        core::ERROR("Todos los partidos del torneo se jugaron: se cierra completo (--mode "
                    "complete)");
        return 1;
    }
    const tournament::ClosingResult result
        = tournament::closeTournament(number, mode, progress, unplayed);
    progress.end();
    // A failed closing gives status 1 with no further message here.
    if (!result.closed)
        return 1;
    const char *how = mode == ClosingMode::Complete  ? "completo"
                      : mode == ClosingMode::Meeting ? "como reunion normal"
                                                     : "eliminado";
    out << "Torneo No. " << tournament::withoutLeadingZeros(number) << " cerrado " << how
        << "; respaldo previo: " << result.backup << "\n";
    return 0;
}

} // namespace admin
