/*
 * Keeps files in memory: a shared MemoryState maps normalized paths to Nodes that hold each file's
 * bytes and byte-range locks, all guarded by one mutex. MemoryFileSystem's path operations look
 * up, add or rebind Nodes in that map. Each MemoryFile shares ownership of the state and of its
 * Node, so the contents outlive removal, renaming and the file system object. Locks are tagged
 * with the owning MemoryFile's address: conflicts tests overlap, release and acquire rewrite a
 * Node's lock list, and a condition variable wakes waiting lockers whenever locks are dropped or
 * changed.
 */
#include "store/io/MemoryFileSystem.h"

#include "store/io/LockRange.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>

namespace store {

namespace io_detail {

// One range held by one MemoryFile, named by its address. Ranges are half-open, so [0,10) and
// [10,20) touch without overlapping.
struct HeldLock
{
    const void *owner;
    std::uint64_t start;
    std::uint64_t end; // exclusive
    File::LockKind kind;
};

// Shared by the name map and by every MemoryFile opened on it, so removing the name leaves open
// Files working on the same bytes.
struct Node
{
    std::vector<unsigned char> data;
    std::vector<HeldLock> locks;
};

// The one mutex guards the map and every Node's data and locks; lockReleased is waited on with
// that mutex held.
struct MemoryState
{
    std::mutex mutex;
    std::condition_variable lockReleased;
    std::map<std::string, std::shared_ptr<Node>> files;
};

} // namespace io_detail

namespace {

using io_detail::HeldLock;
using io_detail::Node;

// Gives the map key. For example, "a//b/./c/" becomes "a/b/c/" through lexically_normal and then
// "a/b/c" once the trailing slash is stripped; "/" is kept because of the size check.
std::string normalized(const std::string &path)
{
    std::string p = std::filesystem::path(path).lexically_normal().generic_string();
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == ".")
        p.clear(); // the current folder, as parent_path() gives it for "name"
    return p;
}

bool conflicts(const Node &node,
               const void *owner,
               std::uint64_t start,
               std::uint64_t end,
               File::LockKind kind)
{
    // Only other owners' locks count, and two read locks never clash. For example, A holds read
    // [0,10) and B asks for write [5,6): 0 < 6 and 5 < 10, and the kind is Write, so they
    // conflict.
    return std::any_of(node.locks.begin(), node.locks.end(), [&](const HeldLock &l) {
        return l.owner != owner && l.start < end && start < l.end
               && (kind == File::LockKind::Write || l.kind == File::LockKind::Write);
    });
}

// Drops the owner's hold on [start, end), splitting any lock that reaches past it.
void release(Node &node, const void *owner, std::uint64_t start, std::uint64_t end)
{
    std::vector<HeldLock> kept;
    // One held lock can split into two, hence the extra slot.
    kept.reserve(node.locks.size() + 1);
    for (const HeldLock &l : node.locks) {
        if (l.owner != owner || l.end <= start || end <= l.start) {
            kept.push_back(l);
            continue;
        }
        // Example: the owner holds [0,100) and releases [40,60); this keeps [0,40) and [60,100).
        if (l.start < start)
            kept.push_back({owner, l.start, start, l.kind});
        if (end < l.end)
            kept.push_back({owner, end, l.end, l.kind});
    }
    node.locks = std::move(kept);
}

// Sets the owner's lock on [start, end) to `kind`, replacing what it held there and
// merging with touching locks of the same kind, as fcntl does.
void acquire(
    Node &node, const void *owner, std::uint64_t start, std::uint64_t end, File::LockKind kind)
{
    // Clearing the owner's own overlapping ranges first lets a lock change kind in place, from
    // read to write or back.
    release(node, owner, start, end);
    HeldLock merged{owner, start, end, kind};
    std::erase_if(node.locks, [&](const HeldLock &l) {
        // Touching means sharing an endpoint with the growing merged range. For example, the owner
        // holds read [0,10) and acquires read [10,20); the two end up as one read [0,20).
        if (l.owner != owner || l.kind != kind || (l.end != merged.start && l.start != merged.end))
            return false;
        merged.start = std::min(merged.start, l.start);
        merged.end = std::max(merged.end, l.end);
        return true;
    });
    node.locks.push_back(merged);
}

class MemoryFile : public File
{
public:
    MemoryFile(std::shared_ptr<io_detail::MemoryState> state,
               std::shared_ptr<Node> node,
               std::string path,
               bool readOnly)
        : m_state(std::move(state))
        , m_node(std::move(node))
        , m_path(std::move(path))
        , m_readOnly(readOnly)
    {}

    ~MemoryFile() override
    {
        std::lock_guard guard(m_state->mutex);
        const auto before = m_node->locks.size();
        std::erase_if(m_node->locks, [this](const HeldLock &l) { return l.owner == this; });
        // Waiters are woken only when this File actually held something.
        if (m_node->locks.size() != before)
            m_state->lockReleased.notify_all();
    }

    const std::string &path() const override { return m_path; }

    Status read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got) override
    {
        std::lock_guard guard(m_state->mutex);
        const auto &data = m_node->data;
        *got = 0;
        // An offset at or past the end is not an error: it reports got = 0, as end of file.
        if (offset < data.size()) {
            *got = std::size_t(std::min<std::uint64_t>(length, data.size() - offset));
            std::memcpy(buffer, data.data() + offset, *got);
        }
        return Status::ok();
    }

    Status write(std::uint64_t offset, const void *buffer, std::size_t length) override
    {
        if (m_readOnly)
            return Status::ioError(m_path, "write at " + std::to_string(offset), EBADF);
        // Same bound as lock ranges, written so that offset + length cannot wrap.
        if (offset > io_detail::kMaxLockEnd || length > io_detail::kMaxLockEnd - offset)
            return Status::ioError(m_path, "write beyond the largest file offset", EFBIG);
        std::lock_guard guard(m_state->mutex);
        auto &data = m_node->data;
        // Growing value-initializes the new bytes, so a gap before offset reads as zeros.
        if (offset + length > data.size())
            STORE_RETURN_IF_ERROR(resize(offset + length));
        if (length > 0)
            std::memcpy(data.data() + offset, buffer, length);
        return Status::ok();
    }

    Result<std::uint64_t> size() override
    {
        std::lock_guard guard(m_state->mutex);
        return std::uint64_t(m_node->data.size());
    }

    Status truncate(std::uint64_t size) override
    {
        if (m_readOnly) // what ftruncate says for a descriptor open for reading
            return Status::ioError(m_path, "truncate to " + std::to_string(size), EINVAL);
        if (size > io_detail::kMaxLockEnd)
            return Status::ioError(m_path, "truncate to " + std::to_string(size), EFBIG);
        std::lock_guard guard(m_state->mutex);
        return resize(size);
    }

    Status sync() override { return Status::ok(); }

    bool stillNamed() override
    {
        std::lock_guard guard(m_state->mutex);
        const auto it = m_state->files.find(normalized(m_path));
        // Becomes false once the name is removed or renamed, or once another Node has been bound
        // to it.
        return it != m_state->files.end() && it->second == m_node;
    }

    Status lock(std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) override
    {
        STORE_RETURN_IF_ERROR(io_detail::checkLockRange(m_path, offset, length));
        if (kind == LockKind::Write && m_readOnly)
            return Status::invalidArgument(m_path + ": write lock on a file opened read-only");
        // Cannot overflow, because checkLockRange has already passed.
        const std::uint64_t end = offset + length;
        std::unique_lock guard(m_state->mutex);
        if (conflicts(*m_node, this, offset, end, kind)) {
            if (!wait) {
                return Status::busy(m_path + ": lock " + std::to_string(offset) + "+"
                                    + std::to_string(length) + " is held by another user");
            }
            // The predicate re-checks after every wake, because a release may free a different
            // range than this one needs.
            m_state->lockReleased.wait(
                guard, [&] { return !conflicts(*m_node, this, offset, end, kind); });
        }
        acquire(*m_node, this, offset, end, kind);
        // A write lock turned into a read lock, or split away, may free a waiter.
        m_state->lockReleased.notify_all();
        return Status::ok();
    }

    Status unlock(std::uint64_t offset, std::uint64_t length) override
    {
        STORE_RETURN_IF_ERROR(io_detail::checkLockRange(m_path, offset, length));
        std::lock_guard guard(m_state->mutex);
        // Releasing a range this File does not hold still succeeds.
        release(*m_node, this, offset, offset + length);
        m_state->lockReleased.notify_all();
        return Status::ok();
    }

private:
    // REQUIRES: the state mutex is held.
    Status resize(std::uint64_t size)
    {
        try {
            // A std::length_error means the size exceeds what the vector can hold and maps to
            // EFBIG; running out of memory maps to ENOSPC.
            m_node->data.resize(std::size_t(size));
        } catch (const std::bad_alloc &) {
            return Status::ioError(m_path, "grow to " + std::to_string(size), ENOSPC);
        } catch (const std::length_error &) {
            return Status::ioError(m_path, "grow to " + std::to_string(size), EFBIG);
        }
        return Status::ok();
    }

    std::shared_ptr<io_detail::MemoryState> m_state;
    std::shared_ptr<Node> m_node;
    std::string m_path;
    bool m_readOnly;
};

} // namespace

MemoryFileSystem::MemoryFileSystem()
    : m_state(std::make_shared<io_detail::MemoryState>())
{}

MemoryFileSystem::~MemoryFileSystem() = default;

// Paths that normalize alike reach the same Node. The File keeps the path as it was given, and
// stillNamed normalizes it again.
Result<std::unique_ptr<File>> MemoryFileSystem::open(const std::string &path, OpenMode mode)
{
    const std::string key = normalized(path);
    std::lock_guard guard(m_state->mutex);
    auto it = m_state->files.find(key);
    std::shared_ptr<Node> node;
    switch (mode) {
    case OpenMode::ReadOnly:
    case OpenMode::ReadWrite:
        if (it == m_state->files.end())
            return Status::ioError(path, "open", ENOENT);
        node = it->second;
        break;
    case OpenMode::CreateNew:
        if (it != m_state->files.end())
            return Status::ioError(path, "open", EEXIST);
        node = std::make_shared<Node>();
        m_state->files.emplace(key, node);
        break;
    case OpenMode::CreateTruncate:
        if (it != m_state->files.end()) {
            node = it->second;
            // Reuses the existing Node, so Files already open see the data cleared. Their locks
            // are left in place.
            node->data.clear();
        } else {
            node = std::make_shared<Node>();
            m_state->files.emplace(key, node);
        }
        break;
    }
    return std::unique_ptr<File>(
        new MemoryFile(m_state, std::move(node), path, mode == OpenMode::ReadOnly));
}

bool MemoryFileSystem::exists(const std::string &path)
{
    const std::string key = normalized(path);
    std::lock_guard guard(m_state->mutex);
    if (m_state->files.count(key))
        return true;
    // A folder exists while some file lies under it.
    const std::string prefix = key == "/" ? key : key + "/";
    // The first key at or after "folder/" starts with that prefix only if some file lies under the
    // folder. "/" is kept as it is so that the prefix does not become "//".
    const auto it = m_state->files.lower_bound(prefix);
    return it != m_state->files.end() && it->first.starts_with(prefix);
}

Status MemoryFileSystem::remove(const std::string &path)
{
    std::lock_guard guard(m_state->mutex);
    // Erases only the name; Files open on the Node keep reading and writing it.
    if (m_state->files.erase(normalized(path)) == 0)
        return Status::ioError(path, "remove", ENOENT);
    return Status::ok();
}

Status MemoryFileSystem::rename(const std::string &from, const std::string &to)
{
    const std::string fromKey = normalized(from);
    const std::string toKey = normalized(to);
    std::lock_guard guard(m_state->mutex);
    const auto it = m_state->files.find(fromKey);
    if (it == m_state->files.end())
        return Status::ioError(from, "rename to " + to, ENOENT);
    if (fromKey == toKey)
        return Status::ok();
    std::shared_ptr<Node> node = it->second;
    m_state->files.erase(it);
    // An existing target name is replaced. Files open on the replaced Node keep it, and stillNamed
    // now returns false for them.
    m_state->files[toKey] = std::move(node);
    return Status::ok();
}

Result<std::vector<std::string>> MemoryFileSystem::list(const std::string &folder)
{
    const std::filesystem::path key = normalized(folder);
    std::lock_guard guard(m_state->mutex);
    std::vector<std::string> names;
    for (const auto &entry : m_state->files) {
        const std::filesystem::path p = entry.first;
        // Only direct children match. With "d/a" and "d/e/b" stored, list("d") gives "a" alone,
        // because no entry exists for the folder "e".
        if (p.parent_path() == key)
            names.push_back(p.filename().string());
    }
    return names;
}

} // namespace store
