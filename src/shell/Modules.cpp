#include "shell/Modules.h"

#include "meeting/dialogs/MeetingDialogs.h"
#include "reports/dialogs/ReportDialogs.h"
#include "shell/RestauraDialog.h"
#include "utilities/dialogs/UtilityDialogs.h"

namespace shell {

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
    m.RESTAURAR = [](int mode) { RESTAURAR(mode); };
    m.JUGADORLIST = [] { meeting::JUGADORLIST(); };
    m.CAPJUEMICU = [] { meeting::CAPJUEMICU(); };
    m.CONCEPTOLIST = [] { meeting::CONCEPTOLIST(); };
    m.CAPJUEGOS = [] { meeting::CAPJUEGOS(); };
    m.REPXJUG = [](const std::string &mode) { reports::REPXJUG(mode); };
    m.headToHead = [] { reports::headToHeadWindow(); };
    m.ESTADGRJ = [] { reports::ESTADGRJ(); };
    m.CTASCLUB = [] { reports::CTASCLUB(); };
    m.CALCULADORA = [](const std::string &) { utilities::CALCULADORA(); };
    m.CALENDARIO = [](const std::string &) { utilities::CALENDARIO(); };
}

} // namespace shell
