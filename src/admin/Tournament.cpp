#include "admin/Tournament.h"

#include "admin/Console.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Text.h"
#include "tournament/Definition.h"
#include "tournament/Schedules.h"
#include "tournament/Torneol.h"
#include "tournament/TournamentFile.h"

#include <filesystem>
#include <iomanip>

namespace admin {

int defineTournament(const std::string &folder,
                     const TournamentOptions &options,
                     std::ostream &out,
                     std::ostream &err)
{
    using namespace tournament;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "zarvendo-admin: no existe la carpeta " << folder << "\n";
        return 2;
    }
    core::Session &session = core::Session::instance();
    session.setInstallationFolder(folder);
    if (session.FHOY.isEmpty())
        session.FHOY = options.date;
    LineProgress progress(out);
    LineMessages messages(out, err, progress);
    const auto refuse = [&](const std::string &text) {
        core::ERROR(text);
        return 1;
    };

    if (tournamentIsOpen())
        return refuse("Aun no se ha cerrado el ultimo torneo.\r\nDebes hacerlo antes de iniciar "
                      "uno nuevo");
    const int count = int(options.players.size());
    if (count < kFewestParticipants || count > kMostParticipants)
        return refuse(std::to_string(count)
                      + " no es un numero valido de participantes para este torneo largo.\r\nDeben "
                        "ser entre 4 y 12");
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
    auto taken = def.dateHasGames(options.date);
    if (!taken) {
        err << "zarvendo-admin: " << taken.status().toString() << "\n";
        return 1;
    }
    if (*taken)
        return refuse("Ya existe una reunion en esa fecha. Intenta otra");

    def.startRegistration(count);
    for (int row = 0; row < count; ++row) {
        const std::string wanted
            = meeting::upperAscii(meeting::trimmed(options.players[std::size_t(row)]));
        int choice = -1;
        for (std::size_t i = 0; i < def.CATJUG().size() && choice < 0; ++i)
            if (meeting::trimmed(def.CATJUG()[i].initials) == wanted)
                choice = int(i);
        if (choice < 0)
            return refuse("No existe el jugador " + wanted);
        double performance = 0;
        if (!def.TORL_CPV(choice, row, performance))
            return 1;
        def.choose(row, choice, performance);
    }

    const core::Status generated = def.TORL_GJ(rounds, options.seed);
    if (!generated) {
        if (!generated.isBusy())
            core::ERRSIS(generationFailure(def, generated));
        return 1;
    }

    const Fees &fees = def.fees();
    const std::vector<SeatGame> games = schedule(count, rounds);
    out << "Torneo No. " << def.NUMTOR() << " del " << def.FECTOR().display() << ": " << count
        << " participantes, " << rounds << (rounds == 1 ? " ronda, " : " rondas, ") << games.size()
        << " juegos en " << tablesFor(count) << (tablesFor(count) == 1 ? " mesa" : " mesas")
        << "\n";
    out << "Inscripcion " << fees.fee << "; premios " << fees.first << "/" << fees.second << "/"
        << fees.third << " %, impuestos " << fees.tax << " %\n";
    for (const Participant &p : def.LISPAR())
        out << std::setw(2) << p.registration << "  " << p.initials << "  " << std::fixed
            << std::setprecision(3) << std::setw(9) << p.performance << "  "
            << meeting::trimmed(p.name) << "\n";
    const auto &seats = def.seating();
    for (std::size_t k = 0; k < games.size(); ++k) {
        const auto &s = games[k].seats;
        const auto at = [&](int i) { return seats[std::size_t(s[std::size_t(i)] - 1)]; };
        out << "Juego " << std::setw(2) << k + 1 << "  mesa " << tableOf(int(k) + 1, count) << "  "
            << at(0) << " " << at(1) << "  contra  " << at(2) << " " << at(3) << "\n";
    }
    return 0;
}

} // namespace admin
