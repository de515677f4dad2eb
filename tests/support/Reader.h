#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The rows of a table that are not marked deleted, as the independent reader
// (tests/store/readers/read_dbf.py with dbfread) prints them, without the record number and
// the mark: "field|field|...". One line "reader failed: ..." when the reader fails.
std::vector<std::string> readerLiveRows(const std::filesystem::path &table);

} // namespace testsupport
