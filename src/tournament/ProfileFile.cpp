#include "tournament/ProfileFile.h"

#include "store/TableAccess.h"

#include <atomic>
#include <unistd.h>

namespace tournament {

namespace {

using core::Status;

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

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A name the next write may use for its temporary file: unique within this process and
// among the copies of the program working on the folder.
std::string temporaryName(const std::string &path)
{
    static std::atomic<unsigned> counter{0};
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

} // namespace

core::Result<ProfileFile> ProfileFile::read(const std::string &path)
{
    store::FileSystem &fs = store::fileSystem();
    if (!fs.exists(path))
        return Status::notFound(path + " does not exist");
    auto file = fs.open(path, store::FileSystem::OpenMode::ReadOnly);
    if (!file)
        return file.status();
    auto size = (*file)->size();
    if (!size)
        return size.status();
    std::string text(std::size_t(*size), '\0');
    if (!text.empty())
        STORE_RETURN_IF_ERROR((*file)->readExact(0, text.data(), text.size()));
    return parse(text, path);
}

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
            if (!profile.findSection(name))
                profile.m_sections.push_back({std::string(name), {}});
            continue;
        }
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

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            if (sameName(e.key, key))
                return std::string(trimmed(e.value));
    return std::nullopt;
}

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
    const std::string temporary = temporaryName(path);
    const std::string content = text();
    Status st = [&]() -> Status {
        auto file = fs.open(temporary, store::FileSystem::OpenMode::CreateTruncate);
        if (!file)
            return file.status();
        STORE_RETURN_IF_ERROR((*file)->write(0, content.data(), content.size()));
        return (*file)->sync();
    }();
    if (st)
        st = fs.rename(temporary, path);
    if (!st)
        fs.remove(temporary);
    return st;
}

} // namespace tournament
