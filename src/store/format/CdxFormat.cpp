/*
 * Converts CDX index headers and 512-byte index pages between their on-disk bytes and CdxHeader
 * and CdxNode values. Decoding checks counts, widths, offsets and links against the page or header
 * they came from, and reports Corruption naming the file and the byte offset at fault. Encoding
 * writes the same layouts back. Leaf pages compress their keys: each entry packs a record number
 * with two counts, the bytes shared with the previous key and the trailing fill bytes, and only
 * the remaining bytes are stored, packed backwards from the page end. cdxLeafWidths picks the
 * entry width, and cdxLeafFragment, cdxLeafBytes and encodeCdxLeaf share the same prefix and fill
 * rules, so a size computed beforehand matches what the encoder writes.
 */
#include "store/format/CdxFormat.h"

#include "store/format/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace store {

namespace {

// Bits needed to hold every value from 0 to value: the smallest b with 2^b greater than value, so
// 10 gives 4, 8 gives 4 and 0 gives 0.
int bitsFor(int value)
{
    int bits = 0;
    while ((1 << bits) <= value)
        ++bits;
    return bits;
}

// A leaf stores of each key only what differs from the key before and what precedes its
// trailing fill bytes. Both counts are taken eight bytes at a time: a word read with
// getLe64 holds its first byte lowest, so the first differing byte is the lowest set byte.

// Fill bytes at the end of the key (all of it when the key is nothing but fill).
inline int trailingFill(const std::uint8_t *key, int keyLength, std::uint8_t fill)
{
    std::uint64_t fillWord;
    std::memset(&fillWord, fill, sizeof fillWord);
    int end = keyLength;
    // Words are taken from the end of the key, where the key's last byte is the word's highest, so
    // countl_zero of the XOR divided by 8 counts the fill bytes that end that word. Example: a
    // ten-byte key "AB" plus eight spaces, with fill space: the word over bytes 2..9 XORs to 0,
    // end drops to 2, and the byte loop stops at 'B', giving 8.
    for (; end >= 8; end -= 8)
        if (const std::uint64_t diff = bytes::getLe64(key + end - 8) ^ fillWord)
            return keyLength - end + std::countl_zero(diff) / 8;
    // The fewer than eight bytes left at the front are compared one at a time.
    while (end > 0 && key[end - 1] == fill)
        --end;
    return keyLength - end;
}

// Leading bytes two keys of keyLength bytes share, at most `limit`.
inline int sharedPrefix(const std::uint8_t *a, const std::uint8_t *b, int keyLength, int limit)
{
    int n = 0;
    // Stops at the first word that differs and returns the index of its first differing byte,
    // capped at limit.
    for (; n < limit && n + 8 <= keyLength; n += 8)
        if (const std::uint64_t diff = bytes::getLe64(a + n) ^ bytes::getLe64(b + n))
            return std::min(limit, n + std::countr_zero(diff) / 8);
    // A whole equal word can carry n past limit (limit 5 with eight equal bytes leaves n at 8), so
    // n is clamped before the bytes past the last whole word are compared one at a time.
    n = std::min(n, limit);
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

Result<CdxHeader> decodeCdxHeader(std::span<const std::uint8_t> bytes,
                                  const std::string &fileName,
                                  std::uint64_t offset)
{
    // The header is a fixed 1024 bytes; a short read is reported at the offset where the bytes ran
    // out.
    if (bytes.size() < kCdxHeaderSize)
        return Status::corruption(fileName, offset + bytes.size(), "index header cut short");
    CdxHeader h;
    // raw keeps all 1024 bytes, so encodeCdxHeader can write back every byte this decoder does not
    // interpret.
    std::memcpy(h.raw.data(), bytes.data(), kCdxHeaderSize);
    const std::uint8_t *b = bytes.data();
    h.root = bytes::getLe32(b);
    h.freeList = bytes::getLe32(b + 4);
    // Among these header fields only the change counter is big-endian.
    h.changeCounter = bytes::getBe32(b + 8);
    h.keyLength = bytes::getLe16(b + 12);
    h.options = b[14];
    h.signature = b[15];
    h.descending = bytes::getLe16(b + 502) != 0;
    // The root must be a nonzero multiple of the page size and must not be kCdxNoPage.
    if (h.root == 0 || h.root % kCdxPageSize != 0 || h.root == kCdxNoPage)
        return Status::corruption(fileName, offset, "index root page offset is invalid");
    if (h.keyLength == 0 || h.keyLength > kCdxMaxKeyLength)
        return Status::corruption(fileName,
                                  offset + 12,
                                  "index key length " + std::to_string(h.keyLength)
                                      + " is out of range");
    // Expression positions and lengths are relative to the pool that fills the header's second
    // half, bytes 512..1023.
    const std::uint16_t forPos = bytes::getLe16(b + 504), forLen = bytes::getLe16(b + 506);
    const std::uint16_t keyPos = bytes::getLe16(b + 508), keyLen = bytes::getLe16(b + 510);
    const std::uint8_t *pool = b + 512;
    // A zero length leaves out as it was. Otherwise the range must end inside the 512-byte pool,
    // and the text stops at the first NUL in it, or after len bytes if there is none. The error
    // offsets point at the position fields.
    auto readExpr = [&](std::uint16_t pos, std::uint16_t len, std::string &out) {
        if (len == 0)
            return true;
        if (std::uint32_t(pos) + len > 512)
            return false;
        const auto *start = pool + pos;
        const auto *end = static_cast<const std::uint8_t *>(std::memchr(start, 0, len));
        out.assign(reinterpret_cast<const char *>(start), end ? end - start : len);
        return true;
    };
    if (!readExpr(keyPos, keyLen, h.keyExpression))
        return Status::corruption(fileName, offset + 508, "key expression lies outside the header");
    if (!readExpr(forPos, forLen, h.forExpression))
        return Status::corruption(fileName, offset + 504, "FOR expression lies outside the header");
    return h;
}

void encodeCdxHeader(const CdxHeader &h, std::uint8_t out[kCdxHeaderSize])
{
    std::memcpy(out, h.raw.data(), kCdxHeaderSize);
    bytes::putLe32(out, h.root);
    bytes::putLe32(out + 4, h.freeList);
    bytes::putBe32(out + 8, h.changeCounter);
    bytes::putLe16(out + 12, h.keyLength);
    out[14] = h.options;
    out[15] = h.signature;
    bytes::putLe16(out + 502, h.descending ? 1 : 0);
    // Pool: key expression, NUL, FOR expression, NUL, zeros.
    std::memset(out + 512, 0, 512);
    const std::size_t keyLen = std::min<std::size_t>(h.keyExpression.size(), 255);
    const std::size_t forLen = std::min<std::size_t>(h.forExpression.size(), 254 - keyLen);
    std::memcpy(out + 512, h.keyExpression.data(), keyLen);
    std::memcpy(out + 512 + keyLen + 1, h.forExpression.data(), forLen);
    // The stored lengths count the NUL. For example, an 11-byte key expression is written at pool
    // offset 0 with length 12, and the FOR text starts at offset 12. An empty FOR expression gets
    // length 1 and reads back as empty.
    bytes::putLe16(out + 504, std::uint16_t(keyLen + 1));
    bytes::putLe16(out + 506, std::uint16_t(forLen + 1));
    bytes::putLe16(out + 508, 0);
    bytes::putLe16(out + 510, std::uint16_t(keyLen + 1));
}

std::uint64_t cdxHeaderStamp(const std::uint8_t bytes[12])
{
    // The free list (little-endian bytes 4..7) becomes the high half and the change counter
    // (big-endian bytes 8..11) the low half, so a change to either one changes the stamp.
    return std::uint64_t(bytes::getLe32(bytes + 4)) << 32 | bytes::getBe32(bytes + 8);
}

CdxLeafWidths cdxLeafWidths(int keyLength, std::uint32_t maxRecno)
{
    // countBits must hold any duplicate or trailing count from 0 to keyLength.
    const int countBits = bitsFor(keyLength);
    int entryBytes = 3;
    // Harbour and the fixtures start wider when the count fields alone need more room.
    while (8 * entryBytes - 2 * countBits < 8)
        ++entryBytes;
    // The bits not spent on the two counts go to the record number, and each extra byte adds eight
    // more while maxRecno does not fit. Example: keyLength 10 gives countBits 4, so 3 bytes leave
    // 24 - 8 = 16 record bits; maxRecno 70000 needs 17 bits, which gives 4 bytes and 24 record
    // bits.
    int recnoBits = 8 * entryBytes - 2 * countBits;
    while (recnoBits < 32 && (maxRecno >> recnoBits) != 0) {
        ++entryBytes;
        recnoBits += 8;
    }
    return {entryBytes, recnoBits, countBits};
}

int cdxLeafFragment(const std::uint8_t *prev,
                    const std::uint8_t *key,
                    int keyLength,
                    std::uint8_t fill)
{
    // The shared prefix is limited to the bytes before the trailing fill, so no byte is counted
    // both as shared and as fill. The first entry of a page (prev null) shares nothing.
    const int trail = trailingFill(key, keyLength, fill);
    const int dup = prev ? sharedPrefix(prev, key, keyLength, keyLength - trail) : 0;
    return keyLength - dup - trail;
}

Status decodeCdxNode(std::span<const std::uint8_t> page,
                     int keyLength,
                     std::uint8_t fill,
                     const std::string &fileName,
                     std::uint64_t offset,
                     CdxNode &out)
{
    // out is cleared first; after a Corruption it holds only what was decoded up to the error.
    out.clear();
    out.keyLength = keyLength;
    if (page.size() < kCdxPageSize)
        return Status::corruption(fileName, offset, "index page cut short");
    const std::uint8_t *p = page.data();
    out.attr = bytes::getLe16(p);
    const std::uint16_t count = bytes::getLe16(p + 2);
    out.left = bytes::getLe32(p + 4);
    out.right = bytes::getLe32(p + 8);
    // Only the root (1) and leaf (2) bits may be set.
    if (out.attr > 3)
        return Status::corruption(
            fileName, offset, "index page has unknown attributes " + std::to_string(out.attr));
    // A sibling link is kCdxNoPage at either end of a level; otherwise it must be a nonzero,
    // page-aligned offset.
    auto badLink = [](std::uint32_t link) {
        return link != kCdxNoPage && (link == 0 || link % kCdxPageSize != 0);
    };
    if (badLink(out.left) || badLink(out.right))
        return Status::corruption(fileName, offset + 4, "index page has an invalid sibling link");
    // Both arrays are sized from count up front, and each branch below fills them by index.
    out.keys.resize(std::size_t(count) * keyLength);
    out.recnos.resize(count);

    if (!out.isLeaf()) {
        // Interior entries have a fixed size: the full key, a big-endian record number and a
        // big-endian child page offset, starting at byte 12.
        const int entry = keyLength + 8;
        // cdxInteriorCapacity limits the entries to the 500 bytes after the 12-byte header, so no
        // entry is read past the page.
        if (count > cdxInteriorCapacity(keyLength))
            return Status::corruption(fileName,
                                      offset + 2,
                                      "interior page key count " + std::to_string(count)
                                          + " exceeds the page");
        out.children.resize(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t *e = p + 12 + i * entry;
            std::memcpy(out.key(i), e, keyLength);
            out.recnos[i] = bytes::getBe32(e + keyLength);
            const std::uint32_t child = bytes::getBe32(e + keyLength + 4);
            if (child == 0 || child % kCdxPageSize != 0 || child == kCdxNoPage)
                return Status::corruption(fileName,
                                          offset + 12 + i * entry + keyLength + 4,
                                          "interior page points to an invalid child");
            out.children[i] = child;
        }
        return Status::ok();
    }

    // Leaf header bytes 12..23 hold the free space, the record mask, the duplicate and trailing
    // masks, their three bit widths and the entry size.
    const std::uint16_t freeSpace = bytes::getLe16(p + 12);
    const std::uint32_t recMask = bytes::getLe32(p + 14);
    const std::uint8_t dupMask = p[18], trailMask = p[19];
    const int recBits = p[20], dupBits = p[21], trailBits = p[22], entryBytes = p[23];
    // These bounds keep every later shift below 64 bits and every entry within one eight-byte
    // read.
    if (entryBytes < 1 || entryBytes > 8 || recBits + dupBits + trailBits > 8 * entryBytes
        || recBits > 32 || dupBits > 8 || trailBits > 8 || recBits < 1)
        return Status::corruption(fileName, offset + 20, "leaf page has impossible entry widths");
    // The entry table and the free-space figure must both fit in the 488-byte area after the
    // 24-byte header.
    if (std::size_t(count) * entryBytes > std::size_t(kCdxLeafArea) || freeSpace > kCdxLeafArea)
        return Status::corruption(fileName,
                                  offset + 2,
                                  "leaf page key count " + std::to_string(count)
                                      + " exceeds the page");
    // The page is copied with a margin and the keys are built eight bytes at a time: each
    // copy may read up to 7 bytes past its source and write up to 7 past its end, into the
    // next key (built after it) or the margin of the key buffer, cut off at the end.
    constexpr int kMargin = 8;
    // The zero bytes after the page keep eight-byte reads inside the buffer, both at the last
    // entry and at a fragment near the page end.
    std::uint8_t padded[kCdxPageSize + kMargin];
    std::memcpy(padded, p, kCdxPageSize);
    std::memset(padded + kCdxPageSize, 0, kMargin);
    auto copyWords = [](std::uint8_t *dst, const std::uint8_t *src, int n) {
        for (int i = 0; i < n; i += 8) {
            std::uint64_t w; // loaded before stored: the source may lie just before dst
            std::memcpy(&w, src + i, 8);
            std::memcpy(dst + i, &w, 8);
        }
    };
    std::uint64_t fillWord;
    std::memset(&fillWord, fill, 8);
    auto lowBytes = [](int n) { // the lowest n bytes of a word set, 0 <= n <= 8
        return n >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
    };
    std::uint64_t shortKey = 0; // the key before, for keys of at most eight bytes
    // Keeps only this entry's entryBytes bytes of the eight read, so the next entry's bytes do not
    // leak into the counts.
    const std::uint64_t entryMask
        = entryBytes == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * entryBytes)) - 1;
    // The key buffer gets kMargin spare bytes for the overshooting writes and is cut back to its
    // exact size after the loop.
    out.keys.resize(std::size_t(count) * keyLength + kMargin);
    // Fragments are stored from the page end downwards in entry order; pos is where the current
    // fragment starts.
    int pos = kCdxPageSize;
    const int entriesEnd = 24 + count * entryBytes;
    Status st = Status::ok();
    for (int i = 0; i < count; ++i) {
        // Example with entryBytes 3, recBits 16 and four-bit counts: bytes 07 00 32 read as
        // 0x320007, which gives record 7, dup 2 and trail 3.
        const std::uint64_t v = bytes::getLe64(padded + 24 + i * entryBytes) & entryMask;
        const std::uint32_t rec = std::uint32_t(v & recMask);
        int dup = int((v >> recBits) & dupMask);
        const int trail = int((v >> (recBits + dupBits)) & trailMask);
        // The first entry of a page has no key before it, so any duplicate count stored there is
        // ignored.
        if (i == 0)
            dup = 0;
        const int n = keyLength - dup - trail;
        if (n < 0 || dup > keyLength || trail > keyLength) {
            st = Status::corruption(
                fileName, offset + 24 + i * entryBytes, "leaf entry has impossible key counts");
            break;
        }
        pos -= n;
        // A fragment below entriesEnd would overlap the entry table.
        if (pos < entriesEnd) {
            st = Status::corruption(
                fileName, offset + 24 + i * entryBytes, "leaf keys overlap the entry table");
            break;
        }
        // Its first dup bytes from the key before, then its own bytes, then the fill.
        std::uint8_t *k = out.keys.data() + std::size_t(i) * keyLength;
        if (keyLength <= 8) {
            // A short key (a date, initials) is put together in a register, its first byte
            // lowest as getLe64 reads it.
            const std::uint64_t own = bytes::getLe64(padded + pos) & lowBytes(n);
            // Example: keyLength 6, fill space, previous key "SMITH ", current key "SMYTHE" stored
            // as dup 2, trail 0 and fragment "YTHE". The low two bytes "SM" are kept, "YTHE" fills
            // bytes 2..5 and fill goes into bytes 6..7. dup is tested against 8 because a 64-bit
            // shift is undefined; n is 0 in that case.
            shortKey = (shortKey & lowBytes(dup)) | (dup < 8 ? own << (8 * dup) : 0)
                       | (fillWord & ~lowBytes(dup + n));
            bytes::putLe64(k, shortKey);
        } else {
            // The previous key is already complete just before this one in the buffer, so the
            // shared bytes are copied from there. Each step's overshoot is overwritten by the next
            // step, and the fill's overshoot by the next key.
            if (dup)
                copyWords(k, k - keyLength, dup);
            copyWords(k + dup, padded + pos, n);
            for (int j = 0; j < trail; j += 8)
                std::memcpy(k + dup + n + j, &fillWord, 8);
        }
        out.recnos[i] = rec;
    }
    out.keys.resize(std::size_t(count) * keyLength);
    if (!st)
        return st;
    // The free-space field must equal exactly the gap between the entry table and the lowest
    // fragment.
    if (int(freeSpace) != pos - entriesEnd)
        return Status::corruption(fileName,
                                  offset + 12,
                                  "leaf free-space field " + std::to_string(freeSpace)
                                      + " does not match its keys ("
                                      + std::to_string(pos - entriesEnd) + ")");
    return Status::ok();
}

int cdxLeafBytes(const CdxNode &node, std::uint8_t fill, std::uint32_t recnoFloor)
{
    // The entry width depends on the largest record number on the page, raised to recnoFloor, so
    // this matches the width encodeCdxLeaf chooses.
    std::uint32_t maxRecno = recnoFloor;
    for (std::uint32_t r : node.recnos)
        maxRecno = std::max(maxRecno, r);
    const int entryBytes = cdxLeafWidths(node.keyLength, maxRecno).entryBytes;
    // used is the entry table plus every fragment; a node fits one leaf page when this is at most
    // kCdxLeafArea.
    int used = 0;
    for (std::size_t i = 0; i < node.size(); ++i)
        used += entryBytes
                + cdxLeafFragment(i ? node.key(i - 1) : nullptr, node.key(i), node.keyLength, fill);
    return used;
}

bool encodeCdxLeaf(const CdxNode &node,
                   std::uint8_t fill,
                   std::uint32_t recnoFloor,
                   std::uint8_t out[kCdxPageSize])
{
    const int keyLength = node.keyLength;
    std::uint32_t maxRecno = recnoFloor;
    for (std::uint32_t r : node.recnos)
        maxRecno = std::max(maxRecno, r);
    const CdxLeafWidths w = cdxLeafWidths(keyLength, maxRecno);
    const int count = int(node.size());
    // Laid out in a page of its own, copied to `out` only when everything fits.
    std::uint8_t page[kCdxPageSize] = {};
    int pos = kCdxPageSize;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *k = node.key(i);
        const int trail = trailingFill(k, keyLength, fill);
        // Uses the same prefix and fill rule as cdxLeafFragment, so the total matches
        // cdxLeafBytes.
        const int dup = i ? sharedPrefix(node.key(i - 1), k, keyLength, keyLength - trail) : 0;
        const int n = keyLength - dup - trail;
        used += w.entryBytes + n;
        // Fails as soon as the running total passes 488 bytes, and out is left untouched.
        if (used > kCdxLeafArea)
            return false;
        pos -= n;
        bytes::copyShort(page + pos, k + dup, std::size_t(n));
        // Packs the record number, then dup above recnoBits, then trail above that, stored
        // little-endian in entryBytes bytes. Example: keyLength 10 and maxRecno 500 give 3 bytes
        // with 16 record bits, so record 7, dup 2 and trail 3 become 0x320007, stored as 07 00 32.
        const std::uint64_t v = std::uint64_t(node.recnos[std::size_t(i)])
                                | std::uint64_t(dup) << w.recnoBits
                                | std::uint64_t(trail) << (w.recnoBits + w.countBits);
        std::uint8_t *e = page + 24 + i * w.entryBytes;
        for (int b = 0; b < w.entryBytes; ++b)
            e[b] = std::uint8_t(v >> (8 * b));
    }
    bytes::putLe16(page, node.attr);
    bytes::putLe16(page + 2, std::uint16_t(count));
    bytes::putLe32(page + 4, node.left);
    bytes::putLe32(page + 8, node.right);
    // The header is written after the entries because the count and the free space are only known
    // then.
    bytes::putLe16(page + 12, std::uint16_t(kCdxLeafArea - used));
    const std::uint64_t recMask = (std::uint64_t(1) << w.recnoBits) - 1;
    // Duplicate and trailing counts both use countBits, so the two masks and the two widths are
    // always equal.
    const std::uint8_t countMask = std::uint8_t((1 << w.countBits) - 1);
    bytes::putLe32(page + 14, std::uint32_t(recMask));
    page[18] = countMask;
    page[19] = countMask;
    page[20] = std::uint8_t(w.recnoBits);
    page[21] = std::uint8_t(w.countBits);
    page[22] = std::uint8_t(w.countBits);
    page[23] = std::uint8_t(w.entryBytes);
    std::memcpy(out, page, kCdxPageSize);
    return true;
}

int cdxInteriorCapacity(int keyLength)
{
    // 500 is the page minus its 12-byte header; keyLength 10 gives 500 / 18 = 27 entries.
    return 500 / (keyLength + 8);
}

void encodeCdxInterior(const CdxNode &node, std::uint8_t out[kCdxPageSize])
{
    assert(int(node.size()) <= cdxInteriorCapacity(node.keyLength));
    // The page is zeroed, so the space after the last entry is left as zero bytes.
    std::memset(out, 0, kCdxPageSize);
    bytes::putLe16(out, node.attr);
    bytes::putLe16(out + 2, std::uint16_t(node.size()));
    bytes::putLe32(out + 4, node.left);
    bytes::putLe32(out + 8, node.right);
    const int entry = node.keyLength + 8;
    for (std::size_t i = 0; i < node.size(); ++i) {
        std::uint8_t *e = out + 12 + i * entry;
        std::memcpy(e, node.key(i), node.keyLength);
        bytes::putBe32(e + node.keyLength, node.recnos[i]);
        bytes::putBe32(e + node.keyLength + 4, node.children[i]);
    }
}

} // namespace store
