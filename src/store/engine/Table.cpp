/*
 * Keeps one xBase table open as a record cursor over its .DBF file, together with its memo file
 * and structural compound index, and carries out whole-table work such as building tags, packing
 * and emptying. Reads go through readRecord, which takes a row from the pending append buffer, the
 * file's memory map or a plain read. Navigation in a tag's order runs each step through indexStep,
 * so that an optimistic index read can be run again under the lock. Changes are made to m_record,
 * with m_original kept beside it, and reach the file and the tags through writeRecord and
 * updateKeys. New rows gather in m_appendBuffer until writeAppends or writeBatch writes them. In
 * shared use, byte-range locks on the table file mark the open mode, each locked row, single
 * appends and batches; a pack renames its files in an order that lets the next open finish an
 * interrupted one.
 */
#include "store/engine/Table.h"

#include "store/engine/MemoFile.h"
#include "store/format/ByteOrder.h"
#include "store/format/Codepage.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace store {

namespace {

// The byte whose lock marks an open: a read lock for a shared open and a write lock for an
// exclusive one, so an exclusive open and any other open exclude each other.
constexpr std::uint64_t kOpenModeLockOffset = 0x7FFFFFFF;
// When the table had the structural-index flag at open, this is the header lock byte, and row
// locks count down from it.
constexpr std::uint64_t kVfpHeaderLock = 0x7FFFFFFE;
// Without that flag, this is the header lock byte, and a row's lock byte is this base plus the
// row's file offset.
constexpr std::uint64_t kPlainLockBase = 0x40000000;
// Past every row lock and the open-mode byte, so it meets none of them.
constexpr std::uint64_t kWritersLockOffset = 0x80000000;
// A pack writes the packed table, memo and index beside the old ones under these names.
constexpr char kPackSuffix[] = ".pak";
// New rows gathered in memory before they reach the file in one write: alone on the table,
// or in a batch of bulk appends (which other copies wait for at most).
constexpr std::size_t kAppendBatchBytes = 1u << 20;

// ASCII-only upper-casing: bytes outside a–z, including 1252 letters above 0x7F, stay as they are.
std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, so upper-cased copies are made only for names of equal length.
    return a.size() == b.size() && upper(a) == upper(b);
}

// The file in the table's folder named base + ext in any case, or "" when there is none.
std::string findCompanion(FileSystem &fs, const std::string &tablePath, const std::string &ext)
{
    // A bare file name has no parent, so its folder is taken as ".".
    const std::filesystem::path p(tablePath);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    const std::string wanted = p.stem().string() + ext;
    // A folder that cannot be listed gives "", the same answer as a folder without the companion.
    auto names = fs.list(folder);
    if (!names)
        return {};
    for (const auto &name : *names)
        if (equalsIgnoreCase(name, wanted))
            return (std::filesystem::path(folder) / name).string();
    return {};
}

// A companion file's path as a new file gets it: the table's base name with `ext`, the
// extension spelled in the case of the table's own extension.
std::string newCompanionPath(const std::string &tablePath, std::string ext)
{
    std::filesystem::path p(tablePath);
    const std::string own = p.extension().string();
    // own[1] is the first character after the dot. "x.dbf" gives ".dbf", so ".FPT" becomes ".fpt";
    // an upper-case or missing extension leaves ext as given.
    const bool lower = !own.empty() && own[1] >= 'a' && own[1] <= 'z';
    if (lower)
        for (char &c : ext)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    p.replace_extension(ext);
    return p.string();
}

void today(int &y, int &m, int &d)
{
    // Called for every header update: the calendar is worked out once per second at most.
    thread_local std::time_t last = 0;
    thread_local std::tm tm{};
    const std::time_t now = std::time(nullptr);
    if (now != last) {
        // localtime_r fills the calendar fields in local time into this thread's own tm, so no
        // other thread's cached value is touched.
        localtime_r(&now, &tm);
        last = now;
    }
    // tm_year counts from 1900 and tm_mon from 0; both are shifted to the calendar year and month.
    y = tm.tm_year + 1900;
    m = tm.tm_mon + 1;
    d = tm.tm_mday;
}

// A header's last-update date, set to today.
void stampToday(DbfHeader &h)
{
    int y, m, d;
    today(y, m, d);
    // The header's year byte is worked out by dbfYearByte from the header's version.
    h.updateYear = dbfYearByte(h.version, y);
    h.updateMonth = std::uint8_t(m);
    h.updateDay = std::uint8_t(d);
}

// Every byte starts as a space, the deletion flag at byte 0 included. The 4-byte memo-type
// pointers and the I, Y, B, T and 0 field types are then zeroed instead.
std::vector<std::uint8_t> blankRecord(const DbfHeader &h)
{
    std::vector<std::uint8_t> r(h.recordLength, ' ');
    for (const auto &f : h.fields) {
        const bool binary = (f.type == 'M' || f.type == 'G' || f.type == 'W') && f.length == 4;
        if (binary || f.type == 'I' || f.type == 'Y' || f.type == 'B' || f.type == 'T'
            || f.type == '0')
            std::memset(r.data() + f.offset, 0, f.length);
    }
    return r;
}

} // namespace

// The compiled expressions of one tag, built by prepareTag. An empty key means the key expression
// did not compile. A set error with a key present means the key still serves reads but writes are
// refused (see tagsUsable).
struct Table::TagState
{
    std::optional<KeyExpression> key;
    std::optional<KeyExpression> condition;
    Status error; // why the expression could not be compiled
};

Table::Table(FileSystem &fs, std::string path, OpenOptions options)
    : m_fs(fs)
    , m_path(std::move(path))
    , m_options(options)
{
    // The file name without folder or extension, used in messages and to find companion files.
    m_baseName = std::filesystem::path(m_path).stem().string();
}

Table::~Table()
{
    // close keeps its first error, but a destructor cannot return it; a caller that needs the
    // status calls close itself first.
    close();
}

Result<std::unique_ptr<Table>>
Table::open(FileSystem &fs, const std::string &path, const OpenOptions &options)
{
    // An exclusive open takes a write lock and writes to the file, which a read-only open cannot
    // do.
    if (options.exclusive && options.readOnly)
        return Status::invalidArgument("a table cannot be opened exclusive and read-only");
    if (options.withoutIndex && !options.readOnly)
        return Status::invalidArgument("a table is opened without its index only to be read");
    if (!fs.exists(path))
        return Status::notFound("table " + path + " does not exist");
    // Each attempt builds a fresh Table. Only the case of a replaced file is retried, at most 10
    // times; after that, the Busy status of the last attempt is returned.
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<Table> table(new Table(fs, path, options));
        Status st = table->openFiles();
        // A pack that put a new file under the name between our open and our lock: the
        // file we hold is gone from the folder. Open the name again.
        if (table->m_replaced && attempt < 10)
            continue;
        STORE_RETURN_IF_ERROR(st);
        // The cursor starts on the first visible row, or at EOF when there is none.
        STORE_RETURN_IF_ERROR(table->goTop());
        return table;
    }
}

Status Table::openFiles()
{
    auto file = m_fs.open(m_path,
                          m_options.readOnly ? FileSystem::OpenMode::ReadOnly
                                             : FileSystem::OpenMode::ReadWrite);
    if (!file)
        return file.status();
    m_file = std::move(*file);
    const auto kind = m_options.exclusive ? File::LockKind::Write : File::LockKind::Read;
    // Busy here means another copy holds this byte in a conflicting mode: this open is exclusive
    // while others are open, or another copy has the table open exclusively.
    Status st = m_file->lock(kOpenModeLockOffset, 1, kind, false);
    if (st.isBusy())
        return Status::busy("table " + m_baseName + " is in use by another copy");
    STORE_RETURN_IF_ERROR(st);
    // stillNamed false means the name now belongs to another file, and the file held here is no
    // longer the table.
    if (!m_file->stillNamed()) {
        m_replaced = true;
        return Status::busy("table " + m_baseName + " was replaced while it was being opened");
    }
    // Other xBase programs mark their opens with flock(); ours are marked the same way.
    st = m_file->markOpen(kind);
    if (st.isBusy())
        return Status::busy("table " + m_baseName + " is in use by another program");
    STORE_RETURN_IF_ERROR(st);
    // Runs before the header is read, so the count and fields are those of the table as the pack
    // left it.
    STORE_RETURN_IF_ERROR(finishInterruptedPack());
    STORE_RETURN_IF_ERROR(readHeader());
    // Taken only once: it fixes the lock layout for the rest of this open, even if deleteTag or
    // ensureIndex later change the flag in the header.
    m_cdxFlagAtOpen = m_header.flags & kDbfFlagStructuralCdx;
    // A blank row, as at EOF, until the first row is loaded.
    m_record = blankRecord(m_header);
    m_original = m_record;

    // withoutIndex skips the index entirely. ignoreMissingIndex lets a header that names an index
    // open when the index file is not there.
    if (m_cdxFlagAtOpen && !m_options.withoutIndex) {
        const std::string cdx = findCompanion(m_fs, m_path, ".CDX");
        if (cdx.empty()) {
            if (!m_options.ignoreMissingIndex)
                return Status::notFound("index file of table " + m_baseName + " is missing");
        } else {
            STORE_RETURN_IF_ERROR(openIndex(cdx));
        }
    }
    const bool hasMemoField = std::any_of(m_header.fields.begin(),
                                          m_header.fields.end(),
                                          [](const FieldDef &f) { return f.type == 'M'; });
    // A memo field needs the memo file. A header that only announces one opens without it.
    if (hasMemoField || m_header.hasMemoFile()) {
        const std::string fpt = findCompanion(m_fs, m_path, ".FPT");
        if (fpt.empty()) {
            if (hasMemoField)
                return Status::notFound("memo file of table " + m_baseName + " is missing");
        } else {
            auto memoFile = m_fs.open(fpt,
                                      m_options.readOnly ? FileSystem::OpenMode::ReadOnly
                                                         : FileSystem::OpenMode::ReadWrite);
            if (!memoFile)
                return memoFile.status();
            // In shared use the memo file locks its allocations, because other copies may append
            // memos too.
            auto memo = MemoFile::open(std::move(*memoFile), isShared());
            if (!memo)
                return memo.status();
            m_memo = std::move(*memo);
        }
    }
    return Status::ok();
}

// Marks the index file open in the same mode as the table, so other programs see it in use.
Status Table::openIndex(const std::string &cdxPath)
{
    auto file = m_fs.open(cdxPath,
                          m_options.readOnly ? FileSystem::OpenMode::ReadOnly
                                             : FileSystem::OpenMode::ReadWrite);
    if (!file)
        return file.status();
    const Status marked
        = (*file)->markOpen(m_options.exclusive ? File::LockKind::Write : File::LockKind::Read);
    if (marked.isBusy())
        return Status::busy("index of table " + m_baseName + " is in use by another program");
    STORE_RETURN_IF_ERROR(marked);
    auto index = CdxIndex::open(
        std::move(*file), m_options.exclusive ? CdxIndex::Mode::Exclusive : CdxIndex::Mode::Shared);
    if (!index)
        return index.status();
    m_index = std::move(*index);
    m_tags.clear();
    // One TagState per tag, in the index's tag order: m_tags[i] always describes tag i.
    for (int i = 0; i < m_index->tagCount(); ++i) {
        m_tags.push_back(std::make_unique<TagState>());
        // prepareTag does not fail on a bad expression; only a failure of the index itself stops
        // the open.
        STORE_RETURN_IF_ERROR(prepareTag(i));
    }
    return Status::ok();
}

Status Table::prepareTag(int i)
{
    TagState &state = *m_tags[i];
    const CdxHeader &h = m_index->tag(i).header;
    auto key = KeyExpression::compile(h.keyExpression, m_header.fields);
    if (!key) {
        state.error = key.status();
        return Status::ok(); // readable still; changes to the table will be refused
    }
    // The key length stored in the tag header must equal the expression's. A tag of 10-byte keys
    // over an expression that gives 12 bytes is recorded as corrupt, at byte 12 of the tag header,
    // while the key is still kept for reading.
    if (key->keyLength() != h.keyLength) {
        state.error = Status::corruption(m_index->path(),
                                         m_index->tag(i).headerOffset + 12,
                                         "tag " + m_index->tag(i).name + " has key length "
                                             + std::to_string(h.keyLength) + " but its expression "
                                             + h.keyExpression + " gives "
                                             + std::to_string(key->keyLength()));
    }
    // The index is told its trailing-fill byte: a space for character keys and 0x00 otherwise.
    m_index->setFill(i, std::uint8_t(key->fillByte()));
    state.key.emplace(std::move(*key));
    if (!h.forExpression.empty()) {
        auto cond = KeyExpression::compileCondition(h.forExpression, m_header.fields);
        // A FOR condition that does not compile is recorded in error; the key stays usable for
        // reads.
        if (!cond)
            state.error = cond.status();
        else
            state.condition.emplace(std::move(*cond));
    }
    return Status::ok();
}

Status Table::readHeader()
{
    // The header before the size: another copy writes a new row before its count, so a
    // size read afterwards always covers the count we saw.
    std::uint8_t fixed[32];
    std::size_t got = 0;
    STORE_RETURN_IF_ERROR(m_file->read(0, fixed, 32, &got));
    // A file shorter than 32 bytes is reported at the offset where it ends.
    if (got < 32)
        return Status::corruption(m_path, got, "table file is shorter than its header");
    // The full header length is read from the fixed 32 bytes; the fields follow up to that length.
    auto length = dbfHeaderLength(std::span<const std::uint8_t>(fixed, 32), m_path);
    if (!length)
        return length.status();
    std::vector<std::uint8_t> bytes(*length);
    STORE_RETURN_IF_ERROR(m_file->read(0, bytes.data(), bytes.size(), &got));
    bytes.resize(got); // a header length past the end is judged below, at its own offset
    auto size = m_file->size();
    if (!size)
        return size.status();
    // The file size lets the decoder check the count and row length against the data really
    // present.
    auto header = decodeDbfHeader(bytes, *size, m_path);
    if (!header)
        return header.status();
    m_header = std::move(*header);
    return Status::ok();
}

Status Table::refreshCount()
{
    // Alone on the table, no one else changes the count, so the value in memory is current.
    if (!isShared())
        return Status::ok();
    std::uint8_t fixed[8];
    // mapped(8) remaps the file if the current map is shorter; when no map covers 8 bytes, a plain
    // read is used.
    if (const std::uint8_t *view = mapped(sizeof fixed))
        std::memcpy(fixed, view, sizeof fixed);
    else
        STORE_RETURN_IF_ERROR(m_file->readExact(0, fixed, 8));
    // The count is little-endian in bytes 4–7: 0x10 0x27 0x00 0x00 gives 10000. Bytes 1–3 are the
    // update date.
    const std::uint32_t count = std::uint32_t(fixed[4]) | std::uint32_t(fixed[5]) << 8
                                | std::uint32_t(fixed[6]) << 16 | std::uint32_t(fixed[7]) << 24;
    m_header.updateYear = fixed[1];
    m_header.updateMonth = fixed[2];
    m_header.updateDay = fixed[3];
    m_header.recordCount = count;
    return Status::ok();
}

Result<std::uint32_t> Table::recordCount()
{
    // In shared use, an open batch reaches the file before the count is read again. Alone, the
    // count in memory already covers rows still in the append buffer.
    STORE_RETURN_IF_ERROR(flush());
    STORE_RETURN_IF_ERROR(refreshCount());
    return m_header.recordCount;
}

Status Table::writeCountAndDate()
{
    stampToday(m_header);
    std::uint8_t fixed[32];
    encodeDbfFixedHeader(m_header, fixed);
    // Only bytes 1–7, the date and the count, are written; the version byte and everything after
    // the count stay as they are on disk.
    return m_file->write(1, fixed + 1, 7);
}

std::uint64_t Table::recordOffset(std::uint32_t recno) const
{
    // Rows are numbered from 1. With a 296-byte header and 100-byte rows, row 3 starts at 296 + 2
    // × 100 = 496.
    return m_header.headerLength + std::uint64_t(recno - 1) * m_header.recordLength;
}

std::uint64_t Table::recordLockOffset(std::uint32_t recno) const
{
    // With the flag, each row has one byte counting down from the header lock: row 1 uses
    // kVfpHeaderLock − 1, row 2 uses − 2, and so on.
    if (m_cdxFlagAtOpen)
        return kVfpHeaderLock - recno;
    // Without the flag, the lock byte lies at the base plus the row's file offset, so consecutive
    // rows' lock bytes are recordLength apart.
    return kPlainLockBase + recordOffset(recno);
}

std::uint64_t Table::headerLockOffset() const
{
    return m_cdxFlagAtOpen ? kVfpHeaderLock : kPlainLockBase;
}

Status Table::close()
{
    // m_closed makes close run once; the destructor's call after an explicit close does nothing.
    if (m_closed)
        return Status::ok();
    Status st = flush();
    // The row, then the appended rows, then the row locks, then the index: each write happens
    // before the locks that cover it are released. The first error is kept.
    Status appends = m_file ? writeAppends() : Status::ok();
    if (st)
        st = appends;
    for (std::uint32_t r : m_locks)
        if (isShared() && m_file)
            m_file->unlock(recordLockOffset(r), 1);
    m_locks.clear();
    if (m_index) {
        Status s2 = m_index->flush();
        if (st)
            st = s2;
    }
    m_index.reset();
    m_memo.reset();
    // The map is dropped before the file it maps.
    m_view = {};
    m_file.reset();
    // m_packed holds the new table file of an unfinished pack; releasing it lets that file's locks
    // go.
    m_packed.reset();
    m_closed = true;
    return st;
}

int Table::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < m_header.fields.size(); ++i)
        if (equalsIgnoreCase(m_header.fields[i].name, name))
            return int(i);
    return -1;
}

// ---- reading rows ------------------------------------------------------------------------

inline Status Table::readRecord(std::uint32_t recno, std::vector<std::uint8_t> &out)
{
    out.resize(m_header.recordLength);
    // Rows still in the append buffer have not reached the file, so they are copied from memory,
    // at (recno − m_appendFirst) × recordLength.
    if (inAppendBuffer(recno)) {
        std::memcpy(out.data(),
                    m_appendBuffer.data()
                        + std::size_t(recno - m_appendFirst) * m_header.recordLength,
                    out.size());
        return Status::ok();
    }
    const std::uint64_t offset = recordOffset(recno);
    // mapped extends the map to cover this row if it can, or returns null, and then a plain read
    // is used.
    if (const std::uint8_t *view = mapped(offset + out.size())) {
        bytes::copyShort(out.data(), view + offset, out.size());
        return Status::ok();
    }
    return readUnmapped(recno, out);
}

Status Table::readUnmapped(std::uint32_t recno, std::vector<std::uint8_t> &out)
{
    std::size_t got = 0;
    const std::uint64_t offset = recordOffset(recno);
    // A short read means the file ends inside the row; the corruption is reported at the offset
    // where the data stops.
    STORE_RETURN_IF_ERROR(m_file->read(offset, out.data(), out.size(), &got));
    if (got != out.size())
        return Status::corruption(
            m_path, offset + got, "row " + std::to_string(recno) + " is cut short");
    return Status::ok();
}

// Asks for a row the cursor will reach soon, when the table is mapped: a walk in a tag's
// order jumps about the file, and reading the row the moment it is needed would wait for it.
inline void Table::prefetchRow(std::uint32_t recno) const
{
    const std::uint64_t offset = recordOffset(recno);
    // Rows are prefetched only within the current map; this never remaps. The first and last bytes
    // of the row are both asked for, as a row may cross cache lines.
    if (offset + m_header.recordLength <= m_view.size()) {
        __builtin_prefetch(m_view.data() + offset);
        __builtin_prefetch(m_view.data() + offset + m_header.recordLength - 1);
    }
}

inline const std::uint8_t *Table::mapped(std::uint64_t end)
{
    // The common case costs one comparison; remap runs only when the row lies past the current
    // map.
    return end <= m_view.size() ? m_view.data() : remap(end);
}

const std::uint8_t *Table::remap(std::uint64_t end)
{
    // The new map covers at least end bytes when the file allows it; it can still come back
    // shorter, in which case null is returned.
    m_view = m_file->mapping(end);
    return end <= m_view.size() ? m_view.data() : nullptr;
}

inline Status Table::load(std::uint32_t recno)
{
    // A failed read leaves the cursor's recno and flags as they were.
    STORE_RETURN_IF_ERROR(readRecord(recno, m_record));
    m_originalKept = false; // copied only when the row is about to change
    m_recno = recno;
    m_eof = false;
    m_dirty = false;
    return Status::ok();
}

void Table::setEof()
{
    // EOF stands one past the last row, so a backward skip from here starts at the last row. The
    // blank record makes field reads at EOF give blanks.
    m_recno = m_header.recordCount + 1;
    m_eof = true;
    m_record = blankRecord(m_header);
    m_originalKept = false;
    m_dirty = false;
    m_entryValid = false;
}

// Saves the row as loaded, before its first change, so that updateKeys can compare old and new
// keys and writeRecord can restore the disk bytes. Later changes before the write keep that first
// copy.
void Table::keepOriginal()
{
    if (!m_originalKept) {
        m_original = m_record;
        m_originalKept = true;
    }
}

bool Table::visible() const
{
    // Deleted rows are always hidden, whatever the filter says; the filter is asked only about
    // live rows.
    if (m_record.empty() || m_record[0] == kRecordDeleted)
        return false;
    return !m_filter || m_filter(*this);
}

bool Table::deleted() const
{
    // A row at EOF is never reported as deleted, even though m_record is blank there.
    return !m_eof && !m_record.empty() && m_record[0] == kRecordDeleted;
}

std::string Table::getString(int field) const
{
    const FieldDef &f = m_header.fields[field];
    // The whole field width is decoded to UTF-8; trailing spaces are kept (see getTrimmed).
    return decodeCharacter(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
}

std::string Table::getTrimmed(int field) const
{
    std::string s = getString(field);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

NumericValue Table::getNumeric(int field) const
{
    const FieldDef &f = m_header.fields[field];
    // The NumericValue keeps its kind, so that a blank field can be told from a zero.
    return decodeNumeric(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
}

double Table::getNumber(int field) const
{
    return getNumeric(field).value;
}

std::optional<Date> Table::getDate(int field) const
{
    const FieldDef &f = m_header.fields[field];
    return decodeDate(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
}

std::optional<bool> Table::getLogical(int field) const
{
    const FieldDef &f = m_header.fields[field];
    return decodeLogical(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
}

Result<std::string> Table::getMemo(int field)
{
    const FieldDef &f = m_header.fields[field];
    auto block = decodeMemoPointer(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
    // A pointer that is not a number is reported at the field's byte offset in the file.
    if (!block)
        return Status::corruption(m_path,
                                  recordOffset(m_recno) + f.offset,
                                  "memo pointer of field " + f.name + " is not a number");
    // Pointer 0 means no memo, which gives empty text even for a table that has no memo file.
    if (*block == 0)
        return std::string();
    if (!m_memo)
        return Status::notFound("table " + m_baseName + " has no memo file");
    auto bytes = m_memo->read(*block);
    if (!bytes)
        return bytes.status();
    // The memo is stored in code page 1252 and is returned as UTF-8.
    return cp1252ToUtf8(*bytes);
}

// ---- navigation ----------------------------------------------------------------------------

std::vector<std::string> Table::tagNames() const
{
    std::vector<std::string> names;
    if (m_index)
        for (int i = 0; i < m_index->tagCount(); ++i)
            names.push_back(m_index->tag(i).name);
    return names;
}

std::string Table::order() const
{
    // m_order −1 means natural (record-number) order, with no tag name.
    return m_order < 0 ? std::string() : m_index->tag(m_order).name;
}

bool Table::tagDescending() const
{
    return m_order >= 0 && m_index->tag(m_order).header.descending;
}

Status Table::setOrder(std::string_view tag)
{
    // Pending changes reach the file and the tags before the order changes. An empty name switches
    // to natural order.
    STORE_RETURN_IF_ERROR(flush());
    if (tag.empty()) {
        m_order = -1;
        m_entryValid = false;
        return Status::ok();
    }
    const int t = m_index ? m_index->findTag(tag) : -1;
    if (t < 0)
        return Status::notFound("table " + m_baseName + " has no tag " + std::string(tag));
    m_order = t;
    // The entry is invalidated so the next skip looks up the current row's key in the new tag.
    m_entryValid = false;
    return Status::ok();
}

Table::ReadBatch::ReadBatch(Table &table)
    : m_table(table)
{
    // The whole object's life is one locked read bracket. When beginRead fails, m_open stays false
    // and finish does nothing.
    if (m_table.m_index)
        m_status = m_table.m_index->beginRead(CdxIndex::ReadMode::Locked);
    m_open = m_status.isOk();
}

Table::ReadBatch::~ReadBatch()
{
    finish();
}

Status Table::ReadBatch::finish()
{
    if (!m_open)
        return Status::ok();
    // m_open is cleared first, so finish and the destructor end the bracket only once.
    m_open = false;
    return m_table.m_index ? m_table.m_index->endRead() : Status::ok();
}

// Where the cursor stands, to go back to when a step must run again.
struct Table::Position
{
    // Every field that navigation changes, so a step can be undone exactly.
    std::uint32_t recno = 0;
    bool eof = true, bof = false, found = false, entryValid = false;
    CdxIndex::Entry entry;
};

void Table::savePosition(Position &p) const
{
    p.recno = m_recno;
    p.eof = m_eof;
    p.bof = m_bof;
    p.found = m_found;
    p.entryValid = m_entryValid;
    p.entry = m_entry;
}

Status Table::restorePosition(const Position &p)
{
    // At EOF, the row is blanked; otherwise it is read again from the file. The flags are then set
    // back, because load and setEof change them.
    if (p.eof) {
        setEof();
    } else {
        STORE_RETURN_IF_ERROR(load(p.recno));
    }
    m_recno = p.recno;
    m_eof = p.eof;
    m_bof = p.bof;
    m_found = p.found;
    m_entry = p.entry;
    m_entryValid = p.entryValid;
    return Status::ok();
}

// Runs one navigation step inside a read bracket of the index. In shared use the bracket
// is first tried without the lock (see CdxIndex); when another copy changed the index
// under it, the step runs again from where the cursor stood, under the lock.
template<typename Step>
Status Table::indexStep(const Step &step)
{
    std::optional<Position> start; // only a step without the lock may have to go back
    // The first attempt reads optimistically; every later attempt reads under the index lock.
    for (int attempt = 0;; ++attempt) {
        STORE_RETURN_IF_ERROR(m_index->beginRead(attempt == 0 ? CdxIndex::ReadMode::Optimistic
                                                              : CdxIndex::ReadMode::Locked));
        // The position is saved only for an optimistic read, the only kind that can ask for a
        // rerun.
        if (m_index->optimistic())
            savePosition(start.emplace());
        Status st = step();
        // A failed step is rerun only when the index says that another copy changed it in the
        // meantime; any other error goes back to the caller.
        const bool again = !st && m_index->restartNeeded();
        Status end = m_index->endRead();
        if (!again)
            return st ? end : st;
        STORE_RETURN_IF_ERROR(end);
        // The cursor goes back to where the step began, so the rerun starts from the same place.
        STORE_RETURN_IF_ERROR(restorePosition(*start));
    }
}

inline Status Table::positionOnEntry(const CdxIndex::Entry &entry)
{
    // recnoAhead names the row of a following entry; its bytes are requested before they are
    // needed.
    if (entry.recnoAhead)
        prefetchRow(entry.recnoAhead);
    // An entry beyond the count this copy knows of is checked against a fresh count before it is
    // loaded.
    if (entry.recno == 0 || entry.recno > m_header.recordCount)
        STORE_RETURN_IF_ERROR(checkEntryRow(entry));
    STORE_RETURN_IF_ERROR(load(entry.recno));
    // m_entry itself is often what is passed in; copying onto itself is skipped.
    if (&entry != &m_entry) {
        m_entry.key.assign(entry.key); // keeps the buffer it has
        m_entry.recno = entry.recno;
        m_entry.page = entry.page;
        m_entry.index = entry.index;
        m_entry.generation = entry.generation;
        m_entry.recnoAhead = entry.recnoAhead;
    }
    m_entryValid = true;
    return Status::ok();
}

// An entry past the rows this copy knows of: another copy may have appended them.
Status Table::checkEntryRow(const CdxIndex::Entry &entry)
{
    // The count is read again first, since another copy's appended rows make higher row numbers
    // valid.
    STORE_RETURN_IF_ERROR(refreshCount());
    // For example, a count of 100 after the refresh and an entry for row 105: corruption, reported
    // at the entry's page.
    if (entry.recno == 0 || entry.recno > m_header.recordCount)
        return Status::corruption(m_index->path(),
                                  entry.page,
                                  "tag " + m_index->tag(m_order).name + " points to row "
                                      + std::to_string(entry.recno) + " of "
                                      + std::to_string(m_header.recordCount));
    return Status::ok();
}

Status Table::goTop()
{
    return goEnd(true);
}

Status Table::goBottom()
{
    return goEnd(false);
}

// The first (top) or last visible row in the current order.
Status Table::goEnd(bool top)
{
    // Pending changes reach the file first, so the tag being walked holds their keys.
    STORE_RETURN_IF_ERROR(flush());
    m_bof = false;
    m_found = false;
    STORE_RETURN_IF_ERROR(refreshCount());
    // In natural order, rows are scanned from 1 upward or from the count downward, skipping hidden
    // rows.
    if (m_order < 0) {
        const std::uint32_t count = m_header.recordCount;
        for (std::uint32_t i = 0; i < count; ++i) {
            STORE_RETURN_IF_ERROR(load(top ? i + 1 : count - i));
            if (visible())
                return Status::ok();
        }
        // No visible row at all: the cursor is both at EOF and at BOF.
        setEof();
        m_bof = true;
        return Status::ok();
    }
    return indexStep([&]() -> Status {
        // A descending tag is stored ascending: its top is the physical end.
        const bool fromFirst = top != tagDescending();
        CdxIndex::Entry &e = m_entry;
        bool ok = false;
        m_entryValid = false;
        STORE_RETURN_IF_ERROR(fromFirst ? m_index->first(m_order, e, ok)
                                        : m_index->last(m_order, e, ok));
        while (ok) {
            STORE_RETURN_IF_ERROR(positionOnEntry(e));
            if (visible())
                return Status::ok();
            STORE_RETURN_IF_ERROR(fromFirst ? m_index->next(m_order, e, ok)
                                            : m_index->prev(m_order, e, ok));
        }
        setEof();
        m_bof = true;
        return Status::ok();
    });
}

Status Table::goTo(std::uint32_t recno)
{
    // goTo does not check visibility: a deleted or filtered row can be made current by its number.
    STORE_RETURN_IF_ERROR(flush());
    m_bof = false;
    m_found = false;
    m_entryValid = false;
    STORE_RETURN_IF_ERROR(refreshCount());
    // A number out of range leaves the cursor at EOF; it is not an error.
    if (recno == 0 || recno > m_header.recordCount) {
        setEof();
        return Status::ok();
    }
    return load(recno);
}

Status Table::skip(std::int64_t count)
{
    // Only a pending change costs a flush, as skip runs once per row in a walk.
    if (m_dirty || m_keysPending || m_batchOpen)
        STORE_RETURN_IF_ERROR(flush());
    m_found = false;
    // skip(0) reads the current row again, picking up what another copy wrote to it; at EOF it
    // does nothing.
    if (count == 0) {
        if (m_eof)
            return Status::ok();
        return m_recno ? load(m_recno) : Status::ok();
    }
    const bool forward = count > 0;
    std::uint64_t steps = forward ? std::uint64_t(count) : std::uint64_t(-count);

    if (m_order < 0) {
        m_bof = false;
        while (steps-- > 0) {
            if (forward) {
                // Moving forward from EOF stays at EOF.
                if (m_eof)
                    return Status::ok();
                std::uint32_t r = m_recno + 1;
                bool landed = false;
                for (;; ++r) {
                    // Past the known count, the count is read once more, so rows appended
                    // meanwhile by another copy are reached.
                    if (r > m_header.recordCount) {
                        STORE_RETURN_IF_ERROR(refreshCount()); // another copy may have appended
                        if (r > m_header.recordCount)
                            break;
                    }
                    STORE_RETURN_IF_ERROR(load(r));
                    if (visible()) {
                        landed = true;
                        break;
                    }
                }
                if (!landed) {
                    setEof();
                    return Status::ok();
                }
            } else {
                // Moving backward, the count is refreshed first, so a walk from EOF starts at the
                // true last row.
                STORE_RETURN_IF_ERROR(refreshCount());
                // At EOF with 50 rows, the walk starts at row 50; on row 7, it starts at row 6.
                std::uint32_t r = m_eof ? m_header.recordCount : m_recno - 1;
                const std::uint32_t from = m_eof ? 0 : m_recno;
                bool landed = false;
                for (; r >= 1; --r) {
                    STORE_RETURN_IF_ERROR(load(r));
                    if (visible()) {
                        landed = true;
                        break;
                    }
                }
                if (!landed) {
                    // Before the first row: BOF, on the first visible row (or EOF if none).
                    STORE_RETURN_IF_ERROR(goTop());
                    (void)from;
                    m_bof = true;
                    return Status::ok();
                }
            }
        }
        return Status::ok();
    }

    // Set inside the step and acted on after it, so goTop runs once the step's read bracket has
    // ended.
    bool fellOffTheTop = false;
    STORE_RETURN_IF_ERROR(indexStep([&]() -> Status {
        const bool desc = tagDescending();
        // The tag is stored ascending, so a backward skip on a descending tag moves forward in
        // stored order: forward false and desc true give physicalForward true.
        const bool physicalForward = forward != desc;
        m_bof = false;
        fellOffTheTop = false;
        // Moved along in place: the entry keeps its key's buffer from step to step.
        CdxIndex::Entry &e = m_entry;
        // Each of the steps lands on the next visible entry; hidden entries passed on the way do
        // not count as steps.
        for (std::uint64_t left = steps; left > 0; --left) {
            bool ok = false;
            // From EOF, a backward skip starts at the tag's end in logical order: last() for an
            // ascending tag, first() for a descending one.
            if (m_eof) {
                if (forward)
                    return Status::ok();
                STORE_RETURN_IF_ERROR(physicalForward ? m_index->first(m_order, e, ok)
                                                      : m_index->last(m_order, e, ok));
            } else {
                if (!m_entryValid) {
                    // Positioned by record number: find this row's entry in the tag.
                    TagState &ts = *m_tags[m_order];
                    // An expression that gives keys of another length no longer fits the tag.
                    if (!ts.key || ts.key->keyLength() != m_index->tag(m_order).header.keyLength)
                        return ts.error;
                    // The entry is rebuilt from the current row's key and number. index and
                    // generation are cleared so that nothing of an earlier position is kept in it;
                    // next and prev then start from the key and number.
                    e.key = ts.key->evaluateKey(m_record);
                    e.recno = m_recno;
                    e.index = -1;
                    e.generation = 0;
                }
                STORE_RETURN_IF_ERROR(physicalForward ? m_index->next(m_order, e, ok)
                                                      : m_index->prev(m_order, e, ok));
            }
            bool landed = false;
            while (ok) {
                STORE_RETURN_IF_ERROR(positionOnEntry(e));
                if (visible()) {
                    landed = true;
                    break;
                }
                STORE_RETURN_IF_ERROR(physicalForward ? m_index->next(m_order, e, ok)
                                                      : m_index->prev(m_order, e, ok));
            }
            // No visible row remains: forward ends at EOF, and backward is handled after the step,
            // by going to the top with BOF set.
            if (!landed) {
                if (forward) {
                    setEof();
                    return Status::ok();
                }
                fellOffTheTop = true;
                return Status::ok();
            }
        }
        return Status::ok();
    }));
    // Before the first visible row, the cursor stands on it with BOF set, as it does in natural
    // order.
    if (fellOffTheTop) {
        STORE_RETURN_IF_ERROR(goTop());
        m_bof = true;
    }
    return Status::ok();
}

// Whether the current order can take a seek value of this type. A tag whose expression we
// cannot read is taken for a text tag, as its keys are compared as bytes anyway.
Status Table::checkSeekable(KeyType type) const
{
    // Seeking needs a tag; natural order has no keys.
    if (m_order < 0)
        return Status::invalidArgument("seek on table " + m_baseName + " without an order");
    const TagState &ts = *m_tags[m_order];
    const bool fits = ts.key ? ts.key->type() == type : type == KeyType::Character;
    if (fits)
        return Status::ok();
    // Indexed by KeyType, whose order is Character, Numeric, Date, Logical.
    static const char *const kNames[] = {"text", "numeric", "date", "logical"};
    return Status::invalidArgument("tag " + order() + " does not hold "
                                   + kNames[static_cast<int>(type)] + " keys");
}

Result<bool> Table::seek(std::string_view value, const SeekOptions &options)
{
    STORE_RETURN_IF_ERROR(checkSeekable(KeyType::Character));
    // The value is turned into the tag's code page and cut to the key length, so a longer value
    // seeks its own prefix.
    std::string key = utf8ToCp1252(value);
    // A shorter key is compared only over its own bytes (see seekKey): seeking "AB" in a tag of
    // 10-byte keys finds "ABC       ".
    const int kl = m_index->tag(m_order).header.keyLength;
    if (int(key.size()) > kl)
        key.resize(kl);
    return seekKey(key, options);
}

Result<bool> Table::seekNumber(double value, const SeekOptions &options)
{
    STORE_RETURN_IF_ERROR(checkSeekable(KeyType::Numeric));
    // Numeric keys are 8 order-preserving bytes, so this needs a tag whose keys are 8 bytes long.
    return seekKey(encodeNumericKey(value), options);
}

Result<bool> Table::seekDate(const Date &value, const SeekOptions &options)
{
    STORE_RETURN_IF_ERROR(checkSeekable(KeyType::Date));
    return seekKey(encodeDateKey(value), options);
}

Result<bool> Table::seekKey(const std::string &key, const SeekOptions &options)
{
    if (int(key.size()) > m_index->tag(m_order).header.keyLength) {
        // A numeric or date key of 8 bytes: the expression no longer fits the tag.
        const Status &error = m_tags[m_order]->error;
        // The tag's own error, when it has one, explains the mismatch better than a generic
        // message.
        return error.isOk() ? Status::invalidArgument("key longer than the tag's keys") : error;
    }
    // Pending changes reach the tags before the search, and the count is refreshed so that entries
    // for rows appended elsewhere are accepted.
    STORE_RETURN_IF_ERROR(flush());
    STORE_RETURN_IF_ERROR(refreshCount());
    m_bof = false;
    m_found = false;
    Status st = indexStep([&]() -> Status {
        m_found = false;
        // options.last asks for the last matching key. A descending tag is stored in reverse, so
        // the search direction flips: last with desc is a first-search.
        const bool last = options.last != tagDescending();
        const std::size_t n = key.size();
        CdxIndex::Entry &e = m_entry;
        m_entryValid = false;
        bool ok = false;
        if (!last)
            STORE_RETURN_IF_ERROR(m_index->seekFirst(m_order, key, e, ok));
        else
            STORE_RETURN_IF_ERROR(m_index->seekLast(m_order, key, e, ok));
        // any records whether the search landed on an entry at all, before hidden rows are
        // skipped.
        const bool any = ok;
        // For a search from the end, the landing entry is kept so the walk can restart there in
        // the other direction.
        const CdxIndex::Entry start = last ? e : CdxIndex::Entry();
        while (ok) {
            STORE_RETURN_IF_ERROR(positionOnEntry(e));
            if (visible())
                break;
            STORE_RETURN_IF_ERROR(last ? m_index->prev(m_order, e, ok)
                                       : m_index->next(m_order, e, ok));
        }
        if (!ok && last && any) {
            // Only hidden rows before the landing place: the first visible row after it.
            e = start;
            ok = true;
            while (ok) {
                STORE_RETURN_IF_ERROR(positionOnEntry(e));
                if (visible())
                    break;
                STORE_RETURN_IF_ERROR(m_index->next(m_order, e, ok));
            }
        }
        // No visible row in either direction: the cursor goes to EOF, and nothing is found.
        if (!ok) {
            setEof();
            return Status::ok();
        }
        // Found only when the first n bytes of the landed key equal the sought key, which makes
        // every seek a prefix match.
        m_found = std::memcmp(e.key.data(), key.data(), n) == 0;
        // A soft seek stays on the row that follows the sought key in order; a plain seek goes to
        // EOF.
        if (!m_found && !options.soft)
            setEof();
        return Status::ok();
    });
    if (!st)
        return st;
    return m_found;
}

Result<bool> Table::locate(Predicate condition)
{
    // The condition is kept for continueLocate; a new locate replaces it.
    m_locate = std::move(condition);
    STORE_RETURN_IF_ERROR(goTop());
    return scanForLocate();
}

Result<bool> Table::continueLocate()
{
    if (!m_locate)
        return Status::invalidArgument("continue without a locate");
    // At EOF, continuing finds nothing; the condition is kept.
    if (m_eof)
        return false;
    STORE_RETURN_IF_ERROR(skip(1));
    return scanForLocate();
}

// From the current row on, the first visible row satisfying the locate condition.
Result<bool> Table::scanForLocate()
{
    // skip moves in the current order and passes over hidden rows, so locate tests only visible
    // rows, in order.
    while (!m_eof) {
        if (m_locate(*this)) {
            m_found = true;
            return true;
        }
        STORE_RETURN_IF_ERROR(skip(1));
    }
    m_found = false;
    return false;
}

// ---- changes -------------------------------------------------------------------------------

bool Table::isLocked(std::uint32_t recno) const
{
    // Alone on the table, every row is ours; so are the rows of an open batch of appends.
    if (!isShared() || (m_batchOpen && inAppendBuffer(recno)))
        return true;
    return std::find(m_locks.begin(), m_locks.end(), recno) != m_locks.end();
}

Status Table::checkWritable()
{
    // Checked in this order: read-only, an unfinished pack, no current row, and in shared use a
    // missing row lock.
    if (m_options.readOnly)
        return Status::invalidArgument("table " + m_baseName + " is open read-only");
    // m_unfinished is set by a pack that could not finish; it refuses every change until the table
    // is opened again.
    STORE_RETURN_IF_ERROR(m_unfinished);
    if (m_eof)
        return Status::invalidArgument("no current row in table " + m_baseName);
    if (isShared() && !isLocked(m_recno))
        return Status::invalidArgument("row " + std::to_string(m_recno) + " of table " + m_baseName
                                       + " is not locked");
    return Status::ok();
}

Status Table::setString(int field, std::string_view utf8)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    if (f.type != 'C')
        return Status::invalidArgument("field " + f.name + " does not hold text");
    std::uint8_t *target = m_record.data() + f.offset;
    const bool ascii = std::all_of(
        utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Plain ASCII is the same in both code pages: no conversion needed.
        const std::size_t n = std::min<std::size_t>(utf8.size(), f.length);
        // Plain ASCII is cut or padded to the field width: "ABC" in a 5-byte field becomes "ABC
        // ", and "ABCDEFG" becomes "ABCDE".
        std::memcpy(target, utf8.data(), n);
        std::memset(target + n, ' ', f.length - n);
    } else {
        // encodeCharacter converts to 1252 and fits the result to the field width.
        const std::string bytes = encodeCharacter(utf8, f.length);
        std::memcpy(target, bytes.data(), f.length);
    }
    m_dirty = true;
    return Status::ok();
}

Status Table::setNumber(int field, double value)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    if (f.type != 'N' && f.type != 'F')
        return Status::invalidArgument("field " + f.name + " is not numeric");
    // encodeNumeric gives nothing when the value does not fit the field's width and decimals; the
    // row is then left unchanged.
    auto bytes = encodeNumeric(value, f.length, f.decimals);
    if (!bytes)
        return Status::invalidArgument("value does not fit field " + f.name + " ("
                                       + std::to_string(f.length) + "," + std::to_string(f.decimals)
                                       + ")");
    std::memcpy(m_record.data() + f.offset, bytes->data(), f.length);
    m_dirty = true;
    return Status::ok();
}

Status Table::setBlank(int field)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    // A memo is blanked by storing empty text, which makes its pointer 0.
    if (f.type == 'M')
        return setMemo(field, {});
    // The field's bytes are copied from a blank row: spaces, or zeros for the binary types.
    const auto blank = blankRecord(m_header);
    std::memcpy(m_record.data() + f.offset, blank.data() + f.offset, f.length);
    m_dirty = true;
    return Status::ok();
}

Status Table::setDate(int field, const Date &value)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    if (f.type != 'D')
        return Status::invalidArgument("field " + f.name + " is not a date");
    // The date is always 8 bytes, which is the length of a D field.
    const std::string bytes = encodeDate(value);
    std::memcpy(m_record.data() + f.offset, bytes.data(), 8);
    m_dirty = true;
    return Status::ok();
}

Status Table::setLogical(int field, std::optional<bool> value)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    if (f.type != 'L')
        return Status::invalidArgument("field " + f.name + " is not logical");
    // A logical field is one byte; nullopt stores the unknown value's byte.
    m_record[f.offset] = std::uint8_t(encodeLogical(value)[0]);
    m_dirty = true;
    return Status::ok();
}

Status Table::setMemo(int field, std::string_view utf8)
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    const FieldDef &f = m_header.fields[field];
    if (f.type != 'M')
        return Status::invalidArgument("field " + f.name + " is not a memo");
    if (!m_memo)
        return Status::notFound("table " + m_baseName + " has no memo file");
    // An unreadable pointer counts as 0, so the text then goes to new blocks.
    auto old = decodeMemoPointer(
        std::string_view(reinterpret_cast<const char *>(m_record.data()) + f.offset, f.length));
    // The memo file returns the same block when the text still fits, a new one otherwise, and 0
    // for empty text.
    auto block = m_memo->write(utf8ToCp1252(utf8), old.value_or(0));
    if (!block)
        return block.status();
    const std::string ptr = encodeMemoPointer(*block, f.length);
    std::memcpy(m_record.data() + f.offset, ptr.data(), f.length);
    m_dirty = true;
    // The row must point at the new blocks before anything else can happen.
    return flushRow();
}

Status Table::deleteRecord()
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    // Only byte 0 changes; the row stays in the file until a pack removes it.
    m_record[0] = kRecordDeleted;
    m_dirty = true;
    return Status::ok();
}

Status Table::recall()
{
    STORE_RETURN_IF_ERROR(checkWritable());
    keepOriginal();
    m_record[0] = kRecordLive;
    m_dirty = true;
    return Status::ok();
}

Status Table::flush()
{
    STORE_RETURN_IF_ERROR(flushRow());
    // Anything else that reads or locks needs the batch of appends in the file.
    return m_batchOpen ? writeBatch() : Status::ok();
}

Status Table::flushRow()
{
    // m_keysPending on its own means a new blank row, never changed, that still needs its keys.
    if (!m_dirty && !m_keysPending)
        return Status::ok();
    return writeRecord();
}

Status Table::writeRecord()
{
    assert(!m_eof);
    if (m_dirty) {
        // A row still in the append buffer is updated in memory only; it reaches the file with the
        // buffer.
        if (inAppendBuffer(m_recno)) {
            std::memcpy(m_appendBuffer.data()
                            + std::size_t(m_recno - m_appendFirst) * m_header.recordLength,
                        m_record.data(),
                        m_record.size());
        } else {
            const std::uint64_t offset = recordOffset(m_recno);
            Status st = m_file->write(offset, m_record.data(), m_record.size());
            if (!st) {
                // Keep the row as it was on disk: try to put the old bytes back.
                m_file->write(offset, m_original.data(), m_original.size());
                m_record = m_original;
                m_dirty = false;
                return st;
            }
        }
        m_dirty = false;
    }
    // A new row enters the tags once, with the values it was given; a row of a batch of
    // appends when the batch reaches the file.
    const bool isNew = m_keysPending;
    m_keysPending = false;
    // A row of an open batch gets its keys later, together with the other rows, from
    // insertBatchKeys.
    if (m_batchOpen && inAppendBuffer(m_recno)) {
        m_originalKept = false;
        return Status::ok();
    }
    // isNew means there are no old keys to remove; a new row only gains keys.
    Status st = updateKeys(m_original, m_record, m_recno, isNew);
    m_originalKept = false; // the row as written is its own original now
    return st;
}

bool Table::inAppendBuffer(std::uint32_t recno) const
{
    // With m_appendFirst 100, 50-byte rows and a 150-byte buffer, rows 100–102 are in it; for row
    // 103, 150 is not less than 150.
    return !m_appendBuffer.empty() && recno >= m_appendFirst
           && std::size_t(recno - m_appendFirst) * m_header.recordLength < m_appendBuffer.size();
}

Status Table::writeAppends()
{
    // In shared use only a batch is ever buffered.
    if (isShared())
        return m_batchOpen ? writeBatch() : Status::ok();
    if (m_appendBuffer.empty())
        return Status::ok();
    // The rows and the end-of-file byte go out in one write at the first buffered row's offset;
    // the count follows.
    m_appendBuffer.push_back(kDbfEndOfFile);
    Status st
        = m_file->write(recordOffset(m_appendFirst), m_appendBuffer.data(), m_appendBuffer.size());
    m_appendBuffer.clear();
    if (!st) {
        // The rows never reached the file: the table is as it was before them.
        m_header.recordCount = m_appendFirst - 1;
        setEof();
        return st;
    }
    // The count and date are written only after the rows have reached the file.
    return writeCountAndDate();
}

// Keys can only be kept for tags whose expressions this program reads.
Status Table::tagsUsable() const
{
    // The first unusable tag decides the answer; its own error is returned when it has one.
    for (const auto &ts : m_tags)
        if (!ts->key || !ts->error.isOk())
            return ts->error.isOk() ? Status::invalidArgument("tag without a key expression")
                                    : ts->error;
    return Status::ok();
}

Status Table::updateKeys(const std::vector<std::uint8_t> &before,
                         const std::vector<std::uint8_t> &after,
                         std::uint32_t recno,
                         bool isNew)
{
    // A table without an index or tags has no keys to keep.
    if (!m_index || m_index->tagCount() == 0)
        return Status::ok();
    // An unusable tag refuses the whole change before anything is written to the index.
    STORE_RETURN_IF_ERROR(tagsUsable());
    // Work out the changes first: a row change that moves no key takes no index lock.
    struct Change
    {
        int tag;
        bool remove, insert;
        std::string oldKey, newKey;
    };
    std::vector<Change> changes;
    for (int t = 0; t < m_index->tagCount(); ++t) {
        const TagState &ts = *m_tags[t];
        // The row was in the tag if it existed before and met the FOR condition then. A condition
        // that was false before and is true after gives an insert only.
        const bool wasIn = !isNew && (!ts.condition || ts.condition->evaluateCondition(before));
        const bool isIn = !ts.condition || ts.condition->evaluateCondition(after);
        Change c{t, wasIn, isIn, {}, {}};
        if (wasIn)
            c.oldKey = ts.key->evaluateKey(before);
        if (isIn)
            c.newKey = ts.key->evaluateKey(after);
        // A key that did not move is left alone, so a change that moves no key never takes the
        // index lock.
        if (wasIn && isIn && c.oldKey == c.newKey)
            continue;
        changes.push_back(std::move(c));
    }
    if (changes.empty())
        return Status::ok();
    // All of the changes run inside one write bracket of the index.
    STORE_RETURN_IF_ERROR(m_index->beginWrite());
    Status st = Status::ok();
    for (const Change &c : changes) {
        if (c.remove) {
            st = m_index->remove(c.tag, c.oldKey, recno);
            // A missing old entry means the tag did not hold the row's key, which is reported as
            // corruption of that tag.
            if (st.isNotFound())
                st = Status::corruption(m_index->path(),
                                        m_index->tag(c.tag).headerOffset,
                                        "tag " + m_index->tag(c.tag).name
                                            + " lacks the entry of row " + std::to_string(recno));
            if (!st)
                break;
        }
        if (c.insert) {
            st = m_index->insert(c.tag, c.newKey, recno);
            if (!st)
                break;
        }
    }
    // endWrite runs even after a failure; the first error is the one returned.
    Status end = m_index->endWrite();
    // The index changed, so a remembered entry may point at pages that are no longer valid.
    m_entryValid = false;
    return st ? end : st;
}

Status Table::commit()
{
    // Rows and appends are written first, then the index and memo files are synced, and the table
    // file last.
    STORE_RETURN_IF_ERROR(flush());
    STORE_RETURN_IF_ERROR(writeAppends());
    if (m_index) {
        STORE_RETURN_IF_ERROR(m_index->flush());
        STORE_RETURN_IF_ERROR(m_index->file().sync());
    }
    if (m_memo)
        STORE_RETURN_IF_ERROR(m_memo->sync());
    return m_file->sync();
}

// The lock bytes of `rows` rows from `first` on, as one range.
void Table::rowLockRange(std::uint32_t first,
                         std::uint32_t rows,
                         std::uint64_t &offset,
                         std::uint64_t &length) const
{
    // With the flag, bytes count down, so the last row holds the lowest byte: first 10 and rows 3
    // give lockOffset(12) and 3 bytes, covering rows 12, 11 and 10.
    const std::uint32_t last = first + rows - 1;
    if (m_cdxFlagAtOpen) {
        offset = recordLockOffset(last);
        length = rows;
    } else {
        offset = recordLockOffset(first);
        // Without the flag, the range runs from the first row's byte to the last row's: (rows − 1)
        // × recordLength + 1 bytes.
        length = recordLockOffset(last) - offset + 1;
    }
}

// A batch of bulk appends starts: the header lock keeps other copies' appends out and the
// lock of the rows about to be added keeps their row locks off them until they are written
// with their keys.
Status Table::openBatch()
{
    // The header lock is held for the whole life of the batch, which keeps other copies' appends
    // out.
    STORE_RETURN_IF_ERROR(m_file->lock(headerLockOffset(), 1, File::LockKind::Write, true));
    Status st = refreshCount();
    const std::uint32_t first = m_header.recordCount + 1;
    // Enough rows for a full batch: with 100-byte rows, 1048576 / 100 + 1 = 10486. appendBlank
    // writes the batch once the buffer reaches 1 MiB, which at 100 bytes is after row 10486.
    const std::uint32_t rows = std::uint32_t(kAppendBatchBytes / m_header.recordLength + 1);
    std::uint64_t offset = 0, length = 0;
    rowLockRange(first, rows, offset, length);
    // The row locks are taken only when the count was read, since they depend on it.
    if (st)
        st = m_file->lock(offset, length, File::LockKind::Write, false);
    if (!st) {
        // On failure the header lock goes too, so no lock outlives a batch that never opened.
        m_file->unlock(headerLockOffset(), 1);
        if (st.isBusy())
            return Status::busy("rows about to be appended to table " + m_baseName
                                + " are locked by another copy");
        return st;
    }
    m_batchOpen = true;
    m_batchFirst = first;
    m_batchRows = rows;
    return Status::ok();
}

// The batch reaches the file: its rows and end byte, the count, then every row's keys in
// one index step; then its locks go. REQUIRES: the current row written into the batch.
Status Table::writeBatch()
{
    Status st = Status::ok();
    if (!m_appendBuffer.empty()) {
        // The end byte is added for the write and taken off again, so the buffer holds whole rows
        // for insertBatchKeys.
        m_appendBuffer.push_back(kDbfEndOfFile);
        st = m_file->write(
            recordOffset(m_appendFirst), m_appendBuffer.data(), m_appendBuffer.size());
        m_appendBuffer.pop_back();
        // The count is written only after the rows are in the file.
        if (st)
            st = writeCountAndDate();
        if (!st) {
            // The rows are not counted: the table is as it was before them.
            m_header.recordCount = m_appendFirst - 1;
            setEof();
        } else {
            st = insertBatchKeys();
        }
    }
    // The buffer and both locks are released whatever happened above.
    m_appendBuffer.clear();
    m_batchOpen = false;
    std::uint64_t offset = 0, length = 0;
    rowLockRange(m_batchFirst, m_batchRows, offset, length);
    const Status rows = m_file->unlock(offset, length);
    const Status header = m_file->unlock(headerLockOffset(), 1);
    if (!st)
        return st;
    // Errors are reported in this order: the batch, then the row unlock, then the header unlock.
    return rows ? header : rows;
}

Status Table::insertBatchKeys()
{
    if (!m_index || m_index->tagCount() == 0)
        return Status::ok();
    STORE_RETURN_IF_ERROR(tagsUsable());
    const std::size_t length = m_header.recordLength;
    // The buffer holds only whole rows here; writeBatch has taken the end byte off.
    const std::size_t rows = m_appendBuffer.size() / length;
    STORE_RETURN_IF_ERROR(m_index->beginWrite());
    Status st = Status::ok();
    for (std::size_t i = 0; i < rows && st; ++i) {
        const std::span<const std::uint8_t> row(m_appendBuffer.data() + i * length, length);
        for (int t = 0; t < m_index->tagCount() && st; ++t) {
            const TagState &ts = *m_tags[std::size_t(t)];
            if (ts.condition && !ts.condition->evaluateCondition(row))
                continue;
            // Row i of the buffer is record m_appendFirst + i.
            st = m_index->insert(t, ts.key->evaluateKey(row), m_appendFirst + std::uint32_t(i));
        }
    }
    const Status end = m_index->endWrite();
    m_entryValid = false;
    return st ? end : st;
}

Status Table::beginAppends()
{
    STORE_RETURN_IF_ERROR(flush());
    // While m_bulk is set, appendBlank gathers rows in memory; in shared use they go into batches.
    m_bulk = true;
    return Status::ok();
}

Status Table::endAppends()
{
    m_bulk = false;
    // The last row is written before the remaining buffered rows are written out.
    STORE_RETURN_IF_ERROR(flush());
    return writeAppends();
}

Status Table::lockRecord(std::uint32_t recno)
{
    // An open batch is written first, so its rows are in the file and its row locks are released.
    if (m_batchOpen)
        STORE_RETURN_IF_ERROR(flush());
    if (isLocked(recno))
        return Status::ok();
    Status st = m_file->lock(recordLockOffset(recno), 1, File::LockKind::Write, false);
    if (st.isBusy())
        return Status::busy("row " + std::to_string(recno) + " of table " + m_baseName
                            + " is locked by another copy");
    STORE_RETURN_IF_ERROR(st);
    m_locks.push_back(recno);
    // A current row that has no changes is read again, since another copy may have changed it
    // before this lock was taken.
    if (!m_eof && recno == m_recno && !m_dirty) {
        // What the other copy wrote before letting go of the row.
        Status st = load(recno);
        if (!st)
            return st;
    }
    return Status::ok();
}

Status Table::unlockRecord(std::uint32_t recno)
{
    // The current row is written while its lock is still held.
    if (!m_eof && recno == m_recno)
        STORE_RETURN_IF_ERROR(flush());
    auto it = std::find(m_locks.begin(), m_locks.end(), recno);
    // Unlocking a row that is not locked is not an error.
    if (it == m_locks.end())
        return Status::ok();
    m_locks.erase(it);
    // An exclusive open holds no row byte locks, so only the list is updated.
    if (isShared())
        return m_file->unlock(recordLockOffset(recno), 1);
    return Status::ok();
}

Status Table::unlockAll()
{
    STORE_RETURN_IF_ERROR(flush());
    Status st = Status::ok();
    for (std::uint32_t r : m_locks)
        if (isShared()) {
            Status s = m_file->unlock(recordLockOffset(r), 1);
            if (st)
                st = s;
        }
    m_locks.clear();
    return st;
}

Status Table::lockWriters()
{
    if (!isShared())
        return Status::ok();
    // One byte past all row locks: holding it here does not touch any row lock.
    return m_file->lock(kWritersLockOffset, 1, File::LockKind::Write, true);
}

Status Table::unlockWriters()
{
    if (!isShared())
        return Status::ok();
    return m_file->unlock(kWritersLockOffset, 1);
}

Status Table::appendBlank()
{
    if (m_options.readOnly)
        return Status::invalidArgument("table " + m_baseName + " is open read-only");
    STORE_RETURN_IF_ERROR(m_unfinished);
    // The previous row and its keys are written before the new row replaces m_record.
    STORE_RETURN_IF_ERROR(flushRow());
    const std::vector<std::uint8_t> &blank = blankRow();
    if (!isShared() || m_bulk) {
        // Alone on the table, or in bulk: new rows gather in memory and reach the file in
        // large writes.
        if (isShared()) {
            // A full batch is written and a new one opened, with its own fresh lock range.
            if (m_batchOpen && m_appendBuffer.size() >= kAppendBatchBytes)
                STORE_RETURN_IF_ERROR(writeBatch());
            if (!m_batchOpen)
                STORE_RETURN_IF_ERROR(openBatch());
        }
        // The count is raised at once, although the row reaches the file only with the buffer.
        const std::uint32_t recno = m_header.recordCount + 1;
        // The first buffered row gives the buffer's file offset and the record-number base.
        if (m_appendBuffer.empty())
            m_appendFirst = recno;
        m_appendBuffer.insert(m_appendBuffer.end(), blank.begin(), blank.end());
        m_header.recordCount = recno;
        m_record = blank;
        m_original = blank;
        // The blank row counts as the original, so updateKeys compares against blank values.
        m_originalKept = true;
        m_recno = recno;
        m_eof = m_bof = false;
        m_dirty = false;
        // The row's keys are entered the next time it is written.
        m_keysPending = true;
        m_entryValid = false;
        if (!isShared() && m_appendBuffer.size() >= kAppendBatchBytes) {
            // Keep the current row in the file, not in the buffer being written out.
            STORE_RETURN_IF_ERROR(writeAppends());
            m_recno = recno;
            m_eof = false;
            m_record = blank;
            m_original = blank;
            m_originalKept = true;
        }
        return Status::ok();
    }
    // The header lock makes single appends from different copies take turns.
    STORE_RETURN_IF_ERROR(m_file->lock(headerLockOffset(), 1, File::LockKind::Write, true));
    Status st = [&]() -> Status {
        // Under the lock, the refreshed count gives the next free row number.
        STORE_RETURN_IF_ERROR(refreshCount());
        const std::uint32_t recno = m_header.recordCount + 1;
        // The row and the end byte first, then the count: a failure in between leaves
        // the table as it was.
        m_blankAndEnd.assign(blank.begin(), blank.end());
        m_blankAndEnd.push_back(kDbfEndOfFile);
        STORE_RETURN_IF_ERROR(
            m_file->write(recordOffset(recno), m_blankAndEnd.data(), m_blankAndEnd.size()));
        m_header.recordCount = recno;
        Status c = writeCountAndDate();
        if (!c) {
            m_header.recordCount = recno - 1;
            return c;
        }
        // The new row is locked for this copy and listed in m_locks, so that it can be changed
        // next.
        Status l = m_file->lock(recordLockOffset(recno), 1, File::LockKind::Write, false);
        if (!l)
            return l;
        m_locks.push_back(recno);
        m_record = blank;
        m_original = blank;
        m_originalKept = true;
        m_recno = recno;
        m_eof = false;
        m_bof = false;
        m_dirty = false;
        m_keysPending = true;
        m_entryValid = false;
        return Status::ok();
    }();
    // The header lock is released in every case; the append's own error wins.
    Status released = m_file->unlock(headerLockOffset(), 1);
    if (!st)
        return st;
    return released;
}

const std::vector<std::uint8_t> &Table::blankRow()
{
    // The blank row is rebuilt only when the row length differs, as after a pack.
    if (m_blank.size() != m_header.recordLength)
        m_blank = blankRecord(m_header);
    return m_blank;
}

// ---- whole table ---------------------------------------------------------------------------

// Work on the whole table needs it alone, writable, with nothing of its own pending.
Status Table::wholeTableWork(const char *what)
{
    // Whole-table work needs an exclusive, writable open, with its own rows and appends written
    // out first.
    if (isShared() || m_options.readOnly)
        return Status::invalidArgument(std::string(what) + " needs an exclusive open of "
                                       + m_baseName);
    STORE_RETURN_IF_ERROR(m_unfinished);
    STORE_RETURN_IF_ERROR(flush());
    return writeAppends();
}

Status Table::ensureIndex()
{
    if (m_index)
        return Status::ok();
    const std::string cdxPath = newCompanionPath(m_path, ".CDX");
    // The index is named after the table, in the case of the table's own extension.
    auto file = m_fs.open(cdxPath, FileSystem::OpenMode::CreateTruncate);
    if (!file)
        return file.status();
    STORE_RETURN_IF_ERROR((*file)->markOpen(File::LockKind::Write));
    auto index = CdxIndex::create(std::move(*file), CdxIndex::Mode::Exclusive);
    if (!index)
        return index.status();
    m_index = std::move(*index);
    m_tags.clear();
    // The flag in the header now names the new index; the lock layout stays as it was chosen at
    // open.
    return setFlagCdx(true);
}

Status Table::setFlagCdx(bool on)
{
    m_header.flags
        = on ? (m_header.flags | kDbfFlagStructuralCdx) : (m_header.flags & ~kDbfFlagStructuralCdx);
    // Only header byte 28, the flags byte, is written.
    return m_file->write(28, &m_header.flags, 1);
}

namespace {

// Sorts (key, recno) pairs by key bytes then record number, in little memory: each pair is
// packed into W big-endian words.
__extension__ using Word128 = unsigned __int128;

template<int W>
struct Packed
{
    std::uint64_t w[W];
    // Words compare in order, so a key's bytes compare before the record number packed after them.
    bool operator<(const Packed &o) const
    {
        // Two words compare as one 128-bit number, without a branch to mispredict: keys
        // that repeat (players, dates) make the sort's comparisons hard to predict.
        if constexpr (W == 2)
            return (Word128(w[0]) << 64 | w[1]) < (Word128(o.w[0]) << 64 | o.w[1]);
        for (int i = 0; i < W; ++i)
            if (w[i] != o.w[i])
                return w[i] < o.w[i];
        return false;
    }
};

// Pairs are stored at a stride of key length + 4 bytes, in max(2, ceil(stride / 8)) words. Keys of
// 8 bytes take 2 words, keys of 20 bytes take 3, and keys of 30 bytes need 5 words and go to
// m_bytes. Every path orders the pairs by key bytes, then by record number.
class EntrySorter
{
public:
    explicit EntrySorter(int keyLength)
        : m_keyLength(keyLength)
        , m_stride(std::size_t(keyLength) + 4)
        , m_words(std::max(2, int((m_stride + 7) / 8)))
        , m_current(std::size_t(keyLength), ' ')
    {}
    void reserve(std::size_t n)
    {
        switch (m_words) {
        case 2:
            m_p2.reserve(n);
            break;
        case 3:
            m_p3.reserve(n);
            break;
        case 4:
            m_p4.reserve(n);
            break;
        default:
            m_bytes.reserve(n * m_stride);
        }
    }
    void add(const std::string &key, std::uint32_t recno)
    {
        const auto *k = reinterpret_cast<const std::uint8_t *>(key.data());
        // Keys of whole words are loaded directly. A 16-byte key gives stride 20 and 3 words: two
        // key words, plus the record number in the top half of the third.
        if (m_keyLength % 8 == 0) {
            // Whole words of key and a word of record number, loaded as words: bytes
            // stored one by one and read back as a word would wait for the stores.
            switch (m_words) {
            case 2:
                m_p2.push_back(packWords<2>(k, recno));
                return;
            case 3:
                m_p3.push_back(packWords<3>(k, recno));
                return;
            case 4:
                m_p4.push_back(packWords<4>(k, recno));
                return;
            default:
                break;
            }
        }
        // Otherwise the key and the big-endian record number are put into a zeroed 32-byte buffer.
        // The zero padding is the same for every pair, so it does not change the order.
        std::uint8_t buf[kMaxPacked * 8] = {};
        // More than 4 words do not fit the buffer, so the entry is written straight into m_bytes.
        std::uint8_t *entry = m_words <= kMaxPacked ? buf : nullptr;
        if (!entry) {
            m_bytes.resize(m_bytes.size() + m_stride);
            entry = m_bytes.data() + m_bytes.size() - m_stride;
        }
        bytes::copyShort(entry, k, std::size_t(m_keyLength));
        bytes::putBe32(entry + m_keyLength, recno);
        switch (m_words) {
        case 2:
            m_p2.push_back(pack<2>(buf));
            break;
        case 3:
            m_p3.push_back(pack<3>(buf));
            break;
        case 4:
            m_p4.push_back(pack<4>(buf));
            break;
        default:
            break;
        }
    }
    void sort()
    {
        switch (m_words) {
        case 2:
            std::sort(m_p2.begin(), m_p2.end());
            break;
        case 3:
            std::sort(m_p3.begin(), m_p3.end());
            break;
        case 4:
            std::sort(m_p4.begin(), m_p4.end());
            break;
        default:
            sortIndirect();
        }
    }
    // Walks the sorted pairs; `key` stays valid until the next call.
    bool next(std::string_view &key, std::uint32_t &recno)
    {
        std::uint8_t buf[kMaxPacked * 8];
        const std::uint8_t *entry = buf;
        switch (m_words) {
        case 2:
            if (m_pos >= m_p2.size())
                return false;
            unpack<2>(m_p2[m_pos], buf);
            break;
        case 3:
            if (m_pos >= m_p3.size())
                return false;
            unpack<3>(m_p3[m_pos], buf);
            break;
        case 4:
            if (m_pos >= m_p4.size())
                return false;
            unpack<4>(m_p4[m_pos], buf);
            break;
        default:
            if (m_pos >= m_bytes.size() / m_stride)
                return false;
            entry = m_bytes.data() + m_pos * m_stride;
        }
        // The key is copied into m_current, so the view given out stays valid until the next call.
        bytes::copyShort(
            reinterpret_cast<std::uint8_t *>(m_current.data()), entry, std::size_t(m_keyLength));
        key = m_current;
        recno = bytes::getBe32(entry + m_keyLength);
        ++m_pos;
        return true;
    }

private:
    static constexpr int kMaxPacked = 4;

    // Big-endian words: byte order is number order.
    template<int W>
    static Packed<W> pack(const std::uint8_t *buf)
    {
        Packed<W> p;
        for (int w = 0; w < W; ++w) {
            std::uint64_t v;
            std::memcpy(&v, buf + w * 8, 8);
            p.w[w] = toBigEndian(v);
        }
        return p;
    }
    // REQUIRES: the key fills W - 1 words.
    template<int W>
    static Packed<W> packWords(const std::uint8_t *key, std::uint32_t recno)
    {
        Packed<W> p;
        for (int w = 0; w + 1 < W; ++w) {
            std::uint64_t v;
            std::memcpy(&v, key + w * 8, 8);
            p.w[w] = toBigEndian(v);
        }
        // The upper 32 bits of the last word are where the big-endian record number would sit if
        // it were stored as bytes right after the key; next reads it back from there.
        p.w[W - 1] = std::uint64_t(recno) << 32;
        return p;
    }
    template<int W>
    static void unpack(const Packed<W> &p, std::uint8_t *buf)
    {
        for (int w = 0; w < W; ++w) {
            const std::uint64_t v = toBigEndian(p.w[w]);
            std::memcpy(buf + w * 8, &v, 8);
        }
    }
    static std::uint64_t toBigEndian(std::uint64_t v)
    {
        if constexpr (std::endian::native == std::endian::little)
            return __builtin_bswap64(v);
        else
            return v;
    }
    void sortIndirect()
    {
        // Indices are sorted by memcmp over the whole stride, key then big-endian record number,
        // and the rows are then gathered in sorted order in one pass.
        const std::size_t n = m_bytes.size() / m_stride;
        std::vector<std::uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = std::uint32_t(i);
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return std::memcmp(
                       m_bytes.data() + a * m_stride, m_bytes.data() + b * m_stride, m_stride)
                   < 0;
        });
        std::vector<std::uint8_t> sorted(m_bytes.size());
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(
                sorted.data() + i * m_stride, m_bytes.data() + order[i] * m_stride, m_stride);
        m_bytes.swap(sorted);
    }

    int m_keyLength;
    std::size_t m_stride;
    int m_words;
    std::string m_current;
    // Keys with their record number packed into 2, 3 or 4 big-endian words sort as
    // integers; longer ones sort through an index.
    std::vector<Packed<2>> m_p2;
    std::vector<Packed<3>> m_p3;
    std::vector<Packed<4>> m_p4;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

} // namespace

Status Table::buildTag(CdxIndex &index,
                       File &rowsFile,
                       std::uint32_t count,
                       const std::string &name,
                       const std::string &keyExpr,
                       const std::string &forExpr,
                       bool descending,
                       const Progress &progress)
{
    // Both expressions are compiled before any row is read, so a bad expression fails with nothing
    // built.
    auto key = KeyExpression::compile(keyExpr, m_header.fields);
    if (!key)
        return key.status();
    std::optional<KeyExpression> cond;
    if (!forExpr.empty()) {
        auto c = KeyExpression::compileCondition(forExpr, m_header.fields);
        if (!c)
            return c.status();
        cond.emplace(std::move(*c));
    }
    EntrySorter sorter(key->keyLength());
    sorter.reserve(count);
    std::string keyBuffer; // one key at a time, in the same buffer
    // Rows are read in large slices.
    const std::size_t perSlice = std::max<std::size_t>(1, (1u << 20) / m_header.recordLength);
    std::vector<std::uint8_t> slice;
    // Read in slices rather than through the map: the whole table mapped at once would
    // count towards the memory the build holds.
    for (std::uint32_t first = 1; first <= count; first += std::uint32_t(perSlice)) {
        // The last slice is shorter: with a count of 12000, 5242 rows per slice and first = 10485,
        // it has 1516 rows.
        const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(perSlice, count - first + 1));
        slice.resize(std::size_t(n) * m_header.recordLength);
        std::size_t got = 0;
        STORE_RETURN_IF_ERROR(rowsFile.read(recordOffset(first), slice.data(), slice.size(), &got));
        if (got != slice.size())
            return Status::corruption(
                rowsFile.path(), recordOffset(first) + got, "table rows cut short");
        const std::uint8_t *rows = slice.data();
        for (std::uint32_t i = 0; i < n; ++i) {
            std::span<const std::uint8_t> row(rows + std::size_t(i) * m_header.recordLength,
                                              m_header.recordLength);
            if (cond && !cond->evaluateCondition(row))
                continue;
            // The key is written into the same buffer for every row, so no allocation is made per
            // row.
            key->evaluateKey(row, keyBuffer);
            sorter.add(keyBuffer, first + i);
        }
        // Progress is reported after each slice, with the last row number read so far.
        if (progress)
            progress(first + n - 1, count);
    }
    sorter.sort();
    // addTag pulls the sorted pairs one at a time through the callback.
    STORE_RETURN_IF_ERROR(index.addTag(
        name,
        keyExpr,
        forExpr,
        descending,
        key->keyLength(),
        std::uint8_t(key->fillByte()),
        [&](std::string_view &k, std::uint32_t &r) { return sorter.next(k, r); },
        count));
    return Status::ok();
}

Status Table::createTag(std::string_view name,
                        std::string_view keyExpression,
                        std::string_view forExpression,
                        bool descending,
                        const Progress &progress)
{
    STORE_RETURN_IF_ERROR(wholeTableWork("creating a tag"));
    STORE_RETURN_IF_ERROR(ensureIndex());
    // The build runs inside one write bracket of the index; the build's error takes priority over
    // the bracket's.
    STORE_RETURN_IF_ERROR(m_index->beginWrite());
    Status st = buildTag(*m_index,
                         *m_file,
                         m_header.recordCount,
                         std::string(name),
                         std::string(keyExpression),
                         std::string(forExpression),
                         descending,
                         progress);
    Status end = m_index->endWrite();
    if (!st)
        return st;
    STORE_RETURN_IF_ERROR(end);
    STORE_RETURN_IF_ERROR(m_index->flush());
    // prepareTag compiles the expressions of the last tag, the one just added.
    m_tags.push_back(std::make_unique<TagState>());
    return prepareTag(m_index->tagCount() - 1);
}

Status Table::deleteTag(std::string_view name)
{
    if (isShared() || m_options.readOnly)
        return Status::invalidArgument("deleting a tag needs an exclusive open of " + m_baseName);
    if (!m_index || m_index->findTag(name) < 0)
        return Status::notFound("table " + m_baseName + " has no tag " + std::string(name));
    STORE_RETURN_IF_ERROR(m_unfinished);
    STORE_RETURN_IF_ERROR(flush());
    // Looked up again after the flush, since the name was checked only for existence above.
    const int t = m_index->findTag(name);
    STORE_RETURN_IF_ERROR(m_index->beginWrite());
    Status st = m_index->dropTag(name);
    Status end = m_index->endWrite();
    STORE_RETURN_IF_ERROR(st);
    STORE_RETURN_IF_ERROR(end);
    STORE_RETURN_IF_ERROR(m_index->flush());
    // m_tags stays parallel to the index's tags.
    m_tags.erase(m_tags.begin() + t);
    // The current order follows its tag: with order 3 and tag 1 dropped, the order becomes 2;
    // dropping the current tag leaves natural order.
    if (m_order == t)
        m_order = -1;
    else if (m_order > t)
        --m_order;
    m_entryValid = false;
    if (m_index->tagCount() == 0) {
        // No tags left: no structural index either. The flag goes first: a table whose
        // header names a missing index does not open, a stray index file is harmless.
        const std::string cdxPath = m_index->path();
        m_index.reset();
        STORE_RETURN_IF_ERROR(setFlagCdx(false));
        STORE_RETURN_IF_ERROR(m_fs.remove(cdxPath));
    }
    return Status::ok();
}

Status Table::reindex(const Progress &progress)
{
    STORE_RETURN_IF_ERROR(wholeTableWork("reindexing"));
    if (!m_index)
        return Status::ok();
    struct Def
    {
        std::string name, key, cond;
        bool descending;
    };
    // The definitions are copied first, because the index they come from is set aside during the
    // build.
    std::vector<Def> defs;
    for (int i = 0; i < m_index->tagCount(); ++i) {
        const auto &t = m_index->tag(i);
        defs.push_back(
            {t.name, t.header.keyExpression, t.header.forExpression, t.header.descending});
    }
    const std::string order = this->order();
    const std::string cdxPath = m_index->path();
    // The new index is built beside the old one and takes its place only when complete: a
    // failure on the way leaves the old one, out of date perhaps, but readable and with
    // every tag's definition.
    const std::string building = cdxPath + ".new";
    auto file = m_fs.open(building, FileSystem::OpenMode::CreateTruncate);
    if (!file)
        return file.status();
    auto index = CdxIndex::create(std::move(*file), CdxIndex::Mode::Exclusive);
    if (!index) {
        m_fs.remove(building);
        return index.status();
    }
    // m_index points at the new index while it is built, and the old one is kept aside.
    std::unique_ptr<CdxIndex> old = std::move(m_index);
    m_index = std::move(*index);
    Status st = [&]() -> Status {
        for (const auto &d : defs) {
            STORE_RETURN_IF_ERROR(m_index->beginWrite());
            Status built = buildTag(*m_index,
                                    *m_file,
                                    m_header.recordCount,
                                    d.name,
                                    d.key,
                                    d.cond,
                                    d.descending,
                                    progress);
            Status end = m_index->endWrite();
            STORE_RETURN_IF_ERROR(built);
            STORE_RETURN_IF_ERROR(end);
        }
        STORE_RETURN_IF_ERROR(m_index->flush());
        STORE_RETURN_IF_ERROR(m_index->file().sync());
        // The rename puts the complete new index in place of the old file, only after it has been
        // written and synced.
        return m_fs.rename(building, cdxPath);
    }();
    // The old index goes back first, so a failure leaves the table with it. On success, it is
    // closed and the new file is opened under the same path.
    m_index = std::move(old);
    if (!st) {
        m_fs.remove(building);
        return st;
    }
    m_index.reset();
    m_tags.clear();
    m_order = -1;
    // openIndex prepares every tag again from the rebuilt file.
    STORE_RETURN_IF_ERROR(openIndex(cdxPath));
    STORE_RETURN_IF_ERROR(setFlagCdx(true));
    // The order is restored by tag name, since tag positions may differ in the new file.
    if (!order.empty())
        STORE_RETURN_IF_ERROR(setOrder(order));
    return goTop();
}

namespace {

bool endsWithIgnoreCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && equalsIgnoreCase(s.substr(s.size() - tail.size()), tail);
}

std::string folderOf(const std::string &path)
{
    const std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

} // namespace

// A pack writes the packed table (".DBF.pak") first, then its memo and index beside the
// old ones, and makes them the table by renaming: the table file first (the commit), then
// the memo and index. So a folder holding "X.DBF.pak" holds an unfinished pack of the old
// table, and one holding only "X.FPT.pak" or "X.CDX.pak" a packed table whose memo or
// index still wait under their side names. Whoever opens the table next finishes that:
// the side files of an unfinished pack go (the table's last), the waiting ones take their
// names. It needs the table alone; while another copy has it open, the open is Busy.
Status Table::finishInterruptedPack()
{
    auto names = m_fs.list(folderOf(m_path));
    if (!names)
        return Status::ok(); // a folder we cannot list holds no side file we could use
    const std::string own = std::filesystem::path(m_path).filename().string();
    std::string dbfSide, memoSide, indexSide;
    for (const auto &name : *names) {
        // Only names ending in ".pak" can be side files.
        if (!endsWithIgnoreCase(name, kPackSuffix))
            continue;
        const std::string inner = name.substr(0, name.size() - std::strlen(kPackSuffix));
        const std::string path = (std::filesystem::path(folderOf(m_path)) / name).string();
        // A side file matches the table's own file name, or the base name with .FPT or .CDX, in
        // any case.
        if (equalsIgnoreCase(inner, own))
            dbfSide = path;
        else if (equalsIgnoreCase(inner, m_baseName + ".FPT"))
            memoSide = path;
        else if (equalsIgnoreCase(inner, m_baseName + ".CDX"))
            indexSide = path;
    }
    if (dbfSide.empty() && memoSide.empty() && indexSide.empty())
        return Status::ok();
    if (m_options.readOnly)
        return Status::invalidArgument("table " + m_baseName
                                       + " has a pack to finish and is opened read-only");
    // A shared open raises its open-mode lock to a write lock to be alone while it finishes the
    // pack; when another copy has the table open, this open is Busy.
    if (isShared()) {
        const Status alone = m_file->lock(kOpenModeLockOffset, 1, File::LockKind::Write, false);
        if (alone.isBusy())
            return Status::busy("table " + m_baseName + " has a pack to finish and is in use");
        STORE_RETURN_IF_ERROR(alone);
    }
    const auto strip = [](const std::string &side) {
        return side.substr(0, side.size() - std::strlen(kPackSuffix));
    };
    Status st = [&]() -> Status {
        if (!dbfSide.empty()) {
            // Never committed: the table as it was stands. Its own side file goes last.
            for (const std::string *side : {&memoSide, &indexSide})
                if (!side->empty())
                    STORE_RETURN_IF_ERROR(m_fs.remove(*side));
            return m_fs.remove(dbfSide);
        }
        // The pack was committed: the waiting memo and index take their names, and the folder is
        // synced so the renames last.
        for (const std::string *side : {&memoSide, &indexSide})
            if (!side->empty())
                STORE_RETURN_IF_ERROR(m_fs.rename(*side, strip(*side)));
        return m_fs.syncFolder(folderOf(m_path));
    }();
    if (isShared()) {
        // The shared open goes back to its read lock, whether or not the pack was finished.
        const Status back = m_file->lock(kOpenModeLockOffset, 1, File::LockKind::Read, false);
        if (st)
            st = back;
    }
    return st;
}

Status Table::removePackSides(const std::string &dbfSide,
                              const std::string &memoSide,
                              const std::string &indexSide)
{
    // The table's side file goes last: while it is there, the others are known for leftovers.
    for (const std::string *side : {&memoSide, &indexSide})
        if (!side->empty() && m_fs.exists(*side))
            STORE_RETURN_IF_ERROR(m_fs.remove(*side));
    if (m_fs.exists(dbfSide))
        return m_fs.remove(dbfSide);
    return Status::ok();
}

// Writes the packed table into `dbf`, its memos into `memo` (when the table has a memo
// file) and builds its index into `index` (when it has tags). Rows keep their order.
Status Table::writePacked(File &dbf,
                          std::unique_ptr<File> memo,
                          std::unique_ptr<CdxIndex> *index,
                          DbfHeader &packed,
                          const Progress &progress)
{
    const std::uint32_t count = m_header.recordCount;
    const std::size_t length = m_header.recordLength;
    // The old header is kept whole, with its field list and any bytes after it; only the date and
    // count change.
    std::vector<std::uint8_t> head(m_header.headerLength);
    STORE_RETURN_IF_ERROR(m_file->readExact(0, head.data(), head.size()));

    std::vector<int> memoFields;
    for (std::size_t i = 0; i < m_header.fields.size(); ++i)
        if (m_header.fields[i].type == 'M')
            memoFields.push_back(int(i));
    std::unique_ptr<MemoFile> newMemo;
    std::vector<std::uint8_t> row;
    if (memo) {
        // The new memo file starts with the old one's bytes up to its first memo (the header
        // and any area another program keeps there); the memos follow, packed.
        const std::uint32_t blockSize = m_memo->blockSize();
        // By default the memos start at the first data block: with 64-byte blocks and a first data
        // block of 8, at byte 512.
        std::uint64_t start = std::uint64_t(fptFirstDataBlock(blockSize)) * blockSize;
        std::uint64_t lowest = UINT64_MAX;
        // Every row is scanned, deleted rows included, to find the lowest memo in use.
        for (std::uint32_t r = 1; r <= count; ++r) {
            STORE_RETURN_IF_ERROR(readRecord(r, row));
            for (int f : memoFields) {
                const FieldDef &fd = m_header.fields[std::size_t(f)];
                const auto block = decodeMemoPointer(std::string_view(
                    reinterpret_cast<const char *>(row.data()) + fd.offset, fd.length));
                if (block && *block != 0)
                    lowest = std::min(lowest, std::uint64_t(*block) * blockSize);
            }
        }
        // A lowest memo at block 16 of 64 bytes starts at byte 1024, which is past 512, so the
        // front keeps 1024 bytes and next free becomes 16.
        if (lowest != UINT64_MAX)
            start = std::max(start, lowest);
        File &old = m_memo->file();
        auto oldSize = old.size();
        if (!oldSize)
            return oldSize.status();
        // The front is read up to start, or up to the old file's end if that comes first, and
        // padded with zeros up to start.
        std::vector<std::uint8_t> front(std::size_t(std::min(start, *oldSize)), 0);
        STORE_RETURN_IF_ERROR(old.readExact(0, front.data(), front.size()));
        front.resize(std::size_t(start), 0);
        FptHeader h;
        h.blockSize = blockSize;
        h.nextFree = std::uint32_t(start / blockSize);
        // A fresh header is written over the copied one, with the new next-free block.
        encodeFptHeader(h, front.data());
        STORE_RETURN_IF_ERROR(memo->write(0, front.data(), front.size()));
        // The new memo file is opened as not shared, because no other copy uses it.
        auto opened = MemoFile::open(std::move(memo), false);
        if (!opened)
            return opened.status();
        newMemo = std::move(*opened);
    }

    std::vector<std::uint8_t> out;
    // Rows are written in groups of about 1 MiB.
    const std::size_t perWrite = std::max<std::size_t>(1, (1u << 20) / length);
    out.reserve(perWrite * length + 1);
    std::uint32_t kept = 0;
    std::uint64_t at = m_header.headerLength;
    for (std::uint32_t r = 1; r <= count; ++r) {
        STORE_RETURN_IF_ERROR(readRecord(r, row));
        // Deleted rows are dropped, and their memos are not copied.
        if (row[0] == kRecordDeleted)
            continue;
        for (int f : memoFields) {
            const FieldDef &fd = m_header.fields[std::size_t(f)];
            const std::string_view pointer(reinterpret_cast<const char *>(row.data()) + fd.offset,
                                           fd.length);
            const auto block = decodeMemoPointer(pointer);
            if (!block)
                return Status::corruption(m_path,
                                          recordOffset(r) + fd.offset,
                                          "memo pointer of field " + fd.name + " is not a number");
            // A pointer of 0 stays 0; without a new memo file, the pointers stay unchanged.
            if (*block == 0 || !newMemo)
                continue;
            auto text = m_memo->read(*block);
            if (!text)
                return text.status();
            // oldBlock 0 always appends, so the memos land packed one after another in row order.
            auto moved = newMemo->write(*text, 0);
            if (!moved)
                return moved.status();
            const std::string encoded = encodeMemoPointer(*moved, fd.length);
            std::memcpy(row.data() + fd.offset, encoded.data(), fd.length);
        }
        out.insert(out.end(), row.begin(), row.end());
        ++kept;
        if (out.size() >= perWrite * length) {
            STORE_RETURN_IF_ERROR(dbf.write(at, out.data(), out.size()));
            at += out.size();
            out.clear();
        }
    }
    out.push_back(kDbfEndOfFile);
    STORE_RETURN_IF_ERROR(dbf.write(at, out.data(), out.size()));

    packed = m_header;
    packed.recordCount = kept;
    stampToday(packed);
    std::uint8_t fixed[32];
    encodeDbfFixedHeader(packed, fixed);
    // Only bytes 1–7 change: the date and the new count of kept rows.
    std::memcpy(head.data() + 1, fixed + 1, 7); // only the date and the count change
    // The header is written after the rows, so a header that states the new count follows them.
    STORE_RETURN_IF_ERROR(dbf.write(0, head.data(), head.size()));

    // The tags are built from the new file's rows: kept rows at the same header length.
    if (index) {
        for (int i = 0; i < m_index->tagCount(); ++i) {
            const auto &t = m_index->tag(i);
            STORE_RETURN_IF_ERROR((*index)->beginWrite());
            const Status built = buildTag(**index,
                                          dbf,
                                          kept,
                                          t.name,
                                          t.header.keyExpression,
                                          t.header.forExpression,
                                          t.header.descending,
                                          progress);
            const Status end = (*index)->endWrite();
            STORE_RETURN_IF_ERROR(built);
            STORE_RETURN_IF_ERROR(end);
        }
        STORE_RETURN_IF_ERROR((*index)->flush());
        STORE_RETURN_IF_ERROR((*index)->file().sync());
    }
    // The memo and index are synced before the table file, which is synced last.
    if (newMemo)
        STORE_RETURN_IF_ERROR(newMemo->sync());
    return dbf.sync();
}

Status Table::pack(const Progress &progress)
{
    STORE_RETURN_IF_ERROR(wholeTableWork("packing"));
    // Without a memo file and without deleted rows, nothing would change in the rows. Only the
    // date is stamped, and the index is rebuilt.
    if (!m_memo) {
        // Nothing to drop and no memo to compact: the rows stay as they are, dated today,
        // and only the index is built again (beside the old one, taking its place whole).
        bool anyDeleted = false;
        std::vector<std::uint8_t> row;
        for (std::uint32_t r = 1; r <= m_header.recordCount && !anyDeleted; ++r) {
            STORE_RETURN_IF_ERROR(readRecord(r, row));
            anyDeleted = row[0] == kRecordDeleted;
        }
        if (!anyDeleted) {
            STORE_RETURN_IF_ERROR(writeCountAndDate());
            if (m_index)
                return reindex(progress);
            if (progress)
                progress(m_header.recordCount, m_header.recordCount);
            return goTop();
        }
    }
    const std::string memoPath = m_memo ? m_memo->path() : std::string();
    const std::string indexPath = m_index ? m_index->path() : std::string();
    const std::string dbfSide = m_path + kPackSuffix;
    const std::string memoSide = m_memo ? memoPath + kPackSuffix : std::string();
    const std::string indexSide = m_index ? indexPath + kPackSuffix : std::string();
    // Leftover side files from an earlier failed pack are removed before new ones are created.
    STORE_RETURN_IF_ERROR(removePackSides(dbfSide, memoSide, indexSide));

    // The table's side file first: its presence tells an unfinished pack from a finished one.
    std::unique_ptr<File> dbf, memo;
    std::unique_ptr<CdxIndex> index;
    DbfHeader packed;
    Status st = [&]() -> Status {
        auto created = m_fs.open(dbfSide, FileSystem::OpenMode::CreateTruncate);
        if (!created)
            return created.status();
        dbf = std::move(*created);
        if (m_memo) {
            auto memoFile = m_fs.open(memoSide, FileSystem::OpenMode::CreateTruncate);
            if (!memoFile)
                return memoFile.status();
            memo = std::move(*memoFile);
        }
        if (m_index) {
            auto indexFile = m_fs.open(indexSide, FileSystem::OpenMode::CreateTruncate);
            if (!indexFile)
                return indexFile.status();
            auto created = CdxIndex::create(std::move(*indexFile), CdxIndex::Mode::Exclusive);
            if (!created)
                return created.status();
            index = std::move(*created);
        }
        // The index pointer is passed only when the table has an index, which tells writePacked
        // whether to build tags.
        STORE_RETURN_IF_ERROR(
            writePacked(*dbf, std::move(memo), m_index ? &index : nullptr, packed, progress));
        // The new file is ours before its name is the table's: another copy opening the
        // name finds it taken.
        STORE_RETURN_IF_ERROR(dbf->lock(kOpenModeLockOffset, 1, File::LockKind::Write, false));
        STORE_RETURN_IF_ERROR(dbf->markOpen(File::LockKind::Write));
        // This rename is the commit: from here on, the packed rows are the table.
        return m_fs.rename(dbfSide, m_path);
    }();
    // The new index and memo are closed before any cleanup or rename touches their files.
    index.reset();
    memo.reset();
    if (!st) {
        dbf.reset();
        // Before the commit, removing the side files leaves the table exactly as it was.
        removePackSides(dbfSide, memoSide, indexSide);
        return st;
    }

    // Committed: the packed rows are the table. The memo and the index follow.
    Status moved = m_fs.syncFolder(folderOf(m_path));
    if (moved && m_memo)
        moved = m_fs.rename(memoSide, memoPath);
    if (moved && m_index)
        moved = m_fs.rename(indexSide, indexPath);
    if (moved)
        moved = m_fs.syncFolder(folderOf(m_path));
    if (!moved) {
        // The old files stay readable here; the next open of the table finishes the pack.
        // Until this copy lets go, the new table file stays locked as ours.
        m_packed = std::move(dbf);
        // Every later change is refused through m_unfinished until the table is opened again, and
        // that open finishes the pack.
        m_unfinished = Status::ioError(
            m_path, "pack not finished (" + moved.message() + "); the table must be opened again");
        return moved;
    }
    const std::string order = this->order();
    // The packed file becomes the table file; it was already locked as this copy's before the
    // rename.
    m_file = std::move(dbf);
    // The old file's map is dropped; the next read maps the new file.
    m_view = {};
    m_header = packed;
    m_record = blankRecord(m_header);
    m_originalKept = false;
    m_blank.clear();
    m_entryValid = false;
    // The order is cleared here and restored by name once the index is open again.
    m_order = -1;
    if (m_memo) {
        m_memo.reset();
        // The memo file is opened again under its name, which now holds the packed memos.
        auto memoFile = m_fs.open(memoPath, FileSystem::OpenMode::ReadWrite);
        if (!memoFile)
            return memoFile.status();
        auto reopened = MemoFile::open(std::move(*memoFile), false);
        if (!reopened)
            return reopened.status();
        m_memo = std::move(*reopened);
    }
    if (m_index) {
        m_index.reset();
        m_tags.clear();
        STORE_RETURN_IF_ERROR(openIndex(indexPath));
        if (!order.empty())
            STORE_RETURN_IF_ERROR(setOrder(order));
    }
    // With an index, buildTag has already reported progress.
    if (progress && !m_index)
        progress(m_header.recordCount, m_header.recordCount);
    return goTop();
}

Status Table::zap()
{
    if (isShared() || m_options.readOnly)
        return Status::invalidArgument("emptying needs an exclusive open of " + m_baseName);
    STORE_RETURN_IF_ERROR(m_unfinished);
    // Unwritten changes and buffered rows are dropped, not written.
    m_dirty = false;
    m_keysPending = false;
    m_appendBuffer.clear();
    m_header.recordCount = 0;
    // The count goes to 0 first, then the end byte follows the header, then the file is cut after
    // it.
    STORE_RETURN_IF_ERROR(writeCountAndDate());
    const std::uint8_t eofByte = kDbfEndOfFile;
    STORE_RETURN_IF_ERROR(m_file->write(m_header.headerLength, &eofByte, 1));
    // The map is dropped before the file is cut, so no view of the removed bytes stays.
    m_view = {};
    STORE_RETURN_IF_ERROR(m_file->truncate(std::uint64_t(m_header.headerLength) + 1));
    if (m_memo)
        STORE_RETURN_IF_ERROR(m_memo->reset());
    // reindex builds every tag again over no rows, and ends at the top.
    if (m_index)
        return reindex();
    return goTop();
}

Status Table::appendFrom(Table &source)
{
    if (isShared() || m_options.readOnly)
        return Status::invalidArgument("appending from a table needs an exclusive open of "
                                       + m_baseName);
    STORE_RETURN_IF_ERROR(m_unfinished);
    // This table's pending changes are written first; only fields whose names both tables share
    // are copied.
    STORE_RETURN_IF_ERROR(flush());
    struct Pair
    {
        int to, from;
    };
    std::vector<Pair> pairs;
    // Fields are matched by name, in any case; fields found in only one table are skipped.
    for (std::size_t i = 0; i < fields().size(); ++i) {
        const int j = source.fieldIndex(fields()[i].name);
        if (j >= 0)
            pairs.push_back({int(i), j});
    }
    // A number in a numeric field of this table; nullopt when it does not fit the width or
    // would lose decimals (a value is never stored as another one).
    auto number = [](double value, const FieldDef &to) -> std::optional<std::string> {
        auto bytes = encodeNumeric(value, to.length, to.decimals);
        if (!bytes)
            return std::nullopt;
        // The value is read back after encoding: 1.235 into a (5,2) field is stored as 1.24, and
        // the difference of 0.005 exceeds 1.235e-9, so it is refused.
        const double stored = decodeNumeric(*bytes).value;
        if (std::fabs(stored - value) > 1e-9 * std::max(1.0, std::fabs(value)))
            return std::nullopt;
        return bytes;
    };
    // Converts one source value into this table's field bytes; nullopt when it does not fit.
    auto convert = [&](Table &src, const Pair &p) -> Result<std::optional<std::string>> {
        // to is this table's field and from is the source's.
        const FieldDef &to = fields()[p.to];
        const FieldDef &from = src.fields()[p.from];
        // The source value as text: numbers with their decimals, dates as yyyymmdd, memos
        // with their text.
        auto text = [&]() -> Result<std::string> {
            switch (from.type) {
            case 'N':
            case 'F': {
                const NumericValue v = src.getNumeric(p.from);
                // Blank and unknown numbers become empty text.
                if (v.kind != NumericValue::Kind::Value)
                    return std::string();
                auto s = encodeNumeric(v.value, from.length, from.decimals);
                std::string t = s.value_or("");
                // Leading spaces are removed: "   12.50" becomes "12.50".
                t.erase(0,
                        t.find_first_not_of(' ') == std::string::npos ? t.size()
                                                                      : t.find_first_not_of(' '));
                return t;
            }
            case 'D': {
                auto d = src.getDate(p.from);
                return d && !d->isEmpty() ? d->dtos() : std::string();
            }
            case 'L': {
                auto l = src.getLogical(p.from);
                return std::string(l ? (*l ? "T" : "F") : "");
            }
            case 'M':
                return src.getMemo(p.from);
            default:
                return src.getTrimmed(p.from);
            }
        };
        switch (to.type) {
        case 'C': {
            std::string t;
            // Text to text keeps the whole padded source field.
            if (from.type == 'C') {
                t = src.getString(p.from);
            } else {
                auto r = text();
                if (!r)
                    return r.status();
                t = std::move(*r);
            }
            // Whether the value fits is judged on its 1252 bytes without trailing spaces.
            std::string trimmed = utf8ToCp1252(t);
            while (!trimmed.empty() && trimmed.back() == ' ')
                trimmed.pop_back();
            if (trimmed.size() > to.length)
                return std::optional<std::string>();
            return std::optional<std::string>(encodeCharacter(t, to.length));
        }
        case 'N':
        case 'F': {
            if (from.type == 'N' || from.type == 'F') {
                const NumericValue v = src.getNumeric(p.from);
                // A blank number stays blank; an unknown one is refused.
                if (v.kind == NumericValue::Kind::Blank)
                    return std::optional<std::string>(encodeBlankNumeric(to.length));
                if (v.kind == NumericValue::Kind::Unknown)
                    return std::optional<std::string>();
                return number(v.value, to);
            }
            auto t = text();
            if (!t)
                return t.status();
            // Text made only of spaces gives a blank number.
            if (t->find_first_not_of(' ') == std::string::npos)
                return std::optional<std::string>(encodeBlankNumeric(to.length));
            const NumericValue v = decodeNumeric(*t);
            if (v.kind != NumericValue::Kind::Value)
                return std::optional<std::string>();
            return number(v.value, to);
        }
        case 'D': {
            if (from.type == 'D')
                return std::optional<std::string>(encodeDate(src.getDate(p.from).value_or(Date())));
            auto t = text();
            if (!t)
                return t.status();
            if (t->empty())
                return std::optional<std::string>(encodeDate(Date()));
            // Text becomes a date only in the yyyymmdd form.
            auto d = Date::fromDtos(*t);
            if (!d)
                return std::optional<std::string>();
            return std::optional<std::string>(encodeDate(*d));
        }
        case 'L': {
            if (from.type == 'L')
                return std::optional<std::string>(encodeLogical(src.getLogical(p.from)));
            auto t = text();
            if (!t)
                return t.status();
            if (t->empty())
                return std::optional<std::string>(encodeLogical(std::nullopt));
            // Only a single character counts: "T" converts, "TRUE" is refused.
            auto l = decodeLogical(t->substr(0, 1));
            if (!l || t->size() != 1)
                return std::optional<std::string>();
            return std::optional<std::string>(encodeLogical(l));
        }
        case 'M': {
            auto t = text();
            if (!t)
                return t.status();
            // A memo takes the text as it is; the second pass stores it through setMemo.
            return std::optional<std::string>(std::move(*t));
        }
        default:
            // Any other target type refuses every value.
            return std::optional<std::string>();
        }
    };
    // First pass: everything must convert before anything is written.
    STORE_RETURN_IF_ERROR(source.goTop());
    // The first pass only converts, so a value that does not fit stops the copy before any row is
    // added.
    while (!source.eof()) {
        for (const auto &p : pairs) {
            auto v = convert(source, p);
            if (!v)
                return v.status();
            if (!*v)
                return Status::invalidArgument("row " + std::to_string(source.recno()) + " of "
                                               + source.baseName() + ": field "
                                               + fields()[p.to].name + " cannot take the value");
        }
        STORE_RETURN_IF_ERROR(source.skip(1));
    }
    STORE_RETURN_IF_ERROR(source.goTop());
    while (!source.eof()) {
        // appendBlank adds a blank row for each source row; the values are then set into it.
        STORE_RETURN_IF_ERROR(appendBlank());
        for (const auto &p : pairs) {
            auto v = convert(source, p);
            if (!v)
                return v.status();
            const FieldDef &to = fields()[p.to];
            if (to.type == 'M') {
                STORE_RETURN_IF_ERROR(setMemo(p.to, **v));
                continue;
            }
            // The blank row is kept as the original before its bytes are overwritten directly.
            keepOriginal();
            std::memcpy(m_record.data() + to.offset, (*v)->data(), to.length);
            m_dirty = true;
        }
        // Each row is written with its keys before the source moves on.
        STORE_RETURN_IF_ERROR(flush());
        STORE_RETURN_IF_ERROR(source.skip(1));
    }
    m_locks.clear();
    return Status::ok();
}

Status Table::verify(std::vector<std::string> &problems)
{
    // Rows and appends are written and the count refreshed, so that the checks see the whole
    // table.
    STORE_RETURN_IF_ERROR(flush());
    STORE_RETURN_IF_ERROR(writeAppends());
    STORE_RETURN_IF_ERROR(refreshCount());
    if (m_memo) {
        // Every memo a row points at must be readable.
        std::vector<std::uint8_t> row;
        for (std::uint32_t r = 1; r <= m_header.recordCount; ++r) {
            STORE_RETURN_IF_ERROR(readRecord(r, row));
            for (const FieldDef &f : m_header.fields) {
                if (f.type != 'M')
                    continue;
                const std::string label
                    = m_path + ": row " + std::to_string(r) + " field " + f.name;
                auto block = decodeMemoPointer(std::string_view(
                    reinterpret_cast<const char *>(row.data()) + f.offset, f.length));
                if (!block) {
                    problems.push_back(label + ": memo pointer is not a number");
                    continue;
                }
                // Pointer 0 reads as empty text, so only pointers to unreadable blocks are
                // reported.
                auto memo = m_memo->read(*block);
                if (!memo)
                    problems.push_back(label + ": " + memo.status().toString());
            }
        }
    }
    if (!m_index)
        return Status::ok();
    STORE_RETURN_IF_ERROR(m_index->beginRead());
    Status st = [&]() -> Status {
        const std::size_t before = problems.size();
        STORE_RETURN_IF_ERROR(m_index->verify(problems));
        if (problems.size() != before)
            return Status::ok(); // the trees themselves are damaged; entries would mislead
        std::vector<std::uint8_t> row;
        for (int t = 0; t < m_index->tagCount(); ++t) {
            const TagState &ts = *m_tags[t];
            const std::string label = m_index->path() + ": tag " + m_index->tag(t).name;
            // A tag whose expression cannot be used is reported, and its entries are not compared.
            if (!ts.key || !ts.error.isOk()) {
                problems.push_back(label + ": " + ts.error.toString());
                continue;
            }
            std::vector<std::pair<std::string, std::uint32_t>> actual, expected;
            STORE_RETURN_IF_ERROR(m_index->entries(t, actual));
            for (std::uint32_t r = 1; r <= m_header.recordCount; ++r) {
                STORE_RETURN_IF_ERROR(readRecord(r, row));
                if (ts.condition && !ts.condition->evaluateCondition(row))
                    continue;
                expected.emplace_back(ts.key->evaluateKey(row), r);
            }
            // The expected entries are sorted by key, then by record number.
            std::sort(expected.begin(), expected.end());
            if (actual == expected)
                continue;
            int shown = 0;
            std::size_t i = 0, j = 0;
            // A merge over both lists reports at most 10 differences per tag. An actual entry
            // ("A", 5) against an expected ("A", 6) reports the stale entry first, then the
            // missing one.
            while ((i < actual.size() || j < expected.size()) && shown < 10) {
                if (j >= expected.size() || (i < actual.size() && actual[i] < expected[j])) {
                    problems.push_back(label + ": entry for row " + std::to_string(actual[i].second)
                                       + " with key \"" + cp1252ToUtf8(actual[i].first)
                                       + "\" does not match the row");
                    ++i;
                    ++shown;
                } else if (i >= actual.size() || expected[j] < actual[i]) {
                    problems.push_back(label + ": row " + std::to_string(expected[j].second)
                                       + " has no entry with key \""
                                       + cp1252ToUtf8(expected[j].first) + "\"");
                    ++j;
                    ++shown;
                } else {
                    ++i;
                    ++j;
                }
            }
        }
        return Status::ok();
    }();
    Status end = m_index->endRead();
    return st ? end : st;
}

Status Table::create(FileSystem &fs, const std::string &path, const std::vector<FieldSpec> &specs)
{
    // A table needs at least one field.
    if (specs.empty())
        return Status::invalidArgument("a table needs at least one field");
    DbfHeader h;
    bool memo = false;
    for (const auto &s : specs) {
        FieldDef f;
        f.name = upper(s.name);
        f.type = char(std::toupper(static_cast<unsigned char>(s.type)));
        // Names are upper-cased and must have 1 to 10 characters.
        if (f.name.empty() || f.name.size() > 10)
            return Status::invalidArgument("field name must have 1 to 10 characters: " + s.name);
        switch (f.type) {
        case 'C':
            if (s.length < 1 || s.length > 254)
                return Status::invalidArgument("text field " + f.name + " needs 1 to 254 bytes");
            f.length = std::uint8_t(s.length);
            break;
        case 'N':
        case 'F':
            // Decimals leave room for a digit and the point: (5,2) is accepted, (5,4) is refused.
            if (s.length < 1 || s.length > 20 || s.decimals < 0
                || (s.decimals > 0 && s.decimals > s.length - 2))
                return Status::invalidArgument("numeric field " + f.name + " has a bad width");
            f.length = std::uint8_t(s.length);
            f.decimals = std::uint8_t(s.decimals);
            break;
        case 'D':
            f.length = 8;
            break;
        case 'L':
            f.length = 1;
            break;
        case 'M':
            // A memo field is 10 bytes long and holds a block number.
            f.length = 10;
            memo = true;
            break;
        default:
            return Status::invalidArgument(std::string("unsupported field type ") + f.type);
        }
        h.fields.push_back(f);
    }
    // The version byte differs for tables with memo fields.
    h.version = memo ? 0xF5 : 0x03;
    h.codePage = 0x03;
    stampToday(h);
    std::vector<std::uint8_t> bytes = encodeDbfHeader(h);
    // The end-of-file byte directly after the header makes a table with no rows.
    bytes.push_back(kDbfEndOfFile);
    // CreateNew fails when the file already exists, so an existing table is never overwritten.
    auto file = fs.open(path, FileSystem::OpenMode::CreateNew);
    if (!file)
        return file.status();
    STORE_RETURN_IF_ERROR((*file)->write(0, bytes.data(), bytes.size()));
    if (memo) {
        // The memo file takes the table's base name, with ".FPT" in the case of the table's own
        // extension.
        auto fpt = fs.open(newCompanionPath(path, ".FPT"), FileSystem::OpenMode::CreateTruncate);
        if (!fpt)
            return fpt.status();
        STORE_RETURN_IF_ERROR(MemoFile::initialize(**fpt));
    }
    return Status::ok();
}

} // namespace store
