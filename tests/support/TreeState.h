#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Everything under `root` as it stands, to compare before and after a run that must change
// nothing: each regular file by its bytes (a file over a mebibyte, such as a sparse one of
// hundreds of gigabytes, by its size and first mebibyte, never read whole), each folder,
// FIFO, link or other entry by its kind. Never opens anything but regular files, so a FIFO
// cannot block it; reads what the permissions of the test allow.
using State = std::map<std::string, std::string>;
State treeState(const std::filesystem::path &root);

// The entries that differ between two states, by name, a new one marked "+" ("" when none,
// so that a failure shows names, not bytes), leaving out those whose names (with their
// mark) start with one of `allowed`.
std::string
treeChanges(const State &before, const State &after, const std::vector<std::string> &allowed = {});

} // namespace testsupport
