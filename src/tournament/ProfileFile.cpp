/*
 * Reads and writes an INI-style text of "[name]" sections holding "key=value" lines, keeping both
 * sections and keys in the order first seen and matching names without regard to ASCII case.
 * read() takes a read lock on a guard byte, reads the whole file and checks its trailing check
 * line (length plus FNV-1a sum of the text before it); if that line does not match, it uses the
 * side copy, then hands the text to parse(). write() renders text(), appends a fresh check line,
 * and under a write lock writes and syncs the side copy first and the file itself second.
 * findSection(), value() and set() all share one case-insensitive comparison.
 */
#include "tournament/ProfileFile.h"

#include "store/TableAccess.h"

#include <cstdio>

namespace tournament {

namespace {

using core::Status;

// Only 'A'..'Z' are folded, so bytes outside ASCII letters must match exactly; names of different
// length are unequal without a scan.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Strips spaces and tabs only; a blank or empty view gives an empty result. For " ab " first is 1
// and the last non-blank is 2, so the length is 2 - 1 + 1 = 2.
std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The byte the file's readers and writers lock, far past its text.
constexpr std::uint64_t kGuardByte = 0x7FFFFFFE;
// The leading ';' makes parse() treat the check line as a comment if it were ever left in the
// text.
constexpr std::string_view kCheckPrefix = ";Largo=";

// FNV-1a: enough to tell a text cut short or mixed with an older one.
std::uint64_t checksum(std::string_view text)
{
    std::uint64_t value = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        value ^= static_cast<unsigned char>(c);
        value *= 0x100000001b3ULL;
    }
    return value;
}

// A 12-byte body gives ";Largo=12;Suma=" followed by 16 lowercase hex digits and "\r\n"; `sum`
// holds those 16 digits plus the terminator.
std::string checkLine(std::string_view text)
{
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum(text)));
    return std::string(kCheckPrefix) + std::to_string(text.size()) + ";Suma=" + sum + "\r\n";
}

// Whole: the check line matched and was stripped. Unchecked: there is no check line, and the text
// is used as is. Torn: a check line exists but does not fit what precedes it.
enum class Checked { Whole, Unchecked, Torn };

// Whether `text` ends with the check line of what precedes it; the text without it.
Checked checked(std::string &text)
{
    // The last line that starts with the prefix counts, whether it follows a "\n" or begins the
    // text (empty body). The match runs to the end of the text, so any bytes after the check line
    // also make it Torn.
    const auto at = text.rfind(std::string("\n") + std::string(kCheckPrefix));
    const std::size_t lineStart = at == std::string::npos
                                      ? (text.rfind(kCheckPrefix, 0) == 0 ? 0 : std::string::npos)
                                      : at + 1;
    if (lineStart == std::string::npos)
        return Checked::Unchecked;
    const std::string_view body(text.data(), lineStart);
    if (text.compare(lineStart, std::string::npos, checkLine(body)) != 0)
        return Checked::Torn;
    text.resize(lineStart);
    return Checked::Whole;
}

// Reads the size reported at this moment in a single readExact; an empty file yields an empty
// string without a read.
core::Result<std::string> readAll(store::File &file)
{
    auto size = file.size();
    if (!size)
        return size.status();
    std::string text(std::size_t(*size), '\0');
    if (!text.empty())
        STORE_RETURN_IF_ERROR(file.readExact(0, text.data(), text.size()));
    return text;
}

// Truncating after the write drops the tail of a longer old text; the sync puts the bytes on disk
// before the caller writes the next file.
Status writeWhole(store::File &file, const std::string &content)
{
    STORE_RETURN_IF_ERROR(file.write(0, content.data(), content.size()));
    STORE_RETURN_IF_ERROR(file.truncate(content.size()));
    return file.sync();
}

} // namespace

// A file that vanishes between the exists() check and open() is also reported as NotFound, not as
// an I/O error.
core::Result<ProfileFile> ProfileFile::read(const std::string &path)
{
    store::FileSystem &fs = store::fileSystem();
    if (!fs.exists(path))
        return Status::notFound(path + " does not exist");
    auto file = fs.open(path, store::FileSystem::OpenMode::ReadOnly);
    if (!file)
        return file.status().isIOError() && !fs.exists(path)
                   ? Status::notFound(path + " does not exist")
                   : file.status();
    // The lock keeps writers out while reading; without it the check line still tells a
    // text cut short.
    const bool locked = (*file)->lock(kGuardByte, 1, store::File::LockKind::Read, true).isOk();
    auto text = readAll(**file);
    // Only a Torn text falls back; the side copy must itself be Whole, and a missing, unreadable,
    // unchecked or torn side copy makes a Corruption at offset 0.
    if (text && checked(*text) == Checked::Torn) {
        // Cut short while written in place: the side copy was whole before that began.
        const std::string side = path + kSideCopy;
        auto copy = fs.exists(side)
                        ? fs.open(side, store::FileSystem::OpenMode::ReadOnly)
                        : core::Result<std::unique_ptr<store::File>>(Status::notFound(side));
        auto sideText = copy ? readAll(**copy) : core::Result<std::string>(copy.status());
        if (sideText && checked(*sideText) == Checked::Whole)
            text = std::move(*sideText);
        else
            text = Status::corruption(path, 0, "el archivo quedo a medio escribir");
    }
    // The lock is released before parsing, and only if it was actually taken.
    if (locked)
        (*file)->unlock(kGuardByte, 1);
    if (!text)
        return text.status();
    return parse(*text, path);
}

// Lines are counted from 1, including blank and comment lines, and each complaint gives the byte
// offset where its line starts. A last line without '\n' runs to the end, and `at` then passes the
// size, which ends the loop.
core::Result<ProfileFile> ProfileFile::parse(std::string_view text, const std::string &path)
{
    ProfileFile profile;
    std::size_t at = 0;
    int number = 0;
    while (at < text.size()) {
        ++number;
        const std::size_t lineStart = at;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto damaged = [&](const std::string &what) {
            return Status::corruption(
                path, lineStart, "la linea " + std::to_string(number) + " " + what);
        };
        // This runs before trimming but after the final '\r' is dropped, so a stray '\r' inside a
        // line, or any control byte other than tab, is damage; bytes of 0x80 and above pass.
        for (char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return damaged("tiene un caracter de control");
        line = trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']' || trimmed(line.substr(1, line.size() - 2)).empty())
                return damaged("no es un encabezado de seccion completo");
            const std::string_view name = trimmed(line.substr(1, line.size() - 2));
            // A header already seen (in any case) adds no second section.
            if (!profile.findSection(name))
                profile.m_sections.push_back({std::string(name), {}});
            continue;
        }
        // The split is at the first '=', so values may contain '='; an empty key is damage, an
        // empty value is not.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trimmed(line.substr(0, equals)).empty())
            return damaged("no es clave=valor");
        if (profile.m_sections.empty())
            return damaged("tiene una clave fuera de toda seccion");
        // A key repeated in one section keeps its first value, as the profile operations
        // read it.
        const std::string_view key = trimmed(line.substr(0, equals));
        Section &section = profile.m_sections.back();
        bool known = false;
        for (const Entry &e : section.entries)
            known = known || sameName(e.key, key);
        if (!known)
            section.entries.push_back(
                {std::string(key), std::string(trimmed(line.substr(equals + 1)))});
    }
    return profile;
}

// The pointer returned points into m_sections and is invalidated by any later push_back to it.
ProfileFile::Section *ProfileFile::findSection(std::string_view name)
{
    for (Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

const ProfileFile::Section *ProfileFile::findSection(std::string_view name) const
{
    for (const Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

// Values given through set() may carry blanks, so they are trimmed again here.
std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (sameName(e.key, key))
                return std::string(trimmed(e.value));
    return std::nullopt;
}

// An existing key keeps its position and only its value changes; a missing section or key is
// appended at the end.
void ProfileFile::set(std::string_view section, std::string_view key, std::string value)
{
    Section *s = findSection(section);
    if (!s) {
        m_sections.push_back({std::string(section), {}});
        s = &m_sections.back();
    }
    for (Entry &e : s->entries)
        if (sameName(e.key, key)) {
            e.value = std::move(value);
            return;
        }
    s->entries.push_back({std::string(key), std::move(value)});
}

void ProfileFile::set(std::string_view section, std::string_view key, long long value)
{
    set(section, key, std::to_string(value));
}

// Sections are separated by one blank line: sections A{k=v} and B{} give
// "[A]\r\nk=v\r\n\r\n[B]\r\n"; an empty profile gives "".
std::string ProfileFile::text() const
{
    std::string out;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += "[" + m_sections[i].name + "]\r\n";
        for (const Entry &e : m_sections[i].entries)
            out += e.key + "=" + e.value + "\r\n";
    }
    return out;
}

core::Status ProfileFile::write(const std::string &path) const
{
    store::FileSystem &fs = store::fileSystem();
    const std::string body = text();
    const std::string content = body + checkLine(body);
    // CreateNew is tried only when the file is absent; if it loses a race to another copy, the
    // file is reopened ReadWrite, and `created` stays false so that copy's file is never removed.
    auto file = fs.open(path, store::FileSystem::OpenMode::ReadWrite);
    bool created = false;
    if (!file && !fs.exists(path)) {
        file = fs.open(path, store::FileSystem::OpenMode::CreateNew);
        created = file.isOk();
        if (!file && fs.exists(path)) // another copy made it first
            file = fs.open(path, store::FileSystem::OpenMode::ReadWrite);
    }
    if (!file)
        return file.status();
    // If the lock cannot be taken, nothing is written and that status is returned.
    Status st = (*file)->lock(kGuardByte, 1, store::File::LockKind::Write, true);
    const bool locked = st.isOk();
    if (st)
        st = [&]() -> Status {
            // The side copy is rebuilt from empty each time and synced before the file is touched.
            // A crash while writing the side copy leaves the old file whole; a crash while writing
            // the file leaves a whole side copy of the new text.
            auto side = fs.open(path + kSideCopy, store::FileSystem::OpenMode::CreateTruncate);
            if (!side)
                return side.status();
            STORE_RETURN_IF_ERROR(writeWhole(**side, content));
            return writeWhole(**file, content);
        }();
    // A file this write made must not stay behind half made: its existence opens a tournament.
    if (!st && created)
        fs.remove(path);
    // Closing the file releases the lock all the same.
    if (locked)
        (*file)->unlock(kGuardByte, 1);
    return st;
}

} // namespace tournament
