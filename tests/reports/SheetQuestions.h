#pragma once

// The questions the game sheets ask on their way to the printer, as the tests expect them.

namespace testsupport {

inline constexpr char kSheetsHowMany[]
    = "Cuantas hojas deseas imprimir?\r\n(Se imprimiran 2 formas por hoja)";
inline constexpr char kSheetsPause1[]
    = "Deseas una pausa despues de imprimir cada pagina de la 1ra parte?";
inline constexpr char kSheetsPause2[]
    = "Deseas una pausa despues de imprimir cada pagina de la 2da parte?";
inline constexpr char kSheetsTurnOver[]
    = "Para imprimir la 2da parte deberas acomodar las hojas para que se impriman en "
      "el reverso\r\nDa clic en \"Si\" para iniciar la 2da parte de la impresion o "
      "clic en \"No\" para darla por terminada.";

} // namespace testsupport
