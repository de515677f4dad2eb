// The input is a compound index (.CDX): read on its own, then beside the fixture table whose
// fields give its keys.

#include "FuzzSupport.h"

#include "store/format/DbfFormat.h"

using namespace store;
using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MemoryFileSystem fs;
    put(fs, "/f/T.CDX", data, size);
    std::vector<TagKey> keys;
    {
        auto file = fs.open("/f/T.CDX", FileSystem::OpenMode::ReadOnly);
        auto index = CdxIndex::open(std::move(*file), CdxIndex::Mode::Exclusive);
        if (!index)
            return 0;
        walkIndex(**index);
        for (int i = 0; i < (*index)->tagCount(); ++i)
            keys.push_back(
                {(*index)->tag(i).header.keyExpression, (*index)->tag(i).header.keyLength});
    }
    const std::string table = tableFitting(keys);
    if (table.empty())
        return 0;
    Bytes dbf = fixture(table + ".DBF");
    dbf[28] |= kDbfFlagStructuralCdx;
    put(fs, "/f/T.DBF", dbf);
    walkTable(fs, "/f/T.DBF", size % 2 == 0);
    return 0;
}
