/*
 * Turns a dump text into a list of Tables by reading it line by line. A "=== TABLE" line starts a
 * new table, and every later line attaches to the last table, or to the last tag for tag sections.
 * Two pieces of state carry across lines: whether the reader is inside a records section, and
 * which part of the latest tag it is reading. That part can be keys, deleted keys or seeks. Lines
 * are routed by their prefix, quoted texts go through readQuoted and key=value pairs through
 * valueOf. Lines before the first table, and lines that match no prefix, are skipped.
 */
#pragma once

// Reads the *.dump.txt files that sit beside the fixture folders: what the runtime that wrote
// the fixtures reads back from them (structure, header facts, every row's values, raw record
// bytes and memo pointers). Only the parts the format tests compare against are kept.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixturedump {

// One column, read from the lines that follow a "structure:" line.
struct Field
{
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

struct Record
{
    // The record number as printed at the start of its line.
    std::uint32_t number = 0;
    // True when a '*' directly follows the record number.
    bool deleted = false;
    // Per field, as printed: quoted texts unescaped (UTF-8), numbers/dates/logicals verbatim,
    // memo fields as their text.
    std::vector<std::string> values;
    // Set only by a "raw:" line after the record. Each \xNN escape becomes one byte.
    std::optional<std::string> raw; // record bytes (1252), when the dump shows them
    // Memo field name -> block number (0 = empty pointer).
    std::map<std::string, std::uint32_t> memoBlocks;
};

// One probe seek and what the runtime answered for each kind of seek.
struct SeekResult
{
    // found and eof are true only when the dump shows 'T' after F= and E=. recno is the number
    // after R=.
    bool found = false;
    bool eof = false;
    std::uint32_t recno = 0;
};

struct Seek
{
    std::string value; // UTF-8
    // The four results are parsed in this fixed order from a single line.
    SeekResult exact, soft, last, softLast;
};

struct Tag
{
    std::string name;
    std::string key;       // key expression
    std::string forClause; // FOR expression ("" when none)
    bool descending = false;
    // Read as a decimal number from keysize=.
    int keySize = 0;
    // Visible rows in tag order, then the deleted rows the tag still holds (tag order):
    // record number and key (UTF-8).
    std::vector<std::pair<std::uint32_t, std::string>> keys, deletedKeys;
    std::vector<Seek> seeks;
};

struct Table
{
    std::string name; // "Jugador.DBF"
    std::vector<Tag> tags;
    // From the "header:" line (absent in some dumps).
    std::optional<int> version, flags, codePage;
    // These three come from the "structure:" line.
    std::uint32_t recordCount = 0;
    int recordLength = 0;
    int headerLength = 0;
    std::vector<Field> fields;
    std::vector<Record> records;
    // From the "fpt header:" line.
    std::optional<std::uint32_t> fptNextFree, fptBlockSize;
};

// Accepts either letter case, so 'B' and 'b' both give 11. Anything else, such as 'g', throws.
inline int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::runtime_error(std::string("bad hex digit ") + c);
}

// Reads a quoted text starting at s[pos] == '"'; handles \\, \" and \xNN. Leaves pos after
// the closing quote.
inline std::string readQuoted(const std::string &s, std::size_t &pos)
{
    if (pos >= s.size() || s[pos] != '"')
        throw std::runtime_error("expected a quote in: " + s);
    ++pos;
    std::string out;
    while (pos < s.size() && s[pos] != '"') {
        // A backslash that is the line's last character is not treated as an escape and is copied
        // as it stands.
        if (s[pos] == '\\' && pos + 1 < s.size()) {
            const char e = s[pos + 1];
            // The two hex digits are combined as high*16 + low, so "\xe9" gives 14*16 + 9 = 233. A
            // \x with too few characters after it yields a plain 'x'.
            if (e == 'x' && pos + 3 < s.size()) {
                out += char(hexDigit(s[pos + 2]) * 16 + hexDigit(s[pos + 3]));
                pos += 4;
            } else {
                out += e;
                pos += 2;
            }
            continue;
        }
        out += s[pos++];
    }
    // Reaching the end of the line without a closing quote throws, rather than returning a partial
    // text.
    if (pos >= s.size())
        throw std::runtime_error("unterminated quote in: " + s);
    ++pos;
    return out;
}

// The text after "key=" up to the next blank, or nullopt.
inline std::optional<std::string> valueOf(const std::string &line, const std::string &key)
{
    // Returns the first match on the line. A value that runs to the end of the line keeps
    // everything after '='. For example, "reccount" in "structure: 3 reccount=12 recsize=40" gives
    // "12".
    const auto at = line.find(key + "=");
    if (at == std::string::npos)
        return std::nullopt;
    const auto start = at + key.size() + 1;
    const auto end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

inline bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Only spaces are removed. A line of nothing but spaces gives an empty string, which the records
// section treats as its end.
inline std::string trimLeft(const std::string &s)
{
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
}

// Expects one NAME= label per field, in structure order, so the fields must already be parsed. A
// label out of order throws. Quoted values are unescaped, memos written as len:N:"text" keep only
// the text, and any other value runs up to the next space. For example, NAME="ABC" N=12 gives
// "ABC" and "12".
inline void parseRecordValues(const std::string &line, std::size_t pos, Table &t, Record &r)
{
    for (const Field &f : t.fields) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        const std::string label = f.name + "=";
        if (line.compare(pos, label.size(), label) != 0)
            throw std::runtime_error("expected " + label + " in: " + line);
        pos += label.size();
        if (line[pos] == '"') {
            r.values.push_back(readQuoted(line, pos));
        } else if (line.compare(pos, 4, "len:") == 0) {
            pos = line.find(':', pos + 4) + 1; // memo: len:N:"text"
            r.values.push_back(readQuoted(line, pos));
        } else {
            const auto end = line.find(' ', pos);
            r.values.push_back(line.substr(pos, end == std::string::npos ? end : end - pos));
            pos = end == std::string::npos ? line.size() : end;
        }
    }
}

inline std::vector<Table> readDump(const std::filesystem::path &path)
{
    // Opened in binary mode, so no newline translation happens before getline.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::vector<Table> tables;
    bool inRecords = false;
    enum class TagPart { None, Keys, Deleted, Seeks } tagPart = TagPart::None;
    std::string line;
    while (std::getline(in, line)) {
        if (startsWith(line, "=== TABLE ")) {
            Table t;
            // The table name runs from the tenth character up to the next space.
            t.name = line.substr(10, line.find(' ', 10) - 10);
            tables.push_back(std::move(t));
            inRecords = false;
            continue;
        }
        // Lines before the first table have nowhere to go and are skipped.
        if (tables.empty())
            continue;
        Table &t = tables.back();
        const std::string trimmed = trimLeft(line);
        if (startsWith(line, "--- TAG ")) {
            Tag tag;
            tag.name = line.substr(8, line.find(' ', 8) - 8);
            // The key= and for= parts are read as quoted texts. keysize= must be present, since
            // its value is dereferenced.
            std::size_t pos = line.find("key=") + 4;
            tag.key = readQuoted(line, pos);
            pos = line.find("for=") + 4;
            tag.forClause = readQuoted(line, pos);
            tag.descending = line.find("descend=.T.") != std::string::npos;
            tag.keySize = std::stoi(*valueOf(line, "keysize"));
            t.tags.push_back(std::move(tag));
            tagPart = TagPart::None;
            continue;
        }
        // Tag subsections are recognised only after a tag and outside a records section. A records
        // section suspends them until a blank line ends it.
        if (!t.tags.empty() && !inRecords) {
            if (startsWith(trimmed, "keys in tag order")) {
                tagPart = TagPart::Keys;
                continue;
            }
            if (startsWith(trimmed, "deleted records still in the tag")) {
                tagPart = TagPart::Deleted;
                continue;
            }
            if (startsWith(trimmed, "seeks ")) {
                tagPart = TagPart::Seeks;
                continue;
            }
            if (startsWith(trimmed, "backward walk") || startsWith(trimmed, "tags:")) {
                tagPart = TagPart::None;
                continue;
            }
            // A key line is a record number followed by a quoted key. stoul stops at the first
            // non-digit, so 12 "ABC" gives record 12 with key ABC.
            if ((tagPart == TagPart::Keys || tagPart == TagPart::Deleted) && !trimmed.empty()
                && trimmed[0] >= '0' && trimmed[0] <= '9') {
                std::size_t pos = trimmed.find('"');
                const auto recno = std::uint32_t(std::stoul(trimmed.substr(0, pos)));
                auto &list
                    = tagPart == TagPart::Keys ? t.tags.back().keys : t.tags.back().deletedKeys;
                list.emplace_back(recno, readQuoted(trimmed, pos));
                continue;
            }
            if (tagPart == TagPart::Seeks && !trimmed.empty() && trimmed[0] == '"') {
                Seek seek;
                std::size_t pos = 0;
                seek.value = readQuoted(trimmed, pos);
                // Each search starts where the previous result ended. This fixed order finds
                // "last:" before "softlast:", whose label ends in the same text.
                auto parse = [&](const std::string &label, SeekResult &r) {
                    const auto at = trimmed.find(label + ": F=", pos);
                    if (at == std::string::npos)
                        throw std::runtime_error("no " + label + " in: " + line);
                    std::size_t p = at + label.size() + 4;
                    r.found = trimmed[p] == 'T';
                    p = trimmed.find("E=", p) + 2;
                    r.eof = trimmed[p] == 'T';
                    p = trimmed.find("R=", p) + 2;
                    r.recno = std::uint32_t(std::stoul(trimmed.substr(p)));
                    pos = p;
                };
                parse("exact", seek.exact);
                parse("soft", seek.soft);
                parse("last", seek.last);
                parse("softlast", seek.softLast);
                t.tags.back().seeks.push_back(std::move(seek));
                continue;
            }
        }
        if (startsWith(line, "header: ")) {
            t.version = std::stoi(*valueOf(line, "version"), nullptr, 16);
            t.flags = std::stoi(*valueOf(line, "byte28(flags)"), nullptr, 16);
            t.codePage = std::stoi(*valueOf(line, "byte29(codepage)"), nullptr, 16);
        } else if (startsWith(line, "fpt header: ")) {
            t.fptNextFree = std::uint32_t(std::stoul(*valueOf(line, "nextfree")));
            t.fptBlockSize = std::uint32_t(std::stoul(*valueOf(line, "blocksize")));
        } else if (startsWith(line, "structure: ")) {
            t.recordCount = std::uint32_t(std::stoul(*valueOf(line, "reccount")));
            t.recordLength = std::stoi(*valueOf(line, "recsize"));
            t.headerLength = std::stoi(*valueOf(line, "header"));
            // stoi reads the number right after "structure: ", and exactly that many following
            // lines are read as fields. A field line such as "1 NAME C 40 0" gives Field{NAME,
            // 'C', 40, 0}.
            const int count = std::stoi(line.substr(11));
            for (int i = 0; i < count && std::getline(in, line); ++i) {
                std::istringstream fs(line);
                int number = 0;
                Field f;
                fs >> number >> f.name >> f.type >> f.length >> f.decimals;
                t.fields.push_back(f);
            }
        } else if (startsWith(line, "records (record order")) {
            // From here on, record lines, their raw bytes and their memo lines are collected until
            // a blank line.
            inRecords = true;
        } else if (inRecords && startsWith(trimmed, "raw: ")) {
            std::size_t pos = 5;
            // Attaches to the last record, so a record line must come before its raw line.
            t.records.back().raw = readQuoted(trimmed, pos);
        } else if (inRecords && startsWith(trimmed, "memo ")) {
            // memo TEXT: block=16 offset=1024 ...   |   memo TEXT: empty pointer "..."
            const auto colon = trimmed.find(':');
            const std::string field = trimmed.substr(5, colon - 5);
            const auto block = valueOf(trimmed, "block");
            // An empty pointer carries no block= and is stored as 0.
            t.records.back().memoBlocks[field] = block ? std::uint32_t(std::stoul(*block)) : 0;
        } else if (inRecords && !trimmed.empty() && trimmed[0] >= '0' && trimmed[0] <= '9') {
            Record r;
            std::size_t pos = line.find_first_not_of(' ');
            std::size_t numberEnd = line.find(' ', pos);
            r.number = std::uint32_t(std::stoul(line.substr(pos, numberEnd - pos)));
            // The values start two characters after the number, which skips the marker column
            // whether it holds '*' or a blank.
            r.deleted = line.size() > numberEnd + 1 && line[numberEnd + 1] == '*';
            parseRecordValues(line, numberEnd + 2, t, r);
            t.records.push_back(std::move(r));
        } else if (trimmed.empty()) {
            inRecords = false;
        }
    }
    return tables;
}

} // namespace fixturedump
