#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Fixed-width integers in the byte orders the files use: DBF and CDX headers little-endian,
// FPT and CDX interior entries big-endian.
namespace store::bytes {

inline std::uint16_t getLe16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t getLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
           | std::uint32_t(p[3]) << 24;
}

inline std::uint32_t getBe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8
           | std::uint32_t(p[3]);
}

inline void putLe16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

inline void putLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline void putBe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[3 - i] = std::uint8_t(v >> (8 * i));
}

inline std::uint64_t getLe64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline void putLe64(std::uint8_t *p, std::uint64_t v)
{
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

namespace detail {
// N bytes at the start and N at the end, overlapping in the middle: any 2N >= n >= N.
template<std::size_t N>
inline void copyEnds(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
    std::uint8_t head[N], tail[N]; // both loaded before either is stored
    std::memcpy(head, src, N);
    std::memcpy(tail, src + n - N, N);
    std::memcpy(dst, head, N);
    std::memcpy(dst + n - N, tail, N);
}
} // namespace detail

// Copies n bytes (keys, rows) without a call for the short lengths the engine copies most:
// a call to memcpy costs more than the copy there.
inline void copyShort(std::uint8_t *dst, const std::uint8_t *src, std::size_t n)
{
    if (n >= 8) {
        if (n <= 16)
            detail::copyEnds<8>(dst, src, n);
        else if (n <= 32)
            detail::copyEnds<16>(dst, src, n);
        else if (n <= 64)
            detail::copyEnds<32>(dst, src, n);
        else
            std::memcpy(dst, src, n);
    } else if (n >= 4) {
        detail::copyEnds<4>(dst, src, n);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }
}

} // namespace store::bytes
