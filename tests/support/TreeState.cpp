/*
 * Records every entry under a folder as a name-to-description map and lists by name the entries
 * that differ between two such maps.
 */
#include "support/TreeState.h"

#include <fstream>

namespace testsupport {

namespace fs = std::filesystem;

State treeState(const fs::path &root)
{
    // 1 << 20 is 1048576 bytes. A 3 GiB sparse file is stored as "3221225472 bytes from: "
    // followed by only its first 1048576 bytes.
    constexpr std::uintmax_t kWhole = 1 << 20;
    State state;
    std::error_code ec;
    // Errors are taken into ec instead of thrown, so an unreadable entry does not abort the
    // snapshot.
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), root).string();
        // symlink_status describes a link itself, so a link is recorded by its target rather than
        // followed.
        const fs::file_status status = it->symlink_status(ec);
        switch (status.type()) {
        case fs::file_type::regular: {
            const std::uintmax_t size = it->file_size(ec);
            std::ifstream in(it->path(), std::ios::binary);
            std::string bytes(std::size_t(std::min(size, kWhole)), '\0');
            in.read(bytes.data(), std::streamsize(bytes.size()));
            state[name] = size > kWhole ? std::to_string(size) + " bytes from: " + bytes : bytes;
            break;
        }
        case fs::file_type::directory:
            state[name] = "<folder>";
            break;
        case fs::file_type::fifo:
            state[name] = "<fifo>";
            break;
        case fs::file_type::symlink:
            state[name] = "<link to " + fs::read_symlink(it->path(), ec).string() + ">";
            break;
        default:
            state[name] = "<other>";
        }
    }
    return state;
}

std::string
treeChanges(const State &before, const State &after, const std::vector<std::string> &allowed)
{
    std::string names;
    const auto note = [&](const std::string &name) {
        for (const std::string &prefix : allowed)
            if (name.starts_with(prefix))
                return;
        names += " " + name;
    };
    // Changed and removed entries appear by plain name, and new ones with "+". Allowed prefixes
    // are tested against the marked name. With before {a:"x"} and after {a:"y", b:"z"}, the result
    // is " a +b".
    for (const auto &[name, what] : before)
        if (!after.count(name) || after.at(name) != what)
            note(name);
    for (const auto &[name, what] : after)
        if (!before.count(name))
            note("+" + name);
    return names;
}

} // namespace testsupport
