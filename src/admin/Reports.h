#pragma once

#include <QGuiApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace admin {

// The painting of pages needs the fonts of a GUI application, with no display: one made for
// the command's time when there is none yet.
std::unique_ptr<QGuiApplication> guiApplication();

// The session of a command that prints: the installation folder, today and the club's name.
void startReportSession(const std::string &folder);

// `report DIR KIND --pdf FILE`: one of the program's printed reports, as its print preview
// shows it, written to a PDF file.
struct ReportOptions
{
    // "performance" (the players' performance graph) or "accounts" (the club accounts graph).
    std::string kind;
    // performance: the players' initials, in any order and case.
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
