/*
 * Holds the fixed version history that HISTVER() returns, newest version first.
 */
#include "utilities/History.h"

namespace utilities {

const std::vector<VersionRow> &HISTVER()
{
    // A function-local static built on first call, so the returned reference stays valid for the
    // program's whole run.
    static const std::vector<VersionRow> kRows = {
        {"4.00",
         "01/12/10",
         "+",
         "Se incluye la organizacion de torneos de hasta 12 participantes."},
        {"3.01",
         "10/09/10",
         "-",
         "Corregido: Reporte Resumen x Jugador. En algunos casos calculaba el desempe\u00f1o por "
         "pareja de forma erronea."},
        {"3.00", "26/08/10", "+", "Se libera la version de este sistema para venta al publico."},
        {"2.00",
         "06/06/03",
         "+",
         "Se libera la version de este sistema para Windows 98/2000 para uso personal."},
        {"1.00", "07/07/86", "+", "Se libera la 1er version de este sistema para uso personal."},
    };
    return kRows;
}

} // namespace utilities
