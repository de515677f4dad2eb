#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes (unless ZARVENDO_KEEP_TEMP is set, to look at after a failure).
class TempDir
{
public:
    explicit TempDir(const std::string &prefix = "zarvendo");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }
    // Copies every file of `from` into this folder, writable.
    void copyFrom(const std::filesystem::path &from) const;

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
