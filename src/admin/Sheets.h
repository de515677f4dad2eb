#pragma once

#include <ostream>
#include <string>

namespace admin {

// `print-sheets DIR --pdf FILE [--sheets N | --tournament]`: the game sheets as the printer
// gets them, written to one PDF file: the fronts of every sheet, then their backs.
struct SheetsOptions
{
    std::string pdf;
    // Blank meeting forms: how many sheets.
    int sheets = 1;
    // The forms of the open tournament instead.
    bool tournament = false;
};

// The most sheets one call prints (the question asks two digits).
inline constexpr int kMostSheets = 99;

int printSheets(const std::string &folder,
                const SheetsOptions &options,
                std::ostream &out,
                std::ostream &err);

} // namespace admin
