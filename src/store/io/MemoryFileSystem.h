#pragma once

#include "store/io/File.h"

#include <memory>

namespace store {

namespace io_detail {
struct MemoryState;
}

// Files held in memory, for fast tests. Files of one path share their contents, and
// byte-range locks behave like open-file-description locks: they belong to a File, read
// locks share, write locks exclude, re-locking converts, splits and merges ranges as
// fcntl does, and destroying a File drops only its own locks.
//
// Folders exist implicitly: a file may be created under any folder path. A removed file
// stays readable through the Files still open on it, as on a real disk.
// Thread-safe; Files may outlive the file system object.
class MemoryFileSystem : public FileSystem
{
public:
    MemoryFileSystem();
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem &) = delete;
    MemoryFileSystem &operator=(const MemoryFileSystem &) = delete;

    Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) override;
    bool exists(const std::string &path) override;
    Status remove(const std::string &path) override;
    Status rename(const std::string &from, const std::string &to) override;
    Result<std::vector<std::string>> list(const std::string &folder) override;

private:
    std::shared_ptr<io_detail::MemoryState> m_state;
};

} // namespace store
