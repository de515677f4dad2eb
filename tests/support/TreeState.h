#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Everything under `root` as it stands, to compare before and after a run that must change
// nothing: each regular file by its bytes (a file over a mebibyte, such as a sparse one of
// hundreds of gigabytes, by its size and first mebibyte, never read whole), each folder,
// FIFO, link or other entry by its kind. Never opens anything but regular files, so a FIFO
// cannot block it; reads what the permissions of the test allow.
std::map<std::string, std::string> treeState(const std::filesystem::path &root);

} // namespace testsupport
