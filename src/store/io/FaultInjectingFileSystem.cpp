/*
 * Wraps another FileSystem and every File it opens so that a test can make the nth call of one
 * operation kind fail, write only half its bytes, or leave the store "crashed". All wrappers share
 * one FaultState through a shared_ptr, so counts and the armed fault span every file opened here
 * and stay alive while any file does. Each intercepted call first asks FaultState::next, which
 * counts it and returns Pass, Fail or ShortWrite; only on Pass does the call reach the inner
 * object. After a crash fault fires, mutating calls, creates and removes fail until clearFault.
 */
#include "store/io/FaultInjectingFileSystem.h"

#include <mutex>

namespace store {

using Operation = FaultInjectingFileSystem::Operation;

namespace io_detail {

struct FaultState
{
    enum class Outcome { Pass, Fail, ShortWrite };

    mutable std::mutex mutex;
    std::array<std::uint64_t, FaultInjectingFileSystem::kOperationCount> counts{};
    FaultInjectingFileSystem::Fault fault;
    // Counts down matching calls: nth = 3 lets two matching calls pass and fails the third.
    std::uint64_t remaining = 0; // 0: nothing armed
    bool fired = false;
    // Sticky once set; only clearFault resets it, and inject leaves it alone.
    bool crashed = false;

    static bool mutates(Operation op)
    {
        // Read and Lock are left out, so reads and locking keep working after a crash.
        return op == Operation::Write || op == Operation::Sync || op == Operation::Truncate
               || op == Operation::Rename;
    }

    // Counts one operation and says whether it goes through; *message explains a failure.
    Outcome next(Operation op, std::string *message)
    {
        std::lock_guard guard(mutex);
        // Counted before any decision, so failed calls are counted too. The number in the message
        // counts since resetCounts, not since inject.
        const std::uint64_t number = ++counts[std::size_t(op)];
        // The crash check comes before the armed fault, so after a crash mutating calls fail even
        // when no fault is armed.
        if (crashed && mutates(op)) {
            *message = "injected crash: " + name(op) + " after the crash did not happen";
            return Outcome::Fail;
        }
        // remaining is decremented only for the armed operation. With nth = 2 on Write, the first
        // write leaves 1, the second reaches 0 and fires. Afterwards remaining stays 0, so nothing
        // fires again until the next inject.
        if (remaining == 0 || fault.operation != op || --remaining != 0)
            return Outcome::Pass;
        fired = true;
        crashed = crashed || fault.crash;
        *message = "injected failure of " + name(op) + " #" + std::to_string(number);
        // shortWrite matters only for Write; any other armed operation with it set simply fails.
        return fault.shortWrite && op == Operation::Write ? Outcome::ShortWrite : Outcome::Fail;
    }

    Status checkNotCrashed(const std::string &path, const std::string &what) const
    {
        std::lock_guard guard(mutex);
        if (crashed)
            return Status::ioError(path,
                                   "injected crash: " + what + " after the crash did not happen");
        return Status::ok();
    }

    static std::string name(Operation op)
    {
        switch (op) {
        case Operation::Read:
            return "read";
        case Operation::Write:
            return "write";
        case Operation::Sync:
            return "sync";
        case Operation::Lock:
            return "lock";
        case Operation::Truncate:
            return "truncate";
        case Operation::Rename:
            return "rename";
        }
        return "operation";
    }
};

} // namespace io_detail

namespace {

using io_detail::FaultState;

class FaultInjectingFile : public File
{
public:
    FaultInjectingFile(std::unique_ptr<File> inner, std::shared_ptr<FaultState> state)
        : m_inner(std::move(inner))
        , m_state(std::move(state))
    {}

    const std::string &path() const override { return m_inner->path(); }

    Status read(std::uint64_t offset, void *buffer, std::size_t length, std::size_t *got) override
    {
        *got = 0;
        std::string message;
        if (m_state->next(Operation::Read, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->read(offset, buffer, length, got);
    }

    Status write(std::uint64_t offset, const void *buffer, std::size_t length) override
    {
        std::string message;
        switch (m_state->next(Operation::Write, &message)) {
        case FaultState::Outcome::Pass:
            return m_inner->write(offset, buffer, length);
        case FaultState::Outcome::ShortWrite:
            // Half the buffer is written (length 1 writes 0 bytes), then an error is returned
            // anyway. If the inner write itself fails, that status is returned instead.
            STORE_RETURN_IF_ERROR(m_inner->write(offset, buffer, length / 2));
            return Status::ioError(path(),
                                   message + ": wrote " + std::to_string(length / 2) + " of "
                                       + std::to_string(length) + " bytes");
        case FaultState::Outcome::Fail:
            break;
        }
        return Status::ioError(path(), message);
    }

    // size and stillNamed pass straight through and are not counted.
    Result<std::uint64_t> size() override { return m_inner->size(); }

    Status truncate(std::uint64_t size) override
    {
        std::string message;
        if (m_state->next(Operation::Truncate, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->truncate(size);
    }

    Status sync() override
    {
        std::string message;
        if (m_state->next(Operation::Sync, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->sync();
    }

    Status lock(std::uint64_t offset, std::uint64_t length, LockKind kind, bool wait) override
    {
        std::string message;
        if (m_state->next(Operation::Lock, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->lock(offset, length, kind, wait);
    }

    Status unlock(std::uint64_t offset, std::uint64_t length) override
    {
        std::string message;
        // unlock and markOpen count as Lock, so a Lock fault with nth = 2 can land on either of
        // them.
        if (m_state->next(Operation::Lock, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->unlock(offset, length);
    }

    bool stillNamed() override { return m_inner->stillNamed(); }

    Status markOpen(LockKind kind) override
    {
        std::string message;
        if (m_state->next(Operation::Lock, &message) != FaultState::Outcome::Pass)
            return Status::ioError(path(), message);
        return m_inner->markOpen(kind);
    }

private:
    std::unique_ptr<File> m_inner;
    std::shared_ptr<FaultState> m_state;
};

} // namespace

FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem &inner)
    : m_inner(inner)
    , m_state(std::make_shared<FaultState>())
{}

FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

void FaultInjectingFileSystem::inject(const Fault &fault)
{
    std::lock_guard guard(m_state->mutex);
    m_state->fault = fault;
    m_state->remaining = fault.nth;
    m_state->fired = false;
}

void FaultInjectingFileSystem::clearFault()
{
    std::lock_guard guard(m_state->mutex);
    m_state->remaining = 0;
    m_state->fired = false;
    m_state->crashed = false;
}

bool FaultInjectingFileSystem::fired() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->fired;
}

bool FaultInjectingFileSystem::crashed() const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->crashed;
}

std::uint64_t FaultInjectingFileSystem::count(Operation operation) const
{
    std::lock_guard guard(m_state->mutex);
    return m_state->counts[std::size_t(operation)];
}

void FaultInjectingFileSystem::resetCounts()
{
    std::lock_guard guard(m_state->mutex);
    m_state->counts.fill(0);
}

Result<std::unique_ptr<File>> FaultInjectingFileSystem::open(const std::string &path, OpenMode mode)
{
    // Only creating modes are refused after a crash; opening an existing file still works.
    if (mode == OpenMode::CreateNew || mode == OpenMode::CreateTruncate)
        STORE_RETURN_IF_ERROR(m_state->checkNotCrashed(path, "create"));
    auto inner = m_inner.open(path, mode);
    if (!inner)
        return inner.status();
    // Each wrapper gets the shared state, so its calls count with every other file's.
    return std::unique_ptr<File>(new FaultInjectingFile(std::move(*inner), m_state));
}

bool FaultInjectingFileSystem::exists(const std::string &path)
{
    return m_inner.exists(path);
}

Status FaultInjectingFileSystem::remove(const std::string &path)
{
    STORE_RETURN_IF_ERROR(m_state->checkNotCrashed(path, "remove"));
    return m_inner.remove(path);
}

Status FaultInjectingFileSystem::rename(const std::string &from, const std::string &to)
{
    std::string message;
    // A failed rename reports the source path.
    if (m_state->next(Operation::Rename, &message) != FaultState::Outcome::Pass)
        return Status::ioError(from, message);
    return m_inner.rename(from, to);
}

Status FaultInjectingFileSystem::syncFolder(const std::string &folder)
{
    std::string message;
    // Counted as Sync, so a Sync fault may hit a folder sync instead of a file sync, and folder
    // syncs fail after a crash.
    if (m_state->next(Operation::Sync, &message) != FaultState::Outcome::Pass)
        return Status::ioError(folder, message);
    return m_inner.syncFolder(folder);
}

Result<std::vector<std::string>> FaultInjectingFileSystem::list(const std::string &folder)
{
    return m_inner.list(folder);
}

} // namespace store
