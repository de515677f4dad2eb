#include "store/io/NativeFileSystem.h"

#include "store/io/LockRange.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace store {

static_assert(sizeof(off_t) == 8, "lock offsets near 0x7FFFFFFF and files past 2 GiB need it");

namespace {

class NativeFile : public File
{
public:
    NativeFile(std::string path, int fd, bool readOnly)
        : m_path(std::move(path))
        , m_fd(fd)
        , m_readOnly(readOnly)
    {}
    ~NativeFile() override
    {
        unmap();
        ::close(m_fd);
    }
    NativeFile(const NativeFile &) = delete;
    NativeFile &operator=(const NativeFile &) = delete;

    const std::string &path() const override { return m_path; }

    Status read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got) override
    {
        *got = 0;
        auto *out = static_cast<char *>(buffer);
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
        return Status::ok();
    }

    Result<std::uint64_t> size() override
    {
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
        struct statfs fs;
        if (::fstatfs(m_fd, &fs) != 0)
            return Status::ioError(m_path, "file system type", errno);
        if (!flockKeptApart(static_cast<unsigned long>(fs.f_type)))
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
    // Network file systems do not keep a mapping coherent with other machines' writes.
    bool canMap()
    {
        if (m_mapRefused)
            return false;
        if (!m_mapChecked) {
            m_mapChecked = true;
            struct statfs fs;
            if (::fstatfs(m_fd, &fs) != 0)
                m_mapRefused = true;
            else
                switch (static_cast<unsigned long>(fs.f_type)) {
                case 0x6969:     // NFS
                case 0x517B:     // SMB
                case 0xFF534D42: // CIFS
                case 0xFE534D42: // SMB2
                case 0x65735546: // FUSE
                    m_mapRefused = true;
                    break;
                default:
                    break;
                }
        }
        return !m_mapRefused;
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

    std::string m_path;
    int m_fd;
    bool m_readOnly;
    const std::uint8_t *m_map = nullptr;
    std::uint64_t m_mapCapacity = 0; // bytes mapped
    std::uint64_t m_mapValid = 0;    // bytes known to lie inside the file
    bool m_mapChecked = false;
    bool m_mapRefused = false;
};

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
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Status::ioError(path, "open", errno);
    // Opening a folder read-only succeeds; it is not a file the engine can use.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Status::ioError(path, "open", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::ioError(path, std::string("open: ") + notAFile(st.st_mode) + ", not a file");
    }
    // Reads and writes of a regular file never wait on O_NONBLOCK; dropped all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(new NativeFile(path, fd, mode == OpenMode::ReadOnly));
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
