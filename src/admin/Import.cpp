#include "admin/Import.h"

#include "admin/Console.h"
#include "club/Ratings.h"
#include "core/Date.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/Text.h"
#include "meeting/Accounts.h"
#include "meeting/Capture.h"
#include "meeting/Games.h"
#include "store/TableAccess.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace admin {

namespace {

// Files from this many lines on show their progress on a terminal.
constexpr std::size_t kLongFile = 500;

// The capture's messages, kept for the report of the line being stored. A question is
// answered no: the import never adds a player.
class RecordedMessages : public core::Messages
{
public:
    RecordedMessages()
        : m_previous(&core::messages())
    {
        core::setMessages(this);
    }
    ~RecordedMessages() override { core::setMessages(m_previous); }
    RecordedMessages(const RecordedMessages &) = delete;
    RecordedMessages &operator=(const RecordedMessages &) = delete;

    bool qormsg(const std::string &,
                const std::string &text,
                const std::string &,
                const std::string &) override
    {
        keep(text);
        return false;
    }
    void error(const std::string &text, const std::string &) override { keep(text); }
    void errsis(const std::string &text, const std::string &) override { keep(text); }
    core::PromptValue pregunta(const std::string &,
                               const core::PromptValue &value,
                               const std::string &,
                               const std::string &,
                               const std::string &) override
    {
        return value;
    }

    // The messages kept since the last call, joined by "; ".
    std::string take()
    {
        std::string joined;
        for (const auto &text : m_texts) {
            if (!joined.empty())
                joined += "; ";
            joined += text;
        }
        m_texts.clear();
        return joined;
    }

private:
    // A message may break its line with "\r\n"; a report line may not.
    void keep(const std::string &text)
    {
        std::string line;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool lineBreak = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            line += lineBreak ? ' ' : text[i];
            i += lineBreak;
        }
        m_texts.push_back(line);
    }

    core::Messages *m_previous;
    std::vector<std::string> m_texts;
};

// One line of the file, read.
struct PaperGame
{
    core::Date date;
    std::array<std::string, 4> initials; // as the initials fields hold them: four characters
    int points = 0;
    bool justina = false;
};

std::string trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// The fields of a line: no field of a game can hold a separator, so quotes only surround.
std::vector<std::string> fieldsOf(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = line.find_first_of(",;", from);
        std::string field = trimmed(std::string_view(line).substr(from, to - from));
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
            field = trimmed(std::string_view(field).substr(1, field.size() - 2));
        fields.push_back(field);
        if (to == std::string::npos)
            return fields;
        from = to + 1;
    }
}

bool hasDigit(const std::string &s)
{
    return s.find_first_of("0123456789") != std::string::npos;
}

// Reads a game from the fields of its line; empty when it reads, otherwise the problem.
std::string readGame(std::vector<std::string> fields, PaperGame &game)
{
    while (fields.size() > 7 && fields.back().empty()) // a separator closing the line
        fields.pop_back();
    if (fields.size() < 7)
        return "faltan columnas";
    if (fields.size() > 7)
        return "sobran columnas";

    const std::string &date = fields[0];
    const auto lastSlash = date.rfind('/');
    const auto parsed = core::Date::fromDisplay(date, 2000);
    // Only dd/mm/yyyy: a two-digit year would depend on the day of the import.
    if (!parsed || parsed->isEmpty() || lastSlash == std::string::npos
        || date.size() - lastSlash - 1 != 4)
        return "fecha invalida";
    game.date = *parsed;

    for (std::size_t i = 0; i < 4; ++i) {
        const std::string &initials = fields[1 + i];
        if (core::textWidth(initials) > 4) {
            std::string problem = "iniciales de mas de cuatro letras: ";
            problem += initials;
            return problem;
        }
        // The initials fields force upper case and are four characters wide.
        game.initials[i] = core::textPadded(core::upperText(initials), 4);
    }

    const std::string &points = fields[5];
    if (points.empty() || points.find_first_not_of("0123456789") != std::string::npos) {
        std::string problem = "puntos invalidos: ";
        problem += points;
        return problem;
    }
    if (points.size() > 1 || points[0] < '1' || points[0] > '3')
        return "puntos fuera de 1 a 3";
    game.points = points[0] - '0';

    const std::string &justina = fields[6];
    if (justina == "S" || justina == "s")
        game.justina = true;
    else if (justina == "N" || justina == "n")
        game.justina = false;
    else
        return "Justina debe ser S o N";
    return {};
}

// Games a long file brings are stored meeting by meeting: the games of the meeting shown
// wait here until the date changes (or a line needs the meeting as the stored games leave
// it), then go in together, with the meeting's tax row and one reload. Their ratings are
// computed once at the end, for every meeting that received games (club::rateNewGames),
// leaving the tables exactly as storing them one by one through "Aceptar" would.
class MeetingBatch
{
public:
    MeetingBatch(meeting::Capture &capture, RecordedMessages &messages)
        : m_capture(capture)
        , m_messages(messages)
    {}

    struct Waiting
    {
        int line = 0;
        meeting::Game game;
    };

    bool empty() const { return m_waiting.empty(); }
    void add(int line, const meeting::Game &game) { m_waiting.push_back({line, game}); }
    const std::vector<club::NewGames> &touched() const { return m_touched; }

    // Stores the waiting games. `line` gets the line of the last of them or, on failure,
    // of the first one not stored, and `unstored` how many were not; `warnings` what the
    // meeting's reload had to say.
    core::Status store(int &line, int &unstored, std::string &warnings)
    {
        line = 0;
        unstored = 0;
        if (m_waiting.empty())
            return core::Status::ok();
        line = m_waiting.back().line;
        auto &aliases = core::Session::instance().aliases;
        const std::string juegos = aliases["JUEGOS"];
        store::Table *games = store::area(juegos);
        if (!games)
            return core::Status::invalidArgument("the capture has no Juegos open");
        // Other copies storing games wait for the whole meeting, as for one "Aceptar".
        STORE_RETURN_IF_ERROR(games->lockWriters());
        core::Status st = core::Status::ok();
        std::size_t done = 0;
        for (; done < m_waiting.size() && st; ++done) {
            const Waiting &w = m_waiting[done];
            auto recno = meeting::storeGame(juegos, 0, w.game, m_capture.stakesInForce());
            if (!recno) {
                st = recno.status();
                break;
            }
            if (done == 0)
                m_touched.push_back({w.game.date, *recno});
        }
        if (st && done > 0) {
            auto tax = meeting::refreshTaxRow(aliases["CTASCLUB"], m_capture.date());
            st = tax ? m_capture.reload() : tax.status();
        }
        games->unlockWriters();
        warnings = m_messages.take();
        if (!st) {
            line = m_waiting[std::min(done, m_waiting.size() - 1)].line;
            unstored = int(m_waiting.size() - done);
        }
        m_waiting.clear();
        return st;
    }

private:
    meeting::Capture &m_capture;
    RecordedMessages &m_messages;
    std::vector<Waiting> m_waiting;
    std::vector<club::NewGames> m_touched;
};

enum class Outcome { Waiting, Refused, Failed };

bool refusedByAceptar(const meeting::Capture &capture, const meeting::Game &game)
{
    return capture.tournament() || !meeting::gameProblem(game).empty() || game.points < 1
           || game.points > 3 || game.date.isEmpty();
}

// Takes one game as the capture window would have it typed: the meeting of its date, the
// lookups of its initials, and the checks of "Aceptar". A game "Aceptar" would store waits
// in `batch`; `reason` gets why one is refused or why the tables failed.
Outcome takeGame(meeting::Capture &capture,
                 MeetingBatch &batch,
                 int line,
                 const PaperGame &game,
                 RecordedMessages &messages,
                 std::string &reason)
{
    const auto failed = [&](const core::Status &st) {
        reason = messages.take();
        if (!reason.empty())
            reason += "; ";
        reason += st.toString();
        return Outcome::Failed;
    };
    if (game.date != capture.date()) {
        const core::Status st = capture.setDate(game.date);
        if (!st)
            return failed(st);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string &text = game.initials[i];
        if (!capture.CAPJUEDNJ(int(i) + 1, text)) {
            reason = trimmed(text);
            reason += ": ";
            const std::string said = messages.take();
            reason += said.empty() ? std::string("iniciales no validas") : said;
            return Outcome::Refused;
        }
    }
    capture.entry().points = game.points;
    capture.entry().justina = game.justina;
    meeting::Game typed;
    typed.date = capture.date();
    typed.players = capture.entry().initials;
    typed.points = capture.entry().points;
    typed.justina = capture.entry().justina;
    if (refusedByAceptar(capture, typed)) {
        // "Aceptar" itself says why, and stores nothing.
        const core::Result<bool> accepted = capture.CAPJUEVGR();
        if (!accepted)
            return failed(accepted.status());
        reason = messages.take();
        if (reason.empty())
            reason = capture.tournament() ? "la fecha es de un torneo" : "el juego no se grabo";
        return Outcome::Refused;
    }
    batch.add(line, typed);
    return Outcome::Waiting;
}

} // namespace

int importGames(const std::string &folder,
                const std::string &csvFile,
                std::ostream &out,
                std::ostream &err,
                std::ostream *progressOut)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        err << "zarvendo-admin: no existe la carpeta " << folder << "\n";
        return 2;
    }
    std::ifstream in(csvFile, std::ios::binary);
    if (!in) {
        err << "zarvendo-admin: no se puede abrir el archivo " << csvFile << "\n";
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::move(line));
    const bool readFailed = in.bad();

    core::Session::instance().setInstallationFolder(folder);
    RecordedMessages messages;
    auto opened = meeting::Capture::open();
    if (!opened) {
        err << "zarvendo-admin: no se pueden abrir las tablas de " << folder << ": ";
        const std::string said = messages.take();
        if (!said.empty())
            err << said << "; ";
        err << opened.status().toString() << "\n";
        return 2;
    }
    meeting::Capture &capture = **opened;
    // Whatever opening the meeting had to say is not about any line.
    if (const std::string said = messages.take(); !said.empty())
        err << "zarvendo-admin: " << said << "\n";

    // A line on a terminal while a long file goes in.
    std::optional<LineProgress> progress;
    if (progressOut && lines.size() >= kLongFile)
        progress.emplace(*progressOut);
    const auto say = [&]() -> std::ostream & {
        if (progress)
            progress->end();
        return err;
    };

    MeetingBatch batch(capture, messages);
    int stored = 0, refused = 0;
    bool stopped = false;
    // Stores the games waiting; false when the tables failed (reported, the import stops).
    const auto storeWaiting = [&]() {
        int line = 0, unstored = 0;
        std::string warnings;
        const core::Status st = batch.store(line, unstored, warnings);
        stored -= unstored;
        if (!warnings.empty() && st)
            say() << "linea " << line << ": aviso: " << warnings << "\n";
        if (st)
            return true;
        ++refused;
        say() << "linea " << line << ": " << (warnings.empty() ? "" : warnings + "; ")
              << st.toString() << "\n";
        say() << "zarvendo-admin: la importacion se detiene en la linea " << line << "\n";
        stopped = true;
        return false;
    };

    const auto showLine = [&](std::size_t number, bool now) {
        if (progress)
            progress->show("Importando juegos: linea " + std::to_string(number) + " de "
                               + std::to_string(lines.size()),
                           number,
                           lines.size(),
                           now);
    };
    bool headerPossible = true;
    std::size_t reached = 0;
    for (std::size_t index = 0; index < lines.size() && !stopped; ++index) {
        const int number = int(index) + 1;
        reached = index + 1;
        std::string &line = lines[index];
        showLine(reached, false);
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) // the mark some editors write
            line.erase(0, 3);
        if (trimmed(line).empty())
            continue;
        const std::vector<std::string> fields = fieldsOf(line);
        // A first line without a date is the column titles; a mistyped date still has digits.
        if (headerPossible && !hasDigit(fields[0])) {
            headerPossible = false;
            continue;
        }
        headerPossible = false;

        PaperGame game;
        std::string reason = readGame(fields, game);
        if (!reason.empty()) {
            ++refused;
            say() << "linea " << number << ": " << reason << "\n";
            continue;
        }
        // The games waiting belong to the meeting shown; a one-letter quick key names a
        // participant as the stored games leave the list.
        bool quickKey = false;
        for (const std::string &initials : game.initials)
            quickKey = quickKey || core::textWidth(trimmed(initials)) == 1;
        if ((game.date != capture.date() || quickKey) && !batch.empty()) {
            if (!storeWaiting())
                break;
        }
        const Outcome outcome = takeGame(capture, batch, number, game, messages, reason);
        if (outcome == Outcome::Waiting) {
            ++stored;
            continue;
        }
        ++refused;
        say() << "linea " << number << ": " << reason << "\n";
        if (outcome == Outcome::Refused) {
            // As "Cancelar": the refused entry is dropped before the next game is typed, on
            // the meeting as the games before it left it.
            if (!storeWaiting())
                break;
            const core::Status st = capture.reload();
            if (st) {
                messages.take();
                continue;
            }
            say() << "linea " << number << ": " << st.toString() << "\n";
        }
        say() << "zarvendo-admin: la importacion se detiene en la linea " << number << "\n";
        stopped = true;
    }
    if (!stopped && !batch.empty())
        storeWaiting();
    showLine(reached, true);

    // The ratings of every meeting that received games, once each, in date order.
    if (!batch.touched().empty()) {
        auto &aliases = core::Session::instance().aliases;
        store::Table *games = store::area(aliases["JUEGOS"]);
        core::Status st = games ? games->lockWriters()
                                : core::Status::invalidArgument("the capture has no Juegos open");
        if (st) {
            if (progress)
                progress->show("Calculando desempe\u00f1os", 0, batch.touched().size(), true);
            st = club::rateNewGames(batch.touched(), [&](std::size_t done, std::size_t total) {
                if (progress)
                    progress->show("Calculando desempe\u00f1os", done, total, done == total);
            });
            games->unlockWriters();
        }
        const std::string said = messages.take();
        if (!said.empty() && st)
            say() << "zarvendo-admin: aviso: " << said << "\n";
        if (!st) {
            ++refused;
            say() << "zarvendo-admin: los desempe\u00f1os no se calcularon: "
                  << (said.empty() ? "" : said + "; ") << st.toString() << "\n";
        }
    }
    if (readFailed) {
        say() << "zarvendo-admin: error al leer " << csvFile << "\n";
        ++refused;
    }
    if (progress)
        progress->end();
    out << stored << " juegos grabados, " << refused << " lineas rechazadas\n";
    return refused ? 1 : 0;
}

} // namespace admin
