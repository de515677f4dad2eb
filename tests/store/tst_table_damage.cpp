// Damaged tables, indexes and memo files, made by editing bytes of real files: every open,
// read and navigation must end in a Status -- Corruption naming the damaged file and the byte
// offset of the damage -- never a crash or a walk without end, and `zarvendo-admin verify`
// must exit non-zero naming the problem.

#include "store/engine/Table.h"
#include "store/io/MemoryFileSystem.h"
#include "support/Environment.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace store;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file into memory; the edits below all rewrite complete files.
Bytes readBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates first, so the file ends up exactly as long as `bytes`.
void writeBytes(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian read. This file uses it for the sibling links at leaf offsets 4 and 8.
std::uint32_t le32(const Bytes &b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

// Big-endian read, used for the child pointers in interior entries.
std::uint32_t be32(const Bytes &b, std::size_t at)
{
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16
           | std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

// Little-endian 16-bit read, used for page attributes, key counts and the DBF header length at
// byte 8.
std::uint16_t le16(const Bytes &b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// What one tag's tree looks like on disk, read from an undamaged copy.
struct TagLayout
{
    // File offset of the tag's header; the tag's root pointer is its first four bytes.
    std::uint32_t header = 0;
    // Offset of the tag's root page, taken from the parsed header.
    std::uint32_t root = 0;
    int keyLength = 0;
    // Only the root's children are recorded. Deeper interior pages are passed through on the
    // leftmost path only.
    std::vector<std::uint32_t> children; // of the root, when it is an interior page
    std::vector<std::uint32_t> leaves;   // left to right
};

// Offset of the child pointer of interior entry `i`.
std::uint32_t childField(std::uint32_t page, int keyLength, int i)
{
    // The entries follow a 12-byte page header and are keyLength + 8 bytes each; the child pointer
    // sits keyLength + 4 bytes into an entry. For keyLength 10 and i = 1 this gives page + 12 + 18
    // + 14 = page + 44.
    return page + 12 + std::uint32_t(i * (keyLength + 8) + keyLength + 4);
}

// A fixture folder copied to a temporary folder, and byte edits on its files.
class Folder
{
public:
    // Copying the fixture keeps the shared fixture files unchanged while each case damages its own
    // copy.
    explicit Folder(const std::string &fixture)
    {
        m_dir.copyFrom(testsupport::fixturesDir() / fixture);
    }

    fs::path path() const { return m_dir.path(); }
    fs::path operator/(const std::string &name) const { return m_dir / name; }

    // Rewrites the whole file with `with` laid over it at `at`. The ASSERT here only returns from
    // patch, so callers must check HasFatalFailure themselves.
    void patch(const std::string &name, std::uint64_t at, const Bytes &with) const
    {
        Bytes b = readBytes(m_dir / name);
        ASSERT_LE(at + with.size(), b.size());
        std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
        writeBytes(m_dir / name, b);
    }
    void patchLe16(const std::string &name, std::uint64_t at, std::uint16_t v) const
    {
        patch(name, at, {std::uint8_t(v), std::uint8_t(v >> 8)});
    }
    void patchLe32(const std::string &name, std::uint64_t at, std::uint32_t v) const
    {
        patch(
            name,
            at,
            {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
    }
    void patchBe32(const std::string &name, std::uint64_t at, std::uint32_t v) const
    {
        patch(
            name,
            at,
            {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    }
    // Truncates the file to `size` bytes, for cases that cut a file short.
    void cut(const std::string &name, std::uint64_t size) const
    {
        fs::resize_file(m_dir / name, size);
    }

    // Must be called while the named index is still undamaged, which is why the cases read the
    // layout before they patch the CDX. It takes the header offset, root and key length from the
    // parsed tag. It then walks the raw bytes: first down the leftmost child until a page carries
    // the leaf attribute bit, then along the right links at leaf offset 8 until kCdxNoPage.
    TagLayout tag(const std::string &cdx, int tagIndex) const
    {
        TagLayout t;
        auto file
            = FileSystem::native().open((m_dir / cdx).string(), FileSystem::OpenMode::ReadOnly);
        EXPECT_TRUE(file.isOk());
        auto index = CdxIndex::open(std::move(*file), CdxIndex::Mode::Exclusive);
        EXPECT_TRUE(index.isOk()) << index.status().toString();
        const CdxIndex::Tag &tag = (*index)->tag(tagIndex);
        t.header = tag.headerOffset;
        t.root = tag.header.root;
        t.keyLength = tag.header.keyLength;
        const Bytes b = readBytes(m_dir / cdx);
        std::uint32_t page = t.root;
        // The attribute word is the first two bytes of a page, and the key count is the next two.
        while (!(le16(b, page) & kCdxAttrLeaf)) {
            if (page == t.root)
                for (int i = 0; i < le16(b, page + 2); ++i)
                    t.children.push_back(be32(b, childField(page, t.keyLength, i)));
            page = be32(b, childField(page, t.keyLength, 0));
        }
        for (; page != kCdxNoPage; page = le32(b, page + 8))
            t.leaves.push_back(page);
        return t;
    }

private:
    testsupport::TempDir m_dir;
};

// The calls a reader makes, in the order the walk below makes them.
enum class Step { Open, Rows, Top, Forward, Backward, Seek, FromRow, None };

const char *stepName(Step s)
{
    static const char *const names[]
        = {"open", "rows", "top", "forward", "backward", "seek", "from row", "none"};
    return names[int(s)];
}

// A walk that ends without failure returns the default, whose step is None.
struct Outcome
{
    Step step = Step::None;
    Status status;
};

// No tag can hold more entries than its index file has room for.
std::uint64_t entryLimit(FileSystem &fs, const std::string &cdxPath)
{
    auto file = fs.open(cdxPath, FileSystem::OpenMode::ReadOnly);
    if (!file)
        return 0;
    auto size = (*file)->size();
    return size ? (*size + kCdxPageSize - 1) / kCdxPageSize * kCdxLeafArea : 0;
}

// Opens `table` and reads everything a program can: every row and memo in record order,
// then every tag from the top, to the end, back from the bottom, seeks of each kind, and a
// step from a row found by number. Stops at the first failure. Every loop is bounded; a walk
// beyond the bound fails the test.
Outcome walkEverything(FileSystem &fs,
                       const std::string &table,
                       const std::vector<std::string> &probes,
                       bool exclusive = false)
{
    TableOpenOptions options;
    options.exclusive = exclusive;
    auto opened = Table::open(fs, table, options);
    if (!opened)
        return {Step::Open, opened.status()};
    // Reading every row of every field exercises the row decoders. Only memo statuses are checked,
    // so that memo damage surfaces at the Rows step.
    Table &t = **opened;
    auto count = t.recordCount();
    if (!count)
        return {Step::Rows, count.status()};

    Status st = t.goTop();
    // A record-order walk that runs past the record count has to be cycling, so the count bounds
    // it.
    for (std::uint64_t n = 0; st && !t.eof(); ++n) {
        if (n > *count) {
            ADD_FAILURE() << table << ": record order walk does not end";
            return {Step::Rows, st};
        }
        for (int f = 0; f < int(t.fields().size()); ++f) {
            // These results are ignored; the check is only that the getters return on any field
            // type.
            t.getString(f);
            t.getNumeric(f);
            t.getDate(f);
            t.getLogical(f);
            if (t.fields()[f].type == 'M') {
                auto memo = t.getMemo(f);
                if (!memo)
                    return {Step::Rows, memo.status()};
            }
        }
        st = t.skip(1);
    }
    if (!st)
        return {Step::Rows, st};

    const std::uint64_t limit = t.index() ? entryLimit(fs, t.index()->path()) : 0;
    for (const std::string &tag : t.tagNames()) {
        // Every tag is walked top to end, then bottom to start, then sought, then stepped from a
        // row. The first failing call decides the step reported.
        if (!(st = t.setOrder(tag)))
            return {Step::Top, st};
        if (!(st = t.goTop()))
            return {Step::Top, st};
        // The forward walk stops at eof; the limit turns a sibling-link cycle into a test failure
        // instead of a hang.
        for (std::uint64_t n = 0; !t.eof(); ++n) {
            if (n > limit) {
                ADD_FAILURE() << table << " " << tag << ": walk yields more than " << limit
                              << " entries";
                return {Step::Forward, st};
            }
            if (!(st = t.skip(1)))
                return {Step::Forward, st};
        }
        if (!(st = t.goBottom()))
            return {Step::Backward, st};
        // The backward walk ends on bof, or on eof if the bottom itself was empty.
        for (std::uint64_t n = 0; !t.bof() && !t.eof(); ++n) {
            if (n > limit) {
                ADD_FAILURE() << table << " " << tag << ": backward walk yields more than " << limit
                              << " entries";
                return {Step::Backward, st};
            }
            if (!(st = t.skip(-1)))
                return {Step::Backward, st};
        }
        // A seek of the wrong kind for the tag is InvalidArgument, which is no damage.
        std::vector<Result<bool>> seeks;
        // Each probe is sought both hard and soft with last, followed by one numeric and one date
        // seek. All seeks run before any result is checked, so a failure is reported in list
        // order.
        for (const std::string &probe : probes) {
            seeks.push_back(t.seek(probe));
            seeks.push_back(t.seek(probe, {.soft = true, .last = true}));
        }
        seeks.push_back(t.seekNumber(0, {.soft = true}));
        seeks.push_back(t.seekDate(Date::fromYmd(2000, 1, 1), {.soft = true}));
        for (const auto &r : seeks)
            if (!r && !r.status().isInvalidArgument())
                return {Step::Seek, r.status()};
        // Positioned by record number, a step in the tag starts from the row's own key.
        if (!(st = t.goTo(std::max<std::uint32_t>(1, *count / 2))) || !(st = t.skip(1)))
            return {Step::FromRow, st};
    }
    return {};
}

// ---- one case per kind of damage -----------------------------------------------------------

struct Expect
{
    // `offset` is the byte offset the Corruption status must carry. `probe` stays empty unless
    // only a seek reaches the damage.
    Expect(std::uint64_t offset, std::string probe = {})
        : offset(offset)
        , probe(std::move(probe))
    {}
    std::uint64_t offset;
    std::string probe; // a seek value that reaches the damage, when only a seek does
};

// One row of the table-driven test. The damage function edits a copied folder and returns the
// offset and probe to expect.
struct DamageCase
{
    const char *what;
    const char *fixture; // folder copied from the fixtures
    const char *table;   // the table opened
    const char *damaged; // the file damaged: the status must name it
    std::function<Expect(const Folder &)> damage;
    Step step;              // the first call that meets the damage
    const char *message;    // in the status message
    const char *verifyText; // in what `zarvendo-admin verify` prints
};

// Jugador.DBF: header 258 bytes, 16 rows of 65 bytes, 1299 bytes in all.
// Textos.DBF (plain memo layout): header 98, rows of 21, memo field TEXT at byte 11 of a row,
// row 2's memo in block 8 (offset 512) of Textos.FPT.
// Juegos.CDX: one tag whose root is an interior page over three leaves.
// BenchJg.CDX: two tags of three levels.
const DamageCase kCases[] = {
    // -- tables --
    {"table cut inside its fixed header",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // Truncated to 20 bytes, the file ends inside the fixed header, and the status must point
         // at offset 20.
         f.cut("Jugador.DBF", 20);
         return Expect{20};
     },
     Step::Open,
     "shorter than its header",
     "shorter than its header"},
    {"table cut inside its field descriptors",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // The header length field is at byte 8, which is where the status must point once the
         // descriptors are cut off.
         f.cut("Jugador.DBF", 100);
         return Expect{8};
     },
     Step::Open,
     "header length 258 runs past the end",
     "header length 258 runs past the end"},
    {"table cut inside a row",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // The cut is at 258 + 5 * 65 + 20 = 603, which ends the file 20 bytes into the sixth row,
         // while 16 rows need 258 + 16 * 65 = 1298 bytes.
         f.cut("Jugador.DBF", 258 + 5 * 65 + 20);
         return Expect{603};
     },
     Step::Open,
     "16 records need 1298",
     "16 records need 1298"},
    {"record count larger than the file",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // The record count is the 32-bit field at byte 4. The expected offset, 1299, is the
         // file's real length.
         f.patchLe32("Jugador.DBF", 4, 1000);
         return Expect{1299};
     },
     Step::Open,
     "1000 records need",
     "1000 records need"},
    {"header length past the end of the file",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         f.patchLe16("Jugador.DBF", 8, 5000);
         return Expect{8};
     },
     Step::Open,
     "header length 5000 runs past the end",
     "header length 5000 runs past the end"},
    {"header length shorter than its field descriptors",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // With header length 100, the header ends before the descriptor terminator; the status
         // must point at 96, not at the length field.
         f.patchLe16("Jugador.DBF", 8, 100);
         return Expect{96};
     },
     Step::Open,
     "before the field descriptor terminator",
     "before the field descriptor terminator"},
    {"record length not matching the fields",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         // The record length is the 16-bit field at byte 10, one byte short of the 65 the fields
         // add up to.
         f.patchLe16("Jugador.DBF", 10, 64);
         return Expect{10};
     },
     Step::Open,
     "sum to 65 bytes but the record length is 64",
     "record length is 64"},
    {"record length 0",
     "club1",
     "Jugador.DBF",
     "Jugador.DBF",
     [](const Folder &f) {
         f.patchLe16("Jugador.DBF", 10, 0);
         return Expect{10};
     },
     Step::Open,
     "record length 0",
     "record length 0"},

    // -- index pages --
    {"leaf key count larger than the page",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         // The key count of the first leaf, at leaf offset 2, is set far above what a page can
         // hold. goTop reaches this leaf first.
         const auto t = f.tag("Juegos.CDX", 0);
         f.patchLe16("Juegos.CDX", t.leaves[0] + 2, 500);
         return Expect{t.leaves[0] + 2};
     },
     Step::Top,
     "leaf page key count 500 exceeds the page",
     "key count 500 exceeds the page"},
    {"interior key count larger than the page",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         // The root is interior, so goTop reads its key count before descending.
         const auto t = f.tag("Juegos.CDX", 0);
         f.patchLe16("Juegos.CDX", t.root + 2, 100);
         return Expect{t.root + 2};
     },
     Step::Top,
     "interior page key count 100 exceeds the page",
     "key count 100 exceeds the page"},
    {"directory key count larger than the page",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         // The page at 0x400 is the one these cases treat as the tag directory. It is checked
         // during open.
         f.patchLe16("Juegos.CDX", 0x400 + 2, 300);
         return Expect{0x402};
     },
     Step::Open,
     "key count 300 exceeds the page",
     "key count 300 exceeds the page"},
    {"directory key length 9",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         // With the free space the shorter keys leave, the directory page still decodes.
         const Bytes b = readBytes(f / "Juegos.CDX");
         // Byte 12 of the file holds the directory key length that the message reports.
         f.patch("Juegos.CDX", 12, {9});
         f.patchLe16("Juegos.CDX", 0x400 + 12, std::uint16_t(le16(b, 0x400 + 12) + 1));
         return Expect{12};
     },
     Step::Open,
     "directory key length 9 is not 10",
     "directory key length 9 is not 10"},
    {"child pointer past the end of the file",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // The first root entry leads to the leftmost leaf. goTop follows it, so the bad pointer
         // is met at Top.
         f.patchBe32("Juegos.CDX", childField(t.root, t.keyLength, 0), 0x100000);
         return Expect{childField(t.root, t.keyLength, 0)};
     },
     Step::Top,
     "past the end of the file",
     "outside the file"},
    {"child pointer past the end, reached only by a seek",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         const Bytes b = readBytes(f / "Juegos.CDX");
         // The key that sends a seek into the middle child.
         const auto *key = reinterpret_cast<const char *>(b.data() + t.root + 12 + t.keyLength + 8);
         // Only entry 1's child is damaged. The leftmost path and the leaf sibling links stay
         // intact, so walks pass and only the probe seek meets it.
         f.patchBe32("Juegos.CDX", childField(t.root, t.keyLength, 1), 0x100000);
         return Expect{childField(t.root, t.keyLength, 1), std::string(key, t.keyLength)};
     },
     Step::Seek,
     "past the end of the file",
     "outside the file"},
    {"child pointer not on a page boundary",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // Points one byte past the start of a real leaf, so the pointer lies inside the file but
         // not on a page boundary.
         f.patchBe32("Juegos.CDX", childField(t.root, t.keyLength, 0), t.leaves[0] + 1);
         return Expect{childField(t.root, t.keyLength, 0)};
     },
     Step::Top,
     "invalid child",
     "invalid child"},
    {"entry width byte 0",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // The patched byte is at leaf offset 23, but the status must name leaf offset 20.
         f.patch("Juegos.CDX", t.leaves[0] + 23, {0});
         return Expect{t.leaves[0] + 20};
     },
     Step::Top,
     "impossible entry widths",
     "impossible entry widths"},
    {"entry width byte 9",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // The damage is in the second leaf, so goTop still succeeds and the forward walk meets
         // it.
         f.patch("Juegos.CDX", t.leaves[1] + 23, {9});
         return Expect{t.leaves[1] + 20};
     },
     Step::Forward,
     "impossible entry widths",
     "impossible entry widths"},
    {"free-space field that lies",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         const Bytes b = readBytes(f / "Juegos.CDX");
         // The leaf's free-space field at offset 12 is raised by one, so it no longer matches the
         // page contents.
         f.patchLe16("Juegos.CDX", t.leaves[0] + 12, std::uint16_t(le16(b, t.leaves[0] + 12) + 1));
         return Expect{t.leaves[0] + 12};
     },
     Step::Top,
     "free-space field",
     "free-space field"},
    {"sibling link not on a page boundary",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // Sets the right link at offset 8 to a value three bytes into the next leaf. The status
         // must point at offset 4 of the leaf.
         f.patchLe32("Juegos.CDX", t.leaves[0] + 8, t.leaves[1] + 3);
         return Expect{t.leaves[0] + 4};
     },
     Step::Top,
     "invalid sibling link",
     "invalid sibling link"},
    {"right link past the end of the file",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // The link is only followed when stepping off the first leaf, so the damage is met at
         // Forward.
         f.patchLe32("Juegos.CDX", t.leaves[0] + 8, 0x7FFFFE00);
         return Expect{t.leaves[0] + 8};
     },
     Step::Forward,
     "past the end of the file",
     "right sibling link 0x7FFFFE00"},
    {"tag root pointer of 0",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // The tag header's first four bytes hold its root pointer.
         f.patchLe32("Juegos.CDX", t.header, 0);
         return Expect{t.header};
     },
     Step::Open,
     "root page offset is invalid",
     "root page offset is invalid"},
    {"directory root pointer of 0",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         // The file's first four bytes are patched the same way; the message is the same as for a
         // tag root.
         f.patchLe32("Juegos.CDX", 0, 0);
         return Expect{0};
     },
     Step::Open,
     "root page offset is invalid",
     "root page offset is invalid"},
    {"tag root past the end of the file",
     "club1",
     "Juegos.DBF",
     "Juegos.CDX",
     [](const Folder &f) {
         const auto t = f.tag("Juegos.CDX", 0);
         // 0x100000 is far past the end of the small fixture index.
         f.patchLe32("Juegos.CDX", t.header, 0x100000);
         return Expect{t.header};
     },
     Step::Open,
     "root lies past the end",
     "root lies past the end"},

    // -- a table changed under its index --
    {"field widened under a tag",
     "club1",
     "Jugador.DBF",
     "Jugador.CDX",
     [](const Folder &f) {
         // INIC C(4) -> C(5), NOMB C(30) -> C(29): the rows keep their length.
         f.patch("Jugador.DBF", 32 + 16, {5});
         // The first two descriptors start at bytes 32 and 64, with the field length at byte 16 of
         // each. Shrinking one field and widening the other keeps the row length at 65.
         f.patch("Jugador.DBF", 64 + 16, {29});
         // The layout is read from the index, which is still undamaged; the expected offset is 12
         // bytes into that tag's header.
         return Expect{f.tag("Jugador.CDX", 0).header + 12};
     },
     Step::FromRow,
     "has key length 5 but its expression Stat+Inic gives 6",
     "has key length 5"},
    {"field type changed under a tag",
     "club1",
     "Concepto.DBF",
     "Concepto.CDX",
     [](const Folder &f) {
         // Byte 11 of a descriptor is its type. The expected status names 8 bytes as the key
         // length of the changed expression.
         f.patch("Concepto.DBF", 32 + 11, {'N'}); // CLVE C(3) -> N(3): keys of 8 bytes
         return Expect{f.tag("Concepto.CDX", 0).header + 12};
     },
     Step::Seek,
     "has key length 3 but its expression CLVE gives 8",
     "has key length 3"},

    // -- memo --
    {"memo pointer past the end of the memo file",
     "club1_fptstd",
     "Textos.DBF",
     "Textos.FPT",
     [](const Folder &f) {
         // 98 + 21 + 11 is the TEXT field of row 2. With row 2's memo in block 8 at offset 512, a
         // block is 64 bytes, so block 99999 is expected at offset 99999 * 64.
         f.patch("Textos.DBF", 98 + 21 + 11, {' ', ' ', ' ', ' ', ' ', '9', '9', '9', '9', '9'});
         return Expect{99999ull * 64};
     },
     Step::Rows,
     "memo block 99999 lies past the end",
     "memo block 99999 lies past the end"},
    {"memo pointer into the memo file's header",
     "club1_fptstd",
     "Textos.DBF",
     "Textos.FPT",
     [](const Folder &f) {
         // Block 3 starts at 3 * 64 = 192, inside the 512 bytes before the first used block.
         f.patch("Textos.DBF", 98 + 21 + 11, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '3'});
         return Expect{3 * 64};
     },
     Step::Rows,
     "memo block 3 lies in the header",
     "memo block 3 lies in the header"},
    {"memo pointer that is no number",
     "club1_fptstd",
     "Textos.DBF",
     "Textos.DBF",
     [](const Folder &f) {
         // A pointer that cannot be parsed is reported against the DBF at the field's own offset,
         // not against the memo file.
         f.patch("Textos.DBF", 98 + 21 + 11, {' ', ' ', ' ', '1', '2', 'x', '4', '5', '6', '7'});
         return Expect{98 + 21 + 11};
     },
     Step::Rows,
     "memo pointer of field TEXT is not a number",
     "is not a number"},
    {"memo length running past the end",
     "club1_fptstd",
     "Textos.DBF",
     "Textos.FPT",
     [](const Folder &f) {
         // The memo length is the big-endian word 4 bytes into row 2's memo block at 512. A length
         // of 1048576 is set there.
         f.patchBe32("Textos.FPT", 512 + 4, 0x100000);
         return Expect{512 + 4};
     },
     Step::Rows,
     "memo length 1048576 runs past the end",
     "memo length 1048576 runs past the end"},
    {"memo block size 0",
     "club1_fptstd",
     "Textos.DBF",
     "Textos.FPT",
     [](const Folder &f) {
         // Bytes 6 and 7 of the memo file are zeroed, which must read as a block size of 0.
         f.patch("Textos.FPT", 6, {0, 0});
         return Expect{6};
     },
     Step::Open,
     "memo block size is 0",
     "memo block size is 0"},

    // -- cycles, in a three-level tree --
    {"leaf whose right link is itself",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         // In the three-level tree, goTop reaches the first leaf by descent. Only stepping right
         // through the leaves reaches leaf 3's self link.
         f.patchLe32("BenchJg.CDX", t.leaves[3] + 8, t.leaves[3]);
         return Expect{t.leaves[3]};
     },
     Step::Forward,
     "own right sibling",
     "right sibling link"},
    {"leaf whose right link goes back to an earlier leaf",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         // Leaf 5's right link goes back to leaf 2, which would walk leaves 2 to 5 forever without
         // a check. The message must say "out of order".
         f.patchLe32("BenchJg.CDX", t.leaves[5] + 8, t.leaves[2]);
         return Expect{t.leaves[5]};
     },
     Step::Forward,
     "out of order",
     "right sibling link"},
    {"leaf whose left link is itself",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         // The third leaf from the end is reached from goBottom by stepping left, so its left link
         // is followed in the backward walk.
         const auto page = t.leaves[t.leaves.size() - 3];
         f.patchLe32("BenchJg.CDX", page + 4, page);
         return Expect{page};
     },
     Step::Backward,
     "own left sibling",
     "left sibling link"},
    {"leaf whose left link goes forward to a later leaf",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         const auto page = t.leaves[t.leaves.size() - 4];
         // This left link points forward to the last leaf, which would loop the backward walk.
         f.patchLe32("BenchJg.CDX", page + 4, t.leaves.back());
         return Expect{page};
     },
     Step::Backward,
     "out of order",
     "left sibling link"},
    {"interior entry pointing back to the root",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         // The root's first child is interior in this tree. Its first entry now leads back to the
         // root, so the leftmost descent of goTop would cycle.
         f.patchBe32("BenchJg.CDX", childField(t.children[0], t.keyLength, 0), t.root);
         return Expect{childField(t.children[0], t.keyLength, 0)};
     },
     Step::Top,
     "points back to",
     "used twice"},
    {"root entry pointing to the root itself",
     "big20k",
     "BenchJg.DBF",
     "BenchJg.CDX",
     [](const Folder &f) {
         const auto t = f.tag("BenchJg.CDX", 0);
         f.patchBe32("BenchJg.CDX", childField(t.root, t.keyLength, 0), t.root);
         return Expect{childField(t.root, t.keyLength, 0)};
     },
     Step::Top,
     "points back to",
     "used twice"},
};

// Lets googletest print a failing parameter by its description instead of its raw bytes.
void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.what;
}

class TableDamage : public testing::TestWithParam<DamageCase>
{};

// Builds a CamelCase test name from the description, keeping only letters and digits. For example,
// "record length 0" becomes RecordLength0.
std::string caseName(const testing::TestParamInfo<DamageCase> &info)
{
    std::string name;
    bool up = true;
    for (const char *p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += up ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
            up = false;
        } else {
            up = true;
        }
    }
    return name;
}

} // namespace

TEST_P(TableDamage, FirstCallToMeetTheDamageReportsCorruptionAtItsOffset)
{
    const DamageCase &c = GetParam();
    Folder folder(c.fixture);
    const Expect expect = c.damage(folder);
    // A failed ASSERT inside a patch only returned from that patch, so the test stops here instead
    // of walking a folder that was not damaged as planned.
    if (HasFatalFailure())
        return;
    std::vector<std::string> probes{"A", "M", "2000"};
    // The case's own probe goes first, so its seek is the first one checked.
    if (!expect.probe.empty())
        probes.insert(probes.begin(), expect.probe);

    const Outcome out = walkEverything(FileSystem::native(), (folder / c.table).string(), probes);
    // Comparing the names instead of the enums makes a mismatch print readable steps.
    EXPECT_EQ(std::string(stepName(out.step)), stepName(c.step)) << out.status.toString();
    EXPECT_TRUE(out.status.isCorruption()) << out.status.toString();
    // Only the file name is compared, because the status may carry a full path.
    EXPECT_EQ(fs::path(out.status.file()).filename(), c.damaged) << out.status.toString();
    EXPECT_EQ(out.status.offset(), expect.offset) << out.status.toString();
    EXPECT_NE(out.status.message().find(c.message), std::string::npos) << out.status.toString();
}

TEST_P(TableDamage, AdminVerifyExitsNonZeroNamingTheProblem)
{
    const DamageCase &c = GetParam();
    Folder folder(c.fixture);
    c.damage(folder);
    if (HasFatalFailure())
        return;
    // Runs verify over the whole damaged folder, not just the one table.
    const auto r = testsupport::runProcess({ZARVENDO_ADMIN, "verify", folder.path().string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // The line naming the damaged file names the problem too.
    bool named = false;
    std::size_t start = 0;
    // Searches the output line by line for a single line holding both the damaged file's name and
    // the expected text.
    while (start < r.out.size() && !named) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos)
            end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        named = line.find(c.damaged) != std::string::npos
                && line.find(c.verifyText) != std::string::npos;
        start = end + 1;
    }
    EXPECT_TRUE(named) << "expected a line naming " << c.damaged << " and \"" << c.verifyText
                       << "\" in:\n"
                       << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableDamage, testing::ValuesIn(kCases), caseName);

// ---- byte flips -------------------------------------------------------------------------

namespace {

// A fixture folder and the base name shared by its .DBF and any .CDX or .FPT beside it.
struct FixtureTable
{
    const char *folder;
    const char *base;
};

// Every fixture table with an index, and the ones without.
const FixtureTable kIndexed[] = {
    {"club1", "Concepto"},
    {"club1", "CtasClub"},
    {"club1", "IngEgrSe"},
    {"club1", "Juegos"},
    {"club1", "Jugador"},
    {"club1", "Ratings"},
    {"big20k", "BenchJg"},
};
const FixtureTable kPlain[] = {
    {"club1", "PARAMETR"},
    {"club1", "TorneosR"},
    {"club1", "TorParti"},
    {"club1_fptstd", "Textos"},
    {"club1", "Textos"},
};

// The fixture's files, loaded once; each trial writes them into a fresh in-memory folder.
struct Loaded
{
    std::vector<std::pair<std::string, Bytes>> files;
};

// Loads the files in the order DBF, CDX, FPT, skipping any that do not exist. The header sweep
// below relies on the DBF being first.
Loaded load(const FixtureTable &t)
{
    Loaded l;
    for (const char *ext : {".DBF", ".CDX", ".FPT"}) {
        const fs::path p = testsupport::fixturesDir() / t.folder / (std::string(t.base) + ext);
        if (fs::exists(p))
            l.files.emplace_back(std::string(t.base) + ext, readBytes(p));
    }
    return l;
}

// Writes each file under /t/ in the memory file system. The ASSERTs here only return from install.
void install(MemoryFileSystem &fs, const Loaded &l)
{
    for (const auto &[name, bytes] : l.files) {
        auto f = fs.open("/t/" + name, FileSystem::OpenMode::CreateTruncate);
        ASSERT_TRUE(f.isOk());
        ASSERT_TRUE((*f)->write(0, bytes.data(), bytes.size()).isOk());
    }
}

// Positions to damage: page headers (where counts, links and widths live) and spread over
// the whole file, from a fixed sequence so that a failure can be replayed.
std::vector<std::uint64_t> flipPositions(std::uint64_t size, int count, bool pageHeaders)
{
    std::vector<std::uint64_t> out;
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < count; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of this multiply-add sequence repeat quickly, so only the upper bits are
        // used.
        const std::uint64_t r = x >> 17;
        if (pageHeaders && i % 2 == 0)
            out.push_back((r % (size / kCdxPageSize)) * kCdxPageSize + (r >> 20) % 24);
        else
            out.push_back(r % size);
    }
    return out;
}

// Flips one byte of `file`, then reads everything; only a Status and an end are required.
void flipAndWalk(const Loaded &l,
                 const std::string &base,
                 const std::string &file,
                 std::uint64_t position,
                 int trial)
{
    // Each trial takes a mask in turn, flipping either a whole byte or a single bit.
    static const std::uint8_t kMasks[] = {0xFF, 0x01, 0x80, 0x10, 0x7F, 0x04, 0x40, 0x02};
    // Works on a copy, so the loaded bytes stay undamaged for the next trial.
    Loaded damaged = l;
    for (auto &[name, bytes] : damaged.files)
        if (name == file)
            bytes[position] ^= kMasks[trial % 8];
    MemoryFileSystem fs;
    install(fs, damaged);
    SCOPED_TRACE(file + " byte " + std::to_string(position) + " ^ "
                 + std::to_string(kMasks[trial % 8]));
    // One trial in three opens exclusively, so both open modes meet damaged files.
    const bool exclusive = trial % 3 == 0;
    // The outcome is ignored; the walk only has to end without a crash and within its bounds.
    walkEverything(fs, "/t/" + base + ".DBF", {"A", "M", "2000", "1"}, exclusive);

    TableOpenOptions options;
    options.exclusive = exclusive;
    auto t = Table::open(fs, "/t/" + base + ".DBF", options);
    if (!t)
        return;
    if (CdxIndex *index = (*t)->index()) {
        const std::uint64_t limit = entryLimit(fs, index->path());
        // Lists every tag's entries inside a read section. The count may not exceed what the index
        // file has room for, which catches a listing that cycles.
        if (index->beginRead()) {
            for (int tag = 0; tag < index->tagCount(); ++tag) {
                std::vector<std::pair<std::string, std::uint32_t>> entries;
                index->entries(tag, entries);
                EXPECT_LE(entries.size(), limit);
            }
            index->endRead();
        }
    }
    // verify must also finish on the damaged table; the problems it finds are not checked.
    std::vector<std::string> problems;
    (*t)->verify(problems);
}

} // namespace

// Flips bytes in each indexed table's CDX and stops at the first failure, so a single broken case
// does not flood the log.
TEST(TableDamageSweep, ByteFlipsInIndexesEndInAStatus)
{
    for (const auto &t : kIndexed) {
        const Loaded l = load(t);
        const std::string cdx = std::string(t.base) + ".CDX";
        const auto it = std::find_if(
            l.files.begin(), l.files.end(), [&](const auto &f) { return f.first == cdx; });
        ASSERT_NE(it, l.files.end());
        // The big tree takes long to walk: fewer trials, on page headers mostly.
        const bool big = it->second.size() > 64 * 1024;
        const auto positions = flipPositions(it->second.size(), big ? 150 : 300, true);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            flipAndWalk(l, t.base, cdx, positions[i], int(i));
            if (HasFailure())
                return;
        }
    }
}

TEST(TableDamageSweep, ByteFlipsInTableHeadersEndInAStatus)
{
    std::vector<FixtureTable> all(std::begin(kIndexed), std::end(kIndexed));
    all.insert(all.end(), std::begin(kPlain), std::end(kPlain));
    for (const auto &t : all) {
        const Loaded l = load(t);
        const std::string dbf = std::string(t.base) + ".DBF";
        const Bytes &bytes = l.files.front().second;
        // The header length is read from the undamaged bytes, so the sweep covers the fixed header
        // and every field descriptor.
        const std::uint64_t headerLength = le16(bytes, 8);
        const bool big = bytes.size() > 64 * 1024;
        int trial = 0;
        // Every byte of the fixed header and the descriptors; for the big table a sample.
        for (std::uint64_t p = 0; p < headerLength; p += big ? 11 : 1) {
            flipAndWalk(l, t.base, dbf, p, trial++);
            if (HasFailure())
                return;
        }
    }
}
