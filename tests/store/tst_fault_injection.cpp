/*
 * Tests a file system wrapper that counts each kind of operation and fails the nth one, optionally
 * as a crash. Each test builds a fresh in-memory disk holding two blank files, wraps it, arms one
 * fault with inject and runs calls through the wrapper. It then reads the memory disk directly,
 * bypassing the wrapper, and compares it with the bytes expected when chosen writes are dropped.
 * countWritesOfTheUpdate runs the update once unarmed, so the loops try a fault at every write
 * position. A crash fault keeps failing later changing calls until clearFault, while reads and
 * locks still go through.
 */
#include "store/io/FaultInjectingFileSystem.h"
#include "store/io/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using core::Status;
using store::FaultInjectingFileSystem;
using store::File;
using store::FileSystem;
using store::MemoryFileSystem;
using Fault = FaultInjectingFileSystem::Fault;
using Operation = FaultInjectingFileSystem::Operation;
using Mode = FileSystem::OpenMode;
using Files = std::map<std::string, std::string>;

namespace {

// Starting contents of both files. Every write in kUpdate fits inside these 48 bytes ("*record*"
// at 40 ends exactly at 48), so the expected files never grow.
const std::string kBlank(48, '.');

// One update as the engine would make it: bytes going to two files of a table.
struct Write
{
    // Path on the memory disk; expectedFiles uses it as the map key.
    std::string file;
    std::uint64_t offset;
    std::string bytes;
};
// Entry i is the (i+1)th write the wrapper counts, since applyUpdate makes them in this order with
// nothing in between.
const std::vector<Write> kUpdate = {
    {"/t/JUEGOS.DBF", 4, "\x01\x02"},
    {"/t/JUEGOS.DBF", 40, "*record*"},
    {"/t/JUEGOS.CDX", 0, "page"},
    {"/t/JUEGOS.DBF", 0, "\x03"},
};

// Writes the blanks straight to the memory disk, so these setup writes never reach any wrapper's
// counters.
std::unique_ptr<MemoryFileSystem> freshDisk()
{
    auto disk = std::make_unique<MemoryFileSystem>();
    for (const char *name : {"/t/JUEGOS.DBF", "/t/JUEGOS.CDX"}) {
        auto file = disk->open(name, Mode::CreateNew);
        EXPECT_TRUE(file.isOk());
        EXPECT_TRUE((*file)->write(0, kBlank.data(), kBlank.size()));
    }
    return disk;
}

// Makes every write of kUpdate through `fs`, going on after failures.
std::vector<Status> applyUpdate(FileSystem &fs)
{
    std::vector<Status> outcomes;
    for (const Write &w : kUpdate) {
        // Each write opens its file anew; a failed open is recorded as that write's outcome, which
        // keeps outcomes index-aligned with kUpdate.
        auto file = fs.open(w.file, Mode::ReadWrite);
        outcomes.push_back(file ? (*file)->write(w.offset, w.bytes.data(), w.bytes.size())
                                : file.status());
    }
    return outcomes;
}

// What the disk holds when the writes `lost` picks never happened.
Files expectedFiles(const std::function<bool(std::size_t)> &lost)
{
    // Replays the kept writes in order over the blanks. For example, with lost true only for i ==
    // 1, "*record*" is skipped and bytes 40..47 of the DBF stay dots.
    Files files = {{"/t/JUEGOS.DBF", kBlank}, {"/t/JUEGOS.CDX", kBlank}};
    for (std::size_t i = 0; i < kUpdate.size(); ++i) {
        if (!lost(i))
            files[kUpdate[i].file].replace(
                kUpdate[i].offset, kUpdate[i].bytes.size(), kUpdate[i].bytes);
    }
    return files;
}

Files filesOn(FileSystem &disk)
{
    Files files;
    for (const char *name : {"/t/JUEGOS.DBF", "/t/JUEGOS.CDX"}) {
        auto file = disk.open(name, Mode::ReadOnly);
        // Asks for 64 bytes, more than the 48 a file should hold, so `got` shows the real size;
        // substr drops the unread tail.
        std::string bytes(64, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(file && (*file)->read(0, bytes.data(), bytes.size(), &got));
        files[name] = bytes.substr(0, got);
    }
    return files;
}

bool isInjected(const Status &st)
{
    // Tells an injected failure apart from any other I/O error by the word in its message.
    return st.isIOError() && st.message().find("injected") != std::string::npos;
}

std::uint64_t countWritesOfTheUpdate()
{
    auto disk = freshDisk();
    FaultInjectingFileSystem fs(*disk);
    applyUpdate(fs);
    // Unarmed, so this is just the number of writes one update makes; the tests loop n over it.
    return fs.count(Operation::Write);
}

TEST(FaultInjection, FailsTheNthWriteAndNothingElse)
{
    const std::uint64_t writes = countWritesOfTheUpdate();
    ASSERT_EQ(writes, kUpdate.size());
    // n is 1-based while outcome indexes are 0-based, hence i + 1 == n below.
    for (std::uint64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n));
        auto disk = freshDisk();
        FaultInjectingFileSystem fs(*disk);
        fs.inject({.operation = Operation::Write, .nth = n});
        const auto outcomes = applyUpdate(fs);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (i + 1 == n) {
                EXPECT_TRUE(isInjected(outcomes[i])) << outcomes[i].toString();
            } else {
                EXPECT_TRUE(outcomes[i].isOk()) << i << ": " << outcomes[i].toString();
            }
        }
        EXPECT_TRUE(fs.fired());
        // A plain fault fails one call only; later writes keep working, so the wrapper never
        // enters the crashed state.
        EXPECT_FALSE(fs.crashed());
        EXPECT_EQ(filesOn(*disk), expectedFiles([&](std::size_t i) { return i + 1 == n; }));
    }
}

TEST(FaultInjection, ACrashKeepsEveryLaterChangeOffTheDisk)
{
    const std::uint64_t writes = countWritesOfTheUpdate();
    for (std::uint64_t n = 1; n <= writes; ++n) {
        SCOPED_TRACE("crash at write " + std::to_string(n));
        auto disk = freshDisk();
        FaultInjectingFileSystem fs(*disk);
        // With a crash, write n and every write after it fail: for n = 2, outcome 0 is ok and
        // outcomes 1..3 all fail.
        fs.inject({.operation = Operation::Write, .nth = n, .crash = true});
        const auto outcomes = applyUpdate(fs);
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            EXPECT_EQ(outcomes[i].isOk(), i + 1 < n) << i << ": " << outcomes[i].toString();
        EXPECT_TRUE(fs.crashed());
        // Only writes before n reach the disk.
        EXPECT_EQ(filesOn(*disk), expectedFiles([&](std::size_t i) { return i + 1 >= n; }));
    }
}

TEST(FaultInjection, AfterACrashOnlyReadsAndLocksGoThrough)
{
    auto disk = freshDisk();
    FaultInjectingFileSystem fs(*disk);
    auto file = fs.open("/t/JUEGOS.DBF", Mode::ReadWrite);
    ASSERT_TRUE(file.isOk());
    // The file is opened before arming, so the open is not what gets failed.
    fs.inject({.operation = Operation::Sync, .nth = 1, .crash = true});
    EXPECT_TRUE(isInjected((*file)->sync()));

    // Once crashed, each changing call on an already open file fails with the injected error.
    EXPECT_TRUE(isInjected((*file)->write(0, "X", 1)));
    EXPECT_TRUE(isInjected((*file)->truncate(0)));
    EXPECT_TRUE(isInjected((*file)->sync()));
    EXPECT_FALSE(fs.open("/t/NEW.DBF", Mode::CreateNew).isOk());
    EXPECT_TRUE(isInjected(fs.rename("/t/JUEGOS.CDX", "/t/JUEGOS.DBF")));
    EXPECT_TRUE(isInjected(fs.remove("/t/JUEGOS.CDX")));
    // Nothing reached the disk: both files are still blank.
    EXPECT_EQ(filesOn(*disk), expectedFiles([](std::size_t) { return true; }));

    char c = 0;
    // Reads and lock calls still pass after the crash.
    EXPECT_TRUE((*file)->readExact(0, &c, 1));
    EXPECT_TRUE((*file)->lock(0x7FFFFFFE, 1, File::LockKind::Write, false));
    EXPECT_TRUE((*file)->unlock(0x7FFFFFFE, 1));

    // clearFault leaves the crashed state, and writes reach the disk again.
    fs.clearFault();
    EXPECT_TRUE((*file)->write(0, "X", 1));
    std::string dbf = kBlank;
    dbf[0] = 'X';
    EXPECT_EQ(filesOn(*disk)["/t/JUEGOS.DBF"], dbf);
}

TEST(FaultInjection, RenamesAndFolderSyncsAreCountedAndFailedToo)
{
    auto disk = freshDisk();
    FaultInjectingFileSystem fs(*disk);
    // nth counts renames from the wrapper's creation, so the first rename passes and the second
    // fails.
    fs.inject({.operation = Operation::Rename, .nth = 2});
    EXPECT_TRUE(fs.rename("/t/JUEGOS.CDX", "/t/JUEGOS.IDX"));
    EXPECT_TRUE(isInjected(fs.rename("/t/JUEGOS.IDX", "/t/JUEGOS.CDX")));
    // The failed rename left the file under its new name.
    EXPECT_TRUE(disk->exists("/t/JUEGOS.IDX")) << "the failed rename did not happen";
    // The failed rename is counted as well.
    EXPECT_EQ(fs.count(Operation::Rename), 2u);

    fs.inject({.operation = Operation::Sync, .nth = 1, .crash = true});
    // syncFolder counts as a Sync operation.
    EXPECT_TRUE(isInjected(fs.syncFolder("/t")));
    EXPECT_EQ(fs.count(Operation::Sync), 1u);
    EXPECT_TRUE(isInjected(fs.rename("/t/JUEGOS.IDX", "/t/JUEGOS.CDX")))
        << "nothing is renamed after a crash";
    fs.clearFault();
    // After clearFault the same rename goes through.
    EXPECT_TRUE(fs.rename("/t/JUEGOS.IDX", "/t/JUEGOS.CDX"));
}

TEST(FaultInjection, AShortWriteLeavesTheFirstHalfBehind)
{
    auto disk = freshDisk();
    FaultInjectingFileSystem fs(*disk);
    auto file = fs.open("/t/JUEGOS.DBF", Mode::ReadWrite);
    ASSERT_TRUE(file.isOk());
    // A short write passes the first half of its bytes on, then reports the injected error.
    fs.inject({.operation = Operation::Write, .nth = 2, .shortWrite = true});
    ASSERT_TRUE((*file)->write(0, "ab", 2));
    EXPECT_TRUE(isInjected((*file)->write(10, "0123456789", 10)));
    EXPECT_TRUE((*file)->write(30, "cd", 2));
    std::string dbf = kBlank;
    // Of the ten bytes at offset 10, only "01234" landed; the writes before and after are whole.
    dbf.replace(0, 2, "ab").replace(10, 5, "01234").replace(30, 2, "cd");
    EXPECT_EQ(filesOn(*disk)["/t/JUEGOS.DBF"], dbf);
}

TEST(FaultInjection, CountsAndFailsEachKindAcrossFiles)
{
    using Op = std::function<Status(File &)>;
    // One case per operation kind; unlock is counted under Lock, which is why Lock appears twice.
    struct Case
    {
        Operation operation;
        Op run;
    };
    const Case cases[] = {
        {Operation::Read,
         [](File &f) {
             char buf[4];
             std::size_t got = 0;
             return f.read(0, buf, sizeof buf, &got);
         }},
        {Operation::Write, [](File &f) { return f.write(0, "w", 1); }},
        {Operation::Sync, [](File &f) { return f.sync(); }},
        {Operation::Lock, [](File &f) { return f.lock(7, 1, File::LockKind::Read, false); }},
        {Operation::Lock, [](File &f) { return f.unlock(7, 1); }},
        {Operation::Truncate, [](File &f) { return f.truncate(48); }},
    };
    auto disk = freshDisk();
    FaultInjectingFileSystem fs(*disk);
    auto dbf = fs.open("/t/JUEGOS.DBF", Mode::ReadWrite);
    auto cdx = fs.open("/t/JUEGOS.CDX", Mode::ReadWrite);
    ASSERT_TRUE(dbf.isOk() && cdx.isOk());
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.operation));
        // Counts restart per case, and the opens above happen before the first reset.
        fs.resetCounts();
        fs.inject({.operation = c.operation, .nth = 2});
        EXPECT_TRUE(c.run(**dbf));
        // The second call of the kind fails even though it goes to the other file: counting spans
        // files.
        EXPECT_TRUE(isInjected(c.run(**cdx)));
        EXPECT_TRUE(c.run(**dbf));
        EXPECT_EQ(fs.count(c.operation), 3u);
        // Walks every operation value by its integer, checking that only the armed kind was
        // counted.
        for (int other = 0; other < FaultInjectingFileSystem::kOperationCount; ++other) {
            if (other != static_cast<int>(c.operation)) {
                EXPECT_EQ(fs.count(Operation(other)), 0u) << other;
            }
        }
    }
}

} // namespace
