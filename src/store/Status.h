#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace store {

// Outcome of an engine call. The engine never throws across its API.
class Status
{
public:
    enum class Code { Ok, NotFound, Corruption, IOError, Busy, InvalidArgument };

    Status() = default;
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

    bool isOk() const { return m_code == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return m_code; }
    bool isNotFound() const { return m_code == Code::NotFound; }
    bool isCorruption() const { return m_code == Code::Corruption; }
    bool isIOError() const { return m_code == Code::IOError; }
    bool isBusy() const { return m_code == Code::Busy; }
    bool isInvalidArgument() const { return m_code == Code::InvalidArgument; }

    const std::string &message() const { return m_message; }
    const std::string &file() const { return m_file; }
    std::optional<std::uint64_t> offset() const { return m_offset; }
    // "Corruption: Juegos.CDX at offset 2560: leaf key count 900 exceeds the page"
    std::string toString() const;

private:
    Status(Code code, std::string message)
        : m_code(code)
        , m_message(std::move(message))
    {}
    Code m_code = Code::Ok;
    std::string m_message;
    std::string m_file;
    std::optional<std::uint64_t> m_offset;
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
        ::store::Status _st = (expr);                                                              \
        if (!_st.isOk())                                                                           \
            return _st;                                                                            \
    } while (0)

} // namespace store
