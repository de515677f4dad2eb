#pragma once

#include "store/CoreTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace store {

// The first 8 bytes of an .FPT (big-endian). Bytes 8..511 are not ours: keep them.
struct FptHeader
{
    std::uint32_t nextFree = 0;  // first block beyond the used area
    std::uint32_t blockSize = 0; // bytes per block
};

inline constexpr std::uint32_t kFptHeaderSize = 512;
inline constexpr std::uint32_t kFptDefaultBlockSize = 64;
inline constexpr std::uint32_t kFptTypeText = 1;

// REQUIRES: bytes.size() >= 8. Corruption for block size 0 or a next-free block inside
// the header, naming the file and offset.
Result<FptHeader> decodeFptHeader(std::span<const std::uint8_t> bytes,
                                  std::uint64_t fileSize,
                                  const std::string &fileName);
// Writes the 8 header bytes (block size as 2 zero bytes + BE uint16 when < 65536).
void encodeFptHeader(const FptHeader &header, std::uint8_t out[8]);

// First block after the 512-byte header for a block size.
std::uint32_t fptFirstDataBlock(std::uint32_t blockSize);
// Blocks occupied by a memo of `length` data bytes.
std::uint32_t fptBlocksFor(std::uint32_t length, std::uint32_t blockSize);

struct FptBlockHeader
{
    std::uint32_t type = kFptTypeText;
    std::uint32_t length = 0;
};
FptBlockHeader decodeFptBlockHeader(const std::uint8_t bytes[8]);
void encodeFptBlockHeader(const FptBlockHeader &header, std::uint8_t out[8]);

} // namespace store
