#pragma once

#include "store/io/File.h"

namespace store {

// The operating system's files. Byte-range locks are open-file-description locks
// (F_OFD_SETLK): they belong to the File, so two Files on one path conflict even inside
// one process, and they conflict with classic fcntl locks taken by other programs.
class NativeFileSystem : public FileSystem
{
public:
    Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) override;
    bool exists(const std::string &path) override;
    Status remove(const std::string &path) override;
    Status rename(const std::string &from, const std::string &to) override;
    Result<std::vector<std::string>> list(const std::string &folder) override;
    Status syncFolder(const std::string &folder) override;
};

// Whether a file system (statfs f_type) keeps flock() marks apart from fcntl byte-range
// locks: true for the local disks Linux handles itself; false for the network file systems
// that turn flock() into a whole-file byte-range lock (NFS, SMB/CIFS, 9P) and for any file
// system not known, where marking could stop every row lock.
bool flockKeptApart(unsigned long fileSystemType);

} // namespace store
