// Writes extra seeds for fuzz_cdx into the folder given: indexes over the fixture tables with
// the kinds of tags the fixtures lack (numeric, date, logical, descending, FOR, a 240-byte
// key that makes a deep tree, a directory of many tags), so that the fuzzer starts there.

#include "FuzzSupport.h"

#include "store/engine/Table.h"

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

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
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
