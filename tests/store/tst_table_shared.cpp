// Several copies of the program on one table, as real processes: open modes, record locks,
// concurrent appends and seeing each other's changes.

#include "store/engine/Table.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace store;

namespace {

using Child = testsupport::ChildProcess;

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
    shared.reset();
    TableOpenOptions o;
    o.exclusive = true;
    auto refused = Table::open(FileSystem::native(), m_path, o);
    ASSERT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.status().isBusy()) << refused.status().toString();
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
    const Status busy = t->lockRecord(1);
    EXPECT_TRUE(busy.isBusy()) << busy.toString();
    EXPECT_FALSE(t->isLocked(1));
    other.signal();
    ASSERT_EQ(other.wait(), 0);
    EXPECT_TRUE(t->lockRecord(1));
}

TEST_F(TableShared, FourCopiesAppendingTogetherLeaveEveryRowAndConsistentTags)
{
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
                std::string who(1, letter);
                who += std::to_string(i % 1000);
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
    ASSERT_TRUE(t->setOrder("JUG1"));
    for (const char *who : {"BBB", "DDD"}) {
        ASSERT_TRUE(t->appendBlank());
        ASSERT_TRUE(t->setString(1, who));
        ASSERT_TRUE(t->unlockAll());
    }
    ASSERT_TRUE(t->goTop());
    EXPECT_EQ(t->getTrimmed(1), "BBB");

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
    ASSERT_TRUE(other.await());
    ASSERT_EQ(other.wait(), 0);

    // The next skip from BBB finds the other copy's new row, not the stale DDD.
    ASSERT_TRUE(t->skip(1));
    EXPECT_EQ(t->getTrimmed(1), "CCC");
    ASSERT_TRUE(t->skip(1));
    EXPECT_TRUE(t->eof());
    auto found = t->seek("AAA");
    ASSERT_TRUE(found.isOk());
    EXPECT_TRUE(*found);
    EXPECT_EQ(t->recno(), 2u);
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
    EXPECT_FALSE(acquiredBeforeRelease);
    ASSERT_EQ(other.wait(), 0);
    EXPECT_TRUE(t->unlockWriters());
}
