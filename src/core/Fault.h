#pragma once

#include <string>

namespace core {

// The one top-level handler of run-time faults that no module handles: shows the fault and
// appends a line to "Error.log" in the installation folder (date, time, where, what). The
// caller goes on where it safely can.
void reportFault(const std::string &where, const std::string &what);

// The log's line for a fault: "dd/mm/yyyy hh:mm:ss  where: what".
std::string faultLogLine(const std::string &where, const std::string &what);

} // namespace core
