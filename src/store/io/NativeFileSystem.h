#pragma once

#include "store/io/File.h"

namespace store {

// The operating system's files. Byte-range locks are open-file-description locks
// (F_OFD_SETLK): they belong to the File, so two Files on one path conflict even inside
// one process, and they conflict with classic fcntl locks taken by other programs.
//
// A file that is not on a local disk is read from the server (see localDisk()), and opening
// one for writing is refused, with a message naming its folder and the remedy, where the
// mount keeps file data in this computer's memory (FUSE without direct I/O): there another
// computer's rows could be missed under a lock and overwritten.
class NativeFileSystem : public FileSystem
{
public:
    // `refuseUnsharable` false: opens for writing where the mount keeps copies too (the
    // folder check, which reports it).
    explicit NativeFileSystem(bool refuseUnsharable = true)
        : m_refuseUnsharable(refuseUnsharable)
    {}

    Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) override;
    bool exists(const std::string &path) override;
    Status remove(const std::string &path) override;
    Status rename(const std::string &from, const std::string &to) override;
    Result<std::vector<std::string>> list(const std::string &folder) override;
    Status syncFolder(const std::string &folder) override;

private:
    bool m_refuseUnsharable;
};

// Whether this computer keeps the data of the file at `path` in memory where another
// computer's changes do not reach it: FUSE mounts that cache file data (not those that read
// past the cache, as GlusterFS's direct-io-mode=enable). False elsewhere.
Result<bool> keepsFileDataInMemory(const std::string &path);

// Whether a file system (statfs f_type) is a local disk that Linux handles itself, whose page
// cache is the one copy of a file for every program on the computer. Files elsewhere (NFS,
// SMB/CIFS, 9P, FUSE and any file system not known) are read from the server: their caches
// are not proven coherent across computers, and nothing maps them.
bool localDisk(unsigned long fileSystemType);

// Whether a file system keeps flock() marks apart from fcntl byte-range locks: the local
// disks; the network file systems turn flock() into a whole-file byte-range lock (NFS,
// SMB/CIFS, 9P) and on a file system not known marking could stop every row lock.
bool flockKeptApart(unsigned long fileSystemType);

// statfs f_type of FUSE mounts (GlusterFS, sshfs, ...).
inline constexpr unsigned long kFuseType = 0x65735546;

} // namespace store
