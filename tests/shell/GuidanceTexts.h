#pragma once

#include <string>

// The first-run guidance texts the start-up shows, as the tests of the start expect them.
namespace guidance {

inline const std::string kPlayers
    = " Seguramente tienes un grupo de amigos con quienes acostumbras\r\njugar frecuentemente "
      "domino. Es importante dar de alta al menos\r\na 4 para que el sistema les lleve sus "
      "estadisticas. A continuacion\r\nte mostrare una lista, ya viene dado de alta el jugador "
      "\"XXXX\" que\r\ncorrespondera a jugadores de quienes no te interese llevar "
      "sus\r\nestadisticas individuales.\r\n\r\n Para agregar de clic en el boton de [Agregar] "
      "y posteriormente\r\nda sus iniciales, su nombre y en \"Clave corta\" un numero "
      "del\r\n1 al 9 a los mas frecuentes para facilitar despues su captura.\r\nAl terminar da "
      "clic en el boton de [Salir].\r\n\r\n Posteriormente podras editarlos o agregar mas en el "
      "modulo:\r\nActualizar->Jugadores\r\n\r\n En cualquier momento puedes oprimir la tecla "
      "[F1]\r\npara recibir ayuda sobre el tema correspondiente";

} // namespace guidance
