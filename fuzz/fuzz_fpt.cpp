// The input is a memo file (.FPT): read beside both fixture tables of memos (whose rows point
// into the two memo layouts), then block by block on its own.

#include "FuzzSupport.h"

#include "store/engine/MemoFile.h"

#include <algorithm>

using namespace store;
using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    for (const char *table : {"club1_fptstd/Textos.DBF", "club1/Textos.DBF"}) {
        MemoryFileSystem fs;
        put(fs, "/f/T.DBF", fixture(table));
        put(fs, "/f/T.FPT", data, size);
        walkTable(fs, "/f/T.DBF", size % 2 == 0);
    }
    MemoryFileSystem fs;
    put(fs, "/f/T.FPT", data, size);
    auto memo
        = MemoFile::open(std::move(*fs.open("/f/T.FPT", FileSystem::OpenMode::ReadOnly)), false);
    if (!memo)
        return 0;
    // Every block that could start a memo, a few hundred at most.
    const std::uint64_t blocks = size / (*memo)->blockSize() + 2;
    const std::uint64_t stride = std::max<std::uint64_t>(1, blocks / 256);
    for (std::uint64_t b = 0; b < blocks; b += stride)
        (*memo)->read(std::uint32_t(b));
    (*memo)->read(0xFFFFFFFF);
    return 0;
}
