// The closing of a long tournament (TLS_CT): its questions, the backup, the tables written
// alone, "Torneo.INI" deleted and the full rebuild; the backup put back when it fails half
// way.

#include "tournament/Closing.h"

#include "club/Backup.h"
#include "club/Rebuild.h"
#include "core/Helpers.h"
#include "core/Messages.h"
#include "store/TableAccess.h"
#include "tournament/Schedules.h"
#include "tournament/TournamentFile.h"

namespace tournament {

namespace {

constexpr char kHelp[] = "Torn_Lar_Ca_CT";

// Tells why the closing failed once it had begun changing files, and puts the backup back.
void undo(ClosingResult &result, const std::string &why)
{
    store::CIERRA();
    const core::Status restored = club::restore(result.backup);
    result.restored = bool(restored);
    if (restored) {
        core::ERRSIS("No fue posible cerrar el torneo:\r\n" + why
                         + "\r\nTodo quedo como estaba antes del cierre (se regreso el respaldo "
                         + result.backup + ")",
                     kHelp);
        return;
    }
    core::ERRSIS("No fue posible cerrar el torneo:\r\n" + why
                     + "\r\nTampoco fue posible regresar los archivos a como estaban: "
                     + restored.toString() + "\r\nRegresa el respaldo " + result.backup
                     + " desde Utilerias, Respaldos, cuando no haya otra copia del programa "
                       "abierta",
                 kHelp);
}

} // namespace

std::optional<ClosingMode> closingQuestions(int unplayed)
{
    if (!core::QORMSG("NY",
                      "Al cerrar el torneo ya no podras modificar ningun dato.\r\nEstas seguro de "
                      "querer cerrar el torneo?",
                      "CIERRE DEL TORNEO",
                      kHelp))
        return std::nullopt;
    if (unplayed == 0)
        return ClosingMode::Complete;
    if (!core::QORMSG("NY",
                      "Aun hay " + std::to_string(unplayed)
                          + " partidos NO jugados y si lo cierras no los podras registrar en el "
                            "torneo.\r\nAun asi deseas cerrar el torneo?",
                      "CONFIRMAR CIERRE DE TORNEO",
                      kHelp))
        return std::nullopt;
    const bool erase = core::QORMSG(
        "YN",
        "Como se trata de un torneo inconcluso, deseas que lo elimine?\r\n(SI = Se elimina TODA "
        "la informacion relacionada con el torneo y queda como si no hubiera existido.)\r\n(NO "
        "= Se eliminan SOLO los partidos no jugados y queda como una reunion normal.)",
        "ANULAR TORNEO",
        kHelp);
    return erase ? ClosingMode::Erase : ClosingMode::Meeting;
}

ClosingResult closeTournament(const std::string &number,
                              ClosingMode mode,
                              club::RebuildProgress &progress,
                              int unplayed)
{
    ClosingResult result;
    // The rebuild at the end rewrites every table and index: all of them go to the backup.
    auto taken = club::backup({}, "Cierre del torneo No. " + withoutLeadingZeros(number));
    if (!taken) {
        core::ERRSIS("No fue posible respaldar la informacion antes de cerrar el torneo:\r\n"
                         + taken.status().toString() + "\r\nNo se modifico nada",
                     kHelp);
        return result;
    }
    result.backup = taken->name;

    std::string refused;
    bool begun = false;
    const core::Status written = [&]() -> core::Status {
        // Read again with the tables held alone: what the closing writes is what they hold.
        auto control = Control::open(number, true, Control::Access::Exclusive);
        if (!control)
            return control.status();
        if (unplayed >= 0 && (*control)->unplayedGames() != unplayed) {
            refused = "Otra copia del programa cambio los juegos del torneo mientras se "
                      "preparaba el cierre.\r\nRevisa los juegos y vuelve a cerrarlo";
            return core::Status::ok();
        }
        refused = (*control)->closingProblem(mode);
        if (!refused.empty())
            return core::Status::ok();
        begun = true;
        return (*control)->writeClosing(mode);
    }();
    if (!refused.empty()) {
        core::ERROR(refused, kHelp);
        return result;
    }
    if (!written) {
        if (begun)
            undo(result, written.toString());
        else
            core::ERRSIS("No fue posible cerrar el torneo:\r\n" + written.toString()
                             + "\r\nNo se modifico nada",
                         kHelp);
        return result;
    }

    if (!core::BORRARCH(tournamentFilePath(), false)) {
        undo(result, "No se pudo borrar el archivo " + tournamentFilePath());
        return result;
    }
    switch (club::RESTAURAR(1, progress)) {
    case club::RebuildOutcome::Checked:
    case club::RebuildOutcome::Rebuilt:
        result.closed = true;
        break;
    case club::RebuildOutcome::Abandoned:
        // The session is ending: a data file went missing under the rebuild.
        break;
    case club::RebuildOutcome::ReadOnly:
    case club::RebuildOutcome::Refused:
    case club::RebuildOutcome::Failed:
        // The rebuild has said why.
        undo(result, "No se pudo reordenar la informacion despues del cierre");
        break;
    }
    return result;
}

bool TLS_CT(Control &control, club::RebuildProgress &progress)
{
    // The questions count the games as the tables hold them now.
    if (auto refreshed = control.refresh(); !refreshed)
        core::ERRSIS(refreshed.status().toString(), kHelp);
    const int unplayed = control.unplayedGames();
    const std::optional<ClosingMode> mode = closingQuestions(unplayed);
    if (!mode)
        return false;
    const std::string number = control.NUMTOR();
    control.release();
    const ClosingResult result = closeTournament(number, *mode, progress, unplayed);
    if (result.closed || !tournamentIsOpen())
        return true;
    // Still open: the window goes on with what the tables hold.
    if (const core::Status st = control.reopen(); !st) {
        core::ERRSIS(st.toString(), kHelp);
        return true;
    }
    return false;
}

} // namespace tournament
