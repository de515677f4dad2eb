#pragma once

#include "store/CoreTypes.h"
#include "store/format/FptFormat.h"
#include "store/io/File.h"

#include <memory>
#include <string>
#include <string_view>

namespace store {

// The memo file (.FPT) of a table: numbered blocks holding texts. Reads both layouts met in
// real files (first block at 512 or, with a private area, at 1024); writes the plain one.
// In shared use byte 0 is locked while blocks are allocated.
class MemoFile
{
public:
    static Result<std::unique_ptr<MemoFile>> open(std::unique_ptr<File> file, bool shared);
    // Writes an empty memo file header (512 bytes, next free block 8 for block size 64).
    static Status initialize(File &file, std::uint32_t blockSize = kFptDefaultBlockSize);

    const std::string &path() const { return m_file->path(); }
    File &file() { return *m_file; }
    std::uint32_t blockSize() const { return m_blockSize; }
    // The memo's bytes (table code page). Block 0 = no memo = empty text.
    Result<std::string> read(std::uint32_t block);
    // Stores `data` in place of the memo at oldBlock (0 = none) and returns the block to
    // keep in the row: the same one when the text still fits its blocks, a new one at the
    // end otherwise, 0 for an empty text.
    Result<std::uint32_t> write(std::string_view data, std::uint32_t oldBlock);
    Status sync() { return m_file->sync(); }
    // Empties the file (zap).
    Status reset();

private:
    MemoFile(std::unique_ptr<File> file, bool shared)
        : m_file(std::move(file))
        , m_shared(shared)
    {}
    Result<FptHeader> readHeader();

    std::unique_ptr<File> m_file;
    bool m_shared;
    std::uint32_t m_blockSize = kFptDefaultBlockSize;
};

} // namespace store
