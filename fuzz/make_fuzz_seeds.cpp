// Writes extra seeds: for fuzz_cdx indexes over the fixture tables with the kinds of tags the
// fixtures lack (numeric, date, logical, descending, FOR, a 240-byte key that makes a deep
// tree, a directory of many tags); for fuzz_dbf a VFP table. The fuzzers start there too.

#include "FuzzSupport.h"

#include "store/engine/Table.h"
#include "store/format/DbfFormat.h"

#include <cstdio>
#include <fstream>

using namespace store;
using namespace fuzzsupport;

namespace {

struct TagSpec
{
    const char *name;
    const char *key;
    const char *condition;
    bool descending;
};

// A fresh index over `table` (a fixture, "club1/Juegos") holding `tags`; false on failure.
bool writeIndex(const std::string &table,
                const std::vector<TagSpec> &tags,
                const std::string &outPath)
{
    MemoryFileSystem fs;
    Bytes dbf = fixture(table + ".DBF");
    dbf[28] &= std::uint8_t(~kDbfFlagStructuralCdx); // start without the fixture's index
    put(fs, "/g/T.DBF", dbf);
    TableOpenOptions options;
    options.exclusive = true;
    auto t = Table::open(fs, "/g/T.DBF", options);
    if (!t) {
        std::fprintf(stderr, "%s: %s\n", table.c_str(), t.status().toString().c_str());
        return false;
    }
    for (const TagSpec &tag : tags) {
        Status st = (*t)->createTag(tag.name, tag.key, tag.condition, tag.descending);
        if (!st) {
            std::fprintf(stderr, "%s %s: %s\n", table.c_str(), tag.name, st.toString().c_str());
            return false;
        }
    }
    if (!(*t)->close())
        return false;
    auto cdx = fs.open("/g/T.CDX", FileSystem::OpenMode::ReadOnly);
    auto size = cdx ? (*cdx)->size() : Result<std::uint64_t>(cdx.status());
    if (!size)
        return false;
    Bytes bytes(*size);
    if (!(*cdx)->readExact(0, bytes.data(), bytes.size()))
        return false;
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The plain-memo Textos table as a VFP table (0x30, backlink area, 4-byte binary memo
// pointers into the same memo file): a kind of table the fixtures lack, for fuzz_dbf.
bool writeVfpTextos(const std::string &outPath)
{
    const Bytes &plain = fixture("club1_fptstd/Textos.DBF");
    auto old = decodeDbfHeader(plain, plain.size(), "Textos.DBF");
    if (!old)
        return false;
    DbfHeader h;
    h.version = 0x30;
    h.updateYear = 26;
    h.updateMonth = 1;
    h.updateDay = 1;
    h.recordCount = old->recordCount;
    h.fields = old->fields;
    h.fields[1].length = 4; // TEXT M(10) -> M(4)
    Bytes out = encodeDbfHeader(h);
    for (std::uint32_t r = 0; r < old->recordCount; ++r) {
        const std::uint8_t *row = plain.data() + old->headerLength + r * old->recordLength;
        out.insert(out.end(), row, row + 11); // deletion flag and CLAV
        const auto block
            = decodeMemoPointer(std::string_view(reinterpret_cast<const char *>(row) + 11, 10));
        const std::string pointer = encodeMemoPointer(block.value_or(0), 4);
        out.insert(out.end(), pointer.begin(), pointer.end());
    }
    out.push_back(kDbfEndOfFile);
    std::ofstream file(outPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CDX-FOLDER DBF-FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = writeVfpTextos(std::string(argv[2]) + "/gen-Textos-vfp.DBF");
    // Juegos: FECH D, JUG1..JUG4 C(4), JSDT N(1), JUST L, IMGA N(6), IMPE N(6); 354 rows.
    ok &= writeIndex("club1/Juegos", {{"FECHA", "FECH", "", false}}, dir + "/gen-Juegos-date.CDX");
    ok &= writeIndex(
        "club1/Juegos", {{"IMGA", "IMGA", "", false}}, dir + "/gen-Juegos-numeric.CDX");
    ok &= writeIndex(
        "club1/Juegos", {{"JUST", "JUST", "", false}}, dir + "/gen-Juegos-logical.CDX");
    ok &= writeIndex(
        "club1/Juegos",
        {{"JUG1D", "UPPER(JUG1)+JUG2", "", true}, {"JUG1F", "JUG1", "IMGA > 0", false}},
        dir + "/gen-Juegos-desc-for.CDX");
    // Jugador: NOMB C(30); eight of them make a 240-byte key: two entries a leaf, two a node.
    ok &= writeIndex("club1/Jugador",
                     {{"LONG", "NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB+NOMB", "", false}},
                     dir + "/gen-Jugador-long-key.CDX");
    // More tags than one directory page holds: names that differ early compress badly.
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(std::string{char('A' + i % 26), char('A' + i / 26)} + "TAGNAME1");
    std::vector<TagSpec> many;
    for (const auto &n : names)
        many.push_back({n.c_str(), "INIC", "", false});
    ok &= writeIndex("club1/Jugador", many, dir + "/gen-Jugador-many-tags.CDX");
    return ok ? 0 : 1;
}
