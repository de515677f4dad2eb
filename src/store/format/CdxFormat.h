#pragma once

#include "store/CoreTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace store {

inline constexpr std::uint32_t kCdxPageSize = 512;
inline constexpr std::uint32_t kCdxHeaderSize = 1024;
inline constexpr std::uint32_t kCdxNoPage = 0xFFFFFFFF;
inline constexpr int kCdxMaxKeyLength = 240;
inline constexpr int kCdxLeafArea = 488; // bytes after the 24-byte leaf header

inline constexpr std::uint8_t kCdxOptUnique = 0x01;
inline constexpr std::uint8_t kCdxOptFor = 0x08;
inline constexpr std::uint8_t kCdxOptCompact = 0x20;
inline constexpr std::uint8_t kCdxOptCompound = 0x40;
inline constexpr std::uint8_t kCdxOptStructure = 0x80;

inline constexpr std::uint16_t kCdxAttrRoot = 1;
inline constexpr std::uint16_t kCdxAttrLeaf = 2;

// The 1024-byte header of the tag directory (at offset 0) or of one tag.
struct CdxHeader
{
    std::uint32_t root = 0;
    std::uint32_t freeList = 0;      // file header only; 0 or -1 = empty
    std::uint32_t changeCounter = 0; // big-endian on disk; file header only
    std::uint16_t keyLength = 0;
    std::uint8_t options = kCdxOptCompact | kCdxOptCompound;
    std::uint8_t signature = 1;
    bool descending = false;
    std::string keyExpression; // as written, e.g. "DTOS(Fech)"
    std::string forExpression; // empty when there is none
    // The bytes as read, so that a rewrite keeps what we do not interpret.
    std::array<std::uint8_t, kCdxHeaderSize> raw{};
};

// Corruption (naming the file and offset) for a zero or unaligned root, a key length of
// 0 or above 240, or an expression pool that runs past the header.
Result<CdxHeader> decodeCdxHeader(std::span<const std::uint8_t> bytes,
                                  const std::string &fileName,
                                  std::uint64_t offset);
void encodeCdxHeader(const CdxHeader &header, std::uint8_t out[kCdxHeaderSize]);
// Bytes 4..11 of the file header (free list + change counter): what another copy changes.
std::uint64_t cdxHeaderStamp(const std::uint8_t bytes[12]);

// A decoded node: keys packed flat (size() * keyLength bytes, full length, padded).
struct CdxNode
{
    std::uint16_t attr = kCdxAttrRoot | kCdxAttrLeaf;
    std::uint32_t left = kCdxNoPage;
    std::uint32_t right = kCdxNoPage;
    int keyLength = 0;
    std::vector<std::uint8_t> keys;
    std::vector<std::uint32_t> recnos;
    std::vector<std::uint32_t> children; // interior nodes only, parallel to recnos

    bool isLeaf() const { return attr & kCdxAttrLeaf; }
    bool isRoot() const { return attr & kCdxAttrRoot; }
    std::size_t size() const { return recnos.size(); }
    const std::uint8_t *key(std::size_t i) const { return keys.data() + i * keyLength; }
    std::uint8_t *key(std::size_t i) { return keys.data() + i * keyLength; }
    void clear()
    {
        keys.clear();
        recnos.clear();
        children.clear();
    }
};

// Decodes a 512-byte page. `fill` is the key type's fill byte (space or 0x00).
// Every count, width and length is checked against the page: Corruption names the file
// and the page offset.
Status decodeCdxNode(std::span<const std::uint8_t> page,
                     int keyLength,
                     std::uint8_t fill,
                     const std::string &fileName,
                     std::uint64_t offset,
                     CdxNode &out);

// Bytes per leaf entry and bit widths for a key length and the highest record number the
// page must hold (at least `recnoFloor`, which a bulk build sets to the table's row count).
struct CdxLeafWidths
{
    int entryBytes; // N
    int recnoBits;  // R
    int countBits;  // D = T
};
CdxLeafWidths cdxLeafWidths(int keyLength, std::uint32_t maxRecno);

// Stored bytes of entry `key` after `prev` (nullptr for the first entry of a page):
// the fragment length, i.e. keyLength - dup - trail.
int cdxLeafFragment(const std::uint8_t *prev,
                    const std::uint8_t *key,
                    int keyLength,
                    std::uint8_t fill);

// Bytes a leaf's entries take in the 488-byte area (entry table plus stored key bytes).
int cdxLeafBytes(const CdxNode &node, std::uint8_t fill, std::uint32_t recnoFloor = 0);

// Encodes a leaf; false when the entries do not fit in one page.
bool encodeCdxLeaf(const CdxNode &node,
                   std::uint8_t fill,
                   std::uint32_t recnoFloor,
                   std::uint8_t out[kCdxPageSize]);
// How many entries an interior node holds: floor(500 / (keyLength + 8)).
int cdxInteriorCapacity(int keyLength);
// REQUIRES: node.size() <= cdxInteriorCapacity(node.keyLength)
void encodeCdxInterior(const CdxNode &node, std::uint8_t out[kCdxPageSize]);

} // namespace store
