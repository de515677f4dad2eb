#include "shell/Modules.h"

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
    [[maybe_unused]] Modules &m = modules();
}

} // namespace shell
