/*
 * Tests the DBF format layer against eleven fixture tables and hand-built headers: the fixed
 * 32-byte header, the field descriptors, and the character, numeric, date, logical and
 * memo-pointer field encodings. Each fixture folder has a text dump listing header values, fields
 * and rows; the tests compare the decoder's result with it and expect re-encoding to give the same
 * bytes. decodeTable reads in two steps: the header length from the first 32 bytes, then that many
 * bytes together with the real file size. Damage tests expect every failure as a Corruption status
 * naming the file and the offset blamed.
 */
#include "store/format/Codepage.h"
#include "store/format/DbfFormat.h"

#include "FixtureDump.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

using namespace store;

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    // Binary mode keeps bytes such as 0x0D and 0x1A unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes a whole table file the way the engine does: the fixed header first, then the
// full header.
Result<DbfHeader> decodeTable(const std::vector<std::uint8_t> &file, const std::string &name)
{
    // Below 32 bytes there is no header length to read, so the whole short file goes to
    // decodeDbfHeader, which reports where it ends; the 20-byte damage case expects offset 20.
    if (file.size() < 32)
        return decodeDbfHeader(file, file.size(), name);
    auto length = dbfHeaderLength(std::span(file).first(32), name);
    if (!length)
        return length.status();
    // Clamping to the file size lets a header length larger than the file still reach
    // decodeDbfHeader, which then blames the header length field at 8; passing the real file size
    // separately is what tells a cut file from a cut span.
    const std::size_t n = std::min<std::size_t>(*length, file.size());
    return decodeDbfHeader(std::span(file).first(n), file.size(), name);
}

std::string fieldBytes(const std::vector<std::uint8_t> &file,
                       const DbfHeader &h,
                       std::uint32_t recno,
                       const FieldDef &f)
{
    // Records are numbered from 1, and field offsets already count the deletion byte at offset 0.
    // For example, the first field of record 1 in Jugador.DBF starts at 258 + 0 * 65 + 1 = 259.
    const std::size_t at = h.headerLength + std::size_t(recno - 1) * h.recordLength + f.offset;
    return std::string(file.begin() + long(at), file.begin() + long(at + f.length));
}

// Pairs the path of a fixture table file with the dump entry describing it.
struct FixtureTable
{
    std::filesystem::path dbf;
    fixturedump::Table dump;
};

std::vector<FixtureTable> fixtureTables()
{
    std::vector<FixtureTable> out;
    // Each folder has one dump file beside it listing its tables; the table files sit in the
    // folder under the names the dump gives.
    for (const char *folder : {"club1", "big20k"}) {
        const auto dir = testsupport::fixturesDir();
        for (auto &t : fixturedump::readDump(dir / (std::string(folder) + ".dump.txt")))
            out.push_back({dir / folder / t.name, std::move(t)});
    }
    return out;
}

const std::vector<FixtureTable> &allFixtureTables()
{
    // Built on first use and shared by every test that calls it, so the dumps are parsed once per
    // test run.
    static const std::vector<FixtureTable> tables = fixtureTables();
    return tables;
}

} // namespace

// ---- headers of real tables ----------------------------------------------------------------

TEST(DbfHeader, DecodesEveryFixtureTableAsTheRuntimeReadsIt)
{
    const auto &tables = allFixtureTables();
    ASSERT_EQ(tables.size(), 11u); // ten club tables and the big games table
    for (const auto &[path, dump] : tables) {
        SCOPED_TRACE(dump.name);
        const auto file = readFile(path);
        ASSERT_FALSE(file.empty());
        const auto h = decodeTable(file, dump.name);
        ASSERT_TRUE(h.isOk()) << h.status().toString();
        // Only dumps that record the version also carry flags and code page, so those three are
        // compared together.
        if (dump.version) {
            EXPECT_EQ(h->version, *dump.version);
            EXPECT_EQ(h->flags, *dump.flags);
            EXPECT_EQ(h->codePage, *dump.codePage);
        }
        EXPECT_EQ(h->recordCount, dump.recordCount);
        EXPECT_EQ(h->headerLength, dump.headerLength);
        EXPECT_EQ(h->recordLength, dump.recordLength);
        EXPECT_EQ(h->hasMemoFile(), dump.fptBlockSize.has_value());
        // The expected size is header plus records plus one end byte, and the fixtures are written
        // with that byte; for Jugador.DBF that is 258 + 16 * 65 + 1 = 1299.
        EXPECT_EQ(h->expectedFileSize(), file.size());
        ASSERT_EQ(h->fields.size(), dump.fields.size());
        // Byte 0 of each record is the deletion flag, so the first field starts at 1 and each
        // following field starts right after the previous one, without gaps.
        std::uint32_t offset = 1;
        for (std::size_t i = 0; i < dump.fields.size(); ++i) {
            EXPECT_EQ(h->fields[i].name, dump.fields[i].name);
            EXPECT_EQ(h->fields[i].type, dump.fields[i].type);
            EXPECT_EQ(h->fields[i].length, dump.fields[i].length);
            EXPECT_EQ(h->fields[i].decimals, dump.fields[i].decimals);
            EXPECT_EQ(h->fields[i].offset, offset);
            offset += h->fields[i].length;
        }
    }
}

TEST(DbfHeader, ReencodingAFixtureHeaderGivesTheSameBytes)
{
    // The fixtures come from a FoxPro-2-style writer: zero displacements, "0D 00" ending.
    for (const auto &[path, dump] : allFixtureTables()) {
        SCOPED_TRACE(dump.name);
        const auto file = readFile(path);
        auto h = decodeTable(file, dump.name);
        ASSERT_TRUE(h.isOk()) << h.status().toString();
        // encodeDbfHeader takes the header by reference and sets values it derives; the worked
        // example below shows it setting version, header length, record length and offsets. It
        // runs on a copy so its record length can be compared with the decoded one.
        DbfHeader copy = *h;
        const auto bytes = encodeDbfHeader(copy);
        ASSERT_EQ(bytes.size(), h->headerLength);
        // Compared only against the start of the file; that the encoding is exactly headerLength
        // bytes is asserted just above.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin()));
        EXPECT_EQ(copy.recordLength, h->recordLength);
    }
}

TEST(DbfHeader, UpdateDateYearByte)
{
    // Fixture tables were written on 2026-12-13: 0x03/0xF5 store year - 1900.
    const auto file = readFile(testsupport::fixturesDir() / "club1" / "Textos.DBF");
    const auto h = decodeTable(file, "Textos.DBF");
    ASSERT_TRUE(h.isOk());
    EXPECT_EQ(dbfYearFromByte(h->updateYear), 2026);
    EXPECT_EQ(h->updateMonth, 12);
    EXPECT_EQ(h->updateDay, 13);

    // Versions 0x03 and 0xF5 store the year minus 1900, so 2026 gives 126 (0x7E). Version 0x30
    // stores the year minus 2000, so 2026 gives 26 and 2000 gives 0.
    EXPECT_EQ(dbfYearByte(0x03, 2026), 0x7E);
    EXPECT_EQ(dbfYearByte(0xF5, 2024), 0x7C);
    EXPECT_EQ(dbfYearByte(0x30, 2026), 0x1A);
    EXPECT_EQ(dbfYearByte(0x30, 2000), 0x00);
    // Reading takes no version, so the byte alone decides the century: here 0 and 26 read as
    // 2000-based years, while 85 and 124 read as 1900-based.
    EXPECT_EQ(dbfYearFromByte(0x7C), 2024);
    EXPECT_EQ(dbfYearFromByte(0x1A), 2026);
    EXPECT_EQ(dbfYearFromByte(0), 2000);
    EXPECT_EQ(dbfYearFromByte(85), 1985);
}

// ---- writing headers -----------------------------------------------------------------------

namespace {

// Builds the five-field table used by both worked examples: memoLength picks the memo pointer
// width, 10 for the text form and 4 for the binary form, and the header has one record, code page
// 0x03 and the structural CDX flag.
DbfHeader workedExampleHeader(std::uint8_t version, std::uint8_t memoLength)
{
    DbfHeader h;
    h.version = version;
    // Computed from the version passed in, before encodeDbfHeader may change it; for 0x03 turning
    // into 0xF5 both store the year minus 1900, so 2024 gives 124 either way.
    h.updateYear = dbfYearByte(version, 2024);
    h.updateMonth = 3;
    h.updateDay = 15;
    h.recordCount = 1;
    h.flags = kDbfFlagStructuralCdx;
    h.codePage = 0x03;
    h.fields = {{"ID", 'N', 4, 0},
                {"NAME", 'C', 10, 0},
                {"JOINED", 'D', 8, 0},
                {"ACTIVE", 'L', 1, 0},
                {"NOTES", 'M', memoLength, 0}};
    return h;
}

std::vector<std::uint8_t> descriptor(const char *name,
                                     char type,
                                     std::uint32_t displacement,
                                     std::uint8_t length,
                                     std::uint8_t decimals = 0)
{
    // Builds one expected 32-byte field descriptor: the name zero-padded from byte 0, the type at
    // 11, a little-endian 32-bit displacement at 12 to 15, the length at 16 and decimals at 17;
    // every other byte stays zero.
    std::vector<std::uint8_t> d(32, 0);
    std::copy(name, name + std::strlen(name), d.begin());
    d[11] = std::uint8_t(type);
    for (int i = 0; i < 4; ++i)
        d[12 + i] = std::uint8_t(displacement >> (8 * i));
    d[16] = length;
    d[17] = decimals;
    return d;
}

} // namespace

TEST(DbfHeader, EncodesTheFoxProWorkedExampleByteForByte)
{
    // Version is derived from the memo field even if the caller asked for 0x03.
    DbfHeader h = workedExampleHeader(0x03, 10);
    // Header length is 32 fixed bytes plus five 32-byte descriptors plus a two-byte ending, 32 +
    // 160 + 2 = 194 = 0xC2. The record is 1 + 4 + 10 + 8 + 1 + 10 = 34 bytes. NOTES starts at 1 +
    // 4 + 10 + 8 + 1 = 24.
    const auto bytes = encodeDbfHeader(h);

    std::vector<std::uint8_t> expected
        = {0xF5, 0x7C, 0x03, 0x0F, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x00, 0x22,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00};
    // Every displacement is zero in this style, unlike the VFP example below.
    for (const auto &d : {descriptor("ID", 'N', 0, 4),
                          descriptor("NAME", 'C', 0, 10),
                          descriptor("JOINED", 'D', 0, 8),
                          descriptor("ACTIVE", 'L', 0, 1),
                          descriptor("NOTES", 'M', 0, 10)})
        expected.insert(expected.end(), d.begin(), d.end());
    expected.push_back(0x0D);
    expected.push_back(0x00);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(h.version, 0xF5);
    EXPECT_EQ(h.headerLength, 0xC2);
    EXPECT_EQ(h.recordLength, 34);
    EXPECT_EQ(h.fields[4].offset, 24u);

    // The record of the example, built field by field.
    const std::string record
        = std::string(1, kRecordLive) + *encodeNumeric(7, 4, 0) + encodeCharacter("SMITH", 10)
          + encodeDate(Date::fromYmd(2024, 3, 15)) + encodeLogical(true) + encodeMemoPointer(8, 10);
    // The leading space is the live-record flag. The number is right-aligned in 4 places, the name
    // is space-padded to 10, and the text memo pointer is right-aligned in 10.
    EXPECT_EQ(record, "    7SMITH     20240315T         8");

    // And it reads back.
    std::vector<std::uint8_t> file = bytes;
    file.insert(file.end(), record.begin(), record.end());
    // With the end byte appended, the file is header + one record + one byte, the size
    // expectedFileSize has to report.
    file.push_back(kDbfEndOfFile);
    const auto back = decodeTable(file, "EXAMPLE.DBF");
    ASSERT_TRUE(back.isOk()) << back.status().toString();
    EXPECT_EQ(back->fields.size(), 5u);
    EXPECT_EQ(back->fields[4].offset, 24u);
    EXPECT_TRUE(back->hasMemoFile());
    EXPECT_EQ(back->expectedFileSize(), file.size());
}

TEST(DbfHeader, EncodesTheVfpWorkedExampleWithDisplacementsAndBacklink)
{
    // With a 4-byte memo pointer the record is 1 + 4 + 10 + 8 + 1 + 4 = 28 bytes. The header is 32
    // + 160 + 1 terminator + 263 zero bytes = 456 = 0x1C8; the zero bytes are checked below.
    DbfHeader h = workedExampleHeader(0x30, 4);
    h.fields[1].flags = 0x02; // nullable: kept as given
    const auto bytes = encodeDbfHeader(h);
    ASSERT_EQ(bytes.size(), 0x1C8u);
    const std::vector<std::uint8_t> fixed
        = {0x30, 0x18, 0x03, 0x0F, 0x01, 0x00, 0x00, 0x00, 0xC8, 0x01, 0x1C,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00};
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), bytes.begin()));
    // These descriptors carry each field's displacement in the record: NAME follows the flag byte
    // and the 4-byte ID, so 1 + 4 = 5. Byte 18 holds the field flags set above.
    auto name = descriptor("NAME", 'C', 5, 10);
    name[18] = 0x02;
    // Descriptor i starts at 32 + 32 * i: NAME (i = 1) at 64, NOTES (i = 4) at 160, and the single
    // terminator byte after five descriptors at 192.
    EXPECT_TRUE(std::equal(name.begin(), name.end(), bytes.begin() + 64));
    const auto notes = descriptor("NOTES", 'M', 24, 4);
    EXPECT_TRUE(std::equal(notes.begin(), notes.end(), bytes.begin() + 160));
    EXPECT_EQ(bytes[192], 0x0D);
    EXPECT_TRUE(std::all_of(bytes.begin() + 193, bytes.end(), [](auto b) { return b == 0; }));

    std::vector<std::uint8_t> file = bytes;
    // The binary pointer is little-endian, so block 8 is stored as 08 00 00 00 and the record
    // stays 28 bytes; no end byte is appended here.
    const std::string record = std::string("    7SMITH     20240315T") + encodeMemoPointer(8, 4);
    EXPECT_EQ(record.substr(24), std::string("\x08\x00\x00\x00", 4));
    file.insert(file.end(), record.begin(), record.end());
    const auto back = decodeTable(file, "EXAMPLE.DBF");
    ASSERT_TRUE(back.isOk()) << back.status().toString();
    EXPECT_TRUE(back->isVfp());
    EXPECT_EQ(back->fields[1].flags, 0x02);
    EXPECT_EQ(back->fields[4].offset, 24u);
}

TEST(DbfHeader, ReadsVfpNullFlagsAndOtherVersions)
{
    DbfHeader vfp;
    vfp.version = 0x32;
    // The last initializer is the field flags, which must read back unchanged for the '0' field.
    vfp.fields = {{"NAME", 'V', 20, 0, 0, 0x02}, {"_NullFlags", '0', 1, 0, 0, 0x01}};
    const auto bytes = encodeDbfHeader(vfp);
    const auto back = decodeTable(bytes, "V.DBF");
    ASSERT_TRUE(back.isOk()) << back.status().toString();
    ASSERT_EQ(back->fields.size(), 2u);
    EXPECT_EQ(back->fields[1].name, "_NullFlags");
    EXPECT_EQ(back->fields[1].type, '0');
    EXPECT_EQ(back->fields[1].flags, 0x01);
    EXPECT_FALSE(back->hasMemoFile());

    // dBASE tables with a DBT memo are read; a FoxPro-style header with 0x83 decodes.
    for (std::uint8_t version : {0x83, 0x8B}) {
        DbfHeader h = workedExampleHeader(0x03, 10);
        h.recordCount = 0;
        auto raw = encodeDbfHeader(h);
        raw[0] = version;
        const auto d = decodeTable(raw, "D.DBF");
        ASSERT_TRUE(d.isOk()) << d.status().toString();
        EXPECT_TRUE(d->hasMemoFile());
    }
}

// ---- damaged headers -----------------------------------------------------------------------

TEST(DbfHeader, DamageIsCorruptionNamingFileAndOffset)
{
    // Jugador.DBF: 7 fields, header 258, record 65, 16 records, 1299 bytes.
    const auto original = readFile(testsupport::fixturesDir() / "club1" / "Jugador.DBF");
    ASSERT_EQ(original.size(), 1299u);
    // Gives the file offset of a byte inside a 0-based field descriptor: 32 + 32 * field + byte.
    // For example, the type of field 2 is at 32 + 64 + 11 = 107.
    const auto descriptorByte = [](int field, int byte) { return 32 + 32 * field + byte; };
    struct Case
    {
        const char *what;
        std::function<void(std::vector<std::uint8_t> &)> damage;
        std::uint64_t offset;
    };
    // Each offset is where the decoder must blame the fault. Short record data is blamed at the
    // file end: 17 records need 258 + 17 * 65 = 1363 bytes but only 1299 are there. A header that
    // cannot fit is blamed at the header length (8); 200 leaves the sixth descriptor, at 192,
    // running past it. A record length that is zero or not the field sum is blamed at 10. The
    // terminator sits at 32 + 7 * 32 = 256.
    const Case cases[] = {
        {"file cut inside the records", [](auto &f) { f.resize(1000); }, 1000},
        {"file cut inside the header", [](auto &f) { f.resize(100); }, 8},
        {"file shorter than the fixed header", [](auto &f) { f.resize(20); }, 20},
        {"record count larger than the file", [](auto &f) { f[4] = 17; }, 1299},
        {"record count huge", [](auto &f) { f[7] = 0xFF; }, 1299},
        {"unknown version", [](auto &f) { f[0] = 0x04; }, 0},
        {"record length 0", [](auto &f) { f[10] = f[11] = 0; }, 10},
        {"record length not the sum", [](auto &f) { f[10] = 64; }, 10},
        {"field length not summing", [&](auto &f) { f[descriptorByte(1, 16)] = 31; }, 10},
        {"header length past the file", [](auto &f) { f[8] = 0x88, f[9] = 0x13; }, 8},
        {"header length below the descriptors", [](auto &f) { f[8] = 200, f[9] = 0; }, 192},
        {"header length too small for one field", [](auto &f) { f[8] = 40, f[9] = 0; }, 8},
        {"terminator overwritten", [](auto &f) { f[256] = 'A'; }, 256},
        {"no fields", [](auto &f) { f[32] = 0x0D; }, 32},
        {"unknown field type", [&](auto &f) { f[descriptorByte(2, 11)] = 'X'; }, 107},
        {"field type NUL", [&](auto &f) { f[descriptorByte(2, 11)] = 0; }, 107},
        {"field without a name", [&](auto &f) { f[descriptorByte(3, 0)] = 0; }, 128},
        {"numeric wider than 20", [&](auto &f) { f[descriptorByte(3, 16)] = 21; }, 144},
        {"decimals as wide as the field", [&](auto &f) { f[descriptorByte(6, 17)] = 9; }, 241},
        {"character length 0", [&](auto &f) { f[descriptorByte(0, 16)] = 0; }, 48},
        {"date not 8 wide", [&](auto &f) { f[descriptorByte(4, 16)] = 7; }, 176},
    };
    // Each case damages a fresh copy. Widening a numeric to 21 also breaks the record-length sum,
    // yet the expected offset is its descriptor byte 144, so per-field faults must be reported
    // before the sum.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto file = original;
        c.damage(file);
        const auto h = decodeTable(file, "Jugador.DBF");
        ASSERT_FALSE(h.isOk());
        EXPECT_TRUE(h.status().isCorruption());
        EXPECT_EQ(h.status().file(), "Jugador.DBF");
        EXPECT_EQ(h.status().offset(), c.offset) << h.status().toString();
        EXPECT_FALSE(h.status().message().empty());
    }

    // A header handed over shorter than it says is reported where the bytes stop.
    const auto cut = decodeDbfHeader(std::span(original).first(100), original.size(), "J.DBF");
    ASSERT_TRUE(cut.status().isCorruption());
    EXPECT_EQ(cut.status().offset(), 100u);
}

TEST(DbfHeader, ToleratesAMissingEndByteAndTrailingBytes)
{
    auto file = readFile(testsupport::fixturesDir() / "club1" / "Jugador.DBF");
    // Jugador.DBF is 258 + 16 * 65 = 1298 bytes plus one end byte; dropping that byte leaves
    // exactly the header and records.
    file.pop_back();
    EXPECT_TRUE(decodeTable(file, "Jugador.DBF").isOk());
    // Extra bytes after the records, here 700 bytes of 0x1A, are accepted too.
    file.resize(file.size() + 700, 0x1A);
    EXPECT_TRUE(decodeTable(file, "Jugador.DBF").isOk());
}

TEST(DbfHeader, NoByteDamageOrTruncationBreaksTheDecoder)
{
    // Whatever one damaged byte or a cut does, the result is either a header that stays inside
    // the file or Corruption naming the file and an offset inside it.
    const auto original = readFile(testsupport::fixturesDir() / "club1" / "CtasClub.DBF");
    // An accepted header must have fields, records that fit in the file, and a last field ending
    // exactly at the record length. A rejection must be a Corruption with an offset no larger than
    // the file.
    const auto check = [](const std::vector<std::uint8_t> &file, const std::string &what) {
        const auto h = decodeTable(file, "CtasClub.DBF");
        if (h.isOk()) {
            ASSERT_FALSE(h->fields.empty()) << what;
            ASSERT_LE(std::uint64_t(h->headerLength)
                          + std::uint64_t(h->recordCount) * h->recordLength,
                      file.size())
                << what;
            const FieldDef &last = h->fields.back();
            ASSERT_EQ(last.offset + last.length, h->recordLength) << what;
        } else {
            ASSERT_TRUE(h.status().isCorruption()) << what;
            ASSERT_EQ(h.status().file(), "CtasClub.DBF") << what;
            ASSERT_TRUE(h.status().offset().has_value()) << what;
            ASSERT_LE(*h.status().offset(), file.size()) << what;
        }
    };
    // Every one of the first 300 bytes is set to edge values and to its own value plus one; for
    // 0xFF that is 256, which the cast turns into 0.
    for (std::size_t at = 0; at < 300; ++at) {
        for (int value : {0x00, 0x01, 0x0D, 0x20, 0x7F, 0xFF, original[at] + 1}) {
            auto file = original;
            file[at] = std::uint8_t(value);
            check(file, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
    // Then every prefix of the file from empty to full length, including cuts shorter than 32
    // bytes that take the short-file path in decodeTable.
    for (std::size_t size = 0; size <= original.size(); ++size) {
        const std::vector<std::uint8_t> file(original.begin(), original.begin() + long(size));
        check(file, "cut at " + std::to_string(size));
    }
}

// ---- records of real tables ----------------------------------------------------------------

TEST(DbfRecord, EveryFixtureRowDecodesAsTheRuntimeReadsIt)
{
    for (const auto &[path, dump] : allFixtureTables()) {
        SCOPED_TRACE(dump.name);
        const auto file = readFile(path);
        const auto h = decodeTable(file, dump.name);
        ASSERT_TRUE(h.isOk());
        // The dump lists deleted rows as well, so its row count must equal the header's record
        // count.
        ASSERT_EQ(dump.records.size(), h->recordCount);
        for (const auto &r : dump.records) {
            SCOPED_TRACE("record " + std::to_string(r.number));
            const std::size_t at = h->headerLength + std::size_t(r.number - 1) * h->recordLength;
            const std::string raw(file.begin() + long(at),
                                  file.begin() + long(at + h->recordLength));
            // Not every dump row carries its raw text; where one does, the bytes must match
            // exactly.
            if (r.raw) {
                ASSERT_EQ(raw, *r.raw);
            }
            ASSERT_EQ(raw[0], r.deleted ? kRecordDeleted : kRecordLive);
            for (std::size_t i = 0; i < h->fields.size(); ++i) {
                const FieldDef &f = h->fields[i];
                const std::string bytes = raw.substr(f.offset, f.length);
                const std::string &shown = r.values[i];
                SCOPED_TRACE(f.name + " = " + shown);
                switch (f.type) {
                case 'C':
                    EXPECT_EQ(decodeCharacter(bytes), shown);
                    // Encoding the shown text back to the field width must reproduce the stored
                    // bytes, padding included.
                    EXPECT_EQ(encodeCharacter(shown, f.length), bytes);
                    break;
                case 'N': {
                    // The runtime shows a blank numeric as 0.
                    const NumericValue v = decodeNumeric(bytes);
                    ASSERT_NE(v.kind, NumericValue::Kind::Unknown);
                    // A Blank field decodes with value 0, so one comparison covers both kinds. The
                    // re-encoding then separates them, so a blank field stays blank instead of
                    // becoming a written zero.
                    EXPECT_EQ(v.value, std::strtod(shown.c_str(), nullptr));
                    if (v.kind == NumericValue::Kind::Value) {
                        EXPECT_EQ(encodeNumeric(v.value, f.length, f.decimals), bytes);
                    } else {
                        EXPECT_EQ(encodeBlankNumeric(f.length), bytes);
                    }
                    break;
                }
                case 'D': {
                    const auto d = decodeDate(bytes);
                    ASSERT_TRUE(d.has_value());
                    // The dump shows an empty date as {} and any other date in its 8-digit dtos
                    // form.
                    EXPECT_EQ(d->isEmpty() ? "{}" : d->dtos(), shown);
                    EXPECT_EQ(encodeDate(*d), bytes);
                    break;
                }
                case 'L': {
                    const auto b = decodeLogical(bytes);
                    ASSERT_TRUE(b.has_value());
                    EXPECT_EQ(*b ? ".T." : ".F.", shown);
                    EXPECT_EQ(encodeLogical(b), bytes);
                    break;
                }
                case 'M': {
                    const auto block = decodeMemoPointer(bytes);
                    ASSERT_TRUE(block.has_value());
                    // at throws if the dump has no block for this memo field, which fails the test
                    // instead of comparing against a default.
                    EXPECT_EQ(*block, r.memoBlocks.at(f.name));
                    EXPECT_EQ(encodeMemoPointer(*block, f.length), bytes);
                    break;
                }
                default:
                    ADD_FAILURE() << "unexpected field type " << f.type;
                }
            }
        }
    }
}

TEST(DbfRecord, DecodesChosenRowsFieldByField)
{
    const auto dir = testsupport::fixturesDir() / "club1";
    // Reads and decodes one table and returns the bytes with the header, so fieldBytes can cut
    // fields out of them.
    const auto open = [&](const char *name) {
        auto file = readFile(dir / name);
        auto h = decodeTable(file, name);
        EXPECT_TRUE(h.isOk());
        return std::make_pair(std::move(file), *h);
    };

    {
        const auto [file, h] = open("Jugador.DBF");
        // 1: " JGM Jos\xE9 Garc\xEDa Mu\xF1oz   ...  A   1320240112  47600  1561.08"
        EXPECT_EQ(decodeCharacter(fieldBytes(file, h, 1, h.fields[1])),
                  "José García Muñoz             ");
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 1, h.fields[3])).value, 13);
        EXPECT_EQ(decodeDate(fieldBytes(file, h, 1, h.fields[4])), Date::fromYmd(2024, 1, 12));
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 1, h.fields[6])).value, 1561.08);
        // 4: "PE\xD1 " and "\xCD\xF1igo Pe\xF1a N\xFA\xF1ez"
        EXPECT_EQ(decodeCharacter(fieldBytes(file, h, 4, h.fields[0])), "PEÑ ");
        EXPECT_EQ(decodeCharacter(fieldBytes(file, h, 4, h.fields[1])),
                  "Íñigo Peña Núñez              ");
        // 14: SEAS "    0" is a zero, FULS is the empty date.
        const NumericValue seas = decodeNumeric(fieldBytes(file, h, 14, h.fields[3]));
        EXPECT_EQ(seas.kind, NumericValue::Kind::Value);
        EXPECT_EQ(seas.value, 0);
        const auto fuls = decodeDate(fieldBytes(file, h, 14, h.fields[4]));
        ASSERT_TRUE(fuls.has_value());
        EXPECT_TRUE(fuls->isEmpty());
    }
    {
        const auto [file, h] = open("CtasClub.DBF");
        // 1: "... A\xD1O  9.31          7900    17100": INGR is blank, not zero.
        EXPECT_EQ(fieldBytes(file, h, 1, h.fields[3]), "  9.31");
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 1, h.fields[3])).value, 9.31);
        // A blank INGR is reported as Blank, distinct from the written zero of SEAS in Jugador.DBF
        // above.
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 1, h.fields[4])).kind,
                  NumericValue::Kind::Blank);
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 9, h.fields[6])).value, -11400);
        EXPECT_EQ(decodeCharacter(fieldBytes(file, h, 1, h.fields[2])), "AÑO");
    }
    {
        const auto [file, h] = open("Juegos.DBF");
        // 2: " 20230901AGB RMO EMR PE\xD1 2T   600   570"
        EXPECT_EQ(decodeLogical(fieldBytes(file, h, 2, h.fields[6])), true);
        EXPECT_EQ(decodeLogical(fieldBytes(file, h, 1, h.fields[6])), false);
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 2, h.fields[5])).value, 2);
        EXPECT_EQ(decodeNumeric(fieldBytes(file, h, 2, h.fields[8])).value, 570);
    }
    {
        const auto [file, h] = open("Textos.DBF");
        // Record 1's pointer reads as block 0, as the memo pointer tests below give for an
        // all-blank or all-zero pointer.
        EXPECT_EQ(decodeMemoPointer(fieldBytes(file, h, 1, h.fields[1])), 0u);
        EXPECT_EQ(decodeMemoPointer(fieldBytes(file, h, 2, h.fields[1])), 16u);
        EXPECT_EQ(decodeMemoPointer(fieldBytes(file, h, 7, h.fields[1])), 78u);
    }
    {
        const auto [file, h] = open("PARAMETR.DBF");
        // 1: " Club de Domin\xF3 \xABLa Pe\xF1a\xBB \x96 Temporada 2023/24"
        const std::string text = "Club de Dominó «La Peña» – Temporada 2023/24";
        // Only the start is compared, because the character field is space-padded to its full
        // width.
        EXPECT_EQ(decodeCharacter(fieldBytes(file, h, 1, h.fields[0])).substr(0, text.size()),
                  text);
    }
}

// ---- field values --------------------------------------------------------------------------

TEST(DbfNumeric, EncodesRoundedRightAlignedOrRefuses)
{
    struct Case
    {
        double value;
        int width;
        int decimals;
        const char *text; // nullptr: does not fit
    };
    // nullptr marks values whose rounded text, sign included, would not fit the width: -99999.99
    // needs 9 places, and 9.5 rounds to 10 in width 1. NaN and infinities are refused. Halves
    // round away from zero (2.5 gives 3, -2.5 gives -3). The rounding follows the decimal digits,
    // so 2.675 becomes 2.68 even though its double lies just below.
    const Case cases[] = {
        {12.5, 8, 2, "   12.50"},
        {-3, 8, 2, "   -3.00"},
        {0.5, 8, 2, "    0.50"},
        {-0.0, 8, 2, "    0.00"},
        {-0.004, 8, 2, "    0.00"}, // rounds to zero: no "-0.00"
        {-0.005, 8, 2, "   -0.01"},
        {0, 5, 0, "    0"},
        {99999.99, 8, 2, "99999.99"},
        {-9999.99, 8, 2, "-9999.99"},
        {1234567, 8, 2, nullptr},
        {99999.995, 8, 2, nullptr}, // rounds up to 100000.00
        {-99999.99, 8, 2, nullptr},
        {100000, 5, 0, nullptr},
        {99999, 5, 0, "99999"},
        {-10000, 5, 0, nullptr},
        {-9999, 5, 0, "-9999"},
        {9.5, 1, 0, nullptr},
        {0.5, 1, 0, "1"},
        {0.49, 1, 0, "0"},
        {2.5, 3, 0, "  3"},
        {-2.5, 3, 0, " -3"},
        {2.675, 8, 2, "    2.68"}, // binary 2.67499999...
        {1.005, 6, 2, "  1.01"},
        {0.125, 5, 2, " 0.13"},
        {-0.125, 6, 2, " -0.13"},
        {0.0049, 4, 2, "0.00"},
        {0.005, 4, 2, "0.01"},
        {1e-10, 4, 2, "0.00"},
        {0.1 + 0.2, 4, 2, "0.30"},
        {1.15 * 3, 3, 1, "3.5"}, // 3.4499999999999997 is 3.45 plus noise
        {1536.516, 8, 3, "1536.516"},
        {-2153.201, 10, 3, " -2153.201"},
        {1e15, 16, 0, "1000000000000000"},
        {1e15, 20, 2, " 1000000000000000.00"},
        {1234567890123456.0, 16, 0, "1234567890123456"}, // exact: not cut to 15 digits
        {1e19, 20, 0, "10000000000000000000"},
        {1e20, 20, 0, nullptr},
        {1e300, 20, 0, nullptr},
        {99.96, 5, 1, "100.0"},
        {std::nan(""), 8, 2, nullptr},
        {INFINITY, 8, 2, nullptr},
        {-INFINITY, 8, 2, nullptr},
    };
    for (const auto &c : cases) {
        const auto text = encodeNumeric(c.value, c.width, c.decimals);
        SCOPED_TRACE(std::to_string(c.value) + " N(" + std::to_string(c.width) + ","
                     + std::to_string(c.decimals) + ")");
        if (!c.text) {
            // gtest streams the message only when the assertion fails, which here means text holds
            // a value, so the dereference is valid.
            EXPECT_FALSE(text.has_value()) << *text;
        } else {
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, c.text);
        }
    }
    // A blank numeric is all spaces at the given width.
    EXPECT_EQ(encodeBlankNumeric(6), "      ");
}

TEST(DbfNumeric, TypedDecimalsRoundLikeDecimalArithmetic)
{
    // Every amount typed with three decimals, written with two: the result must be the
    // decimal rounding of what was typed (half away from zero), whatever the binary double is.
    for (int mills = -200000; mills <= 200000; ++mills) {
        char typed[32];
        std::snprintf(typed,
                      sizeof typed,
                      "%s%d.%03d",
                      mills < 0 ? "-" : "",
                      std::abs(mills) / 1000,
                      std::abs(mills) % 1000);
        const double value = std::strtod(typed, nullptr);
        // For example, mills = 1005 (typed 1.005) gives (1005 + 5) / 10 = 101 cents, written 1.01.
        // mills = -4 gives 0 cents, so no minus sign is expected.
        const int magnitude = (std::abs(mills) + 5) / 10; // cents, half away from zero
        char expected[32];
        std::snprintf(expected,
                      sizeof expected,
                      "%s%d.%02d",
                      mills < 0 && magnitude != 0 ? "-" : "",
                      magnitude / 100,
                      magnitude % 100);
        const auto text = encodeNumeric(value, 10, 2);
        ASSERT_TRUE(text.has_value()) << typed;
        // Leading padding is stripped so only the digits are compared; width 10 fits every result,
        // down to -200.00.
        ASSERT_EQ(std::string_view(*text).substr(text->find_first_not_of(' ')), expected) << typed;
        // And the written text reads back as the same number a reader would parse.
        ASSERT_EQ(decodeNumeric(*text).value, std::strtod(expected, nullptr)) << typed;
    }
}

TEST(DbfNumeric, DecodesBlankUnknownAndValues)
{
    using Kind = NumericValue::Kind;
    struct Case
    {
        std::string bytes;
        Kind kind;
        double value;
    };
    // Spaces on either side and leading NULs around the digits are accepted, as are a sign, a
    // missing integer or fraction part, and leading zeros. Only spaces, only NULs, or an empty
    // field are Blank. Stars, inner spaces, a lone sign or point, exponents and hex are Unknown
    // with value 0.
    const Case cases[] = {
        {"   12.50", Kind::Value, 12.5},
        {"12.5    ", Kind::Value, 12.5},
        {"   -3.00", Kind::Value, -3},
        {"  -0.00", Kind::Value, 0},
        {"    0", Kind::Value, 0},
        {"  +7", Kind::Value, 7},
        {"  -.5", Kind::Value, -0.5},
        {"   5.", Kind::Value, 5},
        {"00012", Kind::Value, 12},
        {"        ", Kind::Blank, 0},
        {std::string(6, '\0'), Kind::Blank, 0},
        {std::string("  \0\0", 4), Kind::Blank, 0},
        {std::string("\0\0 42", 5), Kind::Value, 42},
        {"", Kind::Blank, 0},
        {"********", Kind::Unknown, 0},
        {"  1*.00", Kind::Unknown, 0},
        {"  12a", Kind::Unknown, 0},
        {" 1 2", Kind::Unknown, 0},
        {"    -", Kind::Unknown, 0},
        {"    .", Kind::Unknown, 0},
        {" 1.2.3", Kind::Unknown, 0},
        {"  --1", Kind::Unknown, 0},
        {"  1e5", Kind::Unknown, 0},
        {" 0x1F", Kind::Unknown, 0},
    };
    for (const auto &c : cases) {
        const NumericValue v = decodeNumeric(c.bytes);
        EXPECT_EQ(v.kind, c.kind) << '"' << c.bytes << '"';
        EXPECT_EQ(v.value, c.value) << '"' << c.bytes << '"';
        // EXPECT_EQ treats -0.0 as equal to 0, so the sign is checked on its own: a stored -0.00
        // must come back as positive zero.
        if (v.value == 0) {
            EXPECT_FALSE(std::signbit(v.value)) << '"' << c.bytes << '"';
        }
    }
}

TEST(DbfFields, CharacterConvertsPadsAndCuts)
{
    // Text is converted to Windows-1252 first and then padded or cut by byte count. "Peña Núñez"
    // cut to 4 keeps "Peña", which is four 1252 bytes though five in UTF-8.
    EXPECT_EQ(encodeCharacter("José", 6), "Jos\xE9  ");
    EXPECT_EQ(encodeCharacter("Peña Núñez", 4),
              "Pe\xF1"
              "a");
    EXPECT_EQ(encodeCharacter("5 €", 3), "5 \x80");
    // A character with no 1252 byte becomes a question mark before the padding is added.
    EXPECT_EQ(encodeCharacter("Ω", 2), "? ");
    EXPECT_EQ(encodeCharacter("", 3), "   ");
    // NUL padding decodes as spaces, so the decoded text keeps the field width.
    EXPECT_EQ(decodeCharacter(std::string("Jos\xE9\0\0", 6)), "José  ");
    EXPECT_EQ(decodeCharacter("\xAB"
                              "ok\xBB"),
              "«ok»");
}

TEST(DbfFields, DatesAndLogicals)
{
    EXPECT_EQ(encodeDate(Date::fromYmd(2024, 1, 12)), "20240112");
    // An empty date is written as eight spaces; reading accepts spaces, zeros or NULs as the empty
    // date.
    EXPECT_EQ(encodeDate(Date()), "        ");
    EXPECT_EQ(decodeDate("20240112"), Date::fromYmd(2024, 1, 12));
    for (const std::string &empty :
         {std::string("        "), std::string("00000000"), std::string(8, '\0')}) {
        const auto d = decodeDate(empty);
        ASSERT_TRUE(d.has_value());
        EXPECT_TRUE(d->isEmpty());
    }
    // Month 13, a space among the digits, and letters are rejected with nullopt, unlike the empty
    // forms above.
    EXPECT_FALSE(decodeDate("20241301").has_value());
    EXPECT_FALSE(decodeDate("2024011 ").has_value());
    EXPECT_FALSE(decodeDate("ABCDEFGH").has_value());

    EXPECT_EQ(encodeLogical(true), "T");
    EXPECT_EQ(encodeLogical(false), "F");
    // An unset logical is written as a single space.
    EXPECT_EQ(encodeLogical(std::nullopt), " ");
    for (char c : std::string("TtYy"))
        EXPECT_EQ(decodeLogical(std::string(1, c)), true) << c;
    for (char c : std::string("FfNn"))
        EXPECT_EQ(decodeLogical(std::string(1, c)), false) << c;
    // Anything other than T, t, Y, y, F, f, N or n, the empty field included, reads as unset.
    for (const std::string &unset : {std::string(" "),
                                     std::string("?"),
                                     std::string("x"),
                                     std::string(1, '\0'),
                                     std::string()})
        EXPECT_EQ(decodeLogical(unset), std::nullopt);
}

TEST(DbfFields, MemoPointersInBothWidths)
{
    struct Case
    {
        std::uint32_t block;
        std::string ascii;
        std::string binary;
    };
    // Width 10 is right-aligned decimal text, with block 0 written as all spaces. Width 4 is a
    // little-endian 32-bit value, so 1216 = 4 * 256 + 192 is stored as C0 04 00 00. The last case
    // is the largest 32-bit value.
    const Case cases[] = {
        {0, "          ", std::string(4, '\0')},
        {8, "         8", std::string("\x08\0\0\0", 4)},
        {1216, "      1216", std::string("\xC0\x04\0\0", 4)},
        {4294967295u, "4294967295", "\xFF\xFF\xFF\xFF"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodeMemoPointer(c.block, 10), c.ascii);
        EXPECT_EQ(encodeMemoPointer(c.block, 4), c.binary);
        EXPECT_EQ(decodeMemoPointer(c.ascii), c.block);
        EXPECT_EQ(decodeMemoPointer(c.binary), c.block);
    }
    EXPECT_EQ(decodeMemoPointer(std::string(10, '\0')), 0u);
    // Leading NULs in the text form are skipped like spaces, and leading zeros or left alignment
    // are accepted.
    EXPECT_EQ(decodeMemoPointer(std::string("\0\0\0\0\0\0\0\0\x31\x32", 10)), 12u);
    EXPECT_EQ(decodeMemoPointer("0000000016"), 16u);
    EXPECT_EQ(decodeMemoPointer("16        "), 16u);
    // An inner space, a sign, a value one past the 32-bit range (4294967296) and stars are all
    // refused.
    EXPECT_EQ(decodeMemoPointer("    1 6   "), std::nullopt);
    EXPECT_EQ(decodeMemoPointer("   -16    "), std::nullopt);
    EXPECT_EQ(decodeMemoPointer("4294967296"), std::nullopt);
    EXPECT_EQ(decodeMemoPointer("**********"), std::nullopt);
}
