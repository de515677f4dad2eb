#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult
{
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
    bool timedOut = false; // killed after the time it was given
};

// Runs a program to the end with the given arguments (argv[0] is the program),
// capturing its standard output and error. Standard input is /dev/null. With
// `timeoutSeconds`, a program still running after that long is killed (timedOut).
ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &workDir = {},
                         int timeoutSeconds = 0);

} // namespace testsupport
