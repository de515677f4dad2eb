/*
 * Holds four fixed guidance strings that the start-up tests compare against: a welcome, a players
 * step, a stakes step and a closing note. They are inline variables, so every test that includes
 * this header shares one definition of each. Each string uses "\r\n" line breaks and keeps its
 * leading spaces, so a compared text must match byte for byte.
 */
#pragma once

#include <string>

// The first-run guidance texts the start-up shows, as the tests of the start expect them.
namespace guidance {

// Asks for the club or player name, says it cannot be left blank, and names the Definir menu entry
// for changing it later.
inline const std::string kWelcome
    = "¡HOLA! Veo que estas estrenando el sistema asi que a continuacion te\r\nsolicitare que "
      "definas los datos minimos para trabajarlo de inmediato.\r\n\r\n En 1er lugar te pedire "
      "me proporciones tu nombre o el de tu club de\r\ndomino el cual aparecera en los "
      "reportes. No debes dejarlo en blanco\r\nya que de ser asi te lo seguire "
      "preguntando.\r\n\r\n Posteriormente lo podras modificar en el modulo:\r\nDefinir->Nombre "
      "del club\r\n\r\n En cualquier momento puedes oprimir la tecla [F1]\r\npara recibir ayuda "
      "sobre el tema correspondiente";

// Asks for at least four players, mentions the preset "XXXX" player and explains the short key
// from 1 to 9.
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

// The shortest text, on defining stakes. Like the others, it ends with the [F1] help sentence.
inline const std::string kStakes
    = " Si para darle \"sabor\" al juego acostumbras apostar, define\r\nlos importes para que el "
      "sistema te lleve las cuentas de la\r\nreunion.\r\n\r\n Posteriormente podras modificar "
      "las cuotas en el modulo:\r\nActualizar->Cuotas de juegos\r\n\r\n En cualquier momento "
      "puedes oprimir la tecla [F1]\r\npara recibir ayuda sobre el tema correspondiente";

// The only text that goes on after the [F1] sentence, adding that the system will close and be
// ready at the next start.
inline const std::string kEnd
    = " Si ya personalisaste el sistema con un nombre, registraste\r\nal menos a 4 jugadores y "
      "en su caso definiste las cuotas\r\nde apuestas, estas listo para capturar los juegos "
      "de\r\nreuniones pasadas o de las futuras.\r\n\r\n Para hacerlo podras dar clic en el 3er "
      "boton de la ventana\r\nprincipal o bien entrar al modulo:\r\nActualizar->Capturar/Editar "
      "juegos\r\n\r\n En cualquier momento puedes oprimir la tecla [F1]\r\npara recibir ayuda "
      "sobre el tema correspondiente\r\n\r\n Abandonare el sistema y cuando lo inicies de nuevo "
      "podras\r\ncomenzar a trabajarlo.";

} // namespace guidance
