// The same behaviour, file by file and lock by lock, over the native and the in-memory
// file systems: tests that use memory files stand for real ones only if these agree.
#include "store/io/File.h"
#include "store/io/MemoryFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using core::Status;
using store::File;
using store::FileSystem;
using Kind = File::LockKind;
using Mode = FileSystem::OpenMode;

namespace {

// Where a test's files live.
class Place
{
public:
    // Abstract, so FileTest can run the same steps on either file system.
    virtual ~Place() = default;
    virtual FileSystem &fs() = 0;
    virtual std::string folder() const = 0;
    virtual void makeFolder(const std::string &path) = 0;
};

class NativePlace : public Place
{
public:
    // The process-wide native file system, with every path under a temporary folder created for
    // the test.
    FileSystem &fs() override { return FileSystem::native(); }
    std::string folder() const override { return m_dir.path().string(); }
    void makeFolder(const std::string &path) override { std::filesystem::create_directory(path); }

private:
    testsupport::TempDir m_dir{"tst_file"};
};

class MemoryPlace : public Place
{
public:
    FileSystem &fs() override { return m_fs; }
    // A fixed path; each test gets a new MemoryFileSystem through SetUp, so no files carry over
    // between tests.
    std::string folder() const override { return "/club/data"; }
    void makeFolder(const std::string &) override {} // folders exist implicitly

private:
    store::MemoryFileSystem m_fs;
};

// One test parameter: `name` becomes the instance suffix through backendName, and `make` builds a
// new Place per test.
struct Backend
{
    std::string name;
    std::function<std::unique_ptr<Place>()> make;
};

class FileTest : public testing::TestWithParam<Backend>
{
protected:
    // A new Place for every test, so files from one test are never seen by another.
    void SetUp() override { m_place = GetParam().make(); }

    FileSystem &fs() { return m_place->fs(); }
    // Joins with "/" on both backends; names may hold a subfolder such as "backup/JUEGOS.DBF".
    std::string path(const std::string &name) const { return m_place->folder() + "/" + name; }

    // A failed open is recorded as a test failure and returns nullptr, so callers must still
    // ASSERT on the pointer.
    std::unique_ptr<File> open(const std::string &name, Mode mode = Mode::ReadWrite)
    {
        auto file = fs().open(path(name), mode);
        EXPECT_TRUE(file.isOk()) << file.status().toString();
        return file ? std::move(*file) : nullptr;
    }

    // CreateTruncate replaces any earlier contents. A failing ASSERT here only returns from this
    // helper, so the test itself goes on.
    void create(const std::string &name, const std::string &contents)
    {
        auto file = open(name, Mode::CreateTruncate);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(0, contents.data(), contents.size()));
    }

    std::string contents(File &file)
    {
        // Sizes the buffer from size(), then trims it to what read actually returned; a failed
        // size() reads into an empty buffer.
        const auto size = file.size();
        EXPECT_TRUE(size.isOk());
        std::string out(size ? std::size_t(*size) : 0, '?');
        std::size_t got = 0;
        EXPECT_TRUE(file.read(0, out.data(), out.size(), &got));
        out.resize(got);
        return out;
    }

    std::string contents(const std::string &name)
    {
        auto file = open(name, Mode::ReadOnly);
        // The marker cannot equal any expected contents, so a failed open also fails the
        // comparison.
        return file ? contents(*file) : std::string("<cannot open>");
    }

    std::unique_ptr<Place> m_place;
};

// --- Files ---

TEST_P(FileTest, WritesGrowTheFileAndReadsStopAtItsEnd)
{
    // CreateNew makes sure the file starts empty.
    auto file = open("club.dbf", Mode::CreateNew);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(0, "hello", 5));
    ASSERT_TRUE(file->write(10, "XY", 2)); // leaves a gap that reads as zeros
    // Overwrites bytes 1..2 of "hello", giving "hELlo"; bytes 5..9 stay zero and the size is 12.
    ASSERT_TRUE(file->write(1, "EL", 2));
    EXPECT_EQ(*file->size(), 12u);
    EXPECT_EQ(contents(*file), std::string("hELlo\0\0\0\0\0XY", 12));

    char buf[8] = {};
    // Preset to a nonzero value to show that read sets it.
    std::size_t got = 99;
    // Eight bytes wanted from offset 9, but only byte 9 (a zero) and "XY" remain, so got is 3.
    ASSERT_TRUE(file->read(9, buf, sizeof buf, &got));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, got), std::string("\0XY", 3));
    // A read at or past the end succeeds with zero bytes rather than failing.
    ASSERT_TRUE(file->read(12, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0u);
    ASSERT_TRUE(file->read(1u << 20, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0u);

    // Another File on the same path sees the same bytes.
    auto other = open("club.dbf");
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->write(12, "!", 1));
    // The write through `other` at offset 12 grows the file seen through `file` to 13 bytes.
    EXPECT_EQ(*file->size(), 13u);
    ASSERT_TRUE(file->sync());
}

TEST_P(FileTest, TruncateShrinksAndGrowsWithZeros)
{
    create("memo.fpt", "abcdefgh");
    auto file = open("memo.fpt");
    ASSERT_TRUE(file);
    // "abcdefgh" cut to 3 bytes keeps "abc"; growing it to 6 then appends three zeros.
    ASSERT_TRUE(file->truncate(3));
    EXPECT_EQ(contents(*file), "abc");
    ASSERT_TRUE(file->truncate(6));
    EXPECT_EQ(contents(*file), std::string("abc\0\0\0", 6));
    ASSERT_TRUE(file->truncate(0));
    EXPECT_EQ(*file->size(), 0u);
}

TEST_P(FileTest, ReadExactReportsAShortReadAsCorruptionAtTheMissingByte)
{
    create("t.cdx", "0123456789");
    auto file = open("t.cdx", Mode::ReadOnly);
    ASSERT_TRUE(file);
    char buf[16];
    ASSERT_TRUE(file->readExact(2, buf, 8));
    EXPECT_EQ(std::string(buf, 8), "23456789");

    // Bytes 6..13 are wanted but the file ends at 10, so the corruption is reported at offset 10,
    // the first missing byte, along with the file's path.
    const Status st = file->readExact(6, buf, 8);
    EXPECT_TRUE(st.isCorruption()) << st.toString();
    EXPECT_EQ(st.file(), path("t.cdx"));
    EXPECT_EQ(st.offset(), 10u);
    // Starting past the end, the first missing byte is the starting offset itself.
    EXPECT_EQ(file->readExact(40, buf, 1).offset(), 40u);
}

TEST_P(FileTest, OpenModesRespectWhatIsOnDisk)
{
    struct Case
    {
        const char *what;
        bool existing;
        Mode mode;
        bool opens;
        std::string contentsAfter; // of the file, when it exists afterwards
    };
    // contentsAfter is "" wherever the mode creates or truncates the file, and "kept" wherever
    // existing contents must survive.
    const Case cases[] = {
        {"read-only, missing", false, Mode::ReadOnly, false, ""},
        {"read-write, missing", false, Mode::ReadWrite, false, ""},
        {"read-write, existing", true, Mode::ReadWrite, true, "kept"},
        {"create new, missing", false, Mode::CreateNew, true, ""},
        {"create new, existing", true, Mode::CreateNew, false, "kept"},
        {"create truncate, missing", false, Mode::CreateTruncate, true, ""},
        {"create truncate, existing", true, Mode::CreateTruncate, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's index makes a distinct name per case (f0.dbf, f1.dbf, ...), so no case sees
        // another's file.
        const std::string name = std::string("f") + std::to_string(&c - cases) + ".dbf";
        if (c.existing)
            create(name, "kept");
        auto file = fs().open(path(name), c.mode);
        EXPECT_EQ(file.isOk(), c.opens) << file.status().toString();
        if (!file) {
            EXPECT_TRUE(file.status().isIOError()) << file.status().toString();
            EXPECT_EQ(file.status().file(), path(name));
        }
        // A failed open must never create the file, and a successful one must leave it present.
        EXPECT_EQ(fs().exists(path(name)), c.existing || c.opens);
        if (fs().exists(path(name))) {
            EXPECT_EQ(contents(name), c.contentsAfter);
        }
    }
}

TEST_P(FileTest, ReadOnlyFilesReadButNeverChange)
{
    create("ro.dbf", "data");
    auto file = open("ro.dbf", Mode::ReadOnly);
    ASSERT_TRUE(file);
    // Refused both inside the file and at its end, where a write would grow it.
    EXPECT_TRUE(file->write(0, "X", 1).isIOError());
    EXPECT_TRUE(file->write(4, "X", 1).isIOError());
    EXPECT_TRUE(file->truncate(1).isIOError());
    EXPECT_EQ(contents(*file), "data");
}

TEST_P(FileTest, RenameReplacesTheTargetAndRemoveDeletes)
{
    create("new.dbf", "new");
    create("old.dbf", "old");
    // The target existed, and the rename replaces it with the source's contents.
    ASSERT_TRUE(fs().rename(path("new.dbf"), path("old.dbf")));
    EXPECT_FALSE(fs().exists(path("new.dbf")));
    EXPECT_EQ(contents("old.dbf"), "new");
    // The source is gone now, so renaming it again is an I/O error.
    EXPECT_TRUE(fs().rename(path("new.dbf"), path("x.dbf")).isIOError());

    ASSERT_TRUE(fs().remove(path("old.dbf")));
    EXPECT_FALSE(fs().exists(path("old.dbf")));
    // Removing a missing file is an error, not a no-op.
    EXPECT_TRUE(fs().remove(path("old.dbf")).isIOError());
}

TEST_P(FileTest, AFileOpenBeforeARenameKnowsItLostItsName)
{
    create("old.dbf", "old");
    create("new.dbf", "new");
    auto held = open("old.dbf", Mode::ReadWrite);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->stillNamed());
    // The rename puts a different file under the path the held handle was opened by.
    ASSERT_TRUE(fs().rename(path("new.dbf"), path("old.dbf")));
    EXPECT_FALSE(held->stillNamed()) << "another file has the name now";
    EXPECT_EQ(contents(*held), "old") << "the file held is still readable";
    auto fresh = open("old.dbf", Mode::ReadWrite);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->stillNamed());
    // Folder sync must succeed on both backends after a rename.
    EXPECT_TRUE(fs().syncFolder(m_place->folder()));
}

TEST_P(FileTest, ListGivesTheRegularFilesOfOneFolder)
{
    // Names differ in case to show that list returns them as created.
    create("JUEGOS.DBF", "");
    create("juegos.cdx", "");
    m_place->makeFolder(path("backup"));
    create("backup/JUEGOS.DBF", "");

    // Only the two regular files of the folder; neither the subfolder nor the file inside it is
    // listed.
    auto names = fs().list(m_place->folder());
    ASSERT_TRUE(names.isOk()) << names.status().toString();
    // Sorted because listing order is not fixed.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"JUEGOS.DBF", "juegos.cdx"}));

    names = fs().list(path("backup"));
    ASSERT_TRUE(names.isOk());
    EXPECT_EQ(*names, (std::vector<std::string>{"JUEGOS.DBF"}));
}

// --- Locks ---

// Two Files on one path, as two work stations (or two tables of one program) would hold.
class LockTest : public FileTest
{
protected:
    // Two handles on one empty file; locks apply to byte ranges whether or not the file has those
    // bytes.
    void SetUp() override
    {
        FileTest::SetUp();
        create("locks.dbf", "");
        a = open("locks.dbf");
        b = open("locks.dbf");
        ASSERT_TRUE(a && b);
    }

    std::unique_ptr<File> a;
    std::unique_ptr<File> b;
};

struct Range
{
    // First byte of the range.
    std::uint64_t offset;
    // Number of bytes in the range.
    std::uint64_t length;
};

// The ranges an xBase program locks: records count down from 0x7FFFFFFE, and the whole
// file is the range below them.
constexpr Range kRecordOne{0x7FFFFFFE, 1};
// Covers 0x77FFFFFF up to 0x77FFFFFF + 0x07FFFFFF - 1 = 0x7FFFFFFD, the byte just below
// kRecordOne.
constexpr Range kWholeFile{0x77FFFFFF, 0x07FFFFFF};

TEST_P(LockTest, ConflictsBetweenTwoFilesOfOnePath)
{
    struct Case
    {
        const char *what;
        Kind heldKind;
        Range held;
        Kind wantedKind;
        Range wanted;
        bool busy;
    };
    // The last two cases check that offsets at and past 0x100000000 stay distinct from small
    // offsets, and that a range can cross that boundary: {0xFFFFFFFF, 2} covers bytes 0xFFFFFFFF
    // and 0x100000000.
    const Case cases[] = {
        {"write/write", Kind::Write, kRecordOne, Kind::Write, kRecordOne, true},
        {"write/read", Kind::Write, kRecordOne, Kind::Read, kRecordOne, true},
        {"read/write", Kind::Read, kRecordOne, Kind::Write, kRecordOne, true},
        {"read/read", Kind::Read, kRecordOne, Kind::Read, kRecordOne, false},
        {"file lock ends below record 1", Kind::Write, kWholeFile, Kind::Write, kRecordOne, false},
        {"file lock covers its last byte",
         Kind::Write,
         kWholeFile,
         Kind::Read,
         {0x7FFFFFFD, 1},
         true},
        {"file lock starts above", Kind::Write, kWholeFile, Kind::Write, {0x77FFFFFE, 1}, false},
        {"file lock overlaps by one", Kind::Write, kWholeFile, Kind::Write, {0x77FFFFFE, 2}, true},
        {"past 4 GiB is not byte 0", Kind::Write, {0x100000000, 1}, Kind::Write, {0, 1}, false},
        {"past 4 GiB", Kind::Write, {0x100000000, 1}, Kind::Write, {0xFFFFFFFF, 2}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case ends with both ranges unlocked, so each starts from no locks at all.
        ASSERT_TRUE(a->lock(c.held.offset, c.held.length, c.heldKind, false));
        const Status st = b->lock(c.wanted.offset, c.wanted.length, c.wantedKind, false);
        EXPECT_EQ(st.isBusy(), c.busy) << st.toString();
        EXPECT_TRUE(st.isOk() || st.isBusy()) << st.toString();

        // Once the holder lets go, the range is free.
        ASSERT_TRUE(a->unlock(c.held.offset, c.held.length));
        // A write lock by b shows the whole wanted range is free again.
        ASSERT_TRUE(b->lock(c.wanted.offset, c.wanted.length, Kind::Write, false));
        ASSERT_TRUE(b->unlock(c.wanted.offset, c.wanted.length));
    }
}

TEST_P(LockTest, AFileNeverConflictsWithItself)
{
    ASSERT_TRUE(a->lock(0, 10, Kind::Read, false));
    // Overlaps a's own read lock and upgrades bytes 5..14; a never blocks itself.
    EXPECT_TRUE(a->lock(5, 10, Kind::Write, false));
    EXPECT_TRUE(a->lock(0, 1, Kind::Read, false));
    // b can still read byte 0, which a holds only for reading, but not byte 5, which a now holds
    // for writing.
    EXPECT_TRUE(b->lock(0, 1, Kind::Read, false));
    EXPECT_TRUE(b->lock(5, 1, Kind::Read, false).isBusy());
}

TEST_P(LockTest, ClosingOneFileDropsOnlyItsOwnLocks)
{
    ASSERT_TRUE(a->lock(kRecordOne.offset, 1, Kind::Write, false));
    // b holds the byte just below a's, to show that closing a leaves neighbouring locks alone.
    ASSERT_TRUE(b->lock(kRecordOne.offset - 1, 1, Kind::Write, false));
    a.reset();
    auto c = open("locks.dbf");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->lock(kRecordOne.offset, 1, Kind::Write, false));
    // b's lock outlived a's close, so the new handle c finds that byte busy.
    EXPECT_TRUE(c->lock(kRecordOne.offset - 1, 1, Kind::Read, false).isBusy());
}

TEST_P(LockTest, RelockingChangesTheKindOfTheRange)
{
    ASSERT_TRUE(a->lock(0, 100, Kind::Read, false));
    ASSERT_TRUE(a->lock(0, 100, Kind::Write, false)); // read -> write
    EXPECT_TRUE(b->lock(50, 1, Kind::Read, false).isBusy());
    ASSERT_TRUE(a->lock(0, 100, Kind::Read, false)); // write -> read
    EXPECT_TRUE(b->lock(50, 1, Kind::Read, false));
    EXPECT_TRUE(b->lock(60, 1, Kind::Write, false).isBusy());

    // An upgrade another reader prevents fails and leaves the read lock in place.
    EXPECT_TRUE(a->lock(0, 100, Kind::Write, false).isBusy());
    ASSERT_TRUE(b->unlock(50, 1));
    // b's read is gone, yet byte 10 is still held for reading by a, so a write there is busy while
    // a read goes through.
    EXPECT_TRUE(b->lock(10, 1, Kind::Write, false).isBusy());
    EXPECT_TRUE(b->lock(10, 1, Kind::Read, false));
}

TEST_P(LockTest, PartialUnlockAndRelockSplitAndMergeRanges)
{
    // Unlocking the middle of a range keeps both ends.
    ASSERT_TRUE(a->lock(100, 100, Kind::Write, false));
    // Frees 140..159 and leaves a holding 100..139 and 160..199.
    ASSERT_TRUE(a->unlock(140, 20));
    EXPECT_TRUE(b->lock(140, 20, Kind::Write, false));
    EXPECT_TRUE(b->lock(139, 1, Kind::Read, false).isBusy());
    EXPECT_TRUE(b->lock(160, 1, Kind::Read, false).isBusy());
    // Unlocking bytes that are not locked still succeeds, which clears both handles in one call
    // each.
    ASSERT_TRUE(a->unlock(0, 1000));
    ASSERT_TRUE(b->unlock(0, 1000));

    // A write lock inside a read lock splits it into read, write, read.
    ASSERT_TRUE(a->lock(0, 20, Kind::Read, false));
    ASSERT_TRUE(a->lock(5, 5, Kind::Write, false));
    EXPECT_TRUE(b->lock(0, 5, Kind::Read, false));
    EXPECT_TRUE(b->lock(5, 5, Kind::Read, false).isBusy());
    EXPECT_TRUE(b->lock(9, 1, Kind::Read, false).isBusy());
    // Bytes 10..19 stayed a read lock after the split.
    EXPECT_TRUE(b->lock(10, 10, Kind::Read, false));
    ASSERT_TRUE(b->unlock(0, 20));

    // Touching write locks act as one, and one unlock frees them all.
    ASSERT_TRUE(a->lock(10, 10, Kind::Write, false));
    EXPECT_TRUE(b->lock(19, 1, Kind::Read, false).isBusy());
    // Busy because a's read lock on 0..4 from the block above is still in place.
    EXPECT_TRUE(b->lock(0, 5, Kind::Write, false).isBusy());
    ASSERT_TRUE(a->unlock(0, 20));
    EXPECT_TRUE(b->lock(0, 20, Kind::Write, false));
}

TEST_P(LockTest, RefusesBadRangesAndWriteLocksOnReadOnlyFiles)
{
    // A zero length is refused, as is a range whose end overflows 64 bits.
    EXPECT_TRUE(a->lock(0, 0, Kind::Write, false).isInvalidArgument());
    EXPECT_TRUE(a->lock(~std::uint64_t(0) - 1, 4, Kind::Write, false).isInvalidArgument());
    EXPECT_TRUE(a->unlock(5, 0).isInvalidArgument());

    auto ro = open("locks.dbf", Mode::ReadOnly);
    ASSERT_TRUE(ro);
    // A read-only handle may take read locks but not write locks.
    EXPECT_TRUE(ro->lock(kRecordOne.offset, 1, Kind::Write, false).isInvalidArgument());
    ASSERT_TRUE(ro->lock(kRecordOne.offset, 1, Kind::Read, false));
    // The read-only handle's read lock blocks b's write lock like any other.
    EXPECT_TRUE(b->lock(kRecordOne.offset, 1, Kind::Write, false).isBusy());
    ASSERT_TRUE(ro->unlock(kRecordOne.offset, 1));
    EXPECT_TRUE(b->lock(kRecordOne.offset, 1, Kind::Write, false));
}

TEST_P(LockTest, AWaitingLockGoesThroughOnceTheHolderLetsGo)
{
    enum class LetGo { Unlock, Close, TurnToRead };
    for (const LetGo letGo : {LetGo::Unlock, LetGo::Close, LetGo::TurnToRead}) {
        SCOPED_TRACE(static_cast<int>(letGo));
        auto holder = open("locks.dbf");
        ASSERT_TRUE(holder);
        ASSERT_TRUE(holder->lock(kRecordOne.offset, 1, Kind::Write, false));

        // A reader is enough to show that a write lock turned read lets readers in.
        const Kind wanted = letGo == LetGo::TurnToRead ? Kind::Read : Kind::Write;
        // Atomic because the waiter thread sets it while this thread polls it.
        std::atomic<bool> done = false;
        // Written only by the waiter and read here after join.
        Status waited;
        std::thread waiter([&] {
            // Passing true asks lock to wait until the range is free.
            waited = b->lock(kRecordOne.offset, 1, wanted, true);
            done = true;
        });
        // Gives the waiter time to block; it must still be waiting while the holder keeps the
        // lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done);
        switch (letGo) {
        case LetGo::Unlock:
            EXPECT_TRUE(holder->unlock(kRecordOne.offset, 1));
            break;
        case LetGo::Close:
            holder.reset();
            break;
        case LetGo::TurnToRead:
            EXPECT_TRUE(holder->lock(kRecordOne.offset, 1, Kind::Read, false));
            break;
        }
        // Polls for up to 5 seconds (500 steps of 10 ms).
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done) << "still waiting after the holder let go";
        holder.reset(); // frees a waiter stuck by a fault, so that the test ends
        waiter.join();
        EXPECT_TRUE(waited.isOk()) << waited.toString();
        // Frees the byte so that the next holder can lock it.
        ASSERT_TRUE(b->unlock(kRecordOne.offset, 1));
    }
}

// Every test of both suites runs once per entry, each on a new Place.
const Backend kBackends[] = {
    {"Native", [] { return std::unique_ptr<Place>(new NativePlace); }},
    {"Memory", [] { return std::unique_ptr<Place>(new MemoryPlace); }},
};

std::string backendName(const testing::TestParamInfo<Backend> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, FileTest, testing::ValuesIn(kBackends), backendName);
INSTANTIATE_TEST_SUITE_P(Files, LockTest, testing::ValuesIn(kBackends), backendName);

// --- Native only ---

TEST(NativeFile, OffsetsPastFourGibibytesReachTheDisk)
{
    // Memory files would have to hold every byte; a real file keeps the gap sparse.
    testsupport::TempDir dir("tst_file");
    FileSystem &fs = FileSystem::native();
    auto file = fs.open((dir / "big.fpt").string(), Mode::CreateNew);
    ASSERT_TRUE(file.isOk());
    // Above 32 bits, so the offset only fits in a 64-bit value.
    constexpr std::uint64_t kFar = 0x140000000; // 5 GiB
    ASSERT_TRUE((*file)->write(kFar, "memo", 4));
    EXPECT_EQ(*(*file)->size(), kFar + 4);
    char buf[4] = {};
    ASSERT_TRUE((*file)->readExact(kFar, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "memo");
    // The byte just below the memo lies in the gap and reads as zero.
    ASSERT_TRUE((*file)->readExact(kFar - 1, buf, 1));
    EXPECT_EQ(buf[0], '\0');
    // Cuts "memo" to "me", keeping only two bytes past kFar.
    ASSERT_TRUE((*file)->truncate(kFar + 2));
    EXPECT_EQ(*(*file)->size(), kFar + 2);
}

TEST(NativeFile, AFolderIsNotAFile)
{
    testsupport::TempDir dir("tst_file");
    // Opening a folder as a file fails with an I/O error rather than succeeding.
    const auto file = FileSystem::native().open(dir.path().string(), Mode::ReadOnly);
    EXPECT_TRUE(file.status().isIOError());
    // Listing a folder that does not exist fails rather than returning an empty list.
    EXPECT_TRUE(FileSystem::native().list((dir / "missing").string()).status().isIOError());
}

} // namespace
