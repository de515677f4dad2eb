#pragma once

#include "store/CoreTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace store {

// One open file. Every byte the engine reads or writes, and every byte-range lock it
// takes, passes through this interface (native, in-memory and fault-injecting versions).
//
// Locks follow open-file-description semantics: a lock belongs to this File object, two
// File objects on one path (even in one process) conflict with each other, and closing
// one File drops only its own locks. Offsets may lie far beyond the end of the file.
// Threading: a File is used by one thread at a time.
class File
{
public:
    enum class LockKind { Read, Write };

    virtual ~File() = default;

    virtual const std::string &path() const = 0;

    // Reads up to `length` bytes at `offset`; *got receives how many were read
    // (fewer only at the end of the file).
    virtual Status read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got)
        = 0;
    // Writes all `length` bytes at `offset`, growing the file when needed.
    virtual Status write(std::uint64_t offset, const void *buffer, std::size_t length) = 0;
    virtual Result<std::uint64_t> size() = 0;
    virtual Status truncate(std::uint64_t size) = 0;
    // Makes everything written so far durable (fsync).
    virtual Status sync() = 0;

    // Takes a byte-range lock. With wait == false, a conflicting lock held elsewhere gives
    // Busy at once; with wait == true the call blocks until the range is free.
    // Re-locking a range this File already holds changes its kind (read <-> write).
    virtual Status lock(std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) = 0;
    virtual Status unlock(std::uint64_t offset, std::uint64_t length) = 0;

    // Marks this open as a shared (Read) or exclusive (Write) user of the whole file the way
    // other xBase programs do, with flock(): Busy when another open's mark conflicts. The
    // mark lasts until the File goes. Only where the file system keeps flock() apart from
    // the byte-range locks above: where it turns flock() into a whole-file byte-range lock
    // (NFS, SMB) that lock would stop every row lock, so nothing is marked there and the
    // open-mode byte alone keeps copies apart, as before. Versions without marks do nothing.
    virtual Status markOpen(LockKind kind)
    {
        (void)kind;
        return Status::ok();
    }

    // A read-only view of the file's bytes from offset 0, covering at least `minimumSize`
    // bytes; empty when this File cannot map or the file is shorter. It stays valid until
    // the next mapping() or truncate() call or until the File goes, and shows every write
    // made through any File on the same path. Versions that cannot map return empty, and
    // callers then read().
    virtual std::span<const std::uint8_t> mapping(std::uint64_t minimumSize)
    {
        (void)minimumSize;
        return {};
    }

    // Whether the file this File holds is still the one found under its path (a rename
    // may have put another file there since it was opened). Versions that cannot tell say
    // true.
    virtual bool stillNamed() { return true; }

    // Convenience: reads exactly `length` bytes or reports a short read as Corruption
    // at `offset` (the data the caller expected is not there).
    Status readExact(std::uint64_t offset, void *buffer, std::size_t length);
};

// Opens and manages files by path.
class FileSystem
{
public:
    enum class OpenMode {
        ReadOnly,       // existing file, reading only
        ReadWrite,      // existing file
        CreateNew,      // new file; fails when one exists
        CreateTruncate, // new or emptied file
    };

    virtual ~FileSystem() = default;

    virtual Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) = 0;
    virtual bool exists(const std::string &path) = 0;
    virtual Status remove(const std::string &path) = 0;
    // Replaces `to` if it exists.
    virtual Status rename(const std::string &from, const std::string &to) = 0;
    // Makes the folder's entries durable (renames, new and removed files): fsync of the
    // folder. Versions without a disk do nothing.
    virtual Status syncFolder(const std::string &folder)
    {
        (void)folder;
        return Status::ok();
    }
    // Names (not paths) of the regular files in a folder, in no particular order.
    virtual Result<std::vector<std::string>> list(const std::string &folder) = 0;

    // The operating system's files, with OFD byte-range locks (F_OFD_SETLK).
    static FileSystem &native();
};

} // namespace store
