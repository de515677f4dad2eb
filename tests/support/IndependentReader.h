#pragma once

// The tables as an independent reader (Python's dbfread) sees them. The test defines
// ZARVENDO_READER, the path of tests/store/readers/read_dbf.py.

#include "store/TableAccess.h"
#include "support/Process.h"

#include <QString>
#include <QStringList>

#include <filesystem>

#ifndef ZARVENDO_READER
#error "the test defines ZARVENDO_READER"
#endif

namespace testsupport {

// Table `file` of folder `dir`, one line per row: "recno mark field|field|...".
inline QStringList readTable(const std::filesystem::path &dir, const char *file)
{
    const std::string path = store::findFile(dir.string() + "/", file);
    const auto r = runProcess({"/usr/bin/python3", ZARVENDO_READER, "dbfread", path});
    if (r.exitCode != 0)
        return {QString::fromStdString("reader failed: " + r.err)};
    return QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
}

} // namespace testsupport
