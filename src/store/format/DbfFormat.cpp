/*
 * Reads and writes the header of a DBF table, and converts single field values between their
 * fixed-width stored text and program values. decodeDbfHeader checks the version byte, the header
 * and record lengths, each field descriptor, and the record count against the file size; it
 * computes field offsets itself. encodeDbfHeader first recomputes the offsets, lengths and the
 * memo flag or version byte on the header it is given, then lays out the bytes. The per-type
 * codecs handle character text (Windows-1252 on disk, UTF-8 in memory), right-aligned numbers,
 * dates, logicals and memo block pointers. The value decoders report blank or unreadable values
 * instead of failing.
 */
#include "store/format/DbfFormat.h"
#include "store/format/ByteOrder.h"

#include "store/format/Codepage.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace store {

namespace {

constexpr std::size_t kFixedHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::uint8_t kHeaderTerminator = 0x0D;
// VFP headers reserve this many bytes after the descriptor terminator; decodeDbfHeader requires
// them and encodeDbfHeader leaves them zero.
constexpr std::size_t kVfpBacklinkSize = 263;
// The widest numeric or float field checkDescriptor accepts.
constexpr int kMaxNumericWidth = 20;

// The versions dbfHeaderLength accepts; any other first byte is Corruption at offset 0.
bool isKnownVersion(std::uint8_t v)
{
    switch (v) {
    case 0x03: // no memo
    case 0xF5: // FoxPro 2.x with FPT
    case 0x30: // VFP
    case 0x31: // VFP with autoincrement
    case 0x32: // VFP with varchar/varbinary
    case 0x83: // dBASE III with DBT (read only)
    case 0x8B: // dBASE IV with DBT (read only)
        return true;
    default:
        return false;
    }
}

// VFP versions add the backlink area, descriptor offsets and field flags, and store a two-digit
// year byte.
bool isVfpVersion(std::uint8_t v)
{
    return v == 0x30 || v == 0x31 || v == 0x32;
}

bool isKnownType(char t)
{
    // FoxPro 2.x types, then the ones VFP added ('0' is the hidden _NullFlags column).
    static constexpr std::string_view kTypes = "CNFDLMG"
                                               "BIYTPWVQ0";
    return kTypes.find(t) != std::string_view::npos;
}

// Types checkDescriptor sizes as memo pointers (4 or 10 bytes); any one of them makes hasMemoFile
// true.
bool isMemoType(char t)
{
    return t == 'M' || t == 'G' || t == 'W';
}

std::string hexByte(std::uint8_t b)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

// Shows a printable type byte as 'X' (0x58) and any other byte in hex alone, for error messages.
std::string printableType(char t)
{
    const auto b = std::uint8_t(t);
    if (b >= 0x20 && b < 0x7F)
        return std::string("'") + t + "' (" + hexByte(b) + ")";
    return hexByte(b);
}

// For example, 65 bytes for a non-VFP table and 328 for a VFP one.
std::size_t minimumHeaderLength(std::uint8_t version)
{
    // Fixed header, at least one descriptor, the terminator, and VFP's backlink area.
    return kFixedHeaderSize + kDescriptorSize + 1 + (isVfpVersion(version) ? kVfpBacklinkSize : 0);
}

// Checks only the length and decimals, and only per type; errors point at byte 16 or 17 of the
// descriptor. Example: N with width 5 and 2 decimals passes, while width 2 with 2 decimals fails
// because decimals must be fewer than the width.
Status checkDescriptor(const FieldDef &f, std::size_t pos, const std::string &fileName)
{
    const std::uint64_t lengthAt = pos + 16;
    const std::uint64_t decimalsAt = pos + 17;
    if (f.length == 0)
        return Status::corruption(fileName, lengthAt, "field " + f.name + " has length 0");
    switch (f.type) {
    case 'N':
    case 'F':
        if (f.length > kMaxNumericWidth)
            return Status::corruption(fileName,
                                      lengthAt,
                                      "numeric field " + f.name + " is " + std::to_string(f.length)
                                          + " bytes wide (at most 20)");
        if (f.decimals >= f.length)
            return Status::corruption(fileName,
                                      decimalsAt,
                                      "numeric field " + f.name + " has "
                                          + std::to_string(f.decimals) + " decimals in a width of "
                                          + std::to_string(f.length));
        break;
    case 'D':
        if (f.length != 8)
            return Status::corruption(fileName,
                                      lengthAt,
                                      "date field " + f.name + " is " + std::to_string(f.length)
                                          + " bytes wide, not 8");
        break;
    case 'L':
        if (f.length != 1)
            return Status::corruption(fileName,
                                      lengthAt,
                                      "logical field " + f.name + " is " + std::to_string(f.length)
                                          + " bytes wide, not 1");
        break;
    case 'M':
    case 'G':
    case 'W':
        if (f.length != 4 && f.length != 10)
            return Status::corruption(fileName,
                                      lengthAt,
                                      "memo field " + f.name + " is " + std::to_string(f.length)
                                          + " bytes wide, not 4 or 10");
        break;
    default:
        break;
    }
    return Status::ok();
}

// Rounds the decimal number digits x 10^(pointPos - digits.size()) to its first `keep`
// digits, half away from zero (the digits are the magnitude).
void roundDigits(std::string &digits, int &pointPos, int keep)
{
    // Example: digits "2675" with pointPos 1 is 2.675; keep 3 looks at the '5', cuts to "267" and
    // rounds up to "268", which is 2.68. Digits "995" with keep 2 carry through both nines to
    // "00", so a '1' goes in front and pointPos becomes 2, giving 10.0.
    if (keep >= int(digits.size()))
        return;
    if (keep < 0) {
        // Even the first kept position lies left of every digit: the value rounds to 0.
        digits.assign(1, '0');
        pointPos = 1;
        return;
    }
    // With keep 0 only the first digit decides: 0.005 (digits "5", pointPos -2) becomes "1" with
    // pointPos -1, which is 0.01.
    const bool up = digits[std::size_t(keep)] >= '5';
    digits.resize(std::size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[std::size_t(i)] == '9')
            digits[std::size_t(i--)] = '0';
        if (i >= 0) {
            ++digits[std::size_t(i)];
        } else {
            digits.insert(digits.begin(), '1');
            ++pointPos;
        }
    }
    // Rounding down with keep 0 leaves no digits (0.004 to two decimals); that is written as a
    // single 0 with pointPos 1.
    if (digits.empty()) {
        digits.assign(1, '0');
        pointPos = 1;
    }
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\0';
}

// Both spaces and NULs count as blank, so a field filled with either one trims to empty.
std::string_view trimBlanks(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlankByte(s[b]))
        ++b;
    while (e > b && isBlankByte(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// The FoxPro 2.x and dBASE memo versions always have a memo file, and VFP marks it with the header
// flag. Otherwise any memo-type field means there is one.
bool DbfHeader::hasMemoFile() const
{
    if (version == 0xF5 || version == 0x83 || version == 0x8B)
        return true;
    if (isVfp() && (flags & kDbfFlagMemo))
        return true;
    return std::any_of(
        fields.begin(), fields.end(), [](const FieldDef &f) { return isMemoType(f.type); });
}

Result<std::uint16_t> dbfHeaderLength(std::span<const std::uint8_t> bytes,
                                      const std::string &fileName)
{
    // Reads only the first 32 bytes, which the caller must supply.
    assert(bytes.size() >= kFixedHeaderSize);
    const std::uint8_t version = bytes[0];
    if (!isKnownVersion(version))
        return Status::corruption(fileName, 0, "unknown table version byte " + hexByte(version));
    const std::uint16_t headerLength = bytes::getLe16(&bytes[8]);
    if (headerLength < minimumHeaderLength(version))
        return Status::corruption(fileName,
                                  8,
                                  "header length " + std::to_string(headerLength)
                                      + " leaves no room for a field descriptor");
    const std::uint16_t recordLength = bytes::getLe16(&bytes[10]);
    // Two bytes is the least: byte 0 of each record comes before the first field, and that field
    // needs at least one byte.
    if (recordLength < 2)
        return Status::corruption(fileName,
                                  10,
                                  "record length " + std::to_string(recordLength)
                                      + " leaves no room for a field");
    return headerLength;
}

Result<DbfHeader> decodeDbfHeader(std::span<const std::uint8_t> bytes,
                                  std::uint64_t fileSize,
                                  const std::string &fileName)
{
    if (bytes.size() < kFixedHeaderSize)
        return Status::corruption(fileName,
                                  bytes.size(),
                                  "file too short for a table header ("
                                      + std::to_string(bytes.size()) + " bytes)");
    // The version and lengths are checked before anything else is read, so the positions used
    // below can rely on a valid header length.
    auto length = dbfHeaderLength(bytes.first(kFixedHeaderSize), fileName);
    if (!length)
        return length.status();

    DbfHeader h;
    h.version = bytes[0];
    h.updateYear = bytes[1];
    h.updateMonth = bytes[2];
    h.updateDay = bytes[3];
    h.recordCount = bytes::getLe32(&bytes[4]);
    h.headerLength = *length;
    h.recordLength = bytes::getLe16(&bytes[10]);
    h.flags = bytes[28];
    h.codePage = bytes[29];

    // The header must fit both in the file and in the caller's buffer; a short buffer is reported
    // where it ends.
    if (h.headerLength > fileSize)
        return Status::corruption(fileName,
                                  8,
                                  "header length " + std::to_string(h.headerLength)
                                      + " runs past the end of the file ("
                                      + std::to_string(fileSize) + " bytes)");
    if (bytes.size() < h.headerLength)
        return Status::corruption(fileName,
                                  bytes.size(),
                                  "header cut short: " + std::to_string(bytes.size()) + " of "
                                      + std::to_string(h.headerLength) + " bytes");

    // Field descriptors run until a slot starting with 0x0D. The displacement stored in
    // each descriptor is not trusted (0x03/0xF5 writers leave it 0): offsets are the
    // running sum of the lengths.
    const std::size_t end = h.headerLength;
    std::size_t pos = kFixedHeaderSize;
    // Offsets start at 1 because byte 0 of each record comes before the first field.
    std::uint32_t offset = 1;
    for (;;) {
        // Each slot must hold either the terminator or a whole descriptor before headerLength.
        // Running out first is Corruption, so nothing is read past the header.
        if (pos >= end || (bytes[pos] != kHeaderTerminator && pos + kDescriptorSize > end))
            return Status::corruption(fileName,
                                      pos,
                                      "header length " + std::to_string(h.headerLength)
                                          + " ends before the field descriptor terminator");
        if (bytes[pos] == kHeaderTerminator)
            break;
        const std::uint8_t *d = &bytes[pos];
        FieldDef f;
        // The name takes up to 11 bytes and ends at the first NUL.
        const auto *nameEnd = std::find(d, d + 11, std::uint8_t(0));
        f.name.assign(d, nameEnd);
        if (f.name.empty())
            return Status::corruption(fileName, pos, "field descriptor without a name");
        f.type = char(d[11]);
        if (!isKnownType(f.type))
            return Status::corruption(fileName,
                                      pos + 11,
                                      "field " + f.name + " has unknown type "
                                          + printableType(f.type));
        f.length = d[16];
        f.decimals = d[17];
        f.flags = d[18];
        f.offset = offset;
        // A bad length or decimal count stops decoding before it is added to the running offset.
        STORE_RETURN_IF_ERROR(checkDescriptor(f, pos, fileName));
        offset += f.length;
        h.fields.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (h.fields.empty())
        return Status::corruption(fileName, pos, "table has no field descriptors");
    // pos is at the terminator here, so a VFP header needs that byte plus 263 backlink bytes
    // before headerLength.
    if (h.isVfp() && pos + 1 + kVfpBacklinkSize > end)
        return Status::corruption(fileName,
                                  pos,
                                  "header length " + std::to_string(h.headerLength)
                                      + " leaves no room for the backlink area");
    // The record length must equal 1 plus the sum of the field lengths exactly: fields of 10, 8
    // and 1 bytes need 20.
    if (offset != h.recordLength)
        return Status::corruption(fileName,
                                  10,
                                  "field lengths sum to " + std::to_string(offset)
                                      + " bytes but the record length is "
                                      + std::to_string(h.recordLength));

    // A missing end byte or trailing bytes are fine; missing records are not.
    const std::uint64_t dataEnd
        = std::uint64_t(h.headerLength) + std::uint64_t(h.recordCount) * h.recordLength;
    // This sum is done in 64 bits because 2^32 - 1 records of up to 65535 bytes would overflow 32.
    // Missing records are Corruption, reported at the file's end.
    if (dataEnd > fileSize)
        return Status::corruption(fileName,
                                  fileSize,
                                  "data ends at byte " + std::to_string(fileSize) + " but "
                                      + std::to_string(h.recordCount) + " records need "
                                      + std::to_string(dataEnd));
    return h;
}

void encodeDbfFixedHeader(const DbfHeader &header, std::uint8_t out[32])
{
    // Bytes not set below, such as the reserved ranges, are written as zero.
    std::fill(out, out + kFixedHeaderSize, std::uint8_t(0));
    out[0] = header.version;
    out[1] = header.updateYear;
    out[2] = header.updateMonth;
    out[3] = header.updateDay;
    bytes::putLe32(out + 4, header.recordCount);
    bytes::putLe16(out + 8, header.headerLength);
    bytes::putLe16(out + 10, header.recordLength);
    out[28] = header.flags;
    out[29] = header.codePage;
}

// Rewrites header in place (memo indication, every offset, recordLength and headerLength), so
// afterwards it matches the returned bytes. Names of 1 to 10 bytes and nonzero lengths are
// asserted, not reported.
std::vector<std::uint8_t> encodeDbfHeader(DbfHeader &header)
{
    assert(!header.fields.empty());
    const bool hasMemo = std::any_of(header.fields.begin(),
                                     header.fields.end(),
                                     [](const FieldDef &f) { return isMemoType(f.type); });
    const bool vfp = header.isVfp();
    if (vfp) {
        // VFP keeps its version byte and marks memo presence only through kDbfFlagMemo.
        header.flags = hasMemo ? (header.flags | kDbfFlagMemo) : (header.flags & ~kDbfFlagMemo);
    } else {
        // FoxPro 2.x style: memo presence is the version byte, never flag 0x02.
        header.version = hasMemo ? 0xF5 : 0x03;
        header.flags &= ~kDbfFlagMemo;
    }

    std::uint32_t offset = 1;
    for (FieldDef &f : header.fields) {
        assert(f.length > 0);
        f.offset = offset;
        offset += f.length;
    }
    assert(offset <= 0xFFFF);
    header.recordLength = std::uint16_t(offset);
    const std::size_t n = header.fields.size();
    // Non-VFP headers end with one extra byte after the terminator. Example: three fields give 32
    // + 96 + 1 + 1 = 130 bytes, or 32 + 96 + 1 + 263 = 392 for VFP.
    const std::size_t headerLength
        = kFixedHeaderSize + kDescriptorSize * n + 1 + (vfp ? kVfpBacklinkSize : 1);
    assert(headerLength <= 0xFFFF);
    header.headerLength = std::uint16_t(headerLength);

    // The vector starts zeroed, so names come out NUL-padded and the reserved descriptor bytes and
    // backlink area stay zero.
    std::vector<std::uint8_t> out(headerLength, 0);
    encodeDbfFixedHeader(header, out.data());
    for (std::size_t i = 0; i < n; ++i) {
        const FieldDef &f = header.fields[i];
        assert(!f.name.empty() && f.name.size() <= 10);
        std::uint8_t *d = &out[kFixedHeaderSize + kDescriptorSize * i];
        std::copy(f.name.begin(), f.name.end(), d);
        d[11] = std::uint8_t(f.type);
        // The descriptor offset and field flags are written only for VFP; other versions leave
        // them zero, and decodeDbfHeader recomputes offsets in every case.
        if (vfp) {
            bytes::putLe32(d + 12, f.offset);
            d[18] = f.flags;
        }
        d[16] = f.length;
        d[17] = f.decimals;
    }
    // The terminator goes right after the last descriptor; the zero byte or the backlink area
    // follows it.
    out[kFixedHeaderSize + kDescriptorSize * n] = kHeaderTerminator;
    return out;
}

std::uint8_t dbfYearByte(std::uint8_t version, int year)
{
    // VFP stores two digits (2024 gives 24, and the +100 keeps a negative remainder in range).
    // Other versions store years since 1900, clamped to 0..255 (2024 gives 124).
    if (isVfpVersion(version))
        return std::uint8_t(((year % 100) + 100) % 100);
    return std::uint8_t(std::clamp(year - 1900, 0, 255));
}

int dbfYearFromByte(std::uint8_t yearByte)
{
    // Bytes from 100 up are years since 1900 (124 is 2024); lower bytes are two-digit years, so 24
    // is 2024 and 95 is 1995.
    if (yearByte >= 100)
        return 1900 + yearByte;
    // Two-digit years (VFP, some dBASE writers): 80..99 are the last century.
    return yearByte < 80 ? 2000 + yearByte : 1900 + yearByte;
}

std::string encodeCharacter(std::string_view utf8, std::size_t width)
{
    // 1252 has one byte per character, so cutting bytes cuts whole characters.
    std::string out = utf8ToCp1252(utf8);
    // Shorter text is padded with spaces and longer text is cut at width bytes.
    out.resize(width, ' ');
    return out;
}

std::string decodeCharacter(std::string_view bytes)
{
    std::string s(bytes);
    // NULs read as spaces, so a field left unset decodes like a blank one.
    std::replace(s.begin(), s.end(), '\0', ' ');
    return cp1252ToUtf8(s);
}

std::optional<std::string> encodeNumeric(double value, int width, int decimals)
{
    assert(width > 0 && decimals >= 0);
    if (!std::isfinite(value))
        return std::nullopt;

    // Whole amounts (the usual case) need no decimal rounding: write the digits directly.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        // The fast path is exact for whole values below 1e15, which convert to long long exactly.
        // Digits are built right to left: -42 in width 8 with 2 decimals becomes "-42.00", written
        // as "  -42.00".
        long long whole = static_cast<long long>(value);
        const bool negative = whole < 0;
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(whole)
                                                : static_cast<unsigned long long>(whole);
        char buf[48];
        char *end = buf + sizeof buf;
        char *p = end;
        // Capped at 20 so the zeros stay inside buf; more decimals are rejected just below.
        for (int i = 0; i < decimals && i < 20; ++i)
            *--p = '0';
        if (decimals > 0)
            *--p = '.';
        do {
            *--p = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (negative)
            *--p = '-';
        const std::size_t length = std::size_t(end - p);
        // A field never holds a clipped number: text wider than width gives nullopt.
        if (decimals > 20 || length > std::size_t(width))
            return std::nullopt;
        std::string out(std::size_t(width), ' ');
        std::memcpy(out.data() + (std::size_t(width) - length), p, length);
        return out;
    }

    // The shortest decimal text that reads back as this double: 2.675 is "2.675", not the
    // binary 2.67499999999999982236431605997495353221893310546875.
    char buf[64];
    const auto result
        = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    assert(result.ec == std::errc());
    const std::string_view text(buf, std::size_t(result.ptr - buf));
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c != '.')
            digits += c;
    int exponent = 0;
    // from_chars rejects a leading '+', so it is skipped. Example: 2.675 formats as "2.675e+00",
    // giving digits "2675", exponent 0 and pointPos 1. The sign is handled separately because the
    // magnitude was formatted.
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+'), text.end(), exponent);
    int pointPos = exponent + 1; // digits before the decimal point

    // Digits past the 15th significant one are binary noise from arithmetic
    // (1.15 * 3 = 3.4499999999999997); drop them first unless the field keeps them.
    const int keep = pointPos + decimals;
    // Example: 1.15 * 3 with one decimal gives digits "34499999999999997", pointPos 1 and keep 2.
    // Rounding to 15 digits first gives "345000000000000" and then "35", written as 3.5; rounding
    // the 17 digits straight to 2 would give 3.4.
    if (int(digits.size()) > 15 && keep < 15)
        roundDigits(digits, pointPos, 15);
    roundDigits(digits, pointPos, pointPos + decimals);

    // A value that rounds to zero is written without a minus sign.
    const bool isZero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
    // digitAt returns '0' before the first digit and past the last, which supplies leading zeros
    // after the point and trailing zeros. Example: 0.05 with 2 decimals has digits "5" and
    // pointPos -1, so the output is "0", '.', digitAt(-1) = '0' and digitAt(0) = '5', giving
    // "0.05".
    const auto digitAt
        = [&](int i) { return i >= 0 && i < int(digits.size()) ? digits[std::size_t(i)] : '0'; };
    std::string out;
    if (std::signbit(value) && !isZero)
        out += '-';
    if (pointPos <= 0 || isZero) {
        out += '0';
    } else {
        for (int i = 0; i < pointPos; ++i)
            out += digitAt(i);
    }
    if (decimals > 0) {
        out += '.';
        for (int i = 0; i < decimals; ++i)
            out += isZero ? '0' : digitAt(pointPos + i);
    }
    // Text wider than the field gives nullopt, as in the fast path.
    if (out.size() > std::size_t(width))
        return std::nullopt;
    out.insert(0, std::size_t(width) - out.size(), ' ');
    return out;
}

std::string encodeBlankNumeric(int width)
{
    assert(width > 0);
    return std::string(std::size_t(width), ' ');
}

// Blank when only spaces or NULs are present. Unknown when there is no digit, or any character
// other than one leading sign, digits and one point. Otherwise Value.
NumericValue decodeNumeric(std::string_view bytes)
{
    const std::string_view s = trimBlanks(bytes);
    if (s.empty())
        return {NumericValue::Kind::Blank, 0};
    const NumericValue unknown{NumericValue::Kind::Unknown, 0};

    std::size_t i = 0;
    if (s[i] == '-' || s[i] == '+')
        ++i;
    const std::size_t numberStart = i;
    int digitCount = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9')
            ++digitCount;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return unknown; // asterisks, inner blanks, exponents, anything else
    }
    if (digitCount == 0)
        return unknown;

    double value = 0;
    // Skips a leading '+', which from_chars rejects, but keeps a '-'.
    const char *first = s.data() + (s[0] == '+' ? numberStart : 0);
    const auto result = std::from_chars(first, s.data() + s.size(), value);
    // The whole trimmed text must be consumed by the parse.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size())
        return unknown;
    if (value == 0)
        value = 0; // "-0.00" reads as plain 0
    return {NumericValue::Kind::Value, value};
}

std::string encodeDate(const Date &date)
{
    return date.dtos();
}

std::optional<Date> decodeDate(std::string_view bytes)
{
    return Date::fromDtos(bytes);
}

// An unset logical is stored as a single space.
std::string encodeLogical(std::optional<bool> value)
{
    if (!value)
        return " ";
    return *value ? "T" : "F";
}

std::optional<bool> decodeLogical(std::string_view bytes)
{
    // Only the first byte matters; a blank or any unlisted byte gives nullopt.
    if (bytes.empty())
        return std::nullopt;
    switch (bytes[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default:
        return std::nullopt;
    }
}

std::string encodeMemoPointer(std::uint32_t block, int width)
{
    assert(width == 10 || width == 4);
    // Four-byte pointers hold the block number as binary little-endian.
    if (width == 4) {
        std::string out(4, '\0');
        for (int i = 0; i < 4; ++i)
            out[std::size_t(i)] = char(std::uint8_t(block >> (8 * i)));
        return out;
    }
    // Ten-byte pointers are decimal text right-aligned in spaces, and block 0 is all spaces.
    // Example: block 123 is seven spaces followed by "123".
    if (block == 0)
        return std::string(10, ' ');
    std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

std::optional<std::uint32_t> decodeMemoPointer(std::string_view bytes)
{
    // Four bytes are read as binary and anything else as decimal text. Blank text reads as 0
    // because no digit is seen, which matches what encodeMemoPointer writes for block 0.
    if (bytes.size() == 4)
        return bytes::getLe32(reinterpret_cast<const std::uint8_t *>(bytes.data()));
    const std::string_view s = trimBlanks(bytes);
    std::uint64_t block = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        block = block * 10 + std::uint64_t(c - '0');
        // Checked after every digit, so block stays below 2^32 before the next multiply by 10 and
        // cannot overflow.
        if (block > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return std::uint32_t(block);
}

} // namespace store
