/*
 * Checks the memo file format helpers against two real fixture installations and against
 * hand-built bytes. The fixture test walks from each DBF record's memo field to its block in
 * Textos.FPT and compares the decoded text with the dump written for that fixture. The other tests
 * cover the byte layout of the file and block headers, the block arithmetic, and how damaged
 * headers are refused. All offsets are block number times block size, and every memo block starts
 * with an 8-byte header that gives its type and length.
 */
#include "store/format/Codepage.h"
#include "store/format/DbfFormat.h"
#include "store/format/FptFormat.h"

#include "FixtureDump.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace store;

namespace {

// Reads the whole file into memory as raw bytes; the tests then decode headers and blocks by index
// into this vector.
std::vector<std::uint8_t> readFile(const std::filesystem::path &path)
{
    // Binary mode, so no line-end translation alters the memo or record bytes.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// For each record, the memo pointer, the block's header, its place below next-free and the text
// after code page 1252 to UTF-8 conversion must all agree with the dump.
TEST(FptFormat, ReadsEveryMemoOfBothFixtureFlavours)
{
    // club1: the runtime's default flavour (extra data at 512..1023, first memo at 1024);
    // club1_fptstd: the plain FoxPro layout (first memo at 512).
    for (const char *folder : {"club1", "club1_fptstd"}) {
        SCOPED_TRACE(folder);
        const auto dir = testsupport::fixturesDir();
        fixturedump::Table dump;
        // The dump lists several tables; only the Textos.DBF entry carries the memo file's header
        // values and the records checked below.
        for (auto &t : fixturedump::readDump(dir / (std::string(folder) + ".dump.txt")))
            if (t.name == "Textos.DBF")
                dump = std::move(t);
        // Without the dump's FPT header values there is nothing to compare against, so stop here
        // rather than dereference an empty optional.
        ASSERT_TRUE(dump.fptNextFree.has_value());

        const auto fpt = readFile(dir / folder / "Textos.FPT");
        // The file size is passed apart from the buffer so the decoder can check next-free and the
        // header against the real file length.
        const auto header = decodeFptHeader(fpt, fpt.size(), "Textos.FPT");
        ASSERT_TRUE(header.isOk()) << header.status().toString();
        EXPECT_EQ(header->nextFree, *dump.fptNextFree);
        EXPECT_EQ(header->blockSize, *dump.fptBlockSize);

        const auto dbf = readFile(dir / folder / "Textos.DBF");
        const auto table = decodeDbfHeader(dbf, dbf.size(), "Textos.DBF");
        ASSERT_TRUE(table.isOk()) << table.status().toString();
        // Field 1 of Textos is the memo; the assertion on 'M' stops the test if the fixture's
        // layout ever differs.
        const FieldDef &text = table->fields[1];
        ASSERT_EQ(text.type, 'M');
        ASSERT_EQ(dump.records.size(), table->recordCount);
        for (const auto &r : dump.records) {
            SCOPED_TRACE("record " + std::to_string(r.number));
            // Records are numbered from 1. For example, record 3 starts at headerLength + 2 *
            // recordLength, and the memo field sits text.offset bytes into it.
            const std::size_t at = table->headerLength
                                   + std::size_t(r.number - 1) * table->recordLength + text.offset;
            const auto block = decodeMemoPointer(
                std::string_view(reinterpret_cast<const char *>(&dbf[at]), text.length));
            ASSERT_TRUE(block.has_value());
            ASSERT_EQ(*block, r.memoBlocks.at("TEXT"));
            // Block 0 means the record has no memo, so its value must be empty and there is no
            // block to read.
            if (*block == 0) {
                EXPECT_EQ(r.values[1], "");
                continue;
            }
            // No memo may point into the file header; blocks before fptFirstDataBlock overlap it.
            ASSERT_GE(*block, fptFirstDataBlock(header->blockSize));
            const std::uint64_t offset = std::uint64_t(*block) * header->blockSize;
            // Make sure the 8-byte block header lies inside the file before decoding it.
            ASSERT_LE(offset + 8, fpt.size());
            const FptBlockHeader bh = decodeFptBlockHeader(&fpt[offset]);
            EXPECT_EQ(bh.type, kFptTypeText);
            ASSERT_LE(offset + 8 + bh.length, fpt.size());
            // The memo's last block must end at or before next-free, the first block the file
            // would hand out next.
            EXPECT_LE(*block + fptBlocksFor(bh.length, header->blockSize), header->nextFree);
            const std::string_view bytes(reinterpret_cast<const char *>(&fpt[offset + 8]),
                                         bh.length);
            // Memo bytes are stored in code page 1252; the dump holds UTF-8, so convert before
            // comparing.
            EXPECT_EQ(cp1252ToUtf8(bytes), r.values[1]);
        }
    }
}

// A round trip through the encoders and decoders with fixed bytes: next-free 8 and block size 64
// for the header, type text and length 12 for a block.
TEST(FptFormat, EncodesTheWorkedExample)
{
    std::uint8_t header[8];
    // fptFirstDataBlock(64) is 8, so this header points next-free at the first block after the
    // 512-byte header.
    encodeFptHeader({fptFirstDataBlock(64), 64}, header);
    EXPECT_EQ(std::vector<std::uint8_t>(header, header + 8),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x40}));
    // The buffer holds only 8 bytes, but the stated file size of 512 covers the whole header, so
    // the size check passes.
    const auto back = decodeFptHeader(header, 512, "N.FPT");
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(back->nextFree, 8u);
    EXPECT_EQ(back->blockSize, 64u);

    std::uint8_t block[8];
    encodeFptBlockHeader({kFptTypeText, 12}, block);
    EXPECT_EQ(std::vector<std::uint8_t>(block, block + 8),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C}));
    const FptBlockHeader bh = decodeFptBlockHeader(block);
    EXPECT_EQ(bh.type, kFptTypeText);
    EXPECT_EQ(bh.length, 12u);

    // Large values keep all four bytes in the right order.
    encodeFptHeader({0x01020304, 0x1234}, header);
    // Next-free fills bytes 0..3 and block size bytes 6..7, each most significant byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(header, header + 8),
              (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x12, 0x34}));
    // A length with the top bit set must survive unchanged, and type 0 must not be confused with
    // the text type.
    encodeFptBlockHeader({0, 0xA1B2C3D4}, block);
    EXPECT_EQ(decodeFptBlockHeader(block).length, 0xA1B2C3D4u);
    EXPECT_EQ(decodeFptBlockHeader(block).type, 0u);
}

TEST(FptFormat, BlockArithmetic)
{
    struct First
    {
        std::uint32_t blockSize, first;
    };
    // The first data block is the first one that starts at or after byte 512: ceil(512 /
    // blockSize). For example, 512 / 100 = 5.12 rounds up to 6, and a block size of 1024 still
    // gives block 1.
    for (const First c : {First{64, 8},
                          First{512, 1},
                          First{1, 512},
                          First{100, 6},
                          First{33, 16},
                          First{1024, 1},
                          First{0xFFFF, 1}})
        EXPECT_EQ(fptFirstDataBlock(c.blockSize), c.first) << c.blockSize;

    struct Blocks
    {
        std::uint32_t length, blockSize, blocks;
    };
    // A memo takes ceil((8 + length) / blockSize) blocks, and the 8 counts the block header. For
    // example, 3640 + 8 = 3648 / 64 = 57. With 0xFFFFFFFF the sum passes 32 bits and must still
    // give 67108865.
    for (const Blocks c : {Blocks{0, 64, 1},
                           Blocks{12, 64, 1},
                           Blocks{56, 64, 1}, // 8 + 56 fills the block exactly
                           Blocks{57, 64, 2},
                           Blocks{100, 64, 2},
                           Blocks{3640, 64, 57},
                           Blocks{504, 512, 1},
                           Blocks{505, 512, 2},
                           Blocks{10, 1, 18},
                           Blocks{0xFFFFFFFF, 64, 67108865}})
        EXPECT_EQ(fptBlocksFor(c.length, c.blockSize), c.blocks) << c.length << "/" << c.blockSize;
}

TEST(FptFormat, DamagedHeadersAreCorruption)
{
    struct Case
    {
        const char *what;
        std::vector<std::uint8_t> bytes;
        std::uint64_t fileSize;
        std::uint64_t offset;
    };
    // The expected offset points at the bad field: 6 for the block size in bytes 6..7, 0 for
    // next-free, and the file size itself when the file ends before its 512-byte header does.
    const Case cases[] = {
        {"block size 0", {0, 0, 0, 8, 0, 0, 0, 0}, 512, 6},
        {"next free inside the header", {0, 0, 0, 7, 0, 0, 0, 64}, 512, 0},
        {"next free 0", {0, 0, 0, 0, 0, 0, 2, 0}, 512, 0},
        {"next free inside one-byte-block header", {0, 0, 1, 0xFF, 0, 0, 0, 1}, 1024, 0},
        {"file shorter than its header", {0, 0, 0, 8, 0, 0, 0, 64}, 100, 100},
    };
    for (const auto &c : cases) {
        const auto h = decodeFptHeader(c.bytes, c.fileSize, "Textos.FPT");
        ASSERT_FALSE(h.isOk()) << c.what;
        EXPECT_TRUE(h.status().isCorruption()) << c.what;
        EXPECT_EQ(h.status().file(), "Textos.FPT") << c.what;
        EXPECT_EQ(h.status().offset(), c.offset) << c.what;
    }

    // Bytes 4-5 are not part of the block size; a next-free at the first data block is fine.
    const std::vector<std::uint8_t> odd = {0, 0, 0, 1, 0xAB, 0xCD, 2, 0};
    // Block size is read from bytes 6..7 only (0x0200 = 512), so fptFirstDataBlock is 1 and a
    // next-free of 1 is accepted.
    const auto h = decodeFptHeader(odd, 512, "Textos.FPT");
    ASSERT_TRUE(h.isOk()) << h.status().toString();
    EXPECT_EQ(h->blockSize, 512u);
    EXPECT_EQ(h->nextFree, 1u);
}
