/*
 * Makes a unique, private folder per test and removes it on destruction unless an environment
 * variable asks to keep it. It can also fill the folder with writable copies of a folder's files.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir(const std::string &prefix)
{
    // mkdtemp needs a writable, null-terminated buffer ending in XXXXXX. It replaces the Xs in
    // place and creates the folder.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = buf.data();
}

TempDir::~TempDir()
{
    if (std::getenv("ZARVENDO_KEEP_TEMP"))
        return;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::copyFrom(const std::filesystem::path &from) const
{
    namespace fs = std::filesystem;
    // Only the top level is copied; subfolders are skipped.
    for (const auto &entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path target = m_path / entry.path().filename();
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        // Adding owner read and write makes read-only source files editable by the test.
        fs::permissions(
            target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    }
}

} // namespace testsupport
