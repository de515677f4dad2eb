/*
 * Gives the fuzz targets what they share: fixture files read once and cached, files written into a
 * memory file system, a choice of fixture companion whose fields or keys match a fuzzed index or
 * table, and walks that read a table or an index in every order the engine offers. Each walk
 * counts its steps against a bound taken from the index file's size or from the record count, and
 * traps once the count passes it, so a walk without end becomes a crash. companions() builds its
 * list on first use through fixture(), so the first matching call pays for reading and decoding
 * every companion.
 */
#include "FuzzSupport.h"

#include "store/engine/KeyExpression.h"
#include "store/engine/Table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

using namespace store;

namespace fuzzsupport {

namespace {

std::filesystem::path fixturesDir()
{
    // The environment variable wins when it is set and non-empty; otherwise the folder fixed at
    // compile time is used.
    const char *dir = std::getenv("ZARVENDO_FIXTURES");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(ZARVENDO_FUZZ_FIXTURES);
}

// A walk that goes on past every bound the files allow is the bug the fuzzer looks for.
void bound(bool ok, const char *what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz: %s does not end\n", what);
    __builtin_trap();
}

std::uint64_t entryLimit(FileSystem &fs, const std::string &cdxPath)
{
    // A file that cannot be opened, or whose size cannot be read, gives 0, which makes bound trap
    // on the first row of any walk it is passed to.
    auto file = fs.open(cdxPath, FileSystem::OpenMode::ReadOnly);
    if (!file)
        return 0;
    auto size = (*file)->size();
    // Each page, a partial last one included, counts as a full leaf area, plus one: a file of two
    // and a half pages allows 3 * kCdxLeafArea + 1 entries.
    return size ? (*size + kCdxPageSize - 1) / kCdxPageSize * kCdxLeafArea + 1 : 0;
}

void readRow(Table &t)
{
    // Every getter is called on every field whatever its type, so each conversion meets bytes of
    // every kind; results are ignored and only a crash matters.
    for (int f = 0; f < int(t.fields().size()); ++f) {
        t.getString(f);
        t.getTrimmed(f);
        t.getNumber(f);
        t.getDate(f);
        t.getLogical(f);
        if (t.fields()[f].type == 'M')
            t.getMemo(f);
    }
    t.deleted();
}

// Skips until EOF (forward) or BOF (backward), reading each row.
void walkOrder(Table &t, int direction, std::uint64_t limit, const char *what)
{
    std::uint64_t n = 0;
    // Backward walks stop at bof or eof, forward ones only at eof.
    while (!(direction > 0 ? t.eof() : t.bof() || t.eof())) {
        // With a table of 10 records the limit is 11, so reading a twelfth row traps.
        bound(++n <= limit, what);
        readRow(t);
        // A skip that fails ends the walk, so the bound only catches walks whose every step
        // succeeds without reaching the end.
        if (!t.skip(direction))
            return;
    }
}

// Seek keys of differing lengths and characters, the empty one included, shared by the table and
// index walks.
const char *const kProbes[] = {"", "A", "M", "Z", "2000", "20000101", "\xC1", " ", "MARIA"};

} // namespace

const Bytes &fixture(const std::string &relativePath)
{
    // The mutex guards the cache across threads; returned references stay valid after later
    // inserts because std::map never moves its nodes.
    static std::mutex mutex;
    static std::map<std::string, Bytes> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(relativePath);
    if (it != cache.end())
        return it->second;
    const auto path = fixturesDir() / relativePath;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "fuzz: missing fixture %s\n", path.c_str());
        std::abort();
    }
    // Reads the whole file; an empty file gives an empty vector, not an error.
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    return cache.emplace(relativePath, std::move(bytes)).first->second;
}

void put(MemoryFileSystem &fs, const std::string &path, const std::uint8_t *data, std::size_t size)
{
    auto file = fs.open(path, FileSystem::OpenMode::CreateTruncate);
    // Failing to create or write is fatal, so a target never runs with only some of its files.
    if (!file || !(*file)->write(0, data, size)) {
        std::fprintf(stderr, "fuzz: cannot write %s in memory\n", path.c_str());
        std::abort();
    }
}

namespace {

// A fixture table with an index: its path without extension, the fields of its .DBF header and the
// expression and key length of each tag of its .CDX.
struct Companion
{
    std::string base; // "club1/Juegos"
    std::vector<FieldDef> fields;
    std::vector<TagKey> keys;
};

const std::vector<Companion> &companions()
{
    // Built once, on the first call; a fixture that fails to decode or open aborts the process.
    // The order of this list is the order of preference in tableFitting and indexFitting.
    static const std::vector<Companion> all = [] {
        std::vector<Companion> out;
        for (const char *base : {"club1/Concepto",
                                 "club1/CtasClub",
                                 "club1/IngEgrSe",
                                 "club1/Juegos",
                                 "club1/Jugador",
                                 "club1/Ratings",
                                 "big20k/BenchJg"}) {
            Companion c;
            c.base = base;
            const Bytes &dbf = fixture(c.base + ".DBF");
            auto header = decodeDbfHeader(dbf, dbf.size(), c.base);
            if (!header)
                std::abort();
            c.fields = header->fields;
            MemoryFileSystem fs;
            put(fs, "/c/X.CDX", fixture(c.base + ".CDX"));
            auto index
                = CdxIndex::open(std::move(*fs.open("/c/X.CDX", FileSystem::OpenMode::ReadOnly)),
                                 CdxIndex::Mode::Exclusive);
            if (!index)
                std::abort();
            for (int i = 0; i < (*index)->tagCount(); ++i)
                c.keys.push_back(
                    {(*index)->tag(i).header.keyExpression, (*index)->tag(i).header.keyLength});
            out.push_back(std::move(c));
        }
        return out;
    }();
    return all;
}

// Whether the fields give the key; `strict`: with the header's key length too. Loose fits
// pair a damaged header with a table, which is what the fuzzer should get to try.
bool fits(const TagKey &key, const std::vector<FieldDef> &fields, bool strict)
{
    // A failed compile means the fields cannot give the key; loose fits stop there, strict ones
    // also compare the compiled key length with the header's.
    auto compiled = KeyExpression::compile(key.expression, fields);
    return compiled && (!strict || compiled->keyLength() == key.keyLength);
}

} // namespace

std::string tableFitting(const std::vector<TagKey> &keys)
{
    // Without this check, all_of over no keys would be true and the first companion would be
    // returned.
    if (keys.empty())
        return {};
    // The strict pass covers every companion before any loose fit is tried, so a loose fit never
    // wins over an exact one further down the list; inside a pass, a companion giving every key
    // comes before one giving only the first.
    for (bool strict : {true, false}) {
        for (const Companion &c : companions())
            if (std::all_of(keys.begin(), keys.end(), [&](const TagKey &k) {
                    return fits(k, c.fields, strict);
                }))
                return c.base;
        for (const Companion &c : companions())
            if (fits(keys.front(), c.fields, strict))
                return c.base;
    }
    return {};
}

std::string indexFitting(const std::vector<FieldDef> &fields)
{
    // A companion whose index has no tags passes all_of for any fields; strict fits are again
    // tried before loose ones.
    for (bool strict : {true, false})
        for (const Companion &c : companions())
            if (std::all_of(c.keys.begin(), c.keys.end(), [&](const TagKey &k) {
                    return fits(k, fields, strict);
                }))
                return c.base;
    return {};
}

void walkTable(FileSystem &fs, const std::string &path, bool exclusive)
{
    TableOpenOptions options;
    options.exclusive = exclusive;
    // fuzz_dbf writes no .CDX when no companion fits, even if the input's header flags one.
    options.ignoreMissingIndex = true;
    auto opened = Table::open(fs, path, options);
    if (!opened)
        return;
    Table &t = **opened;
    auto count = t.recordCount();
    // A count that cannot be read ends the walk; a count of zero still walks, with a limit of one
    // row.
    if (!count)
        return;
    // 354 records give a limit of 355.
    const std::uint64_t rows = std::uint64_t(*count) + 1;

    if (t.goTop())
        walkOrder(t, 1, rows, "record order walk");
    if (t.goBottom())
        walkOrder(t, -1, rows, "backward record order walk");
    // A count of 354 goes to record 178; then a record number past the end is tried, its result
    // ignored.
    if (t.goTo(*count / 2 + 1))
        readRow(t);
    t.goTo(*count + 5);

    // Tag walks are bounded by the index file's size, not the record count, since a damaged index
    // can hold more entries than there are rows.
    const std::uint64_t limit = t.index() ? entryLimit(fs, t.index()->path()) : 0;
    for (const std::string &tag : t.tagNames()) {
        if (!t.setOrder(tag))
            continue;
        {
            // The forward walk runs inside a read batch and the backward one after the batch has
            // closed; a batch that fails to start skips the forward walk.
            Table::ReadBatch batch(t);
            if (batch.status() && t.goTop())
                walkOrder(t, 1, limit, "tag walk");
        }
        if (t.goBottom())
            walkOrder(t, -1, limit, "backward tag walk");
        for (const char *probe : kProbes) {
            for (bool soft : {false, true})
                for (bool last : {false, true}) {
                    // Four seeks per probe, soft or exact, first or last match; after a hit the
                    // row is read and the cursor steps one forward and two back, across the found
                    // entry.
                    if (t.seek(probe, {.soft = soft, .last = last}) && !t.eof()) {
                        readRow(t);
                        t.skip(1);
                        t.skip(-2);
                    }
                }
        }
        // Numeric and date seeks are tried on every tag whatever its key type; their results are
        // ignored.
        t.seekNumber(0);
        t.seekNumber(-1.5, {.soft = true});
        t.seekDate(Date::fromYmd(2000, 1, 1), {.soft = true, .last = true});
        // From a row found by number the next step has to find the row's own entry.
        if (t.goTo(*count / 2 + 1)) {
            t.skip(1);
            t.skip(-1);
        }
    }
    std::vector<std::string> problems;
    // The problems found are discarded: only a crash or a trap counts.
    t.verify(problems);
}

void walkIndex(CdxIndex &index)
{
    auto size = index.file().size();
    // The same bound as entryLimit, taken from the index file that is already open.
    const std::uint64_t pages = size ? (*size + kCdxPageSize - 1) / kCdxPageSize : 0;
    const std::uint64_t limit = pages * kCdxLeafArea + 1;
    // A failed beginRead skips the whole walk, endRead included.
    if (!index.beginRead())
        return;
    for (int tag = 0; tag < index.tagCount(); ++tag) {
        CdxIndex::Entry e;
        bool found = false;
        std::uint64_t n = 0;
        Status st = index.first(tag, e, found);
        while (st && found) {
            bound(++n <= limit, "index walk");
            st = index.next(tag, e, found);
        }
        n = 0;
        st = index.last(tag, e, found);
        while (st && found) {
            bound(++n <= limit, "backward index walk");
            st = index.prev(tag, e, found);
        }
        for (const char *probe : kProbes) {
            // After each hit one more step is taken beyond the match: next after the first match,
            // prev after the last.
            if (index.seekFirst(tag, probe, e, found) && found)
                index.next(tag, e, found);
            if (index.seekLast(tag, probe, e, found) && found)
                index.prev(tag, e, found);
        }
        int levels = 0;
        index.depth(tag, levels);
        std::vector<std::pair<std::string, std::uint32_t>> entries;
        index.entries(tag, entries);
        // The depth result is ignored; the entry list is only held to the same bound as the walks.
        bound(entries.size() <= limit, "entry list");
    }
    std::vector<std::string> problems;
    index.verify(problems);
    index.endRead();
}

} // namespace fuzzsupport
