#include "shell/Modules.h"

#include "meeting/dialogs/MeetingDialogs.h"

namespace shell {

Modules &modules()
{
    static Modules instance;
    return instance;
}

void installModules()
{
    // Each module is wired here as it lands, e.g.
    //     m.RESTAURAR = [](int mode) { store::RESTAURAR(mode); };
    // Until then its menu entries, buttons and hot keys stay disabled.
    Modules &m = modules();
    m.JUGADORLIST = [] { meeting::JUGADORLIST(); };
    m.CAPJUEMICU = [] { meeting::CAPJUEMICU(); };
    m.CONCEPTOLIST = [] { meeting::CONCEPTOLIST(); };
}

} // namespace shell
