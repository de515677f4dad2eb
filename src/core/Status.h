#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace core {

// Outcome of an engine call. The engine never throws across its API.
// Success holds nothing (a null pointer), so the common path costs no allocation.
class Status
{
public:
    enum class Code { Ok, NotFound, Corruption, IOError, Busy, InvalidArgument };

    Status() = default;
    Status(const Status &other)
        : m_state(other.m_state ? copy(*other.m_state) : nullptr)
    {}
    Status(Status &&other) noexcept
        : m_state(std::exchange(other.m_state, nullptr))
    {}
    Status &operator=(const Status &other)
    {
        if (this != &other) {
            State *fresh = other.m_state ? copy(*other.m_state) : nullptr;
            release();
            m_state = fresh;
        }
        return *this;
    }
    Status &operator=(Status &&other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::exchange(other.m_state, nullptr);
        }
        return *this;
    }
    // Every engine call makes and drops a Status: the Ok one must cost nothing but a test.
    ~Status() { release(); }

    static Status ok() { return Status(); }
    static Status notFound(std::string message) { return {Code::NotFound, std::move(message)}; }
    // Damaged data: names the file and the byte offset where the damage was seen.
    static Status corruption(std::string file, std::uint64_t offset, std::string message);
    // errorNumber: errno when the operating system reported the failure, else 0.
    static Status ioError(std::string file, std::string message, int errorNumber = 0);
    // Another copy holds what was asked for (a lock, an exclusive open): the caller may retry.
    static Status busy(std::string message) { return {Code::Busy, std::move(message)}; }
    static Status invalidArgument(std::string message)
    {
        return {Code::InvalidArgument, std::move(message)};
    }

    bool isOk() const { return !m_state; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return m_state ? m_state->code : Code::Ok; }
    bool isNotFound() const { return code() == Code::NotFound; }
    bool isCorruption() const { return code() == Code::Corruption; }
    bool isIOError() const { return code() == Code::IOError; }
    bool isBusy() const { return code() == Code::Busy; }
    bool isInvalidArgument() const { return code() == Code::InvalidArgument; }

    const std::string &message() const { return m_state ? m_state->message : empty(); }
    const std::string &file() const { return m_state ? m_state->file : empty(); }
    std::optional<std::uint64_t> offset() const { return m_state ? m_state->offset : std::nullopt; }
    // "Corruption: Juegos.CDX at offset 2560: leaf key count 900 exceeds the page"
    std::string toString() const;

private:
    struct State
    {
        Code code;
        std::string message;
        std::string file;
        std::optional<std::uint64_t> offset;
    };
    Status(Code code, std::string message)
        : m_state(new State{code, std::move(message), {}, std::nullopt})
    {}
    static State *copy(const State &state);
    static void destroy(State *state);
    void release()
    {
        if (m_state)
            destroy(std::exchange(m_state, nullptr));
    }
    static const std::string &empty();
    State *m_state = nullptr; // owned; null for Ok
};

// A value or the Status that explains why there is none.
template<typename T>
class Result
{
public:
    Result(T value)
        : m_value(std::move(value))
    {}
    Result(Status status)
        : m_status(std::move(status))
    {}
    bool isOk() const { return m_status.isOk(); }
    explicit operator bool() const { return isOk(); }
    const Status &status() const { return m_status; }
    // REQUIRES: isOk()
    T &value() { return *m_value; }
    const T &value() const { return *m_value; }
    T &operator*() { return *m_value; }
    const T &operator*() const { return *m_value; }
    T *operator->() { return &*m_value; }
    const T *operator->() const { return &*m_value; }

private:
    Status m_status;
    std::optional<T> m_value;
};

// Returns early from the calling function when `expr` is not Ok.
#define STORE_RETURN_IF_ERROR(expr)                                                                \
    do {                                                                                           \
        ::core::Status _st = (expr);                                                               \
        if (!_st.isOk())                                                                           \
            return _st;                                                                            \
    } while (0)

} // namespace core
