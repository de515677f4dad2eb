/*
 * Starts the program and each club session. MAIN reads the display option and starts the session,
 * then does one of three things: it runs the tournament display alone, prints a command-line
 * answer, or opens club folders one after another, each with its own main window and event loop.
 * CLTEDAT loads the club name into the session. INISISTEMA handles a version's first start (the
 * import) and the first configuration (guided steps through the module entries). FINSISTEMA
 * reports tables still open. Exit actions queued in the session run after each window closes, and
 * takeNextFolder decides whether another folder follows.
 */
#include "shell/Startup.h"

#include "core/Fault.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "shell/InputLine.h"
#include "shell/MainWindow.h"
#include "shell/Modules.h"
#include "store/TableAccess.h"
#include "ui/EditField.h"
#include "utilities/Parameters.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace shell {

namespace {

// Trims spaces only, not tabs. An empty or all-blank text gives "". Example: "  Club  " gives
// "Club".
std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string rightTrimmed(const std::string &text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The local calendar date. tm_year counts from 1900 and tm_mon from 0, hence the offsets.
core::Date machineDate()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return core::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

const char kClubNameTitle[] = "Definir tu nombre o el de tu club";
const char kClubNamePrompt[] = "Da tu nombre o el de tu club de domino";

// editParameter gets a callback that receives the stored text and returns the text to store. The
// callback also puts the trimmed name into the session.
void defineClubName()
{
    utilities::editParameter(4, "DEF_PVAR", [](const std::string &stored) {
        const std::string current = rightTrimmed(stored);
        const std::optional<QString> typed = InputLine::ask(QString::fromUtf8(kClubNameTitle),
                                                            QString::fromUtf8(kClubNamePrompt),
                                                            QString::fromStdString(current));
        // Cancelling stores the name again unchanged.
        const std::string name = typed ? typed->toStdString() : current;
        // The session keeps the trimmed name, while the parameter keeps the name as typed.
        core::Session::instance().EMPRESA[0] = trimmed(name);
        return name;
    });
    // The title is refreshed only when the session's main window is a MainWindow; otherwise the
    // cast gives null and nothing happens.
    if (auto *window = qobject_cast<MainWindow *>(core::Session::instance().OWNDPRIN))
        window->refreshTitle();
}

} // namespace

// The default name is set first, so a club without a parameters file, or without a readable name,
// never keeps the name of the folder opened before.
void CLTEDAT()
{
    core::Session &session = core::Session::instance();
    session.EMPRESA[0] = kDefaultClubName;
    const std::string path = store::findFile(session.DIRESTESIST, "PARAMETR.DBF");
    if (!std::filesystem::exists(path))
        return;
    if (auto name = utilities::readParameter(4, "CLTEDAT"))
        session.EMPRESA[0] = trimmed(*name);
}

// "IMPRE" is handled only when the printer module is wired in. Without it, as with any other mode,
// the call ends in ERRSIS.
void DEF_PVAR(const std::string &mode)
{
    if (mode == "NCLUB") {
        defineClubName();
        return;
    }
    if (mode == "IMPRE" && modules().DEF_IMPRESORA) {
        modules().DEF_IMPRESORA();
        return;
    }
    core::ERRSIS("Opcion no contemplada en Def_PVar() donde \"ParADef\"=\"" + mode + "\"");
}

void INISISTEMA()
{
    core::Session &session = core::Session::instance();
    Modules &m = modules();

    if (utilities::isFirstStartOfVersion()) {
        using utilities::ImportOutcome;
        // An unwired import module counts as StartedBlank. StartedBlank marks the version as
        // started and goes on to the checks; Stopped neither marks it nor goes on; any other
        // outcome marks it and returns.
        const ImportOutcome import = m.DEF_VERSION ? m.DEF_VERSION() : ImportOutcome::StartedBlank;
        // The import has been dealt with when the installation starts without imported data
        // and when the data has been carried over (the next start rebuilds). An import that
        // could not go on has ended the program with a message that sends the user to start
        // it again: that start offers the import again.
        if (import != ImportOutcome::Stopped)
            utilities::markVersionStarted();
        if (import != ImportOutcome::StartedBlank)
            return;
    }

    const std::optional<std::string> stored = utilities::readParameter(4, "INISISTEMA");
    // Without a stored parameter, none of the start-up guidance runs.
    if (!stored)
        return;
    std::string club = *stored;
    // A blank club name is what marks the first configuration.
    const bool firstConfiguration = trimmed(club).empty();
    if (firstConfiguration) {
        core::QORMSG(
            "IN",
            "¡HOLA! Veo que estas estrenando el sistema asi que a continuacion te\r\n"
            "solicitare que definas los datos minimos para trabajarlo de inmediato.\r\n\r\n"
            " En 1er lugar te pedire me proporciones tu nombre o el de tu club de\r\n"
            "domino el cual aparecera en los reportes. No debes dejarlo en blanco\r\n"
            "ya que de ser asi te lo seguire preguntando.\r\n\r\n"
            " Posteriormente lo podras modificar en el modulo:\r\n"
            "Definir->Nombre del club\r\n\r\n"
            " En cualquier momento puedes oprimir la tecla [F1]\r\n"
            "para recibir ayuda sobre el tema correspondiente",
            "Bienvenido al Zarvendo",
            "Defi_NDC");
        DEF_PVAR("NCLUB");
        // The name is taken back from the session, where defineClubName left it trimmed. After a
        // cancel it is still blank, so the next start asks again.
        club = session.EMPRESA[0];
    }
    club = trimmed(club);
    session.EMPRESA[0] = club;

    auto players = store::ABREARCHIVO("JUGADOR");
    if (!players) {
        core::reportFault("INISISTEMA", players.status().toString());
        return;
    }
    // The table is closed before the count is checked, so it is closed on the failing path too.
    auto count = store::area(*players)->recordCount();
    store::CIERRA(*players);
    if (!count) {
        core::reportFault("INISISTEMA", count.status().toString());
        return;
    }
    // The players step runs on the first configuration and on every later start while fewer than 4
    // records exist.
    if (firstConfiguration || *count < 4) {
        core::QORMSG("IN",
                     " Seguramente tienes un grupo de amigos con quienes acostumbras\r\n"
                     "jugar frecuentemente domino. Es importante dar de alta al menos\r\n"
                     "a 4 para que el sistema les lleve sus estadisticas. A continuacion\r\n"
                     "te mostrare una lista, ya viene dado de alta el jugador \"XXXX\" que\r\n"
                     "correspondera a jugadores de quienes no te interese llevar sus\r\n"
                     "estadisticas individuales.\r\n\r\n"
                     " Para agregar de clic en el boton de [Agregar] y posteriormente\r\n"
                     "da sus iniciales, su nombre y en \"Clave corta\" un numero del\r\n"
                     "1 al 9 a los mas frecuentes para facilitar despues su captura.\r\n"
                     "Al terminar da clic en el boton de [Salir].\r\n\r\n"
                     " Posteriormente podras editarlos o agregar mas en el modulo:\r\n"
                     "Actualizar->Jugadores\r\n\r\n"
                     " En cualquier momento puedes oprimir la tecla [F1]\r\n"
                     "para recibir ayuda sobre el tema correspondiente",
                     "Definir al menos a 4 jugadores",
                     "Actu_Jug");
        if (m.JUGADORLIST)
            m.JUGADORLIST();
    }
    // The fee step and the closing message belong only to the first configuration.
    if (!firstConfiguration)
        return;

    core::QORMSG("IN",
                 " Si para darle \"sabor\" al juego acostumbras apostar, define\r\n"
                 "los importes para que el sistema te lleve las cuentas de la\r\n"
                 "reunion.\r\n\r\n"
                 " Posteriormente podras modificar las cuotas en el modulo:\r\n"
                 "Actualizar->Cuotas de juegos\r\n\r\n"
                 " En cualquier momento puedes oprimir la tecla [F1]\r\n"
                 "para recibir ayuda sobre el tema correspondiente",
                 "Definir cuotas",
                 "Actu_CDJ");
    if (m.CAPJUEMICU)
        m.CAPJUEMICU();

    core::QORMSG("IN",
                 " Si ya personalisaste el sistema con un nombre, registraste\r\n"
                 "al menos a 4 jugadores y en su caso definiste las cuotas\r\n"
                 "de apuestas, estas listo para capturar los juegos de\r\n"
                 "reuniones pasadas o de las futuras.\r\n\r\n"
                 " Para hacerlo podras dar clic en el 3er boton de la ventana\r\n"
                 "principal o bien entrar al modulo:\r\n"
                 "Actualizar->Capturar/Editar juegos\r\n\r\n"
                 " En cualquier momento puedes oprimir la tecla [F1]\r\n"
                 "para recibir ayuda sobre el tema correspondiente\r\n\r\n"
                 " Abandonare el sistema y cuando lo inicies de nuevo podras\r\n"
                 "comenzar a trabajarlo.",
                 "Fin de la configuracion inicial",
                 "IX1V");
    // The first configuration ends by closing the main window, as the last message tells the user.
    if (session.closeMainWindow)
        session.closeMainWindow();
}

bool FINSISTEMA()
{
    // Without FINORM set, no check is made and nothing is closed.
    if (!core::Session::instance().FINORM)
        return true;
    std::string open;
    // Collects the aliases of work areas 1 to kWorkAreas, separated by commas. Example: "JUGADOR,
    // JUEGOS".
    for (int n = 1; n <= store::kWorkAreas; ++n) {
        const std::string alias = store::aliasOf(n);
        if (alias.empty())
            continue;
        if (!open.empty())
            open += ", ";
        open += alias;
    }
    if (!open.empty())
        core::ERRSIS("Al terminar el sistema, habian quedado abiertos los archivos: \r\n" + open);
    // Closes all tables whether or not any were reported. The result is true on every path.
    store::CIERRA();
    return true;
}

bool runExitActions()
{
    // The list is moved out and then cleared, because a moved-from vector has no guaranteed
    // contents. Actions queued while these run are kept for a later call instead of being run now.
    auto actions = std::move(core::Session::instance().PARAMFIN);
    core::Session::instance().PARAMFIN.clear();
    for (const auto &action : actions) {
        if (action)
            action();
    }
    // True when any action was queued, empty ones included.
    return !actions.empty();
}

// Case-insensitive and after trimming: "--display" gives an empty screen name, "--DISPLAY=2" gives
// "2", and anything else gives no request.
std::optional<std::string> displayRequest(const std::optional<std::string> &argument)
{
    if (!argument)
        return std::nullopt;
    const QString given = QString::fromStdString(*argument).trimmed();
    const QString option = "--display";
    if (given.compare(option, Qt::CaseInsensitive) == 0)
        return std::string();
    if (given.startsWith(option + "=", Qt::CaseInsensitive))
        return given.mid(option.size() + 1).toStdString();
    return std::nullopt;
}

// Example: {"--carpeta", "/c", "VER", "x"} gives carpeta "/c" and argument "VER"; "x" is ignored.
// A later --carpeta replaces an earlier one. "--version" and "--help" only fill in the output and
// leave the status unchanged.
CommandLine parseCommandLine(const std::vector<std::string> &arguments)
{
    CommandLine line;
    const std::string option = "--carpeta";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        if (a == option || a.starts_with(option + "=")) {
            // A --carpeta given last has no folder after it, so the folder is empty and parsing
            // stops with status 2.
            std::string folder = a == option ? (i + 1 < arguments.size() ? arguments[++i] : "")
                                             : a.substr(option.size() + 1);
            if (folder.empty()) {
                line.output = "zarvendo: --carpeta necesita la carpeta del club (ver --help)";
                line.status = 2;
                return line;
            }
            line.carpeta = std::move(folder);
        } else if (!line.argument) {
            line.argument = a;
        }
    }
    if (line.argument == "--version") {
        line.output = core::Session::instance().VERSION;
    } else if (line.argument == "--help") {
        line.output
            = "uso: zarvendo [--carpeta CARPETA] [--display[=PANTALLA] | VER]\n"
              "\n"
              "Zarvendo: las estadisticas y las cuentas de tu club de domino.\n"
              "\n"
              "  --carpeta CARPETA  abre el club de esa carpeta (si no tiene uno, pregunta si\n"
              "                     se crea ahi)\n"
              "  --display[=N]      solo la pantalla del torneo abierto (en la pantalla N)\n"
              "  VER                muestra la version en una ventana y en la salida\n"
              "  --version          escribe la version, sin ventana\n"
              "  --help             este texto\n"
              "\n"
              "Sin --carpeta abre la carpeta de la variable ZARVENDO_HOME, la carpeta de\n"
              "trabajo si tiene un club, o la ultima que se abrio; la primera vez pregunta.";
    }
    return line;
}

std::optional<std::string> MAIN(const std::optional<std::string> &argument,
                                const FolderRequest &request,
                                const FolderPlatform &platform)
{
    core::Session &session = core::Session::instance();
    const std::optional<std::string> display = displayRequest(argument);
    // A display request is not handed to the session as its argument.
    session.start(request.working, machineDate(), display ? std::nullopt : argument);
    // The session settings: shared opens, deleted rows hidden, dd/mm/yyyy dates and the
    // two-digit year window are the table layer's and the edit field's own defaults.
    ui::SETGETCOLORFOCUS();
    // Starts with no table open.
    store::CIERRA();

    if (display) {
        // Straight into the tournament's display: no main window, no start-up checks, no
        // first-run guidance; it only reads.
        session.setInstallationFolder(givenFolder(request));
        CLTEDAT();
        if (modules().runTournamentDisplay)
            modules().runTournamentDisplay(*display);
        return std::nullopt;
    }

    const std::string answer = session.commandLineAnswer();
    // A non-empty answer is printed, then shown in a box, and ends the start without opening any
    // club.
    if (!answer.empty()) {
        // Scripts read the answer from standard output.
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
        core::QORMSG("IN", answer, "Resultado del parametro solicitado:");
        return answer;
    }

    std::optional<std::string> folder = startFolder(request, platform);
    while (folder) {
        // Compares the remembered folder before and after opening, to tell whether this opening
        // changed it.
        const std::string before = rememberedFolder();
        openClubFolder(*folder, machineDate());
        const std::string opened = rememberedFolder();
        CLTEDAT();
        {
            MainWindow window;
            window.showMaximized();
            QApplication::exec();
        }
        // A session that ended on the fatal path (a table missing at start) leaves the club
        // out of the next start: from the desktop's menu there would be no way round it.
        if (!session.FINORM)
            rememberFolder(before != opened ? before : std::string());
        const bool exitActions = runExitActions();
        folder = takeNextFolder();
        // The application is told to quit when exit actions ran and no other folder follows.
        if (exitActions && !folder)
            QCoreApplication::quit();
    }
    return std::nullopt;
}

} // namespace shell
