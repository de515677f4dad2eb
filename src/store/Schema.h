#pragma once

#include "store/CoreTypes.h"
#include "store/engine/Table.h"

#include <map>
#include <string>
#include <vector>

namespace store {

struct TagSpec
{
    std::string name;
    std::string expression;
};

// One table of the club's data as a new installation lays it down.
struct TableSpec
{
    std::string name;     // session name and base of the file name: "Jugador"
    std::string fileName; // "Jugador.DBF" (the spelling new files take)
    std::vector<FieldSpec> fields;
    std::vector<TagSpec> tags; // in the order they are created; the first is not the default
    std::string defaultTag;    // made current on opening ("" = record order)
};

// Every table of the club's data, in a fixed order (the marker table TodFuera is not one:
// it is made and removed by the access layer).
const std::vector<TableSpec> &schema();
// nullptr for an unknown name (case-insensitive).
const TableSpec *tableSpec(const std::string &name);

// Pictures of a new installation, by file name inside "RECURSOS" ("LogoSis.BMP" -> bytes).
using PictureFiles = std::map<std::string, std::vector<std::uint8_t>>;

// Lays down a blank installation in `folder` (created when missing): every table empty with
// its index and memo files, except one `Jugador` row "XXXX" (rating 500, short key "|"), the
// reserved `Concepto` row "@@@" and `Parametr` records 1 to 5 blank; and the "RECURSOS"
// folder with `pictures`. Refuses (InvalidArgument) a folder that already holds a table.
Status createBlankInstallation(const std::string &folder, const PictureFiles &pictures);

} // namespace store
