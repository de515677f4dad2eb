#pragma once

#include "store/CoreTypes.h"
#include "store/engine/CdxIndex.h"
#include "store/engine/KeyExpression.h"
#include "store/format/DbfFormat.h"
#include "store/io/File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class MemoFile;

// A column to create: name, type (C N D L M), length and decimals. D, L and M take their
// fixed lengths (8, 1, 10) whatever is given.
struct FieldSpec
{
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

struct TableOpenOptions
{
    bool exclusive = false;
    bool readOnly = false;
    // Open even when the header says there is a structural index and it is missing.
    bool ignoreMissingIndex = false;
    // Open without the structural index even when there is one: record order only. For
    // reading tables another program kept, whose index may be damaged or built on
    // expressions of its own. REQUIRES readOnly.
    bool withoutIndex = false;
};

struct TableSeekOptions
{
    bool soft = false; // stay on the next key when there is no match
    bool last = false; // the last matching key instead of the first
};

// An open table (.DBF) with its structural index (.CDX) and memo file (.FPT), and a cursor
// over it, like an xBase work area. Rows marked deleted are always hidden from navigation.
//
// Several copies may work on one table: a shared open takes a shared lock on byte
// 0x7FFFFFFF of the DBF, an exclusive open the same byte exclusively (Busy while another
// copy has the table); both mark the table and its index with flock() as other xBase
// programs do, where the file system keeps those marks apart (File::markOpen). In shared
// use every row change needs the row's lock (lockRecord / appendBlank), the header lock is
// taken around appends, and every navigation re-reads what it shows so other copies'
// changes are seen (the index without its lock while it has not changed; see CdxIndex).
// Threading: one thread at a time.
class Table
{
public:
    using OpenOptions = TableOpenOptions;
    using SeekOptions = TableSeekOptions;
    using Progress = std::function<void(std::uint32_t done, std::uint32_t total)>;
    using Predicate = std::function<bool(const Table &)>;

    // NotFound when the file does not exist; Busy when another copy's open mode conflicts.
    static Result<std::unique_ptr<Table>>
    open(FileSystem &fs, const std::string &path, const OpenOptions &options);
    // A new empty table (0x03, or 0xF5 with an .FPT when a memo field exists), code page
    // 0x03. Fails when the file exists.
    static Status
    create(FileSystem &fs, const std::string &path, const std::vector<FieldSpec> &fields);
    ~Table();
    // Writes what is pending and releases every lock. Safe to call twice.
    Status close();

    const std::string &path() const { return m_path; }
    const std::string &baseName() const { return m_baseName; }
    bool isShared() const { return !m_options.exclusive; }
    bool isReadOnly() const { return m_options.readOnly; }
    const DbfHeader &header() const { return m_header; }
    const std::vector<FieldDef> &fields() const { return m_header.fields; }
    // Case-insensitive; -1 when there is no such field.
    int fieldIndex(std::string_view name) const;
    CdxIndex *index() { return m_index.get(); }
    bool hasMemoFile() const { return m_memo != nullptr; }

    // Rows in the file, deleted ones included (re-read from disk in shared use).
    Result<std::uint32_t> recordCount();

    // ---- order --------------------------------------------------------------------
    std::vector<std::string> tagNames() const;
    // "" selects record order. Keeps the current record. NotFound for an unknown tag.
    Status setOrder(std::string_view tag);
    std::string order() const;
    // Builds a tag over every row (REQUIRES an exclusive open). Creates the structural
    // index when there is none and sets the header flag.
    Status createTag(std::string_view name,
                     std::string_view keyExpression,
                     std::string_view forExpression = {},
                     bool descending = false,
                     const Progress &progress = {});
    Status deleteTag(std::string_view name);
    // Rebuilds every tag from the rows, keeping names, expressions and order (exclusive).
    Status reindex(const Progress &progress = {});

    // ---- navigation ---------------------------------------------------------------
    Status goTop();
    Status goBottom();
    // Positions on any row, deleted or not; past the end gives EOF.
    Status goTo(std::uint32_t recno);
    Status skip(std::int64_t count = 1);
    // Value: UTF-8 text for character tags (a shorter value matches keys beginning with it).
    // Sets found(); on failure without soft, EOF.
    Result<bool> seek(std::string_view value, const SeekOptions &options = {});
    Result<bool> seekNumber(double value, const SeekOptions &options = {});
    Result<bool> seekDate(const Date &value, const SeekOptions &options = {});
    // Rows failing the filter are hidden like deleted ones. Empty function: no filter.
    void setFilter(Predicate filter) { m_filter = std::move(filter); }
    bool hasFilter() const { return static_cast<bool>(m_filter); }
    // From the top in the current order, the first visible row satisfying `condition`.
    Result<bool> locate(Predicate condition);
    Result<bool> continueLocate();

    std::uint32_t recno() const { return m_recno; }
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool found() const { return m_found; }

    // Several navigation steps that see one consistent view: in shared use the index lock
    // is held and the cache checked once for the whole batch. Keep batches short.
    class ReadBatch
    {
    public:
        explicit ReadBatch(Table &table);
        ~ReadBatch();
        const Status &status() const { return m_status; }
        // Ends the batch now; not Ok when the index lock could not be given back.
        Status finish();

    private:
        Table &m_table;
        Status m_status;
        bool m_open = false;
    };

    // ---- the current row ------------------------------------------------------------
    bool deleted() const;
    std::span<const std::uint8_t> rawRecord() const { return m_record; }
    // Values read from the current row; an EOF row reads blank.
    std::string getString(int field) const; // UTF-8, padded as stored
    std::string getTrimmed(int field) const;
    NumericValue getNumeric(int field) const;
    double getNumber(int field) const; // blank and unknown read as 0
    std::optional<Date> getDate(int field) const;
    std::optional<bool> getLogical(int field) const;
    Result<std::string> getMemo(int field);

    // ---- changes (REQUIRE: not read-only; in shared use the current row locked) ----------
    Status setString(int field, std::string_view utf8);
    // InvalidArgument when the value does not fit the field; nothing changes then.
    Status setNumber(int field, double value);
    Status setBlank(int field);
    Status setDate(int field, const Date &value);
    Status setLogical(int field, std::optional<bool> value);
    Status setMemo(int field, std::string_view utf8);
    Status deleteRecord();
    Status recall();
    // Writes the current row's changes (and index keys) now.
    Status flush();
    // flush() plus fsync of every file.
    Status commit();

    // ---- locks ------------------------------------------------------------------------
    // Busy when another copy holds the row. Re-reads the row if it is the current one.
    Status lockRecord(std::uint32_t recno);
    Status unlockRecord(std::uint32_t recno);
    Status unlockAll();
    bool isLocked(std::uint32_t recno) const;
    // The rows this object holds locked (none in exclusive use, which locks no row).
    const std::vector<std::uint32_t> &lockedRecords() const { return m_locks; }
    // Appends a blank row and makes it current; in shared use it stays locked.
    Status appendBlank();
    // Appends in bulk (imports): until endAppends(), the rows appendBlank() adds gather in
    // memory and reach the file in batches of about 1 MiB, each in one write with its count,
    // its keys entering the tags in one index step. In shared use a batch holds the append
    // lock and its rows' locks from its first row until it is written, so other copies wait
    // at most one batch and never see a row without its values nor a key without its row.
    // Any other call (a move, a lock, unlockAll()) writes the open batch first; its rows are
    // then unlocked.
    Status beginAppends();
    Status endAppends();
    // A lock of the whole table's writers, apart from the row locks: a copy that must read
    // and then change several rows as one step (look for a row, append it when missing)
    // holds it for that step, and other copies doing the same wait. Blocks until free. Only
    // shared tables take it; an exclusive open already works alone.
    Status lockWriters();
    Status unlockWriters();

    // ---- whole table (REQUIRE an exclusive open) ---------------------------------------
    // Writes the live rows (and their memos) into side files with a new index, and makes
    // them the table only when complete and synced: after a failure at any step the folder
    // holds the old table or the packed one, whole (an open finishes a pack cut short
    // after its table file took the name; see finishInterruptedPack()). A table with no
    // memo file and no deleted row keeps its rows and only gets a new index (reindex()).
    Status pack(const Progress &progress = {});
    Status zap();
    // Appends the visible rows of `source`, matching fields by name. Values are converted
    // where they allow it; a value that does not fit refuses the whole append, naming the
    // row and field, before anything is written.
    Status appendFrom(Table &source);

    // Structural check of the index plus one entry per row with the key its expression
    // gives, and every memo a row points at readable. One line per problem.
    Status verify(std::vector<std::string> &problems);

private:
    struct TagState;
    struct Position;
    Table(FileSystem &fs, std::string path, OpenOptions options);
    void savePosition(Position &p) const;
    Status restorePosition(const Position &p);
    template<typename Step>
    Status indexStep(const Step &step);
    Status openFiles();
    Status openIndex(const std::string &cdxPath);
    Status readHeader();
    Status refreshCount();
    Status writeCountAndDate();
    std::uint64_t recordOffset(std::uint32_t recno) const;
    std::uint64_t recordLockOffset(std::uint32_t recno) const;
    std::uint64_t headerLockOffset() const;
    Status readRecord(std::uint32_t recno, std::vector<std::uint8_t> &out);
    Status readUnmapped(std::uint32_t recno, std::vector<std::uint8_t> &out);
    // The table file's bytes up to `end` through its mapping, or nullptr (then read()).
    const std::uint8_t *mapped(std::uint64_t end);
    const std::uint8_t *remap(std::uint64_t end);
    void prefetchRow(std::uint32_t recno) const;
    Status load(std::uint32_t recno);
    void setEof();
    void keepOriginal();
    bool visible() const;
    Status checkWritable();
    Status markChanged();
    Status writeRecord();
    bool inAppendBuffer(std::uint32_t recno) const;
    Status writeAppends();
    Status flushRow();
    void rowLockRange(std::uint32_t first,
                      std::uint32_t rows,
                      std::uint64_t &offset,
                      std::uint64_t &length) const;
    Status openBatch();
    Status writeBatch();
    Status insertBatchKeys();
    Status tagsUsable() const;
    const std::vector<std::uint8_t> &blankRow();
    Status updateKeys(const std::vector<std::uint8_t> &before,
                      const std::vector<std::uint8_t> &after,
                      std::uint32_t recno,
                      bool isNew);
    Status prepareTag(int tag);
    Status positionOnEntry(const CdxIndex::Entry &entry);
    Status checkEntryRow(const CdxIndex::Entry &entry);
    Status goEnd(bool top);
    Result<bool> scanForLocate();
    Status checkSeekable(KeyType type) const;
    Result<bool> seekKey(const std::string &key, const SeekOptions &options);
    Status buildTag(CdxIndex &index,
                    File &rowsFile,
                    std::uint32_t count,
                    const std::string &name,
                    const std::string &keyExpr,
                    const std::string &forExpr,
                    bool descending,
                    const Progress &progress);
    Status wholeTableWork(const char *what);
    Status ensureIndex();
    Status finishInterruptedPack();
    Status removePackSides(const std::string &dbfSide,
                           const std::string &memoSide,
                           const std::string &indexSide);
    Status writePacked(File &dbf,
                       std::unique_ptr<File> memo,
                       std::unique_ptr<CdxIndex> *index,
                       DbfHeader &packed,
                       const Progress &progress);
    Status setFlagCdx(bool on);
    bool tagDescending() const;

    FileSystem &m_fs;
    std::string m_path;
    std::string m_baseName;
    OpenOptions m_options;
    std::unique_ptr<File> m_file;
    std::span<const std::uint8_t> m_view; // m_file's mapping as last asked for
    std::unique_ptr<CdxIndex> m_index;
    std::unique_ptr<MemoFile> m_memo;
    DbfHeader m_header;
    bool m_cdxFlagAtOpen = false; // the lock offsets follow the flag as read at open
    std::vector<std::unique_ptr<TagState>> m_tags; // parallel to the index's tags
    int m_order = -1;

    std::uint32_t m_recno = 0;
    bool m_eof = true;
    bool m_bof = true;
    bool m_found = false;
    CdxIndex::Entry m_entry; // current position in the current tag
    bool m_entryValid = false;
    std::vector<std::uint8_t> m_record;
    std::vector<std::uint8_t> m_original; // the row as read, for the keys to replace
    bool m_originalKept = true;           // m_original holds it (else m_record does)
    bool m_dirty = false;
    bool m_keysPending = false; // a new row whose keys are not in the tags yet
    // Rows appended but not yet written, from record m_appendFirst on: alone on the table,
    // or in a batch of bulk appends.
    std::vector<std::uint8_t> m_appendBuffer;
    std::uint32_t m_appendFirst = 0;
    std::vector<std::uint8_t> m_blank;
    std::vector<std::uint8_t> m_blankAndEnd; // a shared append's write: the row, the end byte
    bool m_bulk = false;                     // between beginAppends() and endAppends()
    // Shared use: a batch of bulk appends holds the append lock and the lock of rows
    // m_batchFirst.. (m_batchRows of them) until it is written.
    bool m_batchOpen = false;
    std::uint32_t m_batchFirst = 0;
    std::uint32_t m_batchRows = 0;
    std::vector<std::uint32_t> m_locks;
    Predicate m_filter;
    Predicate m_locate;
    bool m_closed = false;
    bool m_replaced = false; // the file opened lost its name before it was locked
    // A pack that could not give the memo or index their names: the packed table file,
    // kept locked until close, and the reason every change is refused meanwhile.
    std::unique_ptr<File> m_packed;
    Status m_unfinished;
};

} // namespace store
