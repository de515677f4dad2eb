#pragma once

// The tables as an independent reader (Python's dbfread) sees them.

#include "store/TableAccess.h"
#include "support/Reader.h"

#include <QString>
#include <QStringList>

#include <filesystem>

namespace testsupport {

// Table `file` of folder `dir`, one line per row: "recno mark field|field|...".
inline QStringList readTable(const std::filesystem::path &dir, const char *file)
{
    const std::string path = store::findFile(dir.string() + "/", file);
    QStringList rows;
    for (const std::string &row : readerRows(path))
        rows << QString::fromStdString(row);
    return rows;
}

} // namespace testsupport
