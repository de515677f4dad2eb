#include "shell/Modules.h"

#include "core/Routines.h"
#include "core/Session.h"
#include "meeting/dialogs/MeetingDialogs.h"
#include "reports/dialogs/ReportDialogs.h"
#include "shell/MainWindow.h"
#include "shell/RestauraDialog.h"
#include "shell/Startup.h"
#include "tournament/Closing.h"
#include "tournament/dialogs/ScoreboardWindow.h"
#include "tournament/dialogs/TournamentDialogs.h"
#include "utilities/dialogs/UtilityDialogs.h"

namespace shell {

namespace {

// A module's entry that registers itself as a running routine, with its arguments, for the
// diagnostics console.
template<class F>
auto routine(const char *name, F entry)
{
    return [name, entry](const auto &...arguments) {
        const core::Routine running(name, {core::Value(arguments)...});
        return entry(arguments...);
    };
}

} // namespace

Modules &modules()
{
    static Modules instance;
    return instance;
}

void installModules()
{
    // Each module is wired here as it lands; until then its menu entries, buttons and hot
    // keys stay disabled.
    Modules &m = modules();
    m.RESTAURAR = routine("RESTAURAR", [](int mode) {
        // "Reordenar" first backs up what it is about to rebuild.
        club::RebuildOptions options;
        if (mode == 1)
            options.backupReason = "Reordenar";
        RESTAURAR(mode, options);
    });
    m.RESPALDOS = routine("RESPALDOS", [] {
        utilities::RESPALDOS();
        // A restore may have brought back another club name.
        CLTEDAT();
        if (auto *window = qobject_cast<MainWindow *>(core::Session::instance().OWNDPRIN))
            window->refreshTitle();
    });
    m.HISTVER = routine("HISTVER", [] { utilities::showVersionHistory(); });
    m.DEF_IMPRESORA = routine("DEF_PVAR", [] { utilities::DEF_IMPRESORA(); });
    m.DEF_VERSION = routine("DEF_VERSION", [] { return utilities::importPreviousInstallation(); });
    m.JUGADORLIST = routine("JUGADORLIST", [] { meeting::JUGADORLIST(); });
    m.CAPJUEMICU = routine("CAPJUEMICU", [] { meeting::CAPJUEMICU(); });
    m.CONCEPTOLIST = routine("CONCEPTOLIST", [] { meeting::CONCEPTOLIST(); });
    m.CAPJUEGOS = routine("CAPJUEGOS", [] { meeting::CAPJUEGOS(); });
    m.REPXJUG = routine("REPXJUG", [](const std::string &mode) { reports::REPXJUG(mode); });
    m.headToHead = routine("headToHead", [] { reports::headToHeadWindow(); });
    m.ESTADGRJ = routine("ESTADGRJ", [] { reports::ESTADGRJ(); });
    m.CTASCLUB = routine("CTASCLUB", [] { reports::CTASCLUB(); });
    const auto sheets
        = routine("ESTADIMPHJS", [](bool tournamentMode) { reports::ESTADIMPHJS(tournamentMode); });
    m.ESTADIMPHJS = [sheets] { sheets(false); };
    m.TORNEOL = routine("TORNEOL", [] { tournament::TORNEOL(); });
    m.tournamentDisplay = routine("tournamentDisplay", [] { tournament::openScoreboard(); });
    m.runTournamentDisplay = routine("runTournamentDisplay", [](const std::string &screen) {
        tournament::runScoreboard(screen);
    });
    // The control window's top row.
    tournament::ControlCalls &calls = tournament::controlCalls();
    calls.TLS_CT = [](tournament::Control &control) {
        const core::Routine running("TLS_CT", {});
        // The closing ends with the rebuild, shown in its own window.
        RestauraDialog rebuild;
        return tournament::TLS_CT(control, rebuild);
    };
    calls.TLS_CRO = routine("TLS_CRO", [] { tournament::TLS_CRO(); });
    calls.ESTADIMPHJS = [sheets] { sheets(true); };
    calls.TLS_IRT = [](tournament::Control &open) {
        const core::Routine running("TLS_IRT");
        reports::TLS_IRT(open);
    };
    m.CALCULADORA = routine("CALCULADORA", [](const std::string &) { utilities::CALCULADORA(); });
    m.CALENDARIO = routine("CALENDARIO", [](const std::string &) { utilities::CALENDARIO(); });
    // The console registers itself: it names the routine it was called from.
    m.UTILERIAS = [](const std::string &caller) { utilities::UTILERIAS(caller); };
}

} // namespace shell
