#include "admin/Import.h"

#include "core/Date.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "meeting/Capture.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace admin {

namespace {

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
        std::string initials = fields[1 + i];
        if (initials.size() > 4) {
            std::string problem = "iniciales de mas de cuatro letras: ";
            problem += initials;
            return problem;
        }
        // The initials fields force upper case and are four characters wide.
        for (char &c : initials)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        initials.resize(4, ' ');
        game.initials[i] = initials;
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

enum class Outcome { Stored, Refused, Failed };

// Stores one game as the capture window would have it typed and accepted. `reason` gets
// why a game was refused or the tables failed.
Outcome storeGame(meeting::Capture &capture,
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
    const core::Result<bool> accepted = capture.CAPJUEVGR();
    if (!accepted)
        return failed(accepted.status());
    if (!*accepted) {
        reason = messages.take();
        if (reason.empty())
            reason = capture.tournament() ? "la fecha es de un torneo" : "el juego no se grabo";
        return Outcome::Refused;
    }
    return Outcome::Stored;
}

} // namespace

int importGames(const std::string &folder,
                const std::string &csvFile,
                std::ostream &out,
                std::ostream &err)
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

    int stored = 0, refused = 0, number = 0;
    bool headerPossible = true;
    for (std::string line; std::getline(in, line);) {
        ++number;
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
        Outcome outcome = Outcome::Refused;
        const bool typed = reason.empty();
        if (typed)
            outcome = storeGame(capture, game, messages, reason);
        if (outcome == Outcome::Stored) {
            ++stored;
            // The reload reports damaged data through ERRSIS and goes on.
            if (const std::string said = messages.take(); !said.empty())
                err << "linea " << number << ": aviso: " << said << "\n";
            continue;
        }
        ++refused;
        err << "linea " << number << ": " << reason << "\n";
        if (outcome == Outcome::Refused) {
            if (!typed)
                continue;
            // As "Cancelar": the refused entry is dropped before the next game is typed.
            const core::Status st = capture.reload();
            if (st) {
                messages.take();
                continue;
            }
            err << "linea " << number << ": " << st.toString() << "\n";
        }
        err << "zarvendo-admin: la importacion se detiene en la linea " << number << "\n";
        break;
    }
    if (in.bad()) {
        err << "zarvendo-admin: error al leer " << csvFile << "\n";
        ++refused;
    }
    out << stored << " juegos grabados, " << refused << " lineas rechazadas\n";
    return refused ? 1 : 0;
}

} // namespace admin
