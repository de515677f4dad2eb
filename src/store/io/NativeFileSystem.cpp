#include "store/io/NativeFileSystem.h"

#include "store/io/FolderCheck.h"
#include "store/io/LockRange.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

namespace store {

static_assert(sizeof(off_t) == 8, "lock offsets near 0x7FFFFFFF and files past 2 GiB need it");

namespace {

// Reads from the server go through this many bytes at a time, aligned as O_DIRECT needs.
constexpr std::size_t kDirectAlign = 4096;
constexpr std::size_t kDirectChunk = std::size_t(1) << 20;
// How long an open waits for this computer to see a file another one renamed into place.
constexpr auto kStaleWait = std::chrono::seconds(5);

class NativeFile : public File
{
public:
    NativeFile(std::string path, int fd, bool readOnly, bool localDisk)
        : m_path(std::move(path))
        , m_fd(fd)
        , m_readOnly(readOnly)
        , m_localDisk(localDisk)
    {}
    ~NativeFile() override
    {
        unmap();
        if (m_directFd >= 0)
            ::close(m_directFd);
        ::close(m_fd);
    }
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    const std::string &path() const override { return m_path; }

    Status read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got) override
    {
        if (!m_localDisk)
            return readFromServer(offset, static_cast<char *>(buffer), length, got);
        return readPlain(offset, static_cast<char *>(buffer), length, got);
    }

    Status write(std::uint64_t offset, const void *buffer, std::size_t length) override
    {
        if (offset > io_detail::kMaxLockEnd || length > io_detail::kMaxLockEnd - offset)
            return Status::ioError(m_path, "write beyond the largest file offset", EFBIG);
        const auto *in = static_cast<const char *>(buffer);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(m_fd, in + done, length - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Status::ioError(m_path, "write at " + std::to_string(offset + done), errno);
            }
            if (n == 0) // should not happen for regular files; avoid spinning on it
                return Status::ioError(m_path, "write at " + std::to_string(offset + done), ENOSPC);
            done += std::size_t(n);
        }
        m_unflushed = !m_localDisk;
        return Status::ok();
    }

    Result<std::uint64_t> size() override
    {
        if (!m_localDisk) {
            if (const auto end = serverEnd())
                return *end;
        }
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return Status::ioError(m_path, "size", errno);
        return std::uint64_t(st.st_size);
    }

    std::span<const std::uint8_t> mapping(std::uint64_t minimumSize) override
    {
        if (minimumSize <= m_mapValid)
            return {m_map, std::size_t(m_mapValid)};
        if (!canMap())
            return {};
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || std::uint64_t(st.st_size) < minimumSize)
            return {};
        const std::uint64_t size = std::uint64_t(st.st_size);
        if (size > m_mapCapacity) {
            // Room to grow: pages past the end become readable as the file is extended.
            unmap();
            const std::uint64_t capacity = size + std::max<std::uint64_t>(size / 2, 4u << 20);
            void *map = ::mmap(nullptr, std::size_t(capacity), PROT_READ, MAP_SHARED, m_fd, 0);
            if (map == MAP_FAILED) {
                m_mapRefused = true;
                return {};
            }
            m_map = static_cast<const std::uint8_t *>(map);
            m_mapCapacity = capacity;
        }
        m_mapValid = size;
        return {m_map, std::size_t(m_mapValid)};
    }

    Status truncate(std::uint64_t size) override
    {
        // Pages past a new end would fault when touched.
        unmap();
        if (size > io_detail::kMaxLockEnd)
            return Status::ioError(m_path, "truncate to " + std::to_string(size), EFBIG);
        while (::ftruncate(m_fd, off_t(size)) != 0) {
            if (errno != EINTR)
                return Status::ioError(m_path, "truncate to " + std::to_string(size), errno);
        }
        return Status::ok();
    }

    Status sync() override
    {
        while (::fsync(m_fd) != 0) {
            if (errno != EINTR)
                return Status::ioError(m_path, "sync", errno);
        }
        return Status::ok();
    }

    Status lock(std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) override
    {
        STORE_RETURN_IF_ERROR(io_detail::checkLockRange(m_path, offset, length));
        // fcntl refuses a write lock on a descriptor opened for reading (EBADF).
        if (kind == LockKind::Write && m_readOnly)
            return Status::invalidArgument(m_path + ": write lock on a file opened read-only");
        return setLock(offset, length, kind == LockKind::Write ? F_WRLCK : F_RDLCK, wait);
    }

    Status unlock(std::uint64_t offset, std::uint64_t length) override
    {
        STORE_RETURN_IF_ERROR(io_detail::checkLockRange(m_path, offset, length));
        // A network client may still hold writes back (GlusterFS's write-behind answers
        // before the server has them) while the unlock overtakes them: another computer
        // would take the lock and read the old bytes. They reach the server first.
        if (m_unflushed) {
            while (::fdatasync(m_fd) != 0) {
                if (errno != EINTR)
                    return Status::ioError(m_path, "sync before unlock", errno);
            }
            m_unflushed = false;
        }
        return setLock(offset, length, F_UNLCK, false);
    }

    bool stillNamed() override
    {
        struct stat held, named;
        if (::fstat(m_fd, &held) != 0 || ::stat(m_path.c_str(), &named) != 0)
            return false;
        return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }

    Status markOpen(LockKind kind) override
    {
        if (!m_localDisk)
            return Status::ok();
        const int how = (kind == LockKind::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
        while (::flock(m_fd, how) != 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err == EWOULDBLOCK)
                return Status::busy(m_path
                                    + (kind == LockKind::Write
                                           ? ": in use by another program"
                                           : ": opened exclusively by another program"));
            return Status::ioError(m_path, "flock", err);
        }
        return Status::ok();
    }

private:
    Status readPlain(std::uint64_t offset, char *out, std::size_t length, std::size_t *got)
    {
        *got = 0;
        while (*got < length) {
            if (offset + *got > io_detail::kMaxLockEnd)
                break; // beyond any possible file end
            const ssize_t n = ::pread(m_fd, out + *got, length - *got, off_t(offset + *got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Status::ioError(m_path, "read at " + std::to_string(offset + *got), errno);
            }
            if (n == 0)
                break; // end of file
            *got += std::size_t(n);
        }
        return Status::ok();
    }

    // Network file systems do not keep a mapping coherent with other machines' writes.
    bool canMap() const { return m_localDisk && !m_mapRefused; }

    // Another computer's writes do not reach this computer's page cache, and the size it
    // knows lags behind the server's (measured on FUSE: every stat, even a forced one, can
    // be a second old). So what is read here comes from the server: through a descriptor
    // opened with O_DIRECT on the same file, into aligned buffers; where the file system
    // refuses O_DIRECT, after dropping the range from the cache.
    Status readFromServer(std::uint64_t offset, char *out, std::size_t length, std::size_t *got)
    {
        *got = 0;
        if (!openDirect()) {
            ::posix_fadvise(m_fd, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
            return readPlain(offset, out, length, got);
        }
        if (!m_bounce)
            m_bounce.reset(static_cast<char *>(std::aligned_alloc(kDirectAlign, kDirectChunk)));
        if (!m_bounce)
            return Status::ioError(m_path, "read buffer", ENOMEM);
        while (*got < length) {
            const std::uint64_t at = offset + *got;
            if (at > io_detail::kMaxLockEnd)
                break;
            const std::uint64_t base = at / kDirectAlign * kDirectAlign;
            const std::size_t skip = std::size_t(at - base);
            const std::size_t want = std::min(kDirectChunk,
                                              (skip + (length - *got) + kDirectAlign - 1)
                                                  / kDirectAlign * kDirectAlign);
            const ssize_t n = ::pread(m_directFd, m_bounce.get(), want, off_t(base));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Status::ioError(m_path, "read at " + std::to_string(at), errno);
            }
            if (std::size_t(n) <= skip)
                break; // end of file
            const std::size_t take = std::min(std::size_t(n) - skip, length - *got);
            std::memcpy(out + *got, m_bounce.get() + skip, take);
            *got += take;
            if (std::size_t(n) < want)
                break;
        }
        return Status::ok();
    }

    // The same file again (not the path, which a rename may have moved on), for reading
    // past the page cache.
    bool openDirect()
    {
        if (m_directFd >= 0)
            return true;
        if (m_directRefused)
            return false;
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        do {
            m_directFd = ::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
        } while (m_directFd < 0 && errno == EINTR);
        m_directRefused = m_directFd < 0;
        return !m_directRefused;
    }

    // The end of the file as the server knows it: SEEK_HOLE and SEEK_DATA are answered
    // there, where stat answers from caches. nullopt where the file system cannot seek so.
    std::optional<std::uint64_t> serverEnd()
    {
        off_t at = 0;
        for (;;) {
            const off_t hole = ::lseek(m_fd, at, SEEK_HOLE);
            if (hole < 0)
                return errno == ENXIO && at == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
            const off_t data = ::lseek(m_fd, hole, SEEK_DATA);
            if (data < 0)
                return errno == ENXIO ? std::optional<std::uint64_t>(std::uint64_t(hole))
                                      : std::nullopt;
            at = data; // a hole inside the file: its end lies further on
        }
    }

    void unmap()
    {
        if (m_map)
            ::munmap(const_cast<std::uint8_t *>(m_map), std::size_t(m_mapCapacity));
        m_map = nullptr;
        m_mapCapacity = 0;
        m_mapValid = 0;
    }

    Status setLock(std::uint64_t offset, std::uint64_t length, short type, bool wait)
    {
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = off_t(offset);
        fl.l_len = off_t(length);
        fl.l_pid = 0; // required by OFD locks
        while (::fcntl(m_fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
            const int err = errno;
            if (err == EINTR)
                continue; // a signal arrived while waiting: keep waiting
            const std::string what = std::string(type == F_UNLCK ? "unlock " : "lock ")
                                     + std::to_string(offset) + "+" + std::to_string(length);
            if (err == EAGAIN || err == EACCES)
                return Status::busy(m_path + ": " + what + " is held by another user");
            return Status::ioError(m_path, what, err);
        }
        return Status::ok();
    }

    struct FreeBuffer
    {
        void operator()(char *p) const { std::free(p); }
    };

    std::string m_path;
    int m_fd;
    bool m_readOnly;
    bool m_localDisk;
    const std::uint8_t *m_map = nullptr;
    std::uint64_t m_mapCapacity = 0; // bytes mapped
    std::uint64_t m_mapValid = 0;    // bytes known to lie inside the file
    bool m_mapRefused = false;
    bool m_unflushed = false; // written since the last unlock, off a local disk
    int m_directFd = -1;
    bool m_directRefused = false;
    std::unique_ptr<char, FreeBuffer> m_bounce;
};

// Whether this computer keeps the data of a FUSE mount in its page cache: it does not drop
// it when another computer changes the file, and reads there stop at the end of the file as
// this computer last saw it, so another computer's new rows stay out of reach. Seen by
// reading one byte plainly and asking whether its page stayed in memory (a mount that
// reads past the cache keeps none). nullopt: a file too short to tell.
std::optional<bool> pageCacheKept(int fd)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    char byte;
    if (::pread(fd, &byte, 1, 0) != 1)
        return std::nullopt;
    void *view = ::mmap(nullptr, std::size_t(page), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED)
        return false; // FUSE maps only the files it caches
    unsigned char resident = 0;
    const bool asked = ::mincore(view, std::size_t(page), &resident) == 0;
    ::munmap(view, std::size_t(page));
    if (!asked)
        return std::nullopt;
    return (resident & 1) != 0;
}

// The refusal of a writable open where the mount keeps copies; found once per mount.
Status sharedUseProblem(int fd, const std::string &path, dev_t device, unsigned long type)
{
    if (type != kFuseType)
        return Status::ok();
    static std::mutex mutex;
    static std::map<dev_t, bool> kept;
    std::lock_guard lock(mutex);
    auto known = kept.find(device);
    if (known == kept.end()) {
        const std::optional<bool> found = pageCacheKept(fd);
        if (!found)
            return Status::ok();
        known = kept.emplace(device, *found).first;
    }
    if (!known->second)
        return Status::ok();
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : path.substr(0, std::max<std::size_t>(slash, 1));
    return Status::ioError(folder, notSharableMessage(folder));
}

// What a path that is not a regular file is, for the message that refuses it.
const char *notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

} // namespace

Result<std::unique_ptr<File>> NativeFileSystem::open(const std::string &path, OpenMode mode)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer that may never come; the
    // check below refuses it anyway.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case OpenMode::ReadOnly:
        flags |= O_RDONLY;
        break;
    case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case OpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case OpenMode::CreateTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    // A file another computer has just replaced by rename may be found under its old
    // handle ("Stale file handle") until this computer looks the name up again.
    const auto start = std::chrono::steady_clock::now();
    const bool mayRetry = mode == OpenMode::ReadOnly || mode == OpenMode::ReadWrite;
    int fd = -1;
    struct stat st;
    struct statfs fs;
    for (;;) {
        const char *step = "open";
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0 && ::fstat(fd, &st) != 0)
            err = errno;
        else if (fd >= 0 && ::fstatfs(fd, &fs) != 0) {
            err = errno;
            step = "file system type";
        }
        if (err == 0)
            break;
        if (fd >= 0)
            ::close(fd);
        if (err != ESTALE || !mayRetry || std::chrono::steady_clock::now() - start > kStaleWait)
            return Status::ioError(path, step, err);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Opening a folder read-only succeeds; it is not a file the engine can use.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::ioError(path, std::string("open: ") + notAFile(st.st_mode) + ", not a file");
    }
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (mode != OpenMode::ReadOnly && m_refuseUnsharable) {
        if (Status problem = sharedUseProblem(fd, path, st.st_dev, type); !problem) {
            ::close(fd);
            return problem;
        }
    }
    // Reads and writes of a regular file never wait on O_NONBLOCK; dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(
        new NativeFile(path, fd, mode == OpenMode::ReadOnly, localDisk(type)));
}

Result<bool> keepsFileDataInMemory(const std::string &path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Status::ioError(path, "open", errno);
    struct statfs fs;
    std::optional<bool> kept = false;
    if (::fstatfs(fd, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFuseType)
        kept = pageCacheKept(fd);
    ::close(fd);
    return kept.value_or(false);
}

bool NativeFileSystem::exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Status NativeFileSystem::remove(const std::string &path)
{
    if (::unlink(path.c_str()) != 0)
        return Status::ioError(path, "remove", errno);
    return Status::ok();
}

Status NativeFileSystem::rename(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return Status::ioError(from, "rename to " + to, errno);
    return Status::ok();
}

Result<std::vector<std::string>> NativeFileSystem::list(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return Status::ioError(folder, "list", errno);
    std::vector<std::string> names;
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            const int err = errno;
            ::closedir(dir);
            if (err != 0)
                return Status::ioError(folder, "list", err);
            break;
        }
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Some file systems do not fill d_type; a link counts as what it points to.
            struct stat st;
            regular = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.emplace_back(entry->d_name);
    }
    return names;
}

Status NativeFileSystem::syncFolder(const std::string &folder)
{
    int fd;
    do {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Status::ioError(folder, "open folder", errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        return Status::ioError(folder, "sync folder", err);
    return Status::ok();
}

bool flockKeptApart(unsigned long fileSystemType)
{
    return localDisk(fileSystemType);
}

bool localDisk(unsigned long fileSystemType)
{
    switch (fileSystemType) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0x794C7630: // overlayfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0xCA451A4E: // bcachefs
    case 0x3434:     // nilfs2
    case 0x4D44:     // vfat, msdos
    case 0x2011BAB0: // exfat
    case 0x7366746E: // ntfs3
    case 0x5346544E: // ntfs
    case 0x482B:     // hfsplus
        return true;
    default:
        // NFS (0x6969), SMB (0x517B), CIFS (0xFF534D42), SMB2 (0xFE534D42), 9P (0x01021997)
        // and the unknown.
        return false;
    }
}

FileSystem &FileSystem::native()
{
    static NativeFileSystem fileSystem;
    return fileSystem;
}

} // namespace store
