#pragma once

#include "store/io/File.h"

#include <array>
#include <memory>

namespace store {

namespace io_detail {
struct FaultState;
}

// Wraps another file system and makes chosen operations fail, for tests of what the
// engine leaves behind when the disk lets it down. It counts operations by kind across
// all its Files, so a test can run a step once to count its writes and then run it again
// failing the 1st, 2nd, ... of them in turn.
//
// The wrapped file system must outlive this object and its Files.
class FaultInjectingFileSystem : public FileSystem
{
public:
    enum class Operation {
        Read,
        Write,
        Sync,
        Lock, // lock, unlock and open marks
        Truncate,
        Rename,
    };
    static constexpr int kOperationCount = 6;

    struct Fault
    {
        Operation operation = Operation::Write;
        // Which operation of that kind fails, counted from when the fault is injected:
        // 1 is the next one.
        std::uint64_t nth = 1;
        // After the failure every later write, sync, truncate and rename fails too, and so
        // do creating and removing files: what reached the wrapped files before is all
        // that remains, as after a crash. Reads and locks keep working.
        bool crash = false;
        // A failing write first writes the first half of its bytes (a torn write).
        bool shortWrite = false;
    };

    explicit FaultInjectingFileSystem(FileSystem &inner);
    ~FaultInjectingFileSystem() override;

    // Arms `fault`, replacing any fault armed before.
    void inject(const Fault &fault);
    // Disarms the fault and ends a crash; the counts stay.
    void clearFault();
    // Whether the armed fault has happened, and whether the file system is "crashed".
    bool fired() const;
    bool crashed() const;

    // Operations of a kind since the start or the last resetCounts(), failed ones included.
    std::uint64_t count(Operation operation) const;
    void resetCounts();

    Result<std::unique_ptr<File>> open(const std::string &path, OpenMode mode) override;
    bool exists(const std::string &path) override;
    Status remove(const std::string &path) override;
    Status rename(const std::string &from, const std::string &to) override;
    // Counts as a Sync.
    Status syncFolder(const std::string &folder) override;
    Result<std::vector<std::string>> list(const std::string &folder) override;

private:
    FileSystem &m_inner;
    std::shared_ptr<io_detail::FaultState> m_state;
};

} // namespace store
