#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Every row of a table as the independent reader (tests/store/readers/read_dbf.py with
// dbfread) prints it: "recno mark field|field|...". One line "reader failed: ..." when the
// reader fails.
std::vector<std::string> readerRows(const std::filesystem::path &table);

// The rows of a table that are not marked deleted, as the independent reader prints them,
// without the record number and the mark: "field|field|...".
std::vector<std::string> readerLiveRows(const std::filesystem::path &table);

} // namespace testsupport
