// The input is a table (.DBF). Companions: the plain memo file of the fixtures, and the
// fixture index whose keys the input's fields give, when the header says there is one.

#include "FuzzSupport.h"

#include "store/format/DbfFormat.h"

using namespace store;
using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MemoryFileSystem fs;
    put(fs, "/f/T.DBF", data, size);
    put(fs, "/f/T.FPT", fixture("club1_fptstd/Textos.FPT"));
    if (size >= 32 && (data[28] & kDbfFlagStructuralCdx)) {
        auto header = decodeDbfHeader({data, size}, size, "T.DBF");
        const std::string index = header ? indexFitting(header->fields) : std::string();
        if (!index.empty())
            put(fs, "/f/T.CDX", fixture(index + ".CDX"));
    }
    walkTable(fs, "/f/T.DBF", size % 2 == 0);
    return 0;
}
