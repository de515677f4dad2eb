// Several copies of the program on one table, as real processes: open modes, record locks,
// concurrent appends and seeing each other's changes.

#include "store/engine/Table.h"
#include "store/io/NativeFileSystem.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <utility>

using namespace store;

namespace {

using Child = testsupport::ChildProcess;

// Opens with default options, which these tests treat as the shared mode. A failure is reported as
// nonfatal and returns nullptr, so child processes can turn it into an exit code instead of
// aborting.
std::unique_ptr<Table> openShared(const std::string &p)
{
    auto t = Table::open(FileSystem::native(), p, {});
    if (!t)
        ADD_FAILURE() << t.status().toString();
    return t ? std::move(*t) : nullptr;
}

class TableShared : public testing::Test
{
protected:
    // Each test gets a fresh three-field table in its own temporary directory, with tags FECH and
    // JUG1. The fields are addressed by position throughout: 0 is FECH, 1 is JUG1, 2 is IMGA. The
    // exclusive handle used to create the tags is released when SetUp returns, so every test
    // starts with the table free.
    void SetUp() override
    {
        m_path = (m_dir.path() / "Juegos.DBF").string();
        ASSERT_TRUE(Table::create(FileSystem::native(),
                                  m_path,
                                  {{"FECH", 'D', 8, 0}, {"JUG1", 'C', 4, 0}, {"IMGA", 'N', 6, 0}}));
        TableOpenOptions o;
        o.exclusive = true;
        auto t = Table::open(FileSystem::native(), m_path, o);
        ASSERT_TRUE(t.isOk());
        ASSERT_TRUE((*t)->createTag("FECH", "DTOS(Fech)"));
        ASSERT_TRUE((*t)->createTag("JUG1", "Jug1"));
    }
    testsupport::TempDir m_dir;
    std::string m_path;
};

} // namespace

TEST_F(TableShared, ExclusiveOpenIsRefusedWhileAnotherCopyHasTheTable)
{
    // The child opens the table, then signals and parks. This handshake lets the parent act while
    // the child's open is still held.
    Child other([&](Child &self) {
        auto t = openShared(m_path);
        if (!t)
            return 1;
        self.signal();
        self.await(); // hold the table until told
        return 0;
    });
    ASSERT_TRUE(other.await());
    auto shared = openShared(m_path);
    EXPECT_TRUE(shared) << "shared opens coexist";
    // Our own shared handle is closed first, so a refused exclusive open can only be due to the
    // child's open.
    shared.reset();
    TableOpenOptions o;
    o.exclusive = true;
    auto refused = Table::open(FileSystem::native(), m_path, o);
    ASSERT_FALSE(refused.isOk());
    // The refusal must be a busy status, not some other kind of error.
    EXPECT_TRUE(refused.status().isBusy()) << refused.status().toString();
    // Once the child is released and has exited, its open is gone, and the same exclusive open
    // must now be granted.
    other.signal();
    ASSERT_EQ(other.wait(), 0);
    auto granted = Table::open(FileSystem::native(), m_path, o);
    EXPECT_TRUE(granted.isOk()) << granted.status().toString();
}

TEST_F(TableShared, AnotherCopysRecordLockMakesOursFailUntilReleased)
{
    {
        auto t = openShared(m_path);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->unlockAll());
    }
    Child other([&](Child &self) {
        auto t = openShared(m_path);
        if (!t || !t->lockRecord(1))
            return 1;
        self.signal();
        self.await();
        return t->unlockRecord(1) ? 0 : 1;
    });
    ASSERT_TRUE(other.await());
    auto t = openShared(m_path);
    ASSERT_TRUE(t);
    // A contended record lock fails with busy rather than waiting for the holder. It also leaves
    // nothing locked on our side.
    const Status busy = t->lockRecord(1);
    EXPECT_TRUE(busy.isBusy()) << busy.toString();
    EXPECT_FALSE(t->isLocked(1));
    other.signal();
    ASSERT_EQ(other.wait(), 0);
    // After the child unlocked and exited, the same lock succeeds.
    EXPECT_TRUE(t->lockRecord(1));
}

TEST_F(TableShared, FourCopiesAppendingTogetherLeaveEveryRowAndConsistentTags)
{
    // Four child processes append 2500 rows each, 10000 in all. Each row's number field is
    // c*10000+i, unique across all copies (copy 2, row 7 stores 20007), which lets the check below
    // detect lost or duplicated rows.
    constexpr int kCopies = 4, kRows = 2500;
    std::vector<std::unique_ptr<Child>> copies;
    for (int c = 0; c < kCopies; ++c) {
        copies.push_back(std::make_unique<Child>([&, c](Child &) {
            auto t = openShared(m_path);
            if (!t) {
                std::fprintf(stderr, "copy %d could not open the table\n", c);
                return 1;
            }
            const char letter = char('A' + c);
            for (int i = 0; i < kRows; ++i) {
                if (!t->appendBlank())
                    return 2;
                // The JUG1 key is the copy's letter plus i mod 1000, e.g. i = 1417 in copy B gives
                // "B417". Keys therefore repeat within a copy, so the JUG1 tag must hold duplicate
                // keys from concurrent writers.
                std::string who(1, letter);
                who += std::to_string(i % 1000);
                // All values are set and locks released before the next append. Each failing step
                // exits with its own code, so the parent's EXPECT shows which one failed.
                if (!t->setString(1, who) || !t->setNumber(2, c * 10000 + i)
                    || !t->setDate(0, Date::fromYmd(2024, 1, 1).addDays(i % 300))
                    || !t->unlockAll())
                    return 3;
            }
            return 0;
        }));
    }
    for (auto &c : copies)
        EXPECT_EQ(c->wait(), 0);
    auto t = openShared(m_path);
    ASSERT_TRUE(t);
    auto count = t->recordCount();
    ASSERT_TRUE(count.isOk());
    EXPECT_EQ(*count, std::uint32_t(kCopies * kRows));
    std::set<int> amounts;
    for (std::uint32_t r = 1; r <= *count; ++r) {
        ASSERT_TRUE(t->goTo(r));
        amounts.insert(int(t->getNumber(2)));
    }
    EXPECT_EQ(amounts.size(), std::size_t(kCopies * kRows)); // no row lost or written twice
    std::vector<std::string> problems;
    ASSERT_TRUE(t->verify(problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(TableShared, OneCopySeesAnothersAppendsAndKeyChangesAtItsNextMove)
{
    auto t = openShared(m_path);
    ASSERT_TRUE(t);
    // The reader walks in JUG1 order and will stand on BBB, with DDD as the only row after it.
    ASSERT_TRUE(t->setOrder("JUG1"));
    for (const char *who : {"BBB", "DDD"}) {
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->setString(1, who));
        ASSERT_TRUE(t->unlockAll());
    }
    ASSERT_TRUE(t->goTop());
    EXPECT_EQ(t->getTrimmed(1), "BBB");

    // The child uses its own handle: it appends row 3 as CCC, then renames row 2 so that it sorts
    // first, and exits.
    Child other([&](Child &self) {
        auto o = openShared(m_path);
        if (!o || !o->appendBlank() || !o->setString(1, "CCC") || !o->unlockAll())
            return 1;
        // Row 2 ("DDD") becomes "AAA".
        if (!o->goTo(2) || !o->lockRecord(2) || !o->setString(1, "AAA") || !o->unlockAll())
            return 2;
        self.signal();
        return 0;
    });
    // Waiting for both the signal and the exit means all the child's writes are done before the
    // reader moves again.
    ASSERT_TRUE(other.await());
    ASSERT_EQ(other.wait(), 0);

    // The next skip from BBB finds the other copy's new row, not the stale DDD.
    ASSERT_TRUE(t->skip(1));
    EXPECT_EQ(t->getTrimmed(1), "CCC");
    ASSERT_TRUE(t->skip(1));
    EXPECT_TRUE(t->eof());
    // The seek for the renamed key must land on row 2, so the reader's index reflects the other
    // copy's key change, not just its append.
    auto found = t->seek("AAA");
    ASSERT_TRUE(found.isOk());
    EXPECT_TRUE(*found);
    EXPECT_EQ(t->recno(), 2u);
    // In record order the bottom is row 3, the row the child appended.
    ASSERT_TRUE(t->setOrder(""));
    ASSERT_TRUE(t->goBottom());
    EXPECT_EQ(t->recno(), 3u);
}

TEST_F(TableShared, TheWritersLockMakesAnotherCopyWaitAndLeavesRowLocksFree)
{
    {
        auto t = openShared(m_path);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->unlockAll());
    }
    Child other([&](Child &self) {
        auto t = openShared(m_path);
        // The child takes the writers' lock and holds it until the parent signals.
        if (!t || !t->lockWriters())
            return 1;
        self.signal();
        self.await();
        return t->unlockWriters() ? 0 : 1;
    });
    ASSERT_TRUE(other.await());
    auto t = openShared(m_path);
    ASSERT_TRUE(t);
    // Rows stay free to lock while another copy holds the writers' lock.
    EXPECT_TRUE(t->lockRecord(1));
    EXPECT_TRUE(t->unlockRecord(1));

    // released is set just before the child is told to unlock. If lockWriters returned while
    // released was still false, the waiter got the lock while the child held it.
    std::atomic<bool> released = false;
    std::atomic<bool> acquiredBeforeRelease = false;
    std::thread waiter([&] {
        const Status st = t->lockWriters();
        EXPECT_TRUE(st) << st.toString();
        acquiredBeforeRelease = !released;
    });
    // Give the waiter time to block; the check below does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    released = true;
    other.signal();
    waiter.join();
    // The waiter's lock must have been granted only after the child was told to release.
    EXPECT_FALSE(acquiredBeforeRelease);
    ASSERT_EQ(other.wait(), 0);
    // The waiter thread's writers' lock was taken on the shared handle, so it is released here
    // through that same handle.
    EXPECT_TRUE(t->unlockWriters());
}

// ---- the flock() marks other xBase programs put on the table and its index -----------------

namespace {

// The flock tests need a file system where flock() marks and byte-range locks do not interfere.
// flockKeptApart decides this from the statfs f_type, and a failed statfs counts as no.
bool flockMarksHere(const std::string &path)
{
    struct statfs fs;
    return ::statfs(path.c_str(), &fs) == 0
           && flockKeptApart(static_cast<unsigned long>(fs.f_type));
}

// Another program's open as it marks it: flock() on its own descriptor of `path`.
int flockOnce(const std::string &path, int how)
{
    // Opens a fresh descriptor and requests the flock non-blocking, so a refused mark returns -1
    // at once instead of hanging the child. On success the descriptor stays open, and the mark
    // lasts until the process exits.
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return -1;
    if (::flock(fd, how | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Result<std::unique_ptr<Table>> openMode(const std::string &path, bool exclusive)
{
    TableOpenOptions o;
    o.exclusive = exclusive;
    return Table::open(FileSystem::native(), path, o);
}

} // namespace

TEST_F(TableShared, AnotherProgramsFlockMarkKeepsOurOpensOut)
{
    if (!flockMarksHere(m_path))
        GTEST_SKIP() << "this file system does not keep flock() apart from byte-range locks";
    const std::string index = (m_dir.path() / "Juegos.CDX").string();
    struct Case
    {
        const char *label;
        bool onIndex;
        int how;
        bool sharedAllowed, exclusiveAllowed;
    };
    // Whichever file carries the mark, an exclusive mark keeps both of our open modes out. A
    // shared mark admits only our shared open, and our exclusive open is refused in every case.
    const Case cases[] = {
        {"table held exclusively", false, LOCK_EX, false, false},
        {"table held shared", false, LOCK_SH, true, false},
        {"index held exclusively", true, LOCK_EX, false, false},
        {"index held shared", true, LOCK_SH, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string target = c.onIndex ? index : m_path;
        // The child places the mark and holds it while the parent tries both open modes.
        Child other([&](Child &self) {
            const int fd = flockOnce(target, c.how);
            if (fd < 0)
                return 1;
            self.signal();
            self.await(); // hold the mark until told
            return 0;
        });
        ASSERT_TRUE(other.await());
        for (const bool exclusive : {false, true}) {
            auto opened = openMode(m_path, exclusive);
            const bool allowed = exclusive ? c.exclusiveAllowed : c.sharedAllowed;
            EXPECT_EQ(opened.isOk(), allowed) << (exclusive ? "exclusive" : "shared");
            if (!allowed) {
                // Every refused open must report busy, the same status a contending copy of our
                // own program produces.
                EXPECT_TRUE(opened.status().isBusy()) << opened.status().toString();
            }
        }
        other.signal();
        ASSERT_EQ(other.wait(), 0);
        // After the child exits its mark is gone, so an exclusive open is granted again.
        EXPECT_TRUE(openMode(m_path, true).isOk()) << "the mark went with the other program";
    }
}

TEST_F(TableShared, OurOpensKeepAnotherProgramsFlockOut)
{
    if (!flockMarksHere(m_path))
        GTEST_SKIP() << "this file system does not keep flock() apart from byte-range locks";
    const std::string index = (m_dir.path() / "Juegos.CDX").string();
    // What another program's flock() gets on the table and the index: 1 when granted.
    const auto probe = [&](int how) {
        Child other([&](Child &) {
            const int table = flockOnce(m_path, how);
            const int cdx = flockOnce(index, how);
            return (table >= 0 ? 10 : 0) + (cdx >= 0 ? 1 : 0);
        });
        return other.wait();
    };
    {
        auto shared = openMode(m_path, false);
        ASSERT_TRUE(shared.isOk());
        EXPECT_EQ(probe(LOCK_SH), 11) << "shared opens go together";
        EXPECT_EQ(probe(LOCK_EX), 0) << "our shared open keeps an exclusive one out";
        // Row locks and appends of two shared opens still meet only each other's rows.
        auto second = openMode(m_path, false);
        ASSERT_TRUE(second.isOk());
        ASSERT_TRUE((*shared)->appendBlank());
        ASSERT_TRUE((*second)->appendBlank());
        EXPECT_TRUE((*shared)->unlockAll());
        EXPECT_TRUE((*second)->unlockAll());
    }
    {
        auto exclusive = openMode(m_path, true);
        ASSERT_TRUE(exclusive.isOk());
        EXPECT_EQ(probe(LOCK_SH), 0) << "our exclusive open keeps every other open out";
    }
    // Once both scopes have closed our handles, even an exclusive flock is granted on both files.
    EXPECT_EQ(probe(LOCK_EX), 11) << "closing takes the marks away";
}

// ---- reads that trust the index cache --------------------------------------------------------

namespace {

// The native files, counting the read locks taken on an index and running a hook just before
// the next one: the moment another copy's change lands while a step reads without the lock.
class WatchedFiles : public FileSystem
{
public:
    // Counts read-lock requests on every opened file whose path ends in .CDX, across all files
    // this object opened.
    int indexReadLocks = 0;
    // lock() swaps the hook out for nullptr before calling it, so it fires at most once per
    // assignment.
    std::function<void()> beforeIndexReadLock;

    // Each file is the native one wrapped in Watched. The other file-system operations pass
    // straight to the native one.
    Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) override
    {
        auto inner = FileSystem::native().open(path, mode);
        if (!inner)
            return inner.status();
        return std::unique_ptr<File>(new Watched(std::move(*inner), *this));
    }
    bool exists(const std::string &path) override { return FileSystem::native().exists(path); }
    Status remove(const std::string &path) override { return FileSystem::native().remove(path); }
    Status rename(const std::string &from, const std::string &to) override
    {
        return FileSystem::native().rename(from, to);
    }
    Result<std::vector<std::string>> list(const std::string &folder) override
    {
        return FileSystem::native().list(folder);
    }

private:
    class Watched : public File
    {
    public:
        Watched(std::unique_ptr<File> inner, WatchedFiles &owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
            , m_index(m_inner->path().ends_with(".CDX"))
        {}
        const std::string &path() const override { return m_inner->path(); }
        Status
        read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got) override
        {
            return m_inner->read(offset, buffer, length, got);
        }
        Status write(std::uint64_t offset, const void *buffer, std::size_t length) override
        {
            return m_inner->write(offset, buffer, length);
        }
        Result<std::uint64_t> size() override { return m_inner->size(); }
        Status truncate(std::uint64_t size) override { return m_inner->truncate(size); }
        Status sync() override { return m_inner->sync(); }
        Status lock(std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) override
        {
            // Only read locks on an index are counted. The hook runs before the lock is requested,
            // so another copy's change lands while the reading step still runs without the lock.
            if (m_index && kind == LockKind::Read) {
                ++m_owner.indexReadLocks;
                if (auto hook = std::exchange(m_owner.beforeIndexReadLock, nullptr))
                    hook();
            }
            return m_inner->lock(offset, length, kind, wait);
        }
        Status unlock(std::uint64_t offset, std::uint64_t length) override
        {
            return m_inner->unlock(offset, length);
        }
        Status markOpen(LockKind kind) override { return m_inner->markOpen(kind); }
        std::span<const std::uint8_t> mapping(std::uint64_t minimumSize) override
        {
            return m_inner->mapping(minimumSize);
        }

    private:
        std::unique_ptr<File> m_inner;
        WatchedFiles &m_owner;
        bool m_index;
    };
};

// Four initials: a letter and three digits.
std::string initials(char letter, int number)
{
    char text[8];
    // %c%03d with number % 1000 yields one letter and three digits. For example, ('B', 1500) gives
    // "B500".
    std::snprintf(text, sizeof text, "%c%03d", letter, number % 1000);
    return text;
}

std::string initialsOf(int r)
{
    // Row index to initials: 0..999 give A000..A999 and 1000..1999 give B000..B999. So row 1500,
    // which is record 1501, gives "B500".
    return initials(char('A' + r / 1000), r % 1000);
}

// Appends `rows` rows whose JUG1 holds initialsFor(0..rows-1).
void appendInitials(const std::string &path,
                    int rows,
                    const std::function<std::string(int)> &initialsFor)
{
    auto t = openShared(path);
    ASSERT_TRUE(t);
    for (int r = 0; r < rows; ++r) {
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->setString(1, initialsFor(r)));
        ASSERT_TRUE(t->unlockAll());
    }
}

} // namespace

// Without another copy's change, a step that finds its pages cached takes no lock at all, and
// one that needs a page from the disk takes it once. When another copy changes the index just
// then, the step runs again under the lock and answers for the index as it is now.
TEST_F(TableShared, AStepThatFindsTheIndexChangedUnderItRunsAgainUnderTheLock)
{
    constexpr int kRows = 2000;
    // Records 1..2000 hold A000..B999 in JUG1, in key order. So A001 is record 2 and B500 is
    // record 1501.
    appendInitials(m_path, kRows, initialsOf);
    WatchedFiles files;
    auto opened = Table::open(files, m_path, {});
    ASSERT_TRUE(opened.isOk());
    Table &reader = **opened;
    ASSERT_TRUE(reader.setOrder("JUG1"));
    // Returns how many index read locks one seek took, and checks whether the key was found.
    const auto locksFor = [&](const std::string &key, bool expectFound) {
        const int before = files.indexReadLocks;
        auto found = reader.seek(key);
        EXPECT_TRUE(found.isOk()) << found.status().toString();
        EXPECT_EQ(found.isOk() && *found, expectFound) << key;
        return files.indexReadLocks - before;
    };
    EXPECT_EQ(locksFor("A001", true), 1) << "the first look fills the cache under the lock";
    EXPECT_EQ(reader.recno(), 2u);
    EXPECT_EQ(locksFor("A002", true), 0) << "cached pages, counter unchanged: no lock";
    EXPECT_EQ(locksFor("B500", true), 1) << "a leaf not cached yet";
    EXPECT_EQ(reader.recno(), 1501u);

    // Another copy moves the last row to the front and adds rows that split the leaves the
    // reader is about to visit: its cached path down the tree is stale.
    bool changed = false;
    // The writer opens through the native files, so its own locks are not counted, and the hook
    // fires at the reader's next lock request. It renames record 2000 from B999 to @999, which
    // sorts before A000. It then appends 300 rows keyed B910..B998 (910 plus i mod 89).
    files.beforeIndexReadLock = [&] {
        auto writer = openShared(m_path);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->goTo(kRows));
        ASSERT_TRUE(writer->lockRecord(kRows));
        ASSERT_TRUE(writer->setString(1, "@999"));
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(writer->appendBlank());
            ASSERT_TRUE(writer->setString(1, initials('B', 910 + i % 89)));
        }
        ASSERT_TRUE(writer->unlockAll());
        changed = true;
    };
    // With B999 renamed and no appended key above B998, the seek must fail and leave the reader at
    // EOF.
    EXPECT_EQ(locksFor("B999", false), 2) << "one look cut short, one under the lock";
    EXPECT_TRUE(changed);
    EXPECT_TRUE(reader.eof());
    // The renamed row now sorts first, so finding it needs the leftmost leaf, which must be read
    // again under the lock.
    EXPECT_EQ(locksFor("@999", true), 1) << "the change emptied the cache: the first leaf again";
    EXPECT_EQ(reader.recno(), std::uint32_t(kRows));
    ASSERT_TRUE(reader.goBottom());
    // The highest key is now B998, since B999 was renamed and the appended keys stop at B998.
    EXPECT_EQ(reader.getTrimmed(1), "B998");
    std::vector<std::string> problems;
    ASSERT_TRUE(reader.verify(problems));
    EXPECT_TRUE(problems.empty());
}

// One copy changes keys and appends as fast as it can while another seeks and walks rows it
// knows never change: whatever the moment, the reader finds them, in order, without error.
TEST_F(TableShared, ReadersTrustingTheirCacheAlwaysSeeTheIndexWholeWhileAnotherCopyWrites)
{
    // The 200 stable rows are records 1..200, keyed S100..S299. The writer only rewrites rows past
    // 200.
    constexpr int kStable = 200;
    appendInitials(m_path, kStable, [](int r) { return initials('S', 100 + r); });
    Child writer([&](Child &self) {
        auto t = openShared(m_path);
        if (!t)
            return 1;
        self.signal();
        std::mt19937 random(11);
        // Keys below and above the stable ones, so that their leaves split and merge.
        for (int i = 0; i < 3000; ++i) {
            const std::string key = initials(random() % 2 ? 'A' : 'Z', int(random() % 1000));
            // Every third step rewrites the key of a random row among those the writer appended so
            // far, records 201 up to 201+i/3. If goTo fails or lands at EOF, that step appends
            // instead.
            if (i % 3 == 2 && t->goTo(std::uint32_t(kStable + 1 + random() % (i / 3 + 1)))
                && !t->eof()) {
                if (!t->lockRecord(t->recno()) || !t->setString(1, key) || !t->unlockAll())
                    return 2;
                continue;
            }
            if (!t->appendBlank() || !t->setString(1, key) || !t->unlockAll())
                return 3;
        }
        return 0;
    });
    // The reader starts only once the writer has the table open.
    ASSERT_TRUE(writer.await());
    auto reader = openShared(m_path);
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->setOrder("JUG1"));
    std::mt19937 random(5);
    int rounds = 0;
    // For two seconds, each round seeks a random stable key and skips up to three rows after it.
    // Those rows must be the next stable keys, since the writer's keys start with A or Z and sort
    // outside the S range.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < until;
         ++rounds) {
        const int r = int(random() % kStable);
        auto found = reader->seek(initials('S', 100 + r));
        ASSERT_TRUE(found.isOk()) << found.status().toString();
        ASSERT_TRUE(*found) << initials('S', 100 + r);
        ASSERT_EQ(reader->recno(), std::uint32_t(r + 1));
        for (int step = 1; step <= 3 && r + step < kStable; ++step) {
            ASSERT_TRUE(reader->skip(1));
            ASSERT_EQ(reader->getTrimmed(1), initials('S', 100 + r + step));
        }
    }
    EXPECT_EQ(writer.wait(), 0);
    // More than 100 rounds shows the reader kept making progress while the writer ran.
    EXPECT_GT(rounds, 100);
}

// ---- bulk appends ------------------------------------------------------------------------------

// Two copies appending in bulk and one appending row by row, at once: every row arrives once,
// with its values, and the tags hold exactly the rows. While only bulk appends run, a copy
// reading meanwhile never meets a counted row without its values.
TEST_F(TableShared, BulkAppendsOfSeveralCopiesLeaveEveryRowWholeAndConsistentTags)
{
    // Phase one runs two bulk appenders of 20000 rows each while a child reader watches. Phase two
    // runs two more bulk appenders alongside one row-by-row appender, for 4*20000+1500 rows in
    // total.
    constexpr int kBulkRows = 20000, kSingleRows = 1500;
    // Builds a child body. A bulk copy wraps its appends in beginAppends/endAppends and skips the
    // per-row unlockAll, while a row-by-row copy releases after every row. Exit codes 1 to 4 name
    // the failing step.
    const auto appender = [&](int copy, bool bulk, int rows) {
        return [&, copy, bulk, rows](Child &) {
            auto t = openShared(m_path);
            if (!t || (bulk && !t->beginAppends()))
                return 1;
            for (int i = 0; i < rows; ++i) {
                if (!t->appendBlank() || !t->setString(1, initials(char('A' + copy), i))
                    || !t->setNumber(2, copy * 100000 + i)
                    || !t->setDate(0, Date::fromYmd(2024, 1, 1).addDays(i % 300)))
                    return 2;
                if (!bulk && !t->unlockAll())
                    return 3;
            }
            return bulk && !t->endAppends() ? 4 : 0;
        };
    };
    // A row is whole when its JUG1 matches the initials derived from its number. For example, copy
    // 1's row 1234 stores 101234 and must read "B234". A blank row reads number 0 with empty text,
    // so it is not whole.
    const auto whole = [](Table &t) {
        const int amount = int(t.getNumber(2));
        return t.getTrimmed(1) == initials(char('A' + amount / 100000), amount % 100000);
    };
    {
        Child reader([&](Child &self) {
            auto t = openShared(m_path);
            if (!t)
                return 1;
            self.signal();
            std::uint32_t seen = 0;
            // Each newly counted row is checked once, and the loop stops after the 40000 bulk rows
            // or 100000 rounds. A counted row not yet whole ends it with exit 3.
            for (int round = 0; round < 100000 && seen < 2u * kBulkRows; ++round) {
                auto count = t->recordCount();
                if (!count)
                    return 2;
                for (std::uint32_t r = seen + 1; r <= *count; ++r)
                    if (!t->goTo(r) || !whole(*t))
                        return 3;
                seen = *count;
            }
            return 0;
        });
        // The reader is already running when the bulk copies start, so it can observe the count in
        // the middle of a batch.
        ASSERT_TRUE(reader.await());
        Child first(appender(0, true, kBulkRows));
        Child second(appender(1, true, kBulkRows));
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
        EXPECT_EQ(reader.wait(), 0) << "a reader met a row of a batch without its values";
    }
    {
        Child first(appender(3, true, kBulkRows));
        Child second(appender(4, true, kBulkRows));
        Child single(appender(2, false, kSingleRows));
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
        EXPECT_EQ(single.wait(), 0);
    }

    auto t = openShared(m_path);
    ASSERT_TRUE(t);
    auto count = t->recordCount();
    ASSERT_TRUE(count.isOk());
    ASSERT_EQ(*count, std::uint32_t(4 * kBulkRows + kSingleRows));
    std::set<int> amounts;
    for (std::uint32_t r = 1; r <= *count; ++r) {
        ASSERT_TRUE(t->goTo(r));
        EXPECT_TRUE(whole(*t)) << "row " << r;
        amounts.insert(int(t->getNumber(2)));
    }
    // Each number (copy*100000+i) is unique, so the set's size equals the count only if no row was
    // lost or written twice.
    EXPECT_EQ(amounts.size(), std::size_t(*count)) << "a row lost or written twice";
    std::vector<std::string> problems;
    ASSERT_TRUE(t->verify(problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
}
