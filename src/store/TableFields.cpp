/*
 * Turns field names into field numbers, failing on the first one a table lacks, and fills
 * GameFields from the Juegos table in a fixed order.
 */
#include "store/TableFields.h"

namespace store {

Result<std::vector<int>> fieldIndexes(const Table &table,
                                      std::initializer_list<std::string_view> names)
{
    std::vector<int> out;
    for (const std::string_view name : names) {
        const int at = table.fieldIndex(name);
        if (at < 0)
            return Status::invalidArgument(table.baseName() + " no tiene el campo "
                                           + std::string(name));
        out.push_back(at);
    }
    return out;
}

Result<GameFields> gameFields(const Table &juegos)
{
    auto at = fieldIndexes(juegos, {"FECH", "JSDT", "JUG1", "JUG2", "JUG3", "JUG4"});
    if (!at)
        return at.status();
    GameFields f;
    f.fech = (*at)[0];
    f.jsdt = (*at)[1];
    // Positions 2 to 5 of the looked-up list are JUG1 to JUG4, in seat order.
    for (std::size_t i = 0; i < 4; ++i)
        f.seats[i] = (*at)[2 + i];
    return f;
}

} // namespace store
