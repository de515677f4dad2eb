#pragma once

#include "admin/Console.h"

#include <QGuiApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace admin {

// What a command that prints needs for its time: a GUI application for the fonts (no
// display), messages as single lines, and the session of the installation folder (today, the
// club's name).
class PrintingCommand
{
public:
    PrintingCommand(const std::string &folder, std::ostream &out, std::ostream &err);
    // False, after saying so on `err`, when the folder does not exist.
    bool ready() const { return m_ready; }

private:
    std::unique_ptr<QGuiApplication> m_app;
    LineProgress m_progress;
    LineMessages m_messages;
    bool m_ready = false;
};

// `report DIR KIND --pdf FILE`: one of the program's printed reports, as its print preview
// shows it, written to a PDF file.
struct ReportOptions
{
    // "performance" (the players' performance graph), "accounts" (the club accounts graph) or
    // "summary" (the summary by player and pair).
    std::string kind;
    // performance and summary: the players' initials, in any order and case.
    std::vector<std::string> players;
    std::string pdf;
};

// The kinds of report the command knows.
const std::vector<std::string> &reportKinds();

int report(const std::string &folder,
           const ReportOptions &options,
           std::ostream &out,
           std::ostream &err);

} // namespace admin
