/*
 * Turns the report command into a PDF. PrintingCommand prepares everything a printing command
 * needs while it lives: a display-less GUI application, the line-based progress and messages, and
 * the session's installation folder, date and club name. report then builds one page for the
 * chosen kind and hands it to reports::writePdf. Performance and summary first match the typed
 * initials against the selection list, tournament opens the open tournament without writing, and
 * accounts needs no input. Each failure is printed on err and gives exit status 1.
 */
#include "admin/Reports.h"

#include "admin/Console.h"
#include "admin/Tournament.h"
#include "core/Session.h"
#include "core/Text.h"
#include "meeting/Selection.h"
#include "meeting/Text.h"
#include "reports/Graphs.h"
#include "reports/Report.h"
#include "reports/Summary.h"
#include "reports/TournamentReport.h"
#include "tournament/Control.h"

#include <QDate>
#include <QGuiApplication>

#include <filesystem>
#include <memory>

namespace admin {

namespace {

// The painting of pages needs the fonts of a GUI application, with no display.
std::unique_ptr<QGuiApplication> guiApplication()
{
    // When a Qt application already exists, this returns null, so the command neither makes a
    // second application nor deletes the existing one when m_app goes away.
    if (QCoreApplication::instance())
        return nullptr;
    // Offscreen is set only when the caller has chosen no platform. It must be in the environment
    // before the QGuiApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // argc and argv are static because a Qt application needs them to stay valid for as long as it
    // exists, which is longer than this call.
    static int argc = 1;
    static char name[] = "zarvendo-admin";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

// Members are built in declaration order: m_app first, so fonts exist, then m_progress, then
// m_messages, which takes m_progress by reference.
PrintingCommand::PrintingCommand(const std::string &folder, std::ostream &out, std::ostream &err)
    : m_app(guiApplication())
    , m_progress(out)
    , m_messages(out, err, m_progress)
{
    // The error_code overload keeps is_directory from throwing; any error counts as no folder and
    // leaves m_ready false.
    std::error_code ec;
    m_ready = std::filesystem::is_directory(folder, ec);
    if (!m_ready) {
        err << "no folder " << folder << "\n";
        return;
    }
    // The process-wide session gets the folder before the parameter lookup below and before any
    // report call that follows.
    core::Session &session = core::Session::instance();
    session.setInstallationFolder(folder);
    const QDate today = QDate::currentDate();
    session.FHOY = core::Date::fromYmd(today.year(), today.month(), today.day());
    // Only when parameter record 4 is found does its trimmed text replace the first EMPRESA entry;
    // otherwise EMPRESA keeps what it had.
    if (auto club = reports::parameterRecord(4))
        session.EMPRESA[0] = meeting::trimmed(*club);
}

namespace {

// The chosen players as the selection list has them; a complaint for initials nobody has.
core::Result<std::vector<meeting::SelectionRow>>
chosenPlayers(const std::vector<std::string> &initials)
{
    // The selection list is fetched once, for an empty date, and a failure is returned unchanged.
    // Each typed initial is trimmed, uppercased and passed through PD_4INI before the first equal
    // row is taken. Rows keep the typed order, a repeated initial adds its row twice, and the
    // first unknown initial stops with notFound naming it as typed.
    auto rows = meeting::selectionRows(core::Date());
    if (!rows)
        return rows.status();
    std::vector<meeting::SelectionRow> chosen;
    for (const std::string &typed : initials) {
        const std::string wanted = meeting::PD_4INI(core::upperText(meeting::trimmed(typed)));
        auto it = std::find_if(rows->begin(), rows->end(), [&](const meeting::SelectionRow &r) {
            return r.initials == wanted;
        });
        if (it == rows->end())
            return core::Status::notFound("no hay ningun jugador con las iniciales " + typed);
        chosen.push_back(*it);
    }
    return chosen;
}

} // namespace

const std::vector<std::string> &reportKinds()
{
    static const std::vector<std::string> kinds
        = {"performance", "accounts", "summary", "tournament"};
    return kinds;
}

int report(const std::string &folder,
           const ReportOptions &options,
           std::ostream &out,
           std::ostream &err)
{
    // If the folder is missing, the command has already said so on err, so only the status is
    // returned.
    const PrintingCommand command(folder, out, err);
    if (!command.ready())
        return 1;

    std::vector<meeting::SelectionRow> players;
    if (options.kind == "performance" || options.kind == "summary") {
        auto chosen = chosenPlayers(options.players);
        if (!chosen) {
            err << "zarvendo-admin: " << chosen.status().message() << "\n";
            return 1;
        }
        players = std::move(*chosen);
    }
    std::unique_ptr<reports::Report> page;
    std::string note; // what the page says instead of its drawing
    // Each kind reaches a single Status through this immediately invoked lambda, setting page and
    // note as side effects. With no tournament open, it returns ok and leaves page null.
    const core::Status st = [&]() -> core::Status {
        if (options.kind == "tournament") {
            // The control as its window has it, writing nothing.
            auto control = openTournament(true, err);
            if (!control)
                return core::Status::ok(); // said why; no page
            auto report = reports::tournamentReport(*control);
            if (!report)
                return report.status();
            page = std::make_unique<reports::TournamentReportPage>(std::move(*report));
            return core::Status::ok();
        }
        if (options.kind == "summary") {
            auto summary = reports::playerSummary(players);
            if (!summary)
                return summary.status();
            page = std::make_unique<reports::SummaryPage>(std::move(*summary));
            return core::Status::ok();
        }
        // Kinds other than tournament and summary reach this point. main lets through only the
        // listed kinds, so anything other than performance here is accounts.
        auto graph = options.kind == "performance" ? reports::performanceGraph(players)
                                                   : reports::clubAccountsGraph();
        if (!graph)
            return graph.status();
        auto graphPage = std::make_unique<reports::LineGraphPage>(std::move(*graph));
        // The message is read before the page moves into the base pointer, because graphPage is
        // empty after the move.
        note = graphPage->message();
        page = std::move(graphPage);
        return core::Status::ok();
    }();
    if (!st) {
        err << "zarvendo-admin: " << st.toString() << "\n";
        return 1;
    }
    // An ok status with no page happens only when no tournament is open; openTournament has
    // already printed why.
    if (!page)
        return 1;
    if (const core::Status written = reports::writePdf(*page, options.pdf); !written) {
        err << "zarvendo-admin: " << written.toString() << "\n";
        return 1;
    }
    // The graph's note is printed only once the PDF has been written, just before the saved-file
    // line.
    if (!note.empty())
        out << note << "\n";
    out << "Reporte guardado en " << options.pdf << "\n";
    return 0;
}

} // namespace admin
