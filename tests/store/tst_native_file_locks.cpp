// Native locks against other processes: the club's other work stations run their own
// copies of the program, and other xBase programs take classic fcntl locks.
#include "store/io/File.h"
#include "store/io/NativeFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using core::Status;
using store::File;
using store::FileSystem;
using Kind = File::LockKind;

namespace {

constexpr std::uint64_t kRecordOne = 0x7FFFFFFE;

// A forked child that talks to the test through two pipes, one character at a time.
class Child
{
public:
    // `body` runs in the child with the ends it reads commands from and writes replies to.
    explicit Child(const std::function<void(int commands, int replies)> &body)
    {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(down[1]);
            ::close(up[0]);
            body(down[0], up[1]);
            ::_exit(0); // never run the test framework's exit handlers twice
        }
        ::close(down[0]);
        ::close(up[1]);
        m_commands = down[1];
        m_replies = up[0];
    }

    ~Child() { finish(); }

    bool started() const { return m_pid > 0; }

    void send(char c) { ASSERT_EQ(::write(m_commands, &c, 1), 1); }

    // The child's next reply, or 0 when it says nothing for 10 s (so a fault cannot hang).
    char receive()
    {
        pollfd p{m_replies, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1)
            return 0;
        char c = 0;
        return ::read(m_replies, &c, 1) == 1 ? c : 0;
    }

    // Closes the command pipe, which tells the child to exit, and waits for it.
    void finish()
    {
        if (m_commands >= 0)
            ::close(m_commands);
        if (m_replies >= 0)
            ::close(m_replies);
        m_commands = m_replies = -1;
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_replies = -1;
};

void reply(int fd, char c)
{
    [[maybe_unused]] const auto n = ::write(fd, &c, 1);
}

// How the child takes its lock.
enum class Style { Ofd, Classic };

// Child body: takes a lock, replies 'L' (or 'E' on failure), unlocks on 'U' replying 'u',
// and exits when the command pipe closes (its locks going with it).
std::function<void(int, int)>
holder(const std::string &path, Style style, Kind kind, std::uint64_t offset, std::uint64_t length)
{
    return [=](int commands, int replies) {
        auto file = FileSystem::native().open(path, FileSystem::OpenMode::ReadWrite);
        if (!file) {
            reply(replies, 'E');
            return;
        }
        const int fd = style == Style::Classic ? ::open(path.c_str(), O_RDWR) : -1;
        auto set = [&](short type) {
            if (style == Style::Ofd) {
                return type == F_UNLCK ? (*file)->unlock(offset, length).isOk()
                                       : (*file)->lock(offset, length, kind, false).isOk();
            }
            struct flock fl = {};
            fl.l_type = type;
            fl.l_whence = SEEK_SET;
            fl.l_start = off_t(offset);
            fl.l_len = off_t(length);
            return ::fcntl(fd, F_SETLK, &fl) == 0;
        };
        reply(replies, set(kind == Kind::Write ? F_WRLCK : F_RDLCK) ? 'L' : 'E');
        char c;
        while (::read(commands, &c, 1) == 1) {
            if (c == 'U')
                reply(replies, set(F_UNLCK) ? 'u' : 'E');
        }
    };
}

// Child body: tries one non-blocking lock and replies 'O' (granted), 'B' (held elsewhere)
// or 'E'.
std::function<void(int, int)>
prober(const std::string &path, Style style, Kind kind, std::uint64_t offset, std::uint64_t length)
{
    return [=](int, int replies) {
        if (style == Style::Ofd) {
            auto file = FileSystem::native().open(path, FileSystem::OpenMode::ReadWrite);
            const Status st = file ? (*file)->lock(offset, length, kind, false) : file.status();
            reply(replies, st.isOk() ? 'O' : st.isBusy() ? 'B' : 'E');
            return;
        }
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock fl = {};
        fl.l_type = kind == Kind::Write ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        if (::fcntl(fd, F_SETLK, &fl) == 0)
            reply(replies, 'O');
        else
            reply(replies, errno == EAGAIN || errno == EACCES ? 'B' : 'E');
    };
}

class NativeLocks : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = (m_dir / "JUEGOS.DBF").string();
        auto created = FileSystem::native().open(m_path, FileSystem::OpenMode::CreateNew);
        ASSERT_TRUE(created.isOk());
        auto file = FileSystem::native().open(m_path, FileSystem::OpenMode::ReadWrite);
        ASSERT_TRUE(file.isOk());
        m_file = std::move(*file);
    }

    testsupport::TempDir m_dir{"tst_native_file_locks"};
    std::string m_path;
    std::unique_ptr<File> m_file;
};

TEST_F(NativeLocks, AnotherProcessesLockHoldsUntilItUnlocksOrExits)
{
    for (const Style style : {Style::Ofd, Style::Classic}) {
        for (const bool byExit : {false, true}) {
            SCOPED_TRACE(std::string(style == Style::Ofd ? "OFD" : "classic")
                         + (byExit ? ", child exits" : ", child unlocks"));
            Child child(holder(m_path, style, Kind::Write, kRecordOne, 1));
            ASSERT_TRUE(child.started());
            ASSERT_EQ(child.receive(), 'L');

            EXPECT_TRUE(m_file->lock(kRecordOne, 1, Kind::Write, false).isBusy());
            EXPECT_TRUE(m_file->lock(kRecordOne, 1, Kind::Read, false).isBusy());
            EXPECT_TRUE(m_file->lock(kRecordOne - 1, 1, Kind::Write, false));

            if (byExit) {
                child.finish();
            } else {
                child.send('U');
                ASSERT_EQ(child.receive(), 'u');
            }
            EXPECT_TRUE(m_file->lock(kRecordOne, 1, Kind::Write, false));
            ASSERT_TRUE(m_file->unlock(0, kRecordOne + 1));
        }
    }
}

TEST_F(NativeLocks, AnotherProcessesReadLockBlocksWritersNotReaders)
{
    Child child(holder(m_path, Style::Ofd, Kind::Read, 0x77FFFFFF, 0x07FFFFFF));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.receive(), 'L');
    EXPECT_TRUE(m_file->lock(0x7FFFFFFD, 1, Kind::Write, false).isBusy());
    EXPECT_TRUE(m_file->lock(0x77FFFFFF, 0x07FFFFFF, Kind::Read, false));
    EXPECT_TRUE(m_file->lock(kRecordOne, 1, Kind::Write, false));
}

TEST_F(NativeLocks, OurLocksStopOtherProcessesOfEitherStyle)
{
    struct Case
    {
        const char *what;
        Kind held;
        Style style;
        Kind wanted;
        char answer;
    };
    const Case cases[] = {
        {"our write, their OFD read", Kind::Write, Style::Ofd, Kind::Read, 'B'},
        {"our write, their classic write", Kind::Write, Style::Classic, Kind::Write, 'B'},
        {"our write, their classic read", Kind::Write, Style::Classic, Kind::Read, 'B'},
        {"our read, their classic read", Kind::Read, Style::Classic, Kind::Read, 'O'},
        {"our read, their classic write", Kind::Read, Style::Classic, Kind::Write, 'B'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_file->lock(kRecordOne, 1, c.held, false));
        Child child(prober(m_path, c.style, c.wanted, kRecordOne, 1));
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.receive(), c.answer);
        child.finish();
        ASSERT_TRUE(m_file->unlock(kRecordOne, 1));
    }
}

extern "C" void ignoreSignal(int) {}

TEST_F(NativeLocks, AWaitingLockSurvivesSignalsAndGoesThroughOnRelease)
{
    // A handler without SA_RESTART makes the blocked fcntl return EINTR.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Child child(holder(m_path, Style::Ofd, Kind::Write, kRecordOne, 1));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.receive(), 'L');

    std::atomic<bool> done = false;
    Status waited;
    std::thread waiter([&] {
        waited = m_file->lock(kRecordOne, 1, Kind::Write, true);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::pthread_kill(waiter.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);

    child.send('U');
    EXPECT_EQ(child.receive(), 'u');
    for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << "still waiting after the child unlocked";
    child.finish(); // frees a waiter stuck by a fault, so that the test ends
    waiter.join();
    EXPECT_TRUE(waited.isOk()) << waited.toString();
    ::sigaction(SIGUSR1, &previous, nullptr);

    // The lock is ours now: the child cannot take it back.
    Child probe(prober(m_path, Style::Classic, Kind::Read, kRecordOne, 1));
    EXPECT_EQ(probe.receive(), 'B');
}

} // namespace

// flock() is marked only where it stays apart from byte-range locks: a network file system
// that turns it into a whole-file lock would make it stop every row lock.
TEST(FlockMarks, OnlyLocalFileSystemsKeepThemApart)
{
    const struct
    {
        unsigned long type;
        bool apart;
    } cases[] = {
        {0xEF53, true},      // ext4
        {0x01021994, true},  // tmpfs
        {0x58465342, true},  // xfs
        {0x9123683E, true},  // btrfs
        {0x794C7630, true},  // overlayfs
        {0x6969, false},     // NFS: flock() becomes a whole-file fcntl lock
        {0xFF534D42, false}, // CIFS
        {0xFE534D42, false}, // SMB2
        {0x517B, false},     // SMB
        {0x01021997, false}, // 9P
        {0x12345678, false}, // not known
    };
    for (const auto &c : cases)
        EXPECT_EQ(store::flockKeptApart(c.type), c.apart) << std::hex << c.type;
}
