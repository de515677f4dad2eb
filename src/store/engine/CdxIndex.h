#pragma once

#include "store/CoreTypes.h"
#include "store/format/CdxFormat.h"
#include "store/io/File.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

// One compound index file (.CDX): the tag directory and every tag's B+-tree, with a
// cache of decoded pages.
//
// In shared use every access is bracketed: beginRead()/endRead() hold the index lock
// byte shared and check bytes 4..11 of the file header (free list + change counter);
// when another copy changed them, every cached page is dropped. beginWrite()/endWrite()
// hold it exclusive; endWrite() writes the changed pages and bumps the counter.
// In exclusive use no locks are taken and changed pages are written by flush().
//
// A read bracket may also be optimistic: when the file is mapped (a local disk, where the
// mapping shows other copies' writes at once) and the counter has not moved since the
// cached pages were read, those pages are a consistent picture of the index and are read
// without the lock. Another copy writes its pages before it moves the counter, so a moved
// counter is all there is to see. A page missing from the cache takes the lock there and
// then; if the counter moved meanwhile, the cache is dropped and restartNeeded() tells the
// caller to run its whole step again (what it has seen so far may be stale).
// Threading: one thread at a time.
class CdxIndex
{
public:
    enum class Mode { Exclusive, Shared };

    struct Tag
    {
        std::string name;
        std::uint32_t headerOffset = 0;
        CdxHeader header;
        std::uint8_t fill = ' '; // fill byte of the key type, set by the table
    };

    // A position in a tag: the entry's key and record number, plus where it was found
    // (valid while generation() has not moved).
    struct Entry
    {
        std::string key;
        std::uint32_t recno = 0;
        std::uint32_t page = 0;
        int index = -1;
        std::uint64_t generation = 0;
        // After a step (next / prev): a row a few entries further on the same leaf in the
        // step's direction, which a walk reads soon, so the reader may fetch it early.
        // 0 when there is none or the entry was found otherwise.
        std::uint32_t recnoAhead = 0;
    };

    // Sorted (key, recno) pairs fed to addTag(); next() returns false at the end.
    using EntrySource = std::function<bool(std::string_view &key, std::uint32_t &recno)>;

    static Result<std::unique_ptr<CdxIndex>> open(std::unique_ptr<File> file, Mode mode);
    // Writes an empty directory into `file` (which must be empty).
    static Result<std::unique_ptr<CdxIndex>> create(std::unique_ptr<File> file, Mode mode);
    ~CdxIndex();

    const std::string &path() const;
    Mode mode() const { return m_mode; }
    File &file() { return *m_file; }

    // Tags in their logical order (ascending header offset).
    int tagCount() const { return int(m_tags.size()); }
    const Tag &tag(int i) const { return m_tags[i]; }
    // Case-insensitive; -1 when there is no such tag.
    int findTag(std::string_view name) const;
    void setFill(int tag, std::uint8_t fill);

    enum class ReadMode { Locked, Optimistic };
    Status beginRead(ReadMode mode = ReadMode::Locked)
    {
        // Exclusive use takes no lock: a bracket only counts its depth (every step of a
        // walk opens one, so this stays out of a call).
        if (m_mode == Mode::Exclusive) {
            if (m_readDepth++ == 0 && m_writeDepth == 0)
                m_restart = false;
            return Status::ok();
        }
        return beginSharedRead(mode);
    }
    // Busy or IOError when the lock could not be given back (other copies would stall).
    Status endRead()
    {
        if (m_mode == Mode::Exclusive) {
            assert(m_readDepth > 0);
            --m_readDepth;
            return Status::ok();
        }
        return endSharedRead();
    }
    // After a failed step inside an optimistic bracket: the index changed under it and the
    // step must run again from its start (the cache now holds the new picture).
    bool restartNeeded() const { return m_restart; }
    // Whether the open read bracket runs without the lock (so far).
    bool optimistic() const { return m_unlockedRead; }
    Status beginWrite();
    Status endWrite();
    // Exclusive use: writes every changed page and header. Shared use: nothing to do.
    Status flush();
    // Moves whenever cached positions may have become invalid.
    std::uint64_t generation() const { return m_generation; }

    // REQUIRES (all below): inside beginRead/endRead or beginWrite/endWrite.

    // found = false when the tag is empty.
    Status first(int tag, Entry &out, bool &found);
    Status last(int tag, Entry &out, bool &found);
    // From `cur` (a position obtained from this index) to its neighbour; found = false at
    // the end / beginning. When `cur` no longer exists, continues from where it would be.
    Status next(int tag, Entry &cur, bool &found);
    Status prev(int tag, Entry &cur, bool &found);
    // First entry whose key begins with or sorts after `prefix` (compared over the prefix's
    // length, then by recno >= minRecno when the prefix is the whole key).
    Status seekFirst(
        int tag, std::string_view prefix, Entry &out, bool &found, std::uint32_t minRecno = 0);
    // Last entry whose key's first prefix.size() bytes are <= prefix.
    Status seekLast(int tag, std::string_view prefix, Entry &out, bool &found);

    // REQUIRES: inside beginWrite/endWrite; key.size() == the tag's key length.
    Status insert(int tag, std::string_view key, std::uint32_t recno);
    // NotFound when the entry is not there.
    Status remove(int tag, std::string_view key, std::uint32_t recno);

    // Builds a new tag from sorted entries (REQUIRES: inside beginWrite/endWrite; no tag of
    // that name). recnoFloor sizes the leaf entries from the table's row count.
    Status addTag(const std::string &name,
                  const std::string &keyExpression,
                  const std::string &forExpression,
                  bool descending,
                  int keyLength,
                  std::uint8_t fill,
                  const EntrySource &source,
                  std::uint32_t recnoFloor);
    // Removes a tag and puts its pages on the free list.
    Status dropTag(std::string_view name);

    // Structural check of every tree and the free list: one line per problem.
    // REQUIRES: inside beginRead/endRead.
    Status verify(std::vector<std::string> &problems);
    // Levels of a tag's tree (1 = the root is a leaf). REQUIRES: inside a bracket.
    Status depth(int tag, int &levels);
    // Every entry of a tag in order. REQUIRES: inside beginRead/endRead.
    Status entries(int tag, std::vector<std::pair<std::string, std::uint32_t>> &out);

private:
    struct Tree;
    struct CachedNode;
    struct PathStep
    {
        std::uint32_t page;
        int index;
    };

    CdxIndex(std::unique_ptr<File> file, Mode mode);
    Status beginSharedRead(ReadMode mode);
    Status endSharedRead();
    Status loadDirectory();
    Status readFileHeader();
    Status validateCache();
    // Bytes 0..11 of the file, through the mapping when there is one.
    Status readHead(std::uint8_t head[12]);
    void dropCache();
    CachedNode *cached(std::uint32_t page);
    CachedNode *cachedPastSlots(std::uint32_t page);
    void clearSlot(std::uint32_t page);
    CachedNode *keep(std::uint32_t page, std::unique_ptr<CachedNode> node);
    void forget(std::uint32_t page);
    // `data` points into the file's mapping, or at `buf` after a read.
    Status readPage(std::uint32_t offset, std::uint8_t *buf, const std::uint8_t *&data);
    Status node(Tree &tree, std::uint32_t page, CachedNode *&out);
    Status writeDirty();
    Result<std::uint32_t> allocatePage();
    Status freePage(std::uint32_t page);
    void markDirty(std::uint32_t page, CachedNode *node);
    Status storeNode(Tree &tree, std::uint32_t page, CachedNode *node, bool &overflow);

    Tree &treeOf(int tag);
    template<typename Pred>
    Status lowerBound(Tree &tree,
                      const Pred &atOrAfter,
                      std::vector<PathStep> *path,
                      std::uint32_t &page,
                      int &index);
    Status fillEntry(Tree &tree, std::uint32_t page, int index, Entry &out);
    void setEntry(const Tree &tree,
                  const CdxNode &leaf,
                  std::uint32_t page,
                  int index,
                  Entry &out,
                  int walk = 0) const;
    const CachedNode *stillThere(const Tree &tree, const Entry &cur);
    bool stepWithin(const Tree &tree, Entry &cur, bool forward, Status &st);
    Status checkStep(
        const CdxNode &to, std::uint32_t toPage, int index, const Entry &from, bool forward) const;
    Status stepOutOfOrder(std::uint32_t toPage, const Entry &from) const;
    Status findEntry(Tree &tree,
                     std::string_view key,
                     std::uint32_t recno,
                     std::vector<PathStep> *path,
                     std::uint32_t &page,
                     int &index,
                     bool &exact);
    Status relocate(Tree &tree, Entry &cur, bool &exact);
    Status stepNext(Tree &tree, std::uint32_t &page, int &index, bool &found);
    Status stepPrev(Tree &tree, std::uint32_t &page, int &index, bool &found);
    Status step(Tree &tree, std::uint32_t &page, int &index, bool &found, bool forward);
    Status insertInto(Tree &tree, std::string_view key, std::uint32_t recno);
    Status removeFrom(Tree &tree, std::string_view key, std::uint32_t recno);
    Status splitAndStore(Tree &tree, std::vector<PathStep> &path, int level);
    Status updateParents(Tree &tree, std::vector<PathStep> &path, int level);
    Status removeChildEntry(Tree &tree, std::vector<PathStep> &path, int level);
    Status buildTree(Tree &tree, const EntrySource &source, std::uint32_t recnoFloor);
    Status verifyTree(Tree &tree,
                      const std::string &label,
                      std::vector<std::uint8_t> &pageUse,
                      std::vector<std::string> &problems);
    Status writeTreeHeader(Tree &tree);

    std::unique_ptr<File> m_file;
    Mode m_mode;
    std::unique_ptr<Tree> m_directory;
    std::vector<std::unique_ptr<Tree>> m_trees; // parallel to m_tags
    std::vector<Tag> m_tags;
    std::unordered_map<std::uint32_t, std::unique_ptr<CachedNode>> m_cache;
    std::vector<std::uint32_t> m_dirty;
    std::uint8_t m_fileHeader[12] = {};
    std::uint64_t m_stamp = 0;
    std::uint32_t m_freeList = 0;
    std::uint64_t m_fileEnd = 0;
    std::uint64_t m_generation = 1;
    int m_readDepth = 0;
    int m_writeDepth = 0;
    bool m_unlockedRead = false; // the outermost read bracket runs without the lock
    bool m_restart = false;
    std::vector<CachedNode *> m_slots; // the cached pages by page number (offset / 512)
    bool m_changed = false;
    bool m_headerDirty = false;
};

} // namespace store
