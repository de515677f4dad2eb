#pragma once

#include "store/engine/CdxIndex.h"
#include "store/format/DbfFormat.h"
#include "store/io/MemoryFileSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<std::uint8_t>;

// A file of the shared fixtures ("club1/Juegos.CDX"), read once. Aborts when it is missing:
// the targets need their companions (ZARVENDO_FIXTURES names another folder).
const Bytes &fixture(const std::string &relativePath);

// Writes `size` bytes as a new file of `fs`.
void put(store::MemoryFileSystem &fs,
         const std::string &path,
         const std::uint8_t *data,
         std::size_t size);
inline void put(store::MemoryFileSystem &fs, const std::string &path, const Bytes &bytes)
{
    put(fs, path, bytes.data(), bytes.size());
}

// A key expression of a tag and the key length its header gives.
struct TagKey
{
    std::string expression;
    int keyLength = 0;
};

// Of the fixture tables with an index ("club1/Juegos"): the first whose fields give every
// key (else the first key) with its length, for an index to be read with; "" for none.
std::string tableFitting(const std::vector<TagKey> &keys);
// The first whose index's keys all come from `fields`, for a table to be read with.
std::string indexFitting(const std::vector<store::FieldDef> &fields);

// Reads everything a program can through the table: every row and memo both ways, every tag
// both ways, seeks of each kind, then verify. Traps (a crash for the fuzzer) when a walk
// yields more entries than the index file could hold: that is a walk without end.
void walkTable(store::FileSystem &fs, const std::string &path, bool exclusive);

// The same for an index on its own: every tag both ways, seeks, depth, entries, verify.
void walkIndex(store::CdxIndex &index);

} // namespace fuzzsupport
