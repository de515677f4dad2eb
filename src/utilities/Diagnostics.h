#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace utilities {

// What the diagnostics console reports of the session, the work areas and the machine.
// Everything here only reads. Threading: the user-interface thread.

using Rows = std::vector<std::vector<std::string>>;

// One row per work area 1 to 37: the area in 2 characters, "----->" for the current one or
// six blanks, the alias, the key of the current tag and the filter ("" when none).
Rows openAreaRows();

// The record numbers of the current table that this session holds locked, ascending (none
// for an exclusive open, which locks no row).
std::vector<std::uint32_t> lockedRecords();

// One row per argument {routine, "Param 001: C   value", ""} and per local
// {routine, "", "Local 001: N    value"} of every routine running, the innermost first
// (up to 72).
Rows routineRows();

// The variables report: the routines running with their arguments and locals.
std::string variablesReport();

// The settings report: one line per setting, the free disk space of the installation
// folder, the Qt version and the workstation's name.
std::string settingsReport();

// The classes of the program's objects alive now, for the state report. The windows layer
// installs the real list; without it the objects under the application object count.
void setClassesInUse(std::function<std::vector<std::string>()> classes);

// What the state report tells of the machine, read from the system.
struct MachineFacts
{
    std::string programPath;
    std::uint64_t programSize = 0;
    std::uint64_t openFilesLimit = 0;
    std::string processor;
    std::uint64_t memoryBytes = 0;
    std::uint64_t availableBytes = 0;
    std::string kernel;    // system name and release
    std::string qtVersion; // at run time
    std::vector<std::string> processes;
    // Of this process, in bytes: program text, stack, data and heap, resident now and at most.
    std::uint64_t textBytes = 0, stackBytes = 0, dataBytes = 0, residentBytes = 0, peakBytes = 0;
};
MachineFacts machineFacts();

// `ESTADOM`: the state report of the program, the machine and every open table.
std::string ESTADOM();

// 1234567 -> "1,234,567".
std::string withThousands(std::uint64_t value);

} // namespace utilities
