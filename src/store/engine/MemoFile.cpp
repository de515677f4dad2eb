/*
 * Stores memo texts in fixed-size blocks of a memo file and reads them back. open takes the block
 * size from the file's header. read follows a block number to an 8-byte block head and the text
 * that follows it. write either overwrites the old blocks in place or appends whole blocks at the
 * header's next-free number, then moves that number on. In shared use the allocation of new blocks
 * runs under a lock on one byte, so two copies never hand out the same blocks.
 */
#include "store/engine/MemoFile.h"

#include <cstring>
#include <vector>

namespace store {

namespace {
// The one byte locked while the next-free number is read and moved on; it is the header's first
// byte.
constexpr std::uint64_t kMemoLockOffset = 0;
}

// The block size comes from the file's own header rather than the default, so a file written with
// another block size is read at its own boundaries.
Result<std::unique_ptr<MemoFile>> MemoFile::open(std::unique_ptr<File> file, bool shared)
{
    std::unique_ptr<MemoFile> memo(new MemoFile(std::move(file), shared));
    auto header = memo->readHeader();
    if (!header)
        return header.status();
    memo->m_blockSize = header->blockSize;
    return memo;
}

// Writes a header that holds no memos, with next free set to the first data block for this block
// size. The file is cut right after the header, so any older memos are gone.
Status MemoFile::initialize(File &file, std::uint32_t blockSize)
{
    std::vector<std::uint8_t> bytes(kFptHeaderSize, 0);
    FptHeader h;
    h.blockSize = blockSize;
    h.nextFree = fptFirstDataBlock(blockSize);
    encodeFptHeader(h, bytes.data());
    // The header before the cut: an emptied file that failed half way still opens.
    STORE_RETURN_IF_ERROR(file.write(0, bytes.data(), bytes.size()));
    return file.truncate(bytes.size());
}

// Only the first 8 bytes are read. The file's size goes along so the decoder can judge the header
// against the length of the file.
Result<FptHeader> MemoFile::readHeader()
{
    std::uint8_t bytes[8];
    STORE_RETURN_IF_ERROR(m_file->readExact(0, bytes, sizeof bytes));
    auto size = m_file->size();
    if (!size)
        return size.status();
    return decodeFptHeader(bytes, *size, path());
}

// Block numbers count in units of the block size, so block n starts at byte n × blockSize; with
// 64-byte blocks, block 10 starts at byte 640.
Result<std::string> MemoFile::read(std::uint32_t block)
{
    if (block == 0)
        return std::string();
    // A block number that points inside the header area is reported as corruption, at the byte
    // offset it names.
    if (block < fptFirstDataBlock(m_blockSize))
        return Status::corruption(path(),
                                  std::uint64_t(block) * m_blockSize,
                                  "memo block " + std::to_string(block) + " lies in the header");
    auto size = m_file->size();
    if (!size)
        return size.status();
    const std::uint64_t offset = std::uint64_t(block) * m_blockSize;
    // The 8-byte block head must lie inside the file before the length it holds can be trusted.
    if (offset + 8 > *size)
        return Status::corruption(
            path(), offset, "memo block " + std::to_string(block) + " lies past the end");
    std::uint8_t head[8];
    STORE_RETURN_IF_ERROR(m_file->readExact(offset, head, 8));
    const FptBlockHeader bh = decodeFptBlockHeader(head);
    // The stated length is checked against the file size: block 10 of 64 bytes, with a length of
    // 500, needs 640 + 8 + 500 = 1148 bytes of file.
    if (offset + 8 + bh.length > *size)
        return Status::corruption(path(),
                                  offset + 4,
                                  "memo length " + std::to_string(bh.length)
                                      + " runs past the end of the file");
    std::string data(bh.length, '\0');
    STORE_RETURN_IF_ERROR(m_file->readExact(offset + 8, data.data(), data.size()));
    return data;
}

// An empty text stores nothing and returns block 0; any old blocks are left unused.
Result<std::uint32_t> MemoFile::write(std::string_view data, std::uint32_t oldBlock)
{
    if (data.empty())
        return std::uint32_t(0);
    // Keeps the length within the 32-bit length field of the block head, with a margin.
    if (data.size() > 0x7FFFFFF0)
        return Status::invalidArgument("memo text too long");
    const std::uint32_t length = std::uint32_t(data.size());
    // The head and the text are built in one buffer so that they go out in one write.
    std::vector<std::uint8_t> bytes(8 + data.size());
    encodeFptBlockHeader({kFptTypeText, length}, bytes.data());
    std::memcpy(bytes.data() + 8, data.data(), data.size());

    if (oldBlock != 0) {
        // Rewrite in place when the text still fits the blocks it had.
        auto old = read(oldBlock);
        // If the old memo cannot be read, or the new text needs more blocks than the old one had,
        // the text goes to fresh blocks at the end and the old blocks stay as they are.
        if (old
            && fptBlocksFor(length, m_blockSize)
                   <= fptBlocksFor(std::uint32_t(old->size()), m_blockSize)) {
            STORE_RETURN_IF_ERROR(
                m_file->write(std::uint64_t(oldBlock) * m_blockSize, bytes.data(), bytes.size()));
            return oldBlock;
        }
    }
    if (m_shared)
        STORE_RETURN_IF_ERROR(m_file->lock(kMemoLockOffset, 1, File::LockKind::Write, true));
    // The header is read again under the lock, because another copy may have moved the next-free
    // number since this one opened.
    auto header = readHeader();
    Status st = header.status();
    std::uint32_t block = 0;
    if (st) {
        block = header->nextFree;
        // Pad to whole blocks so the next memo starts on a boundary in a file we wrote.
        const std::uint32_t blocks = fptBlocksFor(length, m_blockSize);
        bytes.resize(std::size_t(blocks) * m_blockSize, 0);
        st = m_file->write(std::uint64_t(block) * m_blockSize, bytes.data(), bytes.size());
        if (st) {
            FptHeader h = *header;
            // The next-free number moves past the whole blocks just written, for example from 8 to
            // 10 when the text takes two blocks.
            h.nextFree = block + blocks;
            std::uint8_t head[8];
            encodeFptHeader(h, head);
            st = m_file->write(0, head, 8);
        }
    }
    // The lock is released even when a write failed; the write's error wins over the unlock's.
    if (m_shared) {
        Status released = m_file->unlock(kMemoLockOffset, 1);
        if (st)
            st = released; // the blocks stay unused: the row keeps its old memo
    }
    if (!st)
        return st;
    return block;
}

Status MemoFile::reset()
{
    // Reuses this file's own block size, not the default.
    return initialize(*m_file, m_blockSize);
}

} // namespace store
