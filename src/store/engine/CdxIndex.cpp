/*
 * Reads and changes a compound index file. A directory tree maps 10-byte tag names to the offsets
 * of tag headers, and each tag has its own tree of (key, recno) entries in fixed-size pages whose
 * leaves are chained as siblings. Pages are decoded into a cache keyed by offset, using a slot
 * vector for fast lookup plus a map that owns the nodes; changes mark pages dirty, and writeDirty
 * encodes them back in file order. In shared mode, reads run inside beginSharedRead/endSharedRead
 * and changes inside beginWrite/endWrite. These brackets lock one byte, compare the header stamp
 * with the one last seen and drop the cache when another copy wrote; endWrite advances the change
 * counter. Entries carry the cache generation, so a walk steps within a leaf without searching
 * while nothing has changed. Insertions split pages and removals merge or free them, and each
 * parent entry is kept equal to its child's last entry.
 */
#include "store/engine/CdxIndex.h"

#include "store/format/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <unordered_set>

namespace store {

namespace {

// The single byte on which every lock on the index is taken: a read lock to read in shared mode, a
// write lock for changes.
constexpr std::uint64_t kIndexLockOffset = 0x7FFFFFFE;
// Bounds every descent; a longer path is treated as a cycle in lowerBound, dropTag, verifyTree and
// depth.
constexpr int kMaxDepth = 32;
// Checked when a read or write bracket begins; beyond it the whole cache is dropped, not trimmed
// page by page.
constexpr std::size_t kCacheLimit = 32768; // pages kept decoded before the cache is trimmed

// Keys compare as unsigned bytes (memcmp), eight at a time: a search makes many of these on
// short keys, where a call to memcmp costs more than the comparison.
inline int compareKeys(const std::uint8_t *a, const std::uint8_t *b, std::size_t n)
{
    // Eight bytes are loaded as one integer. On a little-endian machine the byte swap puts the
    // first byte in the highest place, so integer order equals byte order. Example: "ABxxxxxx"
    // against "ACxxxxxx" first differ at byte 1, which after the swap outweighs every later byte,
    // giving -1. A tail shorter than eight is compared byte by byte, and the result is only ever
    // -1, 0 or 1.
    while (n >= 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
        a += 8;
        b += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++a, ++b)
        if (*a != *b)
            return *a < *b ? -1 : 1;
    return 0;
}

// Changes ASCII letters only; other bytes stay as they are.
std::string upperName(std::string_view name)
{
    std::string s(name);
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// The form a tag name takes in the directory tree: upper-cased, cut to 10 bytes and padded with
// spaces, so "jug" becomes "JUG" followed by seven spaces.
std::string directoryKey(std::string_view name)
{
    std::string key = upperName(name).substr(0, 10);
    key.resize(10, ' ');
    return key;
}

// Writes a page offset in hexadecimal for messages: 1024 prints as "0x400".
std::string pageText(std::uint32_t page)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", page);
    return buf;
}

} // namespace

// Holds, for one tree, where its header lives, the decoded header, the fill byte its leaf pages
// are read and written with, and whether the header must be written again.
struct CdxIndex::Tree
{
    std::uint32_t headerOffset = 0;
    CdxHeader header;
    // A page decoded with one fill byte is wrong under another, which is why setFill drops such
    // pages.
    std::uint8_t fill = ' ';
    bool headerDirty = false;
    int keyLength() const { return header.keyLength; }
};

struct CdxIndex::CachedNode
{
    CdxNode node;
    // A cached page asked for by a different tree is refused by node(); writeDirty finds the
    // page's tree by this offset.
    std::uint32_t owner = 0; // header offset of the tree the page belongs to
    // Set by markDirty and cleared once writeDirty has written the page.
    bool dirty = false;
};

CdxIndex::CdxIndex(std::unique_ptr<File> file, Mode mode)
    : m_file(std::move(file))
    , m_mode(mode)
{}

CdxIndex::~CdxIndex() = default;

const std::string &CdxIndex::path() const
{
    return m_file->path();
}

// In shared mode the read lock covers only the loading of the directory and is released whatever
// the result; if the lock cannot be had, nothing is read.
Result<std::unique_ptr<CdxIndex>> CdxIndex::open(std::unique_ptr<File> file, Mode mode)
{
    std::unique_ptr<CdxIndex> index(new CdxIndex(std::move(file), mode));
    if (mode == Mode::Shared)
        STORE_RETURN_IF_ERROR(index->m_file->lock(kIndexLockOffset, 1, File::LockKind::Read, true));
    Status st = index->loadDirectory();
    if (mode == Mode::Shared)
        index->m_file->unlock(kIndexLockOffset, 1);
    if (!st)
        return st;
    return index;
}

Result<std::unique_ptr<CdxIndex>> CdxIndex::create(std::unique_ptr<File> file, Mode mode)
{
    // Directory header at 0, its empty root leaf at 0x400.
    std::vector<std::uint8_t> bytes(kCdxHeaderSize + kCdxPageSize, 0);
    CdxHeader h;
    h.root = kCdxHeaderSize;
    h.keyLength = 10;
    h.options = kCdxOptCompact | kCdxOptCompound | kCdxOptStructure;
    encodeCdxHeader(h, bytes.data());
    CdxNode root;
    root.keyLength = 10;
    encodeCdxLeaf(root, ' ', 0, bytes.data() + kCdxHeaderSize);
    // Any previous content is cut away first; the new file is then read back through open, so it
    // passes the same checks as an existing one.
    STORE_RETURN_IF_ERROR(file->truncate(0));
    STORE_RETURN_IF_ERROR(file->write(0, bytes.data(), bytes.size()));
    return open(std::move(file), mode);
}

Status CdxIndex::readFileHeader()
{
    std::uint8_t head[12];
    STORE_RETURN_IF_ERROR(m_file->readExact(0, head, sizeof head));
    std::memcpy(m_fileHeader, head, sizeof head);
    // Later brackets compare cdxHeaderStamp over these 12 bytes to notice another copy's writes;
    // bytes 4..7 hold the free list head, little-endian.
    m_stamp = cdxHeaderStamp(head);
    const std::uint32_t freeList = std::uint32_t(head[4]) | std::uint32_t(head[5]) << 8
                                   | std::uint32_t(head[6]) << 16 | std::uint32_t(head[7]) << 24;
    // Page 0 is the file header and can never be free, so inside this class 0 stands for an empty
    // free list.
    m_freeList = freeList == kCdxNoPage ? 0 : freeList;
    auto size = m_file->size();
    if (!size)
        return size.status();
    // Rounded up to a whole page: a 1500-byte file gives 1536, the offset the next appended page
    // will take.
    m_fileEnd = (*size + kCdxPageSize - 1) / kCdxPageSize * kCdxPageSize;
    return Status::ok();
}

Status CdxIndex::loadDirectory()
{
    // Everything loaded before is discarded first, so a failure leaves the index with no tags
    // rather than a mix of old and new.
    dropCache();
    m_tags.clear();
    m_trees.clear();
    STORE_RETURN_IF_ERROR(readFileHeader());
    std::vector<std::uint8_t> buf(kCdxHeaderSize);
    STORE_RETURN_IF_ERROR(m_file->readExact(0, buf.data(), buf.size()));
    auto dirHeader = decodeCdxHeader(buf, path(), 0);
    if (!dirHeader)
        return dirHeader.status();
    if (dirHeader->root >= m_fileEnd)
        return Status::corruption(path(), 0, "index directory root lies past the end of the file");
    // Tag names are read as 10-byte keys.
    if (dirHeader->keyLength != 10)
        return Status::corruption(path(),
                                  12,
                                  "tag directory key length " + std::to_string(dirHeader->keyLength)
                                      + " is not 10");
    m_directory = std::make_unique<Tree>();
    m_directory->headerOffset = 0;
    m_directory->header = *dirHeader;
    m_directory->fill = ' ';

    // Walk the directory: tag name -> header offset.
    std::vector<std::pair<std::uint32_t, std::string>> found;
    std::uint32_t page = 0;
    int index = 0;
    bool any = false;
    // A predicate that is always true makes lowerBound stop at the first entry of the leftmost
    // leaf; when that leaf is empty and has a right sibling, stepNext moves on to the first entry
    // that exists.
    STORE_RETURN_IF_ERROR(lowerBound(
        *m_directory,
        [](const std::uint8_t *, std::uint32_t) { return true; },
        nullptr,
        page,
        index));
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(*m_directory, page, n));
    any = index < int(n->node.size());
    if (!any && n->node.right != kCdxNoPage)
        STORE_RETURN_IF_ERROR(stepNext(*m_directory, page, index, any));
    std::size_t guard = 0;
    while (any) {
        STORE_RETURN_IF_ERROR(node(*m_directory, page, n));
        // Names are padded with spaces or NULs: "JUGADOR   " gives "JUGADOR".
        std::string name(reinterpret_cast<const char *>(n->node.key(index)), 10);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
            name.pop_back();
        found.emplace_back(n->node.recnos[index], name);
        // A directory with more than 4096 entries is taken for a walk that loops.
        if (++guard > 4096)
            return Status::corruption(path(), page, "index directory does not end");
        STORE_RETURN_IF_ERROR(stepNext(*m_directory, page, index, any));
    }
    // Sorting by header offset, with the name only breaking ties, numbers the tags in file order,
    // not name order.
    std::sort(found.begin(), found.end());
    for (const auto &[offset, name] : found) {
        // A header must be page-aligned, must not be the file header at 0, and its two pages must
        // lie within the file.
        if (offset % kCdxPageSize != 0 || offset == 0 || offset + kCdxHeaderSize > m_fileEnd)
            return Status::corruption(path(),
                                      0,
                                      "tag " + name + " has its header at an invalid offset "
                                          + pageText(offset));
        STORE_RETURN_IF_ERROR(m_file->readExact(offset, buf.data(), buf.size()));
        auto h = decodeCdxHeader(buf, path(), offset);
        if (!h)
            return h.status();
        if (h->root >= m_fileEnd)
            return Status::corruption(path(), offset, "tag " + name + " root lies past the end");
        auto tree = std::make_unique<Tree>();
        tree->headerOffset = offset;
        tree->header = *h;
        Tag tag;
        tag.name = name;
        tag.headerOffset = offset;
        tag.header = *h;
        m_tags.push_back(tag);
        m_trees.push_back(std::move(tree));
    }
    // A new generation makes every Entry found before this point search again.
    ++m_generation;
    return Status::ok();
}

int CdxIndex::findTag(std::string_view name) const
{
    // Linear and case-insensitive; -1 when no tag has that name.
    const std::string wanted = upperName(name);
    for (int i = 0; i < tagCount(); ++i)
        if (m_tags[i].name == wanted)
            return i;
    return -1;
}

void CdxIndex::setFill(int tag, std::uint8_t fill)
{
    // With the same fill nothing cached is wrong, so nothing is dropped.
    if (m_trees[tag]->fill == fill)
        return;
    m_trees[tag]->fill = fill;
    m_tags[tag].fill = fill;
    // Pages decoded with the other fill byte are wrong now.
    std::erase_if(m_cache, [&](const auto &item) {
        // Dirty pages of the tree stay because they hold changes not yet written; only clean ones
        // are dropped, to be read again with the new fill.
        const bool drop = item.second->owner == m_trees[tag]->headerOffset && !item.second->dirty;
        if (drop)
            clearSlot(item.first);
        return drop;
    });
    // Positions found under the old fill must search again.
    ++m_generation;
}

CdxIndex::Tree &CdxIndex::treeOf(int tag)
{
    assert(tag >= 0 && tag < tagCount());
    return *m_trees[tag];
}

void CdxIndex::dropCache()
{
    // The dirty list goes too, so changes not yet written are lost; beginWrite in exclusive mode
    // writes them before calling this.
    m_cache.clear();
    m_dirty.clear();
    std::fill(m_slots.begin(), m_slots.end(), nullptr);
    ++m_generation;
}

// Pages sit at multiples of 512: a page's cache slot is found by its number, without
// hashing. Pages past the slots (a file grown very large) are looked up in the map itself.
void CdxIndex::clearSlot(std::uint32_t page)
{
    // Example: page 0x600 is slot 3. An unaligned offset, or one past the slots, has no slot to
    // clear.
    const std::size_t i = page / kCdxPageSize;
    if (page % kCdxPageSize == 0 && i < m_slots.size())
        m_slots[i] = nullptr;
}

inline CdxIndex::CachedNode *CdxIndex::cached(std::uint32_t page)
{
    const std::size_t i = page / kCdxPageSize;
    // A slot is used only for an aligned page within the slot vector; anything else falls back to
    // the map.
    if (i < m_slots.size() && page % kCdxPageSize == 0)
        return m_slots[i];
    return cachedPastSlots(page);
}

CdxIndex::CachedNode *CdxIndex::cachedPastSlots(std::uint32_t page)
{
    auto it = m_cache.find(page);
    return it == m_cache.end() ? nullptr : it->second.get();
}

CdxIndex::CachedNode *CdxIndex::keep(std::uint32_t page, std::unique_ptr<CachedNode> node)
{
    // Any node kept for this page before is destroyed here, so pointers to it become invalid.
    forget(page);
    CachedNode *kept = node.get();
    m_cache.emplace(page, std::move(node));
    const std::size_t i = page / kCdxPageSize;
    constexpr std::size_t kMostSlots = std::size_t(1) << 21; // a 1 GiB index
    // The slot vector grows to at least double its size, capped at 2^21 slots: with 8 slots, a
    // page at slot 20 grows it to 21. Pages past the cap live only in the map.
    if (page % kCdxPageSize == 0 && i < kMostSlots) {
        if (i >= m_slots.size())
            m_slots.resize(std::min(kMostSlots, std::max(i + 1, m_slots.size() * 2)), nullptr);
        m_slots[i] = kept;
    }
    return kept;
}

void CdxIndex::forget(std::uint32_t page)
{
    clearSlot(page);
    m_cache.erase(page);
}

// Uses the mapping when it covers the first 12 bytes, saving a system call; otherwise does an
// ordinary read.
Status CdxIndex::readHead(std::uint8_t head[12])
{
    const auto view = m_file->mapping(12);
    if (view.size() >= 12) {
        std::memcpy(head, view.data(), 12);
        return Status::ok();
    }
    return m_file->readExact(0, head, 12);
}

Status CdxIndex::validateCache()
{
    std::uint8_t head[12];
    STORE_RETURN_IF_ERROR(readHead(head));
    // An unchanged stamp means no copy has written since this one last looked, and the cache
    // stands.
    if (cdxHeaderStamp(head) == m_stamp)
        return Status::ok();
    // Another copy changed the index: every page and every tag's root may have moved.
    dropCache();
    STORE_RETURN_IF_ERROR(readFileHeader());
    std::vector<std::uint8_t> buf(kCdxHeaderSize);
    STORE_RETURN_IF_ERROR(m_file->readExact(0, buf.data(), buf.size()));
    auto dirHeader = decodeCdxHeader(buf, path(), 0);
    if (!dirHeader)
        return dirHeader.status();
    // The list of tags stays as loaded; only the directory header and each known tag's header are
    // read again, because roots may have moved.
    m_directory->header = *dirHeader;
    for (std::size_t i = 0; i < m_trees.size(); ++i) {
        Tree &tree = *m_trees[i];
        STORE_RETURN_IF_ERROR(m_file->readExact(tree.headerOffset, buf.data(), buf.size()));
        auto h = decodeCdxHeader(buf, path(), tree.headerOffset);
        if (!h)
            return h.status();
        tree.header = *h;
        m_tags[i].header = *h;
    }
    return Status::ok();
}

Status CdxIndex::beginSharedRead(ReadMode mode)
{
    // Brackets nest and only the outermost does anything. None does inside a write bracket, which
    // already holds the write lock.
    if (m_readDepth++ > 0 || m_writeDepth > 0)
        return Status::ok();
    // Reset at the start of each outermost bracket; node() sets it when a read must start over.
    m_restart = false;
    if (m_mode == Mode::Exclusive)
        return Status::ok();
    // An optimistic read skips the lock when the cache is warm and within its limit and the mapped
    // header still shows the stamp last seen. node() takes the lock on the first page it must read
    // from disk.
    if (mode == ReadMode::Optimistic && !m_cache.empty() && m_cache.size() <= kCacheLimit) {
        // Only a mapped file shows another copy's writes without the lock.
        const auto view = m_file->mapping(12);
        if (view.size() >= 12 && cdxHeaderStamp(view.data()) == m_stamp) {
            m_unlockedRead = true;
            return Status::ok();
        }
    }
    Status st = m_file->lock(kIndexLockOffset, 1, File::LockKind::Read, true);
    if (st)
        st = validateCache();
    // On failure the depth is undone, so the caller must not call endSharedRead.
    if (!st) {
        m_file->unlock(kIndexLockOffset, 1);
        --m_readDepth;
        return st;
    }
    // An oversized cache is emptied whole while the lock is held.
    if (m_cache.size() > kCacheLimit)
        dropCache();
    return Status::ok();
}

Status CdxIndex::endSharedRead()
{
    assert(m_readDepth > 0);
    // Only the outermost read, outside any write and in shared mode, releases anything.
    if (--m_readDepth > 0 || m_writeDepth > 0 || m_mode == Mode::Exclusive)
        return Status::ok();
    // An optimistic read that never needed a page from disk holds no lock to release.
    if (m_unlockedRead) {
        m_unlockedRead = false;
        return Status::ok();
    }
    // A read lock left behind would keep every other copy from writing: say so.
    return m_file->unlock(kIndexLockOffset, 1);
}

Status CdxIndex::beginWrite()
{
    // Nested writes only count; the outermost one locks.
    if (m_writeDepth++ > 0)
        return Status::ok();
    if (m_mode == Mode::Exclusive) {
        // Exclusive mode takes no lock. An oversized cache is written before it is dropped, since
        // its dirty pages are the only copy of those changes.
        if (m_cache.size() > kCacheLimit) {
            STORE_RETURN_IF_ERROR(writeDirty());
            dropCache();
        }
        return Status::ok();
    }
    // Inside a read bracket the read lock is given up first: two copies upgrading at once
    // would wait for each other forever. validateCache() catches what moved in between.
    if (m_readDepth > 0 && !m_unlockedRead)
        m_file->unlock(kIndexLockOffset, 1);
    Status st = m_file->lock(kIndexLockOffset, 1, File::LockKind::Write, true);
    if (st)
        st = validateCache();
    if (!st) {
        // Inside a locked read bracket, the read lock was already given up above and is not
        // released again.
        if (m_readDepth == 0 || m_unlockedRead)
            m_file->unlock(kIndexLockOffset, 1);
        --m_writeDepth;
        return st;
    }
    if (m_cache.size() > kCacheLimit)
        dropCache();
    // markDirty, allocatePage and freePage set this during the bracket; endWrite uses it to decide
    // whether the change counter moves.
    m_changed = false;
    return Status::ok();
}

Status CdxIndex::endWrite()
{
    assert(m_writeDepth > 0);
    if (--m_writeDepth > 0 || m_mode == Mode::Exclusive)
        return Status::ok();
    Status st = Status::ok();
    // If nothing changed, the counter does not move and nothing is written, so other copies keep
    // their caches.
    if (m_changed) {
        // Another copy must see that something moved.
        std::uint32_t counter = std::uint32_t(m_stamp & 0xFFFFFFFF) + 1;
        // The counter is the low 32 bits of the stamp, stored big-endian in bytes 8..11:
        // 0x000000FF becomes 0x00000100, written as 00 01 00 00 reversed, that is 00 00 01 00.
        // writeDirty then takes the new stamp, so this copy does not mistake its own write for
        // another's.
        m_fileHeader[8] = std::uint8_t(counter >> 24);
        m_fileHeader[9] = std::uint8_t(counter >> 16);
        m_fileHeader[10] = std::uint8_t(counter >> 8);
        m_fileHeader[11] = std::uint8_t(counter);
        m_headerDirty = true;
        st = writeDirty();
        // After a failed write the cache may differ from the file, so it is dropped and read again
        // later.
        if (!st)
            dropCache();
        m_changed = false;
    }
    // A lock left behind would stall every other copy: say so.
    Status released = m_readDepth > 0 && !m_unlockedRead
                          ? m_file->lock(kIndexLockOffset, 1, File::LockKind::Read, true)
                          : m_file->unlock(kIndexLockOffset, 1);
    // When a locked read bracket is still open, the write lock is traded back for a read lock,
    // otherwise released; a write failure is reported ahead of any lock failure.
    return st ? released : st;
}

Status CdxIndex::flush()
{
    // In shared mode, writes reach the file at the end of each write bracket, so there is nothing
    // to flush here.
    if (m_mode != Mode::Exclusive)
        return Status::ok();
    return writeDirty();
}

Status CdxIndex::readPage(std::uint32_t offset, std::uint8_t *buf, const std::uint8_t *&data)
{
    // Offset 0 is the file header; kCdxNoPage, an unaligned offset or one past the end can only
    // come from damage.
    if (offset == 0 || offset % kCdxPageSize != 0 || offset == kCdxNoPage
        || std::uint64_t(offset) + kCdxPageSize > m_fileEnd)
        return Status::corruption(
            path(), offset, "index page offset " + pageText(offset) + " lies outside the file");
    // Through the mapping when there is one: a walk over a large tag reads thousands of
    // pages, and a call into the system for each costs more than decoding it.
    const auto view = m_file->mapping(std::uint64_t(offset) + kCdxPageSize);
    if (view.size() >= std::uint64_t(offset) + kCdxPageSize) {
        data = view.data() + offset;
        return Status::ok();
    }
    // Without a mapping the page is read into the caller's buffer, so data is valid only while
    // that buffer lives.
    data = buf;
    return m_file->readExact(offset, buf, kCdxPageSize);
}

Status CdxIndex::node(Tree &tree, std::uint32_t page, CachedNode *&out)
{
    if (CachedNode *n = cached(page)) {
        // A page reached through two trees would let a change to one damage the other.
        if (n->owner != tree.headerOffset)
            return Status::corruption(
                path(), page, "index page " + pageText(page) + " belongs to two trees");
        out = n;
        return Status::ok();
    }
    // An optimistic read takes the lock on its first cache miss, and validateCache then tells
    // whether another copy wrote in the meantime.
    if (m_unlockedRead) {
        // A page from the disk needs the lock: the bracket goes on locked.
        STORE_RETURN_IF_ERROR(m_file->lock(kIndexLockOffset, 1, File::LockKind::Read, true));
        m_unlockedRead = false;
        const std::uint64_t seen = m_stamp;
        STORE_RETURN_IF_ERROR(validateCache());
        // A changed stamp means validateCache dropped the cache, so nodes the caller still points
        // at are gone. The read reports Busy with m_restart set, and the caller must start again.
        if (m_stamp != seen) {
            m_restart = true;
            return Status::busy(path() + ": changed by another copy while being read");
        }
    }
    std::uint8_t buf[kCdxPageSize];
    const std::uint8_t *data = nullptr;
    STORE_RETURN_IF_ERROR(readPage(page, buf, data));
    auto fresh = std::make_unique<CachedNode>();
    fresh->owner = tree.headerOffset;
    // The node is decoded with the tree's key length and fill, and from here on the cache owns it.
    STORE_RETURN_IF_ERROR(decodeCdxNode(
        std::span(data, kCdxPageSize), tree.keyLength(), tree.fill, path(), page, fresh->node));
    out = keep(page, std::move(fresh));
    return Status::ok();
}

void CdxIndex::markDirty(std::uint32_t page, CachedNode *n)
{
    // A page goes on the dirty list only once, however many times it changes.
    if (!n->dirty) {
        n->dirty = true;
        m_dirty.push_back(page);
    }
    m_changed = true;
    // Any change invalidates every Entry, so stillThere falls back to a search after it.
    ++m_generation;
}

Status CdxIndex::writeTreeHeader(Tree &tree)
{
    std::uint8_t buf[kCdxHeaderSize];
    // Only the directory's header is the file header, so only it carries the free list and the
    // counter, whose bytes 8..11 are read big-endian as endWrite stored them.
    if (&tree == m_directory.get()) {
        // The file header also carries the free list and the change counter.
        tree.header.freeList = m_freeList;
        tree.header.changeCounter = std::uint32_t(m_fileHeader[8]) << 24
                                    | std::uint32_t(m_fileHeader[9]) << 16
                                    | std::uint32_t(m_fileHeader[10]) << 8 | m_fileHeader[11];
    }
    encodeCdxHeader(tree.header, buf);
    // The raw copy is refreshed to the bytes just encoded.
    tree.header.raw.fill(0);
    std::memcpy(tree.header.raw.data(), buf, kCdxHeaderSize);
    return m_file->write(tree.headerOffset, buf, kCdxHeaderSize);
}

Status CdxIndex::writeDirty()
{
    std::uint8_t buf[kCdxPageSize];
    // Sorted so the pages go out in file order.
    std::sort(m_dirty.begin(), m_dirty.end());
    for (std::uint32_t page : m_dirty) {
        auto it = m_cache.find(page);
        // A page freed since it was marked, or already written, is skipped.
        if (it == m_cache.end())
            continue;
        CachedNode &n = *it->second;
        if (!n.dirty)
            continue;
        Tree *tree = nullptr;
        // Owner 0 is the directory; any other owner is matched by its tree's header offset.
        if (n.owner == 0)
            tree = m_directory.get();
        for (auto &t : m_trees)
            if (t->headerOffset == n.owner)
                tree = t.get();
        assert(tree);
        if (n.node.isLeaf()) {
            // With a record-number floor of 0, entry widths follow the largest record number on
            // the page itself.
            const bool fits = encodeCdxLeaf(n.node, tree->fill, 0, buf);
            assert(fits);
            (void)fits;
        } else {
            encodeCdxInterior(n.node, buf);
        }
        STORE_RETURN_IF_ERROR(m_file->write(page, buf, kCdxPageSize));
        n.dirty = false;
    }
    m_dirty.clear();
    // Tag headers come next, each mirrored into m_tags so the public copy matches what is on disk.
    for (auto &t : m_trees)
        if (t->headerDirty) {
            STORE_RETURN_IF_ERROR(writeTreeHeader(*t));
            t->headerDirty = false;
            for (std::size_t i = 0; i < m_trees.size(); ++i)
                if (m_trees[i].get() == t.get())
                    m_tags[i].header = t->header;
        }
    if (m_directory->headerDirty) {
        STORE_RETURN_IF_ERROR(writeTreeHeader(*m_directory));
    } else if (m_headerDirty) {
        // Only the free list and the change counter moved.
        for (int i = 0; i < 4; ++i)
            m_fileHeader[4 + i] = std::uint8_t(m_freeList >> (8 * i));
        STORE_RETURN_IF_ERROR(m_file->write(4, m_fileHeader + 4, 8));
    }
    // The stamp is recomputed from the header bytes just written, so this copy's next check does
    // not take its own change for another's.
    if (m_directory->headerDirty || m_headerDirty) {
        for (int i = 0; i < 4; ++i)
            m_fileHeader[4 + i] = std::uint8_t(m_freeList >> (8 * i));
        m_stamp = cdxHeaderStamp(m_fileHeader);
    }
    m_directory->headerDirty = false;
    m_headerDirty = false;
    return Status::ok();
}

Result<std::uint32_t> CdxIndex::allocatePage()
{
    // A free page holds the next free page in its first 4 bytes, little-endian, as freePage writes
    // it.
    if (m_freeList != 0) {
        const std::uint32_t page = m_freeList;
        if (page % kCdxPageSize != 0 || std::uint64_t(page) + kCdxPageSize > m_fileEnd)
            return Status::corruption(path(), 4, "index free list points outside the file");
        std::uint8_t next[4];
        STORE_RETURN_IF_ERROR(m_file->readExact(page, next, 4));
        std::uint32_t n = std::uint32_t(next[0]) | std::uint32_t(next[1]) << 8
                          | std::uint32_t(next[2]) << 16 | std::uint32_t(next[3]) << 24;
        m_freeList = n == kCdxNoPage ? 0 : n;
        m_headerDirty = true;
        m_changed = true;
        return page;
    }
    // Otherwise the file grows by one page; nothing reaches the disk until that page is written.
    const std::uint32_t page = std::uint32_t(m_fileEnd);
    m_fileEnd += kCdxPageSize;
    return page;
}

Status CdxIndex::freePage(std::uint32_t page)
{
    // The page leaves the cache and the dirty list, so no pending write can overwrite it after it
    // is freed.
    forget(page);
    std::erase(m_dirty, page);
    // The page is written at once, zeroed except for a link to the previous head in its first 4
    // bytes, and it becomes the new head.
    std::uint8_t buf[kCdxPageSize] = {};
    for (int i = 0; i < 4; ++i)
        buf[i] = std::uint8_t(m_freeList >> (8 * i));
    STORE_RETURN_IF_ERROR(m_file->write(page, buf, kCdxPageSize));
    m_freeList = page;
    m_headerDirty = true;
    m_changed = true;
    ++m_generation;
    return Status::ok();
}

// The predicate must be false for a run of entries and true for the rest, and the binary search
// finds the first true one. Each interior entry holds its child's last entry, so the first one at
// or after the target names the child that holds it: with interior keys C, F, K and target D, lo
// is 1 and the walk goes to child 1. When no entry qualifies, the last child is taken and the walk
// ends past the end of the rightmost leaf.
template<typename Pred>
Status CdxIndex::lowerBound(
    Tree &tree, const Pred &atOrAfter, std::vector<PathStep> *path, std::uint32_t &page, int &index)
{
    if (path)
        path->clear();
    page = tree.header.root;
    std::uint32_t visited[kMaxDepth];
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        CachedNode *n = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, page, n));
        const CdxNode &nd = n->node;
        // Binary search: first entry at or after the target.
        int lo = 0, hi = int(nd.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (atOrAfter(nd.key(mid), nd.recnos[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        if (nd.isLeaf()) {
            index = lo;
            if (path)
                path->push_back({page, lo});
            return Status::ok();
        }
        if (nd.size() == 0)
            return Status::corruption(this->path(), page, "interior index page has no keys");
        const int child = std::min(lo, int(nd.size()) - 1);
        if (path)
            path->push_back({page, child});
        // A child pointer is damage when it leaves the file or leads back up the path.
        const std::uint32_t down = nd.children[child];
        // The offset reported for the child pointer is page + 12 + child × (keyLength + 8) +
        // keyLength + 4; with keyLength 10 and child 2 that is page + 62.
        const std::uint64_t field = std::uint64_t(page) + 12
                                    + std::uint64_t(child) * (tree.keyLength() + 8)
                                    + tree.keyLength() + 4;
        if (std::uint64_t(down) + kCdxPageSize > m_fileEnd)
            return Status::corruption(
                this->path(), field, "interior page points past the end of the file");
        visited[depth] = page;
        // A child equal to any page on the path so far would make the descent loop.
        if (std::find(visited, visited + depth + 1, down) != visited + depth + 1)
            return Status::corruption(
                this->path(), field, "interior page points back to page " + pageText(down));
        page = down;
    }
    return Status::corruption(
        this->path(), tree.headerOffset, "index tree is deeper than any real index (a cycle?)");
}

Status CdxIndex::stepNext(Tree &tree, std::uint32_t &page, int &index, bool &found)
{
    return step(tree, page, index, found, true);
}

Status CdxIndex::stepPrev(Tree &tree, std::uint32_t &page, int &index, bool &found)
{
    return step(tree, page, index, found, false);
}

// One entry along the leaf level, through the sibling links when the page runs out.
Status CdxIndex::step(Tree &tree, std::uint32_t &page, int &index, bool &found, bool forward)
{
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    // Within the page, a step is just a change of index.
    const int next = forward ? index + 1 : index - 1;
    if (next >= 0 && next < int(n->node.size())) {
        index = next;
        found = true;
        return Status::ok();
    }
    const char *side = forward ? "right" : "left";
    const std::uint64_t linkField = forward ? 8 : 4;
    // More steps than there are pages in the file can only come from a cycle.
    const std::uint64_t limit = m_fileEnd / kCdxPageSize + 1;
    for (std::uint64_t steps = 0; steps < limit; ++steps) {
        const std::uint32_t link = forward ? n->node.right : n->node.left;
        if (link == kCdxNoPage) {
            found = false;
            return Status::ok();
        }
        if (link == page)
            return Status::corruption(
                path(), page, std::string("index page is its own ") + side + " sibling");
        if (std::uint64_t(link) + kCdxPageSize > m_fileEnd)
            return Status::corruption(path(),
                                      std::uint64_t(page) + linkField,
                                      std::string(side)
                                          + " sibling link points past the end of the file");
        STORE_RETURN_IF_ERROR(node(tree, link, n));
        if (!n->node.isLeaf())
            return Status::corruption(
                path(), link, std::string("leaf's ") + side + " sibling is not a leaf");
        page = link;
        // Empty leaves are passed over, and the walk continues through their links.
        if (n->node.size() > 0) {
            index = forward ? 0 : int(n->node.size()) - 1;
            found = true;
            return Status::ok();
        }
    }
    return Status::corruption(path(), page, "cycle in the index sibling links");
}

Status CdxIndex::fillEntry(Tree &tree, std::uint32_t page, int index, Entry &out)
{
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    setEntry(tree, n->node, page, index, out);
    return Status::ok();
}

// In the step of every walk: kept out of a call.
[[gnu::always_inline]] inline void CdxIndex::setEntry(const Tree &tree,
                                                      const CdxNode &leaf,
                                                      std::uint32_t page,
                                                      int index,
                                                      Entry &out,
                                                      int walk) const
{
    assert(index >= 0 && index < int(leaf.size()));
    const std::size_t kl = std::size_t(tree.keyLength());
    if (out.key.size() != kl) // else a walk keeps its buffer
        out.key.resize(kl);
    bytes::copyShort(reinterpret_cast<std::uint8_t *>(out.key.data()), leaf.key(index), kl);
    out.recno = leaf.recnos[index];
    out.page = page;
    out.index = index;
    // The generation lets a later step tell whether this position is still valid.
    out.generation = m_generation;
    // `walk` is +1 or -1 after a step, 0 after a search. Far enough ahead that the row
    // arrives before the walk gets there.
    constexpr int kAhead = 6;
    const int ahead = index + walk * kAhead;
    // Example: walking forward at index 3 of a 20-entry leaf gives recnos[9]; at index 16 the
    // target 22 is off the leaf, so the result is 0.
    out.recnoAhead = walk != 0 && ahead >= 0 && ahead < int(leaf.size()) ? leaf.recnos[ahead] : 0;
}

// The leaf `cur` was found on, when nothing has moved since: the entry is still at its place.
inline const CdxIndex::CachedNode *CdxIndex::stillThere(const Tree &tree, const Entry &cur)
{
    // Valid only while nothing has been marked dirty, dropped or reloaded since the entry was set,
    // and the same record number still sits at the same index of that cached page.
    if (cur.generation != m_generation || cur.index < 0)
        return nullptr;
    const CachedNode *n = cached(cur.page);
    if (!n || n->owner != tree.headerOffset || cur.index >= int(n->node.size())
        || n->node.recnos[cur.index] != cur.recno)
        return nullptr;
    return n;
}

Status CdxIndex::first(int tag, Entry &out, bool &found)
{
    Tree &tree = treeOf(tag);
    std::uint32_t page = 0;
    int index = 0;
    STORE_RETURN_IF_ERROR(lowerBound(
        tree, [](const std::uint8_t *, std::uint32_t) { return true; }, nullptr, page, index));
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    // An empty leftmost leaf makes the step follow the sibling links.
    found = index < int(n->node.size());
    if (!found)
        STORE_RETURN_IF_ERROR(stepNext(tree, page, index, found));
    if (found)
        return fillEntry(tree, page, index, out);
    return Status::ok();
}

Status CdxIndex::last(int tag, Entry &out, bool &found)
{
    Tree &tree = treeOf(tag);
    std::uint32_t page = 0;
    int index = 0;
    // An always-false predicate ends past the last entry of the rightmost leaf; stepPrev then
    // moves to that entry, or leftward when the leaf is empty.
    STORE_RETURN_IF_ERROR(lowerBound(
        tree, [](const std::uint8_t *, std::uint32_t) { return false; }, nullptr, page, index));
    STORE_RETURN_IF_ERROR(stepPrev(tree, page, index, found));
    if (found)
        return fillEntry(tree, page, index, out);
    return Status::ok();
}

Status CdxIndex::relocate(Tree &tree, Entry &cur, bool &exact)
{
    const int kl = tree.keyLength();
    // The fast path applies when the entry is still in place and its key is the one remembered.
    if (const CachedNode *n = stillThere(tree, cur);
        n
        && compareKeys(
               n->node.key(cur.index), reinterpret_cast<const std::uint8_t *>(cur.key.data()), kl)
               == 0) {
        exact = true;
        return Status::ok();
    }
    if (int(cur.key.size()) != kl)
        return Status::invalidArgument("index position does not belong to this tag");
    std::uint32_t page = 0;
    int index = 0;
    // Otherwise the entry is searched for again by (key, recno). If it was removed, exact is false
    // and the position is where it would be.
    STORE_RETURN_IF_ERROR(findEntry(tree, cur.key, cur.recno, nullptr, page, index, exact));
    cur.page = page;
    cur.index = index; // may equal the leaf's size: "after this leaf's last entry"
    cur.generation = m_generation;
    return Status::ok();
}

// A walk moves strictly forward (backward) in (key, recno) order. A damaged link that leads
// back over entries already given would make it endless: corruption, at the page it left.
inline Status CdxIndex::checkStep(
    const CdxNode &to, std::uint32_t toPage, int index, const Entry &from, bool forward) const
{
    const int c = compareKeys(
        to.key(index), reinterpret_cast<const std::uint8_t *>(from.key.data()), to.keyLength);
    const std::uint32_t recno = to.recnos[index];
    // Forward needs a larger key, or the same key with a larger record number; backward needs the
    // reverse.
    if (forward ? c > 0 || (c == 0 && recno > from.recno) : c < 0 || (c == 0 && recno < from.recno))
        return Status::ok();
    return stepOutOfOrder(toPage, from);
}

Status CdxIndex::stepOutOfOrder(std::uint32_t toPage, const Entry &from) const
{
    return Status::corruption(path(),
                              from.page,
                              "index keys out of order from page " + pageText(from.page) + " to "
                                  + pageText(toPage) + " (a cycle in the sibling links?)");
}

// The neighbour on the same leaf of a position that has not moved: most steps of a walk.
inline bool CdxIndex::stepWithin(const Tree &tree, Entry &cur, bool forward, Status &st)
{
    const CachedNode *n = stillThere(tree, cur);
    const int index = forward ? cur.index + 1 : cur.index - 1;
    // False means the fast path does not apply and the caller must search; true means it did, and
    // st tells whether the step was in order.
    if (!n || index < 0 || index >= int(n->node.size()))
        return false;
    st = checkStep(n->node, cur.page, index, cur, forward);
    if (st)
        setEntry(tree, n->node, cur.page, index, cur, forward ? 1 : -1);
    return true;
}

Status CdxIndex::next(int tag, Entry &cur, bool &found)
{
    Tree &tree = treeOf(tag);
    if (Status st; stepWithin(tree, cur, true, st)) {
        found = st.isOk();
        return st;
    }
    bool exact = false;
    STORE_RETURN_IF_ERROR(relocate(tree, cur, exact));
    std::uint32_t page = cur.page;
    int index = cur.index;
    // If the entry is still present, its successor is one step on.
    if (exact) {
        STORE_RETURN_IF_ERROR(stepNext(tree, page, index, found));
    } else {
        // If the entry was removed, the position already names the first entry after it. Only when
        // the position lies past the leaf's end does a step from the last entry move on.
        CachedNode *n = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, page, n));
        found = index < int(n->node.size());
        if (!found) {
            // On an empty leaf this gives -1, and the step goes straight to the sibling links.
            index = int(n->node.size()) - 1;
            STORE_RETURN_IF_ERROR(stepNext(tree, page, index, found));
        }
    }
    if (!found)
        return Status::ok();
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    // A step that does not move forward in order is reported as corruption instead of being walked
    // forever.
    STORE_RETURN_IF_ERROR(checkStep(n->node, page, index, cur, true));
    setEntry(tree, n->node, page, index, cur, 1);
    return Status::ok();
}

Status CdxIndex::prev(int tag, Entry &cur, bool &found)
{
    Tree &tree = treeOf(tag);
    if (Status st; stepWithin(tree, cur, false, st)) {
        found = st.isOk();
        return st;
    }
    bool exact = false;
    STORE_RETURN_IF_ERROR(relocate(tree, cur, exact));
    std::uint32_t page = cur.page;
    int index = cur.index;
    // Whether or not the entry is still there, the entry before the position found is its
    // predecessor.
    STORE_RETURN_IF_ERROR(stepPrev(tree, page, index, found));
    if (!found)
        return Status::ok();
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    STORE_RETURN_IF_ERROR(checkStep(n->node, page, index, cur, false));
    setEntry(tree, n->node, page, index, cur, -1);
    return Status::ok();
}

Status CdxIndex::seekFirst(
    int tag, std::string_view prefix, Entry &out, bool &found, std::uint32_t minRecno)
{
    Tree &tree = treeOf(tag);
    const int kl = tree.keyLength();
    // The prefix is cut to the key length. minRecno counts only when the prefix covers the whole
    // key, and then the first entry of that key at or above that record number is sought.
    const std::size_t n = std::min<std::size_t>(prefix.size(), kl);
    const auto *p = reinterpret_cast<const std::uint8_t *>(prefix.data());
    const bool whole = int(n) == kl;
    std::uint32_t page = 0;
    int index = 0;
    STORE_RETURN_IF_ERROR(lowerBound(
        tree,
        [&](const std::uint8_t *k, std::uint32_t r) {
            const int c = compareKeys(k, p, n);
            return c > 0 || (c == 0 && (!whole || r >= minRecno));
        },
        nullptr,
        page,
        index));
    CachedNode *nd = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, nd));
    // found only says that an entry exists at or after the prefix, not that it starts with it:
    // with keys AB, AC, BA, the prefix AZ finds BA, so the caller must compare. An empty prefix
    // finds the first entry.
    found = index < int(nd->node.size());
    if (!found) {
        index = int(nd->node.size()) - 1;
        STORE_RETURN_IF_ERROR(stepNext(tree, page, index, found));
    }
    if (found)
        return fillEntry(tree, page, index, out);
    return Status::ok();
}

Status CdxIndex::seekLast(int tag, std::string_view prefix, Entry &out, bool &found)
{
    Tree &tree = treeOf(tag);
    const std::size_t n = std::min<std::size_t>(prefix.size(), tree.keyLength());
    const auto *p = reinterpret_cast<const std::uint8_t *>(prefix.data());
    std::uint32_t page = 0;
    int index = 0;
    // This finds the first entry whose prefix is greater, then steps back once, giving the last
    // entry with a prefix at or below it: with keys AB, AC, BA, both AC and AZ give AC.
    STORE_RETURN_IF_ERROR(lowerBound(
        tree,
        [&](const std::uint8_t *k, std::uint32_t) { return compareKeys(k, p, n) > 0; },
        nullptr,
        page,
        index));
    STORE_RETURN_IF_ERROR(stepPrev(tree, page, index, found));
    if (found)
        return fillEntry(tree, page, index, out);
    return Status::ok();
}

// ---- updates -------------------------------------------------------------------------

Status CdxIndex::insert(int tag, std::string_view key, std::uint32_t recno)
{
    // Changes are allowed only inside a write bracket.
    assert(m_writeDepth > 0);
    return insertInto(treeOf(tag), key, recno);
}

Status CdxIndex::remove(int tag, std::string_view key, std::uint32_t recno)
{
    assert(m_writeDepth > 0);
    return removeFrom(treeOf(tag), key, recno);
}

// Whether a node's entries fit in one page.
// How full a node is, as a share of its page (above 1: it does not fit).
static double nodeFill(const CdxNode &node, std::uint8_t fill)
{
    // An interior page holds a fixed number of entries, while a leaf's size depends on its
    // compressed bytes; 0.5 means half a page.
    if (!node.isLeaf())
        return double(node.size()) / cdxInteriorCapacity(node.keyLength);
    return double(cdxLeafBytes(node, fill)) / kCdxLeafArea;
}

static bool nodeFits(const CdxNode &node, std::uint8_t fill)
{
    return nodeFill(node, fill) <= 1.0;
}

// Appends entry i of from to to, with its child pointer when from is interior.
static void copyEntry(const CdxNode &from, std::size_t i, CdxNode &to)
{
    to.keys.insert(to.keys.end(), from.key(i), from.key(i) + from.keyLength);
    to.recnos.push_back(from.recnos[i]);
    if (!from.isLeaf())
        to.children.push_back(from.children[i]);
}

// Later entries shift right; child is ignored for leaves.
static void insertEntry(CdxNode &node,
                        std::size_t at,
                        const std::uint8_t *key,
                        std::uint32_t recno,
                        std::uint32_t child)
{
    node.keys.insert(node.keys.begin() + at * node.keyLength, key, key + node.keyLength);
    node.recnos.insert(node.recnos.begin() + at, recno);
    if (!node.isLeaf())
        node.children.insert(node.children.begin() + at, child);
}

static void eraseEntry(CdxNode &node, std::size_t at)
{
    node.keys.erase(node.keys.begin() + at * node.keyLength,
                    node.keys.begin() + (at + 1) * node.keyLength);
    node.recnos.erase(node.recnos.begin() + at);
    if (!node.isLeaf())
        node.children.erase(node.children.begin() + at);
}

// Where (key, recno) is or would go: the leaf, the entry index there, and whether the
// entry is present. `path` receives the steps from the root.
Status CdxIndex::findEntry(Tree &tree,
                           std::string_view key,
                           std::uint32_t recno,
                           std::vector<PathStep> *path,
                           std::uint32_t &page,
                           int &index,
                           bool &exact)
{
    const int kl = tree.keyLength();
    // A key of another length could not be compared with the tag's keys.
    if (int(key.size()) != kl)
        return Status::invalidArgument("key length does not match the tag");
    const auto *k = reinterpret_cast<const std::uint8_t *>(key.data());
    STORE_RETURN_IF_ERROR(lowerBound(
        tree,
        [&](const std::uint8_t *x, std::uint32_t r) {
            const int c = compareKeys(x, k, kl);
            // Key first, then record number: the order the leaves are kept in, so equal keys sit
            // side by side in record order.
            return c > 0 || (c == 0 && r >= recno);
        },
        path,
        page,
        index));
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    exact = index < int(n->node.size()) && n->node.recnos[index] == recno
            && compareKeys(n->node.key(index), k, kl) == 0;
    return Status::ok();
}

Status CdxIndex::insertInto(Tree &tree, std::string_view key, std::uint32_t recno)
{
    std::vector<PathStep> path;
    std::uint32_t page = 0;
    int index = 0;
    bool exact = false;
    STORE_RETURN_IF_ERROR(findEntry(tree, key, recno, &path, page, index, exact));
    // Inserting the same key and record number twice leaves one entry.
    if (exact)
        return Status::ok(); // already there
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    const auto *k = reinterpret_cast<const std::uint8_t *>(key.data());
    // An entry past the leaf's last becomes the value the parents must carry.
    const bool newLast = index == int(n->node.size());
    insertEntry(n->node, index, k, recno, 0);
    markDirty(page, n);
    // A page that does not fit is split, and splitAndStore also brings the parents up to date.
    if (!nodeFits(n->node, tree.fill))
        return splitAndStore(tree, path, int(path.size()) - 1);
    if (newLast)
        return updateParents(tree, path, int(path.size()) - 1);
    return Status::ok();
}

Status CdxIndex::updateParents(Tree &tree, std::vector<PathStep> &path, int level)
{
    // Each parent entry on the path takes its child's last entry. The walk stops at the first
    // parent where that entry is not the parent's last, since nothing above it can change.
    for (int l = level; l > 0; --l) {
        CachedNode *child = nullptr, *parent = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, path[l].page, child));
        STORE_RETURN_IF_ERROR(node(tree, path[l - 1].page, parent));
        const std::size_t last = child->node.size() - 1;
        const int at = path[l - 1].index;
        std::memcpy(parent->node.key(at), child->node.key(last), tree.keyLength());
        parent->node.recnos[at] = child->node.recnos[last];
        markDirty(path[l - 1].page, parent);
        if (at != int(parent->node.size()) - 1)
            break;
    }
    return Status::ok();
}

Status CdxIndex::splitAndStore(Tree &tree, std::vector<PathStep> &path, int level)
{
    const std::uint32_t page = path[level].page;
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    // The new page takes the right half, so the left half keeps the page the parent already points
    // at.
    auto newPage = allocatePage();
    if (!newPage)
        return newPage.status();
    // Re-fetch: allocation does not touch the cache, but keep the pointer honest.
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    CdxNode &left = n->node;
    const std::size_t count = left.size();

    // Split point: half by count, moved until both halves fit.
    CdxNode right;
    right.keyLength = left.keyLength;
    right.attr = std::uint16_t(left.attr & ~kCdxAttrRoot);
    std::size_t split = count / 2;
    auto build = [&](std::size_t at, CdxNode &a, CdxNode &b) {
        a.clear();
        b.clear();
        a.keyLength = b.keyLength = left.keyLength;
        a.attr = b.attr = right.attr;
        for (std::size_t i = 0; i < count; ++i)
            copyEntry(left, i, i < at ? a : b);
    };
    CdxNode a, b;
    bool ok = false;
    // Split points are tried outward from the middle, below and then above: for 9 entries, 4, then
    // 3 and 5, then 2 and 6. The first point where both halves fit wins; if none does, some entry
    // cannot share a page at all.
    for (std::size_t delta = 0; delta < count && !ok; ++delta) {
        for (int sign : {0, 1}) {
            const std::size_t at = sign ? split + delta : split - std::min(split, delta);
            if (at == 0 || at >= count)
                continue;
            build(at, a, b);
            if (nodeFits(a, tree.fill) && nodeFits(b, tree.fill)) {
                ok = true;
                break;
            }
        }
    }
    if (!ok)
        return Status::corruption(this->path(), page, "index page cannot be split");
    const bool wasRoot = left.isRoot();
    const std::uint32_t oldRight = left.right;
    // The new page goes between this page and its old right neighbour in the sibling chain.
    a.left = left.left;
    a.right = *newPage;
    b.left = page;
    b.right = oldRight;
    a.attr = b.attr = std::uint16_t(left.attr & ~kCdxAttrRoot);
    left = std::move(a);
    markDirty(page, n);

    auto fresh = std::make_unique<CachedNode>();
    fresh->owner = tree.headerOffset;
    fresh->node = std::move(b);
    CachedNode *rn = keep(*newPage, std::move(fresh));
    markDirty(*newPage, rn);

    // The old neighbour's left link must now point at the new page.
    if (oldRight != kCdxNoPage) {
        CachedNode *far = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, oldRight, far));
        far->node.left = *newPage;
        markDirty(oldRight, far);
    }

    STORE_RETURN_IF_ERROR(node(tree, page, n)); // the cache map may have rehashed
    const CdxNode &l = n->node;
    const CdxNode &r = rn->node;
    // A split root gets a new root above it with one entry per half, and the tree's header is
    // marked for writing; for the directory, the file header is marked too.
    if (wasRoot) {
        auto rootPage = allocatePage();
        if (!rootPage)
            return rootPage.status();
        auto root = std::make_unique<CachedNode>();
        root->owner = tree.headerOffset;
        root->node.keyLength = tree.keyLength();
        root->node.attr = kCdxAttrRoot;
        insertEntry(root->node, 0, l.key(l.size() - 1), l.recnos.back(), page);
        insertEntry(root->node, 1, r.key(r.size() - 1), r.recnos.back(), *newPage);
        CachedNode *rootNode = keep(*rootPage, std::move(root));
        markDirty(*rootPage, rootNode);
        tree.header.root = *rootPage;
        tree.headerDirty = true;
        if (&tree == m_directory.get())
            m_headerDirty = true;
        return Status::ok();
    }

    CachedNode *parent = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, path[level - 1].page, parent));
    const int at = path[level - 1].index;
    // The parent's entry for this page takes the left half's new last entry, and the right half
    // gets an entry right after it.
    std::memcpy(parent->node.key(at), l.key(l.size() - 1), tree.keyLength());
    parent->node.recnos[at] = l.recnos.back();
    insertEntry(parent->node, at + 1, r.key(r.size() - 1), r.recnos.back(), *newPage);
    markDirty(path[level - 1].page, parent);
    // A parent that overflows is split in turn, up the path.
    if (!nodeFits(parent->node, tree.fill))
        return splitAndStore(tree, path, level - 1);
    // The right half carries the old last entry, so the parent's last entry is unchanged
    // unless the insertion that caused the split added a new last entry.
    if (at + 1 == int(parent->node.size()) - 1)
        return updateParents(tree, path, level - 1);
    return Status::ok();
}

Status CdxIndex::removeFrom(Tree &tree, std::string_view key, std::uint32_t recno)
{
    const int kl = tree.keyLength();
    std::vector<PathStep> path;
    std::uint32_t page = 0;
    int index = 0;
    bool exact = false;
    STORE_RETURN_IF_ERROR(findEntry(tree, key, recno, &path, page, index, exact));
    // Removing an entry that is not there gives NotFound.
    if (!exact)
        return Status::notFound("index entry not found");
    CachedNode *n = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, page, n));
    const bool wasLast = index == int(n->node.size()) - 1;
    eraseEntry(n->node, index);
    markDirty(page, n);
    const int level = int(path.size()) - 1;
    // A leaf left empty below the root is unlinked and freed through removeChildEntry; an empty
    // root leaf stays.
    if (n->node.size() == 0 && level > 0)
        return removeChildEntry(tree, path, level);
    if (level > 0) {
        // Merge with the right sibling when both fit in one page and share the parent.
        CachedNode *parent = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, path[level - 1].page, parent));
        const int at = path[level - 1].index;
        // Only a right sibling under the same parent qualifies, so the merge changes a single
        // parent.
        if (at + 1 < int(parent->node.size()) && n->node.right == parent->node.children[at + 1]) {
            CachedNode *r = nullptr;
            STORE_RETURN_IF_ERROR(node(tree, n->node.right, r));
            STORE_RETURN_IF_ERROR(node(tree, page, n));
            CdxNode merged = n->node;
            for (std::size_t i = 0; i < r->node.size(); ++i)
                copyEntry(r->node, i, merged);
            // Only when the result leaves room: merging full halves would split again at the
            // next insertion, back and forth.
            if (nodeFill(merged, tree.fill) <= 0.75) {
                const std::uint32_t gone = n->node.right;
                merged.right = r->node.right;
                n->node = std::move(merged);
                markDirty(page, n);
                if (n->node.right != kCdxNoPage) {
                    CachedNode *far = nullptr;
                    STORE_RETURN_IF_ERROR(node(tree, n->node.right, far));
                    far->node.left = page;
                    markDirty(n->node.right, far);
                }
                STORE_RETURN_IF_ERROR(freePage(gone));
                // The parent entry of `gone` now describes this node.
                STORE_RETURN_IF_ERROR(node(tree, path[level - 1].page, parent));
                // The parent's entry for the right sibling already holds the merged page's last
                // entry. It is copied into this page's entry, pointed at this page, and the second
                // entry is then removed through removeChildEntry.
                std::memcpy(parent->node.key(at), parent->node.key(at + 1), kl);
                parent->node.recnos[at] = parent->node.recnos[at + 1];
                parent->node.children[at] = page;
                path[level - 1].index = at + 1;
                return removeChildEntry(tree, path, level);
            }
        }
    }
    // The leaf's last entry went, so the parents take its new last entry.
    if (wasLast && n->node.size() > 0)
        return updateParents(tree, path, level);
    return Status::ok();
}

// Removes the parent entry that points at path[level] (already emptied or merged away),
// freeing the page when it is empty.
Status CdxIndex::removeChildEntry(Tree &tree, std::vector<PathStep> &path, int level)
{
    CachedNode *child = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, path[level].page, child));
    const bool emptied = child->node.size() == 0;
    if (emptied) {
        // Unlink from the siblings and free.
        const std::uint32_t left = child->node.left, right = child->node.right;
        if (left != kCdxNoPage) {
            CachedNode *ln = nullptr;
            STORE_RETURN_IF_ERROR(node(tree, left, ln));
            ln->node.right = right;
            markDirty(left, ln);
        }
        if (right != kCdxNoPage) {
            CachedNode *rn = nullptr;
            STORE_RETURN_IF_ERROR(node(tree, right, rn));
            rn->node.left = left;
            markDirty(right, rn);
        }
        STORE_RETURN_IF_ERROR(freePage(path[level].page));
    }
    const int pl = level - 1;
    CachedNode *parent = nullptr;
    STORE_RETURN_IF_ERROR(node(tree, path[pl].page, parent));
    const int at = emptied ? path[pl].index : path[pl].index;
    const bool wasLast = at == int(parent->node.size()) - 1;
    eraseEntry(parent->node, at);
    markDirty(path[pl].page, parent);
    // A parent left empty is removed in turn; an empty root is turned back into an empty root leaf
    // in place.
    if (parent->node.size() == 0) {
        if (pl > 0)
            return removeChildEntry(tree, path, pl);
        // The root lost its last child: the tag is empty again.
        parent->node.clear();
        parent->node.attr = kCdxAttrRoot | kCdxAttrLeaf;
        parent->node.left = parent->node.right = kCdxNoPage;
        return Status::ok();
    }
    // A root left with one child hands the root role to it, and the tree loses a level.
    if (pl == 0 && parent->node.size() == 1) {
        // A root with one child: the child becomes the root.
        const std::uint32_t only = parent->node.children[0];
        CachedNode *c = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, only, c));
        c->node.attr |= kCdxAttrRoot;
        c->node.left = c->node.right = kCdxNoPage;
        markDirty(only, c);
        STORE_RETURN_IF_ERROR(freePage(path[0].page));
        tree.header.root = only;
        tree.headerDirty = true;
        if (&tree == m_directory.get())
            m_headerDirty = true;
        return Status::ok();
    }
    // The removed entry was the parent's last, so its new last entry goes up.
    if (wasLast) {
        path[pl].index = at; // unused below this level
        return updateParents(tree, path, pl);
    }
    return Status::ok();
}

// ---- whole tags ----------------------------------------------------------------------

Status CdxIndex::buildTree(Tree &tree, const EntrySource &source, std::uint32_t recnoFloor)
{
    // Builds a whole tree bottom-up from entries given in strictly ascending (key, recno) order.
    // Pages are laid one after another from the current end of the file, so each page's neighbours
    // are known before it is written: the right link is the next page and the left link the one
    // before.
    const int kl = tree.keyLength();
    const std::uint8_t fill = tree.fill;
    struct LevelEntry
    {
        std::string key;
        std::uint32_t recno;
        std::uint32_t page;
    };
    std::vector<LevelEntry> level;
    std::vector<std::uint8_t> out;
    const std::uint64_t base = m_fileEnd;
    std::uint64_t next = base;
    // Pages are laid down one after another from `base`; writes are batched.
    std::uint64_t written = base;
    auto flushOut = [&]() -> Status {
        if (out.empty())
            return Status::ok();
        STORE_RETURN_IF_ERROR(m_file->write(written, out.data(), out.size()));
        written += out.size();
        out.clear();
        return Status::ok();
    };
    auto put = [&](const std::uint8_t *page) -> Status {
        out.insert(out.end(), page, page + kCdxPageSize);
        next += kCdxPageSize;
        // Pages are written in batches of about 1 MiB.
        if (out.size() >= (1u << 20))
            return flushOut();
        return Status::ok();
    };

    CdxNode leaf;
    leaf.keyLength = kl;
    leaf.attr = kCdxAttrLeaf;
    // The page's keys gather here and go into `leaf` once, when the page is written. An
    // entry takes at least 3 bytes of the page.
    std::vector<std::uint8_t> pageKeys(std::size_t(kCdxLeafArea / 3 + 1) * kl);
    auto takeKeys
        = [&] { leaf.keys.assign(pageKeys.begin(), pageKeys.begin() + leaf.size() * kl); };
    int fragments = 0; // key bytes stored in the current page
    std::uint8_t page[kCdxPageSize];
    std::string_view key;
    std::uint32_t recno = 0;
    std::string prevKey;
    std::uint32_t prevRecno = 0;
    bool have = source(key, recno);
    bool first = true;
    std::uint32_t pageMax = recnoFloor; // widths follow the row count, or a larger recno
    // The entry width of the page so far, worked out again only when a larger record
    // number could widen it.
    std::uint32_t widthFor = 0;
    int widthBytes = 0;
    while (have) {
        if (int(key.size()) != kl)
            return Status::invalidArgument("key length does not match the tag");
        if (!first) {
            const int c = compareKeys(reinterpret_cast<const std::uint8_t *>(prevKey.data()),
                                      reinterpret_cast<const std::uint8_t *>(key.data()),
                                      kl);
            // An entry not above the one before ends the build with InvalidArgument, before
            // m_fileEnd moves.
            if (c > 0 || (c == 0 && prevRecno >= recno))
                return Status::invalidArgument("index entries are not sorted");
        }
        const auto *k = reinterpret_cast<const std::uint8_t *>(key.data());
        const std::size_t count = leaf.size();
        // The bytes this key adds, worked out against the previous key on the same page.
        const int fragment
            = cdxLeafFragment(count ? pageKeys.data() + (count - 1) * kl : nullptr, k, kl, fill);
        const std::uint32_t widened = std::max(pageMax, recno);
        if (widened != widthFor) {
            widthFor = widened;
            widthBytes = cdxLeafWidths(kl, widened).entryBytes;
        }
        const int entryBytes = widthBytes;
        // The entry width counts for every entry on the page, since a larger record number can
        // widen them all, and the fragments are the key bytes stored; past the leaf area, the page
        // is closed.
        const int needed = int(count + 1) * entryBytes + fragments + fragment;
        if (count > 0 && needed > kCdxLeafArea) {
            // This page is full: it gets a right sibling.
            leaf.right = std::uint32_t(next + kCdxPageSize);
            takeKeys();
            const bool fits = encodeCdxLeaf(leaf, fill, pageMax, page);
            assert(fits);
            (void)fits;
            level.push_back(
                {std::string(reinterpret_cast<const char *>(leaf.key(leaf.size() - 1)), kl),
                 leaf.recnos.back(),
                 std::uint32_t(next)});
            STORE_RETURN_IF_ERROR(put(page));
            leaf.clear();
            leaf.left = std::uint32_t(next - kCdxPageSize);
            // The new page starts empty, so the retried entry's fragment is worked out again with
            // no previous key.
            fragments = 0;
            pageMax = recnoFloor;
            continue; // this entry starts the new page
        }
        assert((count + 1) * kl <= pageKeys.size());
        bytes::copyShort(pageKeys.data() + count * kl, k, kl);
        leaf.recnos.push_back(recno);
        fragments += fragment;
        pageMax = widened;
        if (prevKey.size() != key.size())
            prevKey.resize(key.size());
        bytes::copyShort(reinterpret_cast<std::uint8_t *>(prevKey.data()), k, key.size());
        prevRecno = recno;
        first = false;
        have = source(key, recno);
    }
    // Last leaf (possibly empty: an empty tag still has a root leaf).
    leaf.right = kCdxNoPage;
    // If no page was closed before, the only leaf is also the root.
    if (level.empty())
        leaf.attr = kCdxAttrRoot | kCdxAttrLeaf;
    takeKeys();
    encodeCdxLeaf(leaf, fill, pageMax, page);
    // An empty tag gives no entry to the level above, and its empty leaf becomes the root.
    if (leaf.size())
        level.push_back({std::string(reinterpret_cast<const char *>(leaf.key(leaf.size() - 1)), kl),
                         leaf.recnos.back(),
                         std::uint32_t(next)});
    const std::uint32_t lastLeaf = std::uint32_t(next);
    STORE_RETURN_IF_ERROR(put(page));
    std::uint32_t root = lastLeaf;

    // Interior levels, filled to capacity.
    const std::size_t capacity = std::size_t(cdxInteriorCapacity(kl));
    // Each level is packed full: 100 entries with a capacity of 30 give pages of 30, 30, 30 and
    // 10, and those 4 make the next level, until a single page is the root.
    while (level.size() > 1) {
        std::vector<LevelEntry> upper;
        const std::size_t nodes = (level.size() + capacity - 1) / capacity;
        for (std::size_t j = 0; j < nodes; ++j) {
            CdxNode in;
            in.keyLength = kl;
            in.attr = nodes == 1 ? kCdxAttrRoot : 0;
            in.left = j == 0 ? kCdxNoPage : std::uint32_t(next - kCdxPageSize);
            in.right = j + 1 == nodes ? kCdxNoPage : std::uint32_t(next + kCdxPageSize);
            const std::size_t from = j * capacity, to = std::min(level.size(), from + capacity);
            for (std::size_t i = from; i < to; ++i)
                insertEntry(in,
                            in.size(),
                            reinterpret_cast<const std::uint8_t *>(level[i].key.data()),
                            level[i].recno,
                            level[i].page);
            encodeCdxInterior(in, page);
            upper.push_back({level[to - 1].key, level[to - 1].recno, std::uint32_t(next)});
            root = std::uint32_t(next);
            STORE_RETURN_IF_ERROR(put(page));
        }
        level = std::move(upper);
    }
    STORE_RETURN_IF_ERROR(flushOut());
    // The file end moves only after every page is written; the caller writes the header.
    m_fileEnd = next;
    tree.header.root = root;
    tree.headerDirty = true;
    return Status::ok();
}

Status CdxIndex::addTag(const std::string &name,
                        const std::string &keyExpression,
                        const std::string &forExpression,
                        bool descending,
                        int keyLength,
                        std::uint8_t fill,
                        const EntrySource &source,
                        std::uint32_t recnoFloor)
{
    // Requires a write bracket.
    assert(m_writeDepth > 0);
    const std::string upper = upperName(name);
    if (upper.empty() || upper.size() > 10)
        return Status::invalidArgument("tag name must have 1 to 10 characters: " + name);
    if (findTag(upper) >= 0)
        return Status::invalidArgument("tag " + upper + " exists already");
    if (keyLength < 1 || keyLength > kCdxMaxKeyLength)
        return Status::invalidArgument("key length out of range for tag " + upper);
    // The tag header takes two consecutive pages at the end of the file.
    auto tree = std::make_unique<Tree>();
    // The tag header takes two pages at the end of the file, and its tree follows right after it.
    tree->headerOffset = std::uint32_t(m_fileEnd);
    m_fileEnd += kCdxHeaderSize;
    tree->fill = fill;
    tree->header.keyLength = std::uint16_t(keyLength);
    tree->header.options
        = kCdxOptCompact | kCdxOptCompound | (forExpression.empty() ? 0 : kCdxOptFor);
    tree->header.descending = descending;
    tree->header.keyExpression = keyExpression;
    tree->header.forExpression = forExpression;
    STORE_RETURN_IF_ERROR(buildTree(*tree, source, recnoFloor));
    STORE_RETURN_IF_ERROR(writeTreeHeader(*tree));
    tree->headerDirty = false;
    // The header is already on disk when the directory entry goes in, and that directory page is
    // written later.
    STORE_RETURN_IF_ERROR(insertInto(*m_directory, directoryKey(upper), tree->headerOffset));
    Tag tag;
    tag.name = upper;
    tag.headerOffset = tree->headerOffset;
    tag.header = tree->header;
    tag.fill = fill;
    m_tags.push_back(tag);
    m_trees.push_back(std::move(tree));
    m_changed = true;
    ++m_generation;
    if (m_mode == Mode::Exclusive)
        return Status::ok();
    return Status::ok();
}

Status CdxIndex::dropTag(std::string_view name)
{
    assert(m_writeDepth > 0);
    const int t = findTag(name);
    if (t < 0)
        return Status::notFound("no tag " + std::string(name));
    Tree &tree = *m_trees[t];
    // Collect the tree's pages level by level.
    std::vector<std::uint32_t> pages, frontier{tree.header.root};
    std::unordered_set<std::uint32_t> seen;
    // A page reached twice stops the drop before anything has been changed.
    for (int depth = 0; !frontier.empty() && depth < kMaxDepth; ++depth) {
        std::vector<std::uint32_t> nextLevel;
        for (std::uint32_t p : frontier) {
            if (!seen.insert(p).second)
                return Status::corruption(path(), p, "index page reached twice");
            pages.push_back(p);
            CachedNode *n = nullptr;
            STORE_RETURN_IF_ERROR(node(tree, p, n));
            if (!n->node.isLeaf())
                nextLevel.insert(nextLevel.end(), n->node.children.begin(), n->node.children.end());
        }
        frontier = std::move(nextLevel);
    }
    STORE_RETURN_IF_ERROR(
        removeFrom(*m_directory, directoryKey(m_tags[t].name), tree.headerOffset));
    // Freeing overwrites the pages at once: the directory on disk must stop naming the tag
    // first, or a failure in between leaves it pointing at a blanked header.
    STORE_RETURN_IF_ERROR(writeDirty());
    for (std::uint32_t p : pages)
        STORE_RETURN_IF_ERROR(freePage(p));
    // The header's two pages are freed last, which leaves its first page at the head of the free
    // list.
    STORE_RETURN_IF_ERROR(freePage(tree.headerOffset + kCdxPageSize));
    STORE_RETURN_IF_ERROR(freePage(tree.headerOffset));
    // Later tags move down by one, so tag numbers held by callers shift.
    m_trees.erase(m_trees.begin() + t);
    m_tags.erase(m_tags.begin() + t);
    m_changed = true;
    ++m_generation;
    return Status::ok();
}

// ---- checks --------------------------------------------------------------------------

Status CdxIndex::verifyTree(Tree &tree,
                            const std::string &label,
                            std::vector<std::uint8_t> &pageUse,
                            std::vector<std::string> &problems)
{
    // Walks the tree level by level from the file itself, not the cache, and records each problem
    // as text; the returned Status is not Ok only when the file cannot be read.
    const int kl = tree.keyLength();
    auto problem = [&](std::uint32_t page, const std::string &what) {
        problems.push_back(path() + ": " + label + ": page " + pageText(page) + ": " + what);
    };
    struct Item
    {
        std::uint32_t page;
        bool hasExpected;
        std::string key;
        std::uint32_t recno;
    };
    std::vector<Item> levelPages{{tree.header.root, false, {}, 0}};
    std::string prevKey;
    std::uint32_t prevRecno = 0;
    bool havePrev = false;
    // Damage that makes the rest unreadable (outside the file, a page used twice, a page that does
    // not decode, excessive depth) ends the walk; other problems are recorded and the walk goes
    // on.
    for (int depth = 0; !levelPages.empty(); ++depth) {
        if (depth >= kMaxDepth) {
            problem(tree.header.root, "tree deeper than " + std::to_string(kMaxDepth));
            return Status::ok();
        }
        std::vector<Item> nextLevel;
        std::uint32_t expectLeft = kCdxNoPage;
        bool levelIsLeaf = false;
        for (std::size_t i = 0; i < levelPages.size(); ++i) {
            const Item &item = levelPages[i];
            const std::uint32_t p = item.page;
            if (p == 0 || p % kCdxPageSize || std::uint64_t(p) + kCdxPageSize > m_fileEnd) {
                problem(p, "page offset outside the file");
                return Status::ok();
            }
            // pageUse is shared by all trees and the free list, so a page claimed by two of them
            // is caught.
            std::uint8_t &use = pageUse[p / kCdxPageSize];
            if (use) {
                problem(p, "page used twice (cycle or shared page)");
                return Status::ok();
            }
            use = 1;
            std::uint8_t buf[kCdxPageSize];
            STORE_RETURN_IF_ERROR(m_file->readExact(p, buf, kCdxPageSize));
            CdxNode nd;
            Status st = decodeCdxNode(buf, kl, tree.fill, path(), p, nd);
            if (!st) {
                problem(p, st.message());
                return Status::ok();
            }
            if (i == 0)
                levelIsLeaf = nd.isLeaf();
            if (nd.isLeaf() != levelIsLeaf)
                problem(p, "leaves at different depths");
            if (nd.isRoot() != (depth == 0))
                problem(p,
                        depth == 0 ? "root page without the root mark"
                                   : "non-root page with the root mark");
            if (nd.left != expectLeft)
                problem(p,
                        "left sibling link " + pageText(nd.left) + ", expected "
                            + pageText(expectLeft));
            // Within a level, the sibling chain must follow exactly the order the parents give
            // their children.
            const std::uint32_t expectRight
                = i + 1 < levelPages.size() ? levelPages[i + 1].page : kCdxNoPage;
            if (nd.right != expectRight)
                problem(p,
                        "right sibling link " + pageText(nd.right) + ", expected "
                            + pageText(expectRight));
            expectLeft = p;
            if (nd.size() == 0 && depth > 0)
                problem(p, "empty page inside the tree");
            if (nd.size() == 0 && depth == 0 && !nd.isLeaf())
                problem(p, "empty interior root");
            if (item.hasExpected && nd.size() > 0) {
                const std::size_t last = nd.size() - 1;
                if (compareKeys(
                        nd.key(last), reinterpret_cast<const std::uint8_t *>(item.key.data()), kl)
                        != 0
                    || nd.recnos[last] != item.recno)
                    problem(p, "parent key does not match the page's last key");
            }
            for (std::size_t j = 0; j < nd.size(); ++j) {
                if (nd.isLeaf()) {
                    // Leaf order is checked across the whole level, from the first leaf's first
                    // entry to the last leaf's last.
                    if (havePrev) {
                        const int c = compareKeys(
                            reinterpret_cast<const std::uint8_t *>(prevKey.data()), nd.key(j), kl);
                        if (c > 0 || (c == 0 && prevRecno >= nd.recnos[j]))
                            problem(p, "keys out of order at entry " + std::to_string(j));
                    }
                    prevKey.assign(reinterpret_cast<const char *>(nd.key(j)), kl);
                    prevRecno = nd.recnos[j];
                    havePrev = true;
                } else {
                    nextLevel.push_back({nd.children[j],
                                         true,
                                         std::string(reinterpret_cast<const char *>(nd.key(j)), kl),
                                         nd.recnos[j]});
                }
            }
        }
        levelPages = std::move(nextLevel);
    }
    return Status::ok();
}

Status CdxIndex::verify(std::vector<std::string> &problems)
{
    // Work from the file, not from the cache.
    if (m_mode == Mode::Exclusive)
        STORE_RETURN_IF_ERROR(writeDirty());
    auto size = m_file->size();
    if (!size)
        return size.status();
    if (*size % kCdxPageSize != 0)
        problems.push_back(path() + ": file size " + std::to_string(*size)
                           + " is not a multiple of 512");
    const std::uint64_t pages = (*size + kCdxPageSize - 1) / kCdxPageSize;
    // One flag per page; the two pages of the file header are in use from the start.
    std::vector<std::uint8_t> use(pages + 1, 0);
    use[0] = use[1] = 1; // the file header
    STORE_RETURN_IF_ERROR(verifyTree(*m_directory, "tag directory", use, problems));
    for (std::size_t i = 0; i < m_trees.size(); ++i) {
        const std::uint32_t h = m_trees[i]->headerOffset;
        // Each tag header takes two pages, which must not already be claimed.
        if (h / kCdxPageSize + 1 < use.size()) {
            if (use[h / kCdxPageSize] || use[h / kCdxPageSize + 1])
                problems.push_back(path() + ": tag " + m_tags[i].name
                                   + ": header overlaps another page");
            use[h / kCdxPageSize] = use[h / kCdxPageSize + 1] = 1;
        }
        STORE_RETURN_IF_ERROR(verifyTree(*m_trees[i], "tag " + m_tags[i].name, use, problems));
    }
    std::uint32_t f = m_freeList;
    // The free list is followed for at most as many steps as the file has pages; a link out of
    // range or onto a page in use ends it with a problem.
    for (std::uint64_t steps = 0; f != 0 && f != kCdxNoPage; ++steps) {
        if (steps > pages || f % kCdxPageSize || f / kCdxPageSize >= pages) {
            problems.push_back(path() + ": free list is broken at " + pageText(f));
            break;
        }
        if (use[f / kCdxPageSize]) {
            problems.push_back(path() + ": free page " + pageText(f) + " is also in use");
            break;
        }
        use[f / kCdxPageSize] = 1;
        std::uint8_t next[4];
        STORE_RETURN_IF_ERROR(m_file->readExact(f, next, 4));
        f = std::uint32_t(next[0]) | std::uint32_t(next[1]) << 8 | std::uint32_t(next[2]) << 16
            | std::uint32_t(next[3]) << 24;
    }
    return Status::ok();
}

Status CdxIndex::depth(int tag, int &levels)
{
    Tree &tree = treeOf(tag);
    std::uint32_t page = tree.header.root;
    // Follows the leftmost children, so a root that is a leaf gives 1.
    for (levels = 1; levels <= kMaxDepth; ++levels) {
        CachedNode *n = nullptr;
        STORE_RETURN_IF_ERROR(node(tree, page, n));
        if (n->node.isLeaf())
            return Status::ok();
        if (n->node.size() == 0)
            return Status::corruption(path(), page, "interior index page has no keys");
        page = n->node.children[0];
    }
    return Status::corruption(path(), tree.headerOffset, "index tree does not end");
}

Status CdxIndex::entries(int tag, std::vector<std::pair<std::string, std::uint32_t>> &out)
{
    out.clear();
    Entry e;
    bool found = false;
    STORE_RETURN_IF_ERROR(first(tag, e, found));
    // A page cannot hold more entries than kCdxLeafArea bytes, so more than that for every page
    // means the walk loops.
    const std::uint64_t limit = std::uint64_t(m_fileEnd / kCdxPageSize + 1) * kCdxLeafArea;
    while (found) {
        out.emplace_back(e.key, e.recno);
        if (out.size() > limit)
            return Status::corruption(path(), e.page, "tag walk does not end");
        STORE_RETURN_IF_ERROR(next(tag, e, found));
    }
    return Status::ok();
}

} // namespace store
