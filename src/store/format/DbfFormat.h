#pragma once

#include "store/CoreTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// One column of a table as its field descriptor states it.
struct FieldDef
{
    std::string name; // upper case, at most 10 characters
    char type = 'C';  // C N F D L M (others kept as raw bytes)
    std::uint8_t length = 0;
    std::uint8_t decimals = 0;
    std::uint32_t offset = 0; // position inside the record (the deletion flag is byte 0)
    std::uint8_t flags = 0;   // VFP field flags, kept as found
};

// The 32-byte table header plus the field descriptors.
struct DbfHeader
{
    std::uint8_t version = 0x03;
    // Last update as stored: year byte, month, day. See dbfYearFromByte/dbfYearByte.
    std::uint8_t updateYear = 0, updateMonth = 0, updateDay = 0;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t flags = 0;    // 0x01 structural CDX, 0x02 memo (VFP)
    std::uint8_t codePage = 0; // 0x03 = 1252; 0x00 is read as 1252 too
    std::vector<FieldDef> fields;

    bool isVfp() const { return version == 0x30 || version == 0x31 || version == 0x32; }
    bool hasMemoFile() const;
    // Expected file size: header, records, and the 0x1A end byte.
    std::uint64_t expectedFileSize() const
    {
        return std::uint64_t(headerLength) + std::uint64_t(recordCount) * recordLength + 1;
    }
};

inline constexpr std::uint8_t kDbfFlagStructuralCdx = 0x01;
inline constexpr std::uint8_t kDbfFlagMemo = 0x02;
inline constexpr char kRecordLive = ' ';
inline constexpr char kRecordDeleted = '*';
inline constexpr std::uint8_t kDbfEndOfFile = 0x1A;

// Reads the first 32 bytes to learn the header length. REQUIRES: bytes.size() >= 32.
// Corruption when the fixed header is impossible.
Result<std::uint16_t> dbfHeaderLength(std::span<const std::uint8_t> bytes,
                                      const std::string &fileName);

// Decodes the whole header (`bytes` = the first headerLength bytes of the file) and checks
// it: known version, field types, lengths, offsets summing to the record length, a 0x0D
// terminator. fileSize is used to check the record count against the file (a table
// shorter than its header claims is Corruption naming the offset where data ends).
Result<DbfHeader> decodeDbfHeader(std::span<const std::uint8_t> bytes,
                                  std::uint64_t fileSize,
                                  const std::string &fileName);

// Header bytes for a header whose fields have name/type/length/decimals set: fills in the
// field offsets, the record and header lengths (VFP: 296 + 32n; others 34 + 32n, the 0x0D
// terminator followed by one 0x00) and returns exactly headerLength bytes.
std::vector<std::uint8_t> encodeDbfHeader(DbfHeader &header);

// Only the first 32 bytes (for count/date updates in place).
void encodeDbfFixedHeader(const DbfHeader &header, std::uint8_t out[32]);

// Year byte rules: year - 1900 for 0x03/0xF5, year % 100 for VFP tables.
std::uint8_t dbfYearByte(std::uint8_t version, int year);
int dbfYearFromByte(std::uint8_t yearByte);

// ---- field values -------------------------------------------------------------------
// Every encoder writes exactly `width` bytes; every decoder takes the field's raw bytes.

// UTF-8 in, 1252 bytes out, space padded; a longer text is cut to `width` characters.
std::string encodeCharacter(std::string_view utf8, std::size_t width);
// 1252 bytes in, UTF-8 out, untrimmed; NUL bytes read as spaces.
std::string decodeCharacter(std::string_view bytes);

struct NumericValue
{
    enum class Kind { Value, Blank, Unknown }; // Unknown: asterisks or unreadable text
    Kind kind = Kind::Blank;
    double value = 0; // 0 for Blank/Unknown
};
// Right-aligned, rounded half away from zero to `decimals`; -0 written as 0.
// nullopt when the value does not fit the width (never written as another value).
std::optional<std::string> encodeNumeric(double value, int width, int decimals);
std::string encodeBlankNumeric(int width); // all spaces
NumericValue decodeNumeric(std::string_view bytes);

std::string encodeDate(const Date &date); // "yyyymmdd" or 8 spaces
// Blank, "00000000" and NUL bytes give the empty date; nullopt for text that is no date.
std::optional<Date> decodeDate(std::string_view bytes);

// 'T' / 'F'; nullopt (not set) writes a space.
std::string encodeLogical(std::optional<bool> value);
// T t Y y true; F f N n false; anything else not set.
std::optional<bool> decodeLogical(std::string_view bytes);

// Memo block pointer: width 10 = ASCII right-aligned (0 = ten spaces), width 4 = LE binary.
std::string encodeMemoPointer(std::uint32_t block, int width);
// nullopt for a pointer that is neither blank nor digits (width 10).
std::optional<std::uint32_t> decodeMemoPointer(std::string_view bytes);

} // namespace store
