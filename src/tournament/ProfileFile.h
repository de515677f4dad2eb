#pragma once

#include "core/Status.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tournament {

// A profile file: sections headed "[NAME]" holding "key=value" lines. Section and key names
// are found without regard to case, as the profile operations of the old program did; blank
// lines and lines starting with ';' are ignored. Keys keep the order in which they were
// first set, so a file reads the way it was written.
//
// Every read and write passes through store::fileSystem(), like the tables.
class ProfileFile
{
public:
    struct Entry
    {
        std::string key;
        std::string value;
    };
    struct Section
    {
        std::string name;
        std::vector<Entry> entries;
    };

    // NotFound when the file does not exist; Corruption naming the file, the byte offset and
    // the number of the first line that is neither a section header nor key=value (or a
    // key before any section, or a control character), so a damaged file is never taken
    // for a short one. Read under the file's read lock; a file whose check line (see
    // write()) does not match what precedes it was cut short while written: its side copy
    // is read instead, and when that does not match either, the file is reported damaged.
    static core::Result<ProfileFile> read(const std::string &path);
    // The same over text already read; `path` only names it in a complaint.
    static core::Result<ProfileFile> parse(std::string_view text, const std::string &path);

    // The value of `key` in `section` (blanks around it removed), or nullopt.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Sets `key` of `section`, creating either at the end when missing.
    void set(std::string_view section, std::string_view key, std::string value);
    void set(std::string_view section, std::string_view key, long long value);

    const std::vector<Section> &sections() const { return m_sections; }
    // The file's text, lines ended by "\r\n" as profile files are.
    std::string text() const;

    // Rewrites the file at `path` in place, so that its name never leaves the folder (a file
    // replaced by rename left other computers with "Stale file handle", or no file at all,
    // for seconds). Under the file's write lock the text, ended by a check line
    // (";Largo=N;Suma=X": the length and checksum of what precedes it), goes first whole
    // and synced to the side copy (path + kSideCopy), then over the file itself: a write cut
    // short at any step leaves the old text or the new one readable, never half of either;
    // a file this write created is removed again when the write fails.
    core::Status write(const std::string &path) const;

    static constexpr char kSideCopy[] = ".copia";

private:
    Section *findSection(std::string_view name);
    const Section *findSection(std::string_view name) const;

    std::vector<Section> m_sections;
};

} // namespace tournament
