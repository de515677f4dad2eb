/*
 * Encodes and decodes the big-endian fixed parts of a FoxPro-style memo file: the 8 leading header
 * bytes (next free block and block size) and the 8-byte header at the start of each memo block. It
 * also does the block arithmetic. decodeFptHeader checks the next-free block against
 * fptFirstDataBlock. fptBlocksFor counts a memo's 8-byte block header as part of its size.
 */
#include "store/format/FptFormat.h"
#include "store/format/ByteOrder.h"

#include <cassert>

namespace store {

Result<FptHeader> decodeFptHeader(std::span<const std::uint8_t> bytes,
                                  std::uint64_t fileSize,
                                  const std::string &fileName)
{
    assert(bytes.size() >= 8);
    // A file shorter than 512 bytes is rejected before any field is read, whatever the first 8
    // bytes hold.
    if (fileSize < kFptHeaderSize)
        return Status::corruption(fileName,
                                  fileSize,
                                  "memo file ends at byte " + std::to_string(fileSize)
                                      + ", inside its 512-byte header");
    FptHeader h;
    h.nextFree = bytes::getBe32(&bytes[0]);
    // Bytes 4-5 are unused in the FoxPro layout; only 6-7 hold the block size.
    h.blockSize = std::uint32_t(bytes[6] << 8 | bytes[7]);
    if (h.blockSize == 0)
        return Status::corruption(fileName, 6, "memo block size is 0");
    const std::uint32_t first = fptFirstDataBlock(h.blockSize);
    // With block size 64 the first data block is 512/64 = 8, so a next-free value below 8 would
    // hand out blocks overlapping the header.
    if (h.nextFree < first)
        return Status::corruption(fileName,
                                  0,
                                  "next free memo block " + std::to_string(h.nextFree)
                                      + " lies inside the header (first data block "
                                      + std::to_string(first) + ")");
    return h;
}

void encodeFptHeader(const FptHeader &header, std::uint8_t out[8])
{
    // Only 16 bits are stored, so larger block sizes cannot round-trip; bytes 4-5 are always
    // written as zero.
    assert(header.blockSize > 0 && header.blockSize <= 0xFFFF);
    bytes::putBe32(out, header.nextFree);
    out[4] = 0;
    out[5] = 0;
    out[6] = std::uint8_t(header.blockSize >> 8);
    out[7] = std::uint8_t(header.blockSize);
}

std::uint32_t fptFirstDataBlock(std::uint32_t blockSize)
{
    assert(blockSize > 0);
    // Ceiling division done in 64 bits so a huge block size cannot overflow. Block size 100 gives
    // (512+99)/100 = 6, and block 6 starts at byte 600.
    return std::uint32_t((std::uint64_t(kFptHeaderSize) + blockSize - 1) / blockSize);
}

std::uint32_t fptBlocksFor(std::uint32_t length, std::uint32_t blockSize)
{
    assert(blockSize > 0);
    // The 8 added bytes are the block's type/length header. Length 100 with block size 64 gives
    // 108 bytes and 2 blocks; length 0 still takes 1 block.
    const std::uint64_t bytes = std::uint64_t(length) + 8;
    return std::uint32_t((bytes + blockSize - 1) / blockSize);
}

FptBlockHeader decodeFptBlockHeader(const std::uint8_t bytes[8])
{
    return {bytes::getBe32(bytes), bytes::getBe32(bytes + 4)};
}

void encodeFptBlockHeader(const FptBlockHeader &header, std::uint8_t out[8])
{
    bytes::putBe32(out, header.type);
    bytes::putBe32(out + 4, header.length);
}

} // namespace store
