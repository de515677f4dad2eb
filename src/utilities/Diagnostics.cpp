/*
 * Gathers diagnostic reports about the running program: the work areas, the records locked in the
 * current table, the call stack with its arguments and locals, settings described in xBase terms,
 * and the full state report ESTADOM. Machine and process facts come from /proc, getrlimit, uname
 * and gethostname through machineFacts. Table facts come from the store's work areas, and routine
 * facts from core::callStack. Every report is plain text with CR-LF line ends, built afresh on
 * each call, with large numbers grouped by withThousands. The class list comes from a provider set
 * by setClassesInUse, or otherwise from walking the Qt object tree.
 */
#include "utilities/Diagnostics.h"

#include "core/Routines.h"
#include "core/Session.h"
#include "core/Text.h"
#include "store/TableAccess.h"
#include "utilities/Expression.h"

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace utilities {

namespace {

// This is the number of call-stack levels routineRows and variablesReport list; deeper routines
// are left out.
constexpr int kMaxLevels = 72;
// ESTADOM lists at most this many tags per table, but it still counts all of them toward the
// total.
constexpr int kMaxTagsShown = 15;
// Report lines end in CR-LF whatever the platform.
constexpr const char *kNewLine = "\r\n";
// The one table driver of the program: dBase tables with compound indexes and memo files.
constexpr const char *kDriver = "DBFCDX";

// The format attribute lets the compiler check the arguments against the pattern as it does for
// printf.
std::string textf(const char *pattern, ...) __attribute__((format(printf, 1, 2)));

std::string textf(const char *pattern, ...)
{
    // vsnprintf cuts the output to fit 511 characters plus the terminator.
    char buf[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buf, sizeof buf, pattern, args);
    va_end(args);
    return buf;
}

// At least `width` characters: a longer text is left whole.
std::string padded(const std::string &text, std::size_t width)
{
    return core::textWidth(text) < width ? core::textPadded(text, width) : text;
}

// A report's label, padded; a longer one keeps a blank before its value.
std::string label(const std::string &text)
{
    // A label of 20 or more columns, such as a long "DiskSpace(...)" path, gets a single blank
    // after it instead of padding.
    return core::textWidth(text) < 20 ? padded(text, 20) : text + " ";
}

std::string logical(bool value)
{
    return value ? ".T." : ".F.";
}

std::string titled(const std::string &title)
{
    return title + kNewLine + std::string(title.size(), '=') + kNewLine;
}

// The key of the tag in force, "" in record order.
std::string currentKey(store::Table &table)
{
    // An empty order means record order. A tag the index does not know also gives "".
    const std::string tag = table.order();
    if (tag.empty() || !table.index())
        return {};
    const int i = table.index()->findTag(tag);
    return i < 0 ? std::string() : table.index()->tag(i).header.keyExpression;
}

std::string keyOf(store::Table &table, const std::string &tag)
{
    // Works like currentKey but for any named tag; without an index the key is empty.
    const int i = table.index() ? table.index()->findTag(tag) : -1;
    return i < 0 ? std::string() : table.index()->tag(i).header.keyExpression;
}

// A field's current value as the structure listing shows it.
std::string fieldText(store::Table &table, int field)
{
    const store::FieldDef &f = table.fields()[static_cast<std::size_t>(field)];
    switch (f.type) {
    case 'N':
    case 'F':
        // Numbers take the field's own width and decimals: a length of 8 with 2 decimals prints
        // 123.45 as "  123.45".
        return textf("%*.*f", int(f.length), int(f.decimals), table.getNumber(field));
    case 'D': {
        const auto date = table.getDate(field);
        // An empty or unreadable date shows the blank mask, which is as wide as dd/mm/yyyy, so the
        // columns stay aligned.
        return date ? date->display() : std::string("  /  /    ");
    }
    case 'L': {
        const auto value = table.getLogical(field);
        // Three blanks take the width of .T. or .F.
        return value ? logical(*value) : std::string("   ");
    }
    case 'M': {
        const auto memo = table.getMemo(field);
        if (!memo)
            return "(memo ilegible)";
        // Only the first 60 characters are kept, with line breaks turned into blanks, so the memo
        // stays on one report line.
        std::string text = core::textLeft(*memo, 60);
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        return text;
    }
    default:
        return table.getString(field);
    }
}

std::function<std::vector<std::string>()> &classesProvider()
{
    // As a function-local static, the provider exists before any call and stays empty until
    // setClassesInUse fills it.
    static std::function<std::vector<std::string>()> provider;
    return provider;
}

void collectClasses(const QObject *object, std::set<std::string> &out)
{
    // Recurses through every descendant. The set drops repeated class names and keeps them sorted.
    out.insert(object->metaObject()->className());
    for (const QObject *child : object->children())
        collectClasses(child, out);
}

std::vector<std::string> classesInUse()
{
    // A provider that has been set takes precedence over the Qt tree. Without an application
    // instance, the list is empty.
    if (classesProvider())
        return classesProvider()();
    std::set<std::string> classes;
    if (const QCoreApplication *app = QCoreApplication::instance())
        collectClasses(app, classes);
    return {classes.begin(), classes.end()};
}

// "Key:   1234 kB" lines of a /proc file, in bytes.
std::uint64_t procKilobytes(const std::string &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Matches only the exact key followed by its colon at the start of the line. For example,
        // "VmRSS:   5120 kB" gives 5120 * 1024 = 5242880.
        if (line.rfind(key + ":", 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size() + 1));
        std::uint64_t kb = 0;
        fields >> kb;
        return kb * 1024;
    }
    // A missing file or key gives 0.
    return 0;
}

std::string shownLocal(const core::Value &value)
{
    // A long text would swamp the report.
    if (value.kind == core::Value::Kind::Text && core::textWidth(trimmed(value.text)) > 250)
        return "...MUY LARGO!";
    return shownValue(value);
}

} // namespace

Rows openAreaRows()
{
    Rows rows;
    const int current = store::currentArea();
    // Every work area gets a row, open or not, so row n-1 describes area n.
    for (int n = 1; n <= store::kWorkAreas; ++n) {
        store::Table *table = store::area(n);
        rows.push_back({textf("%2d", n),
                        n == current ? "----->" : "      ",
                        store::aliasOf(n),
                        table ? currentKey(*table) : std::string(),
                        table && table->hasFilter() ? "(filtro del programa)" : ""});
    }
    return rows;
}

std::vector<std::uint32_t> lockedRecords()
{
    store::Table *table = store::current();
    // Only a shared table is asked for its locks. No current table, or a table not opened shared,
    // gives an empty list.
    if (!table || !table->isShared())
        return {};
    std::vector<std::uint32_t> records = table->lockedRecords();
    // Sorting and then removing adjacent repeats means a record locked twice appears once.
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

Rows routineRows()
{
    Rows rows;
    int level = 0;
    for (const core::Routine *routine : core::callStack()) {
        // The level counts from 1, so at most kMaxLevels routines are listed.
        if (++level > kMaxLevels)
            break;
        const auto &arguments = routine->arguments();
        const auto locals = routine->locals();
        // Arguments fill the second column and locals the third, one row each, so the two kinds
        // never share a row.
        for (std::size_t i = 0; i < arguments.size(); ++i)
            rows.push_back({routine->name(),
                            textf("Param%3zu: %c   ", i + 1, arguments[i].typeLetter())
                                + shownValue(arguments[i]),
                            ""});
        for (std::size_t i = 0; i < locals.size(); ++i)
            rows.push_back({routine->name(),
                            "",
                            textf("Local%3zu: %c    ", i + 1, locals[i].typeLetter())
                                + shownValue(locals[i])});
        // A routine that holds nothing still shows where the program is.
        if (arguments.empty() && locals.empty())
            rows.push_back({routine->name(), "", ""});
    }
    return rows;
}

std::string variablesReport()
{
    std::string out = std::string(kNewLine) + "Variables in use" + kNewLine
                      + "================" + kNewLine + "   Procedure     Type   Value" + kNewLine
                      + "   ==========================" + kNewLine;
    int level = 0;
    for (const core::Routine *routine : core::callStack()) {
        if (++level > kMaxLevels)
            break;
        out += "   " + routine->name() + kNewLine;
        const auto &arguments = routine->arguments();
        for (std::size_t i = 0; i < arguments.size(); ++i)
            out += textf("     Param %3zu:    %c    ", i + 1, arguments[i].typeLetter())
                   + shownLocal(arguments[i]) + kNewLine;
        const auto locals = routine->locals();
        for (std::size_t i = 0; i < locals.size(); ++i)
            out += textf("     Local %3zu:    %c    ", i + 1, locals[i].typeLetter())
                   + shownLocal(locals[i]) + kNewLine;
    }
    return out;
}

std::string settingsReport()
{
    const core::Session &session = core::Session::instance();
    // An unset folder is reported as ".", the working directory, and disk space is measured there.
    const std::string folder = session.DIRESTESIST.empty() ? std::string(".") : session.DIRESTESIST;
    // The epoch is fifty years before today's year. With no date set, 2000 is used, which gives
    // 1950.
    const int year = session.FHOY.isEmpty() ? 2000 : session.FHOY.year();
    // How this program works, in the terms of the settings of an xBase runtime: texts compare
    // as with Exact off, deleted rows are always hidden, tables open shared, dates are
    // dd/mm/yyyy with two-digit years in the hundred years from fifty years back.
    const std::vector<std::pair<std::string, std::string>> settings = {
        {"Exact", logical(false)},
        {"Fixed", logical(false)},
        {"Decimals", "2"},
        {"DateFormat", "dd/mm/yyyy"},
        {"Epoch", std::to_string(year - 50)},
        {"Path", folder},
        {"Default", folder},
        {"Exclusive", logical(false)},
        {"SoftSeek", logical(false)},
        {"Unique", logical(false)},
        {"Deleted", logical(true)},
        {"Cancel", logical(false)},
        {"Debug", logical(false)},
        {"Color", "W/N,N/W,N/N,N/N,N/W"},
        {"Device", "SCREEN"},
        {"Printer", logical(false)},
        {"Printer to", ""},
    };
    std::string out;
    for (const auto &[name, value] : settings)
        out += label(name) + value + kNewLine;

    std::error_code error;
    // The error_code overload reports failure instead of throwing; a failure shows "?" in place of
    // a size.
    const auto space = std::filesystem::space(folder, error);
    out += label("DiskSpace(" + folder + ")")
           + (error ? std::string("?") : withThousands(space.available)) + " bytes" + kNewLine;
    out += label("Version de Qt") + qVersion() + kNewLine;
    char host[256] = {};
    // One byte is held back so the name stays terminated if it is cut; on failure the name is
    // empty.
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    out += label("Estacion de Trabajo") + host + kNewLine;
    return out;
}

void setClassesInUse(std::function<std::vector<std::string>()> classes)
{
    classesProvider() = std::move(classes);
}

MachineFacts machineFacts()
{
    MachineFacts facts;
    std::error_code error;
    // /proc/self/exe links to the running program. The size is read only when the link resolved.
    facts.programPath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (!error)
        facts.programSize = std::filesystem::file_size(facts.programPath, error);

    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        facts.openFilesLimit = limit.rlim_cur;

    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line)) {
        // The first "model name" line wins. When cpuinfo has none, uname's machine name fills the
        // field below.
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
            facts.processor = trimmed(line.substr(line.find(':') + 1));
            break;
        }
    }
    utsname names{};
    if (::uname(&names) == 0) {
        facts.kernel = std::string(names.sysname) + " " + names.release;
        if (facts.processor.empty())
            facts.processor = names.machine;
    }
    facts.memoryBytes = procKilobytes("/proc/meminfo", "MemTotal");
    facts.availableBytes = procKilobytes("/proc/meminfo", "MemAvailable");
    facts.qtVersion = qVersion();

    std::vector<std::pair<long, std::string>> processes;
    // Only all-digit entries of /proc are processes. The error_code form leaves the list empty if
    // /proc cannot be listed.
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            processes.emplace_back(std::stol(pid), name);
    }
    // Pairs sort by numeric process id first, so the names are kept in process-id order.
    std::sort(processes.begin(), processes.end());
    for (auto &[pid, name] : processes)
        facts.processes.push_back(std::move(name));

    const std::string status = "/proc/self/status";
    facts.textBytes = procKilobytes(status, "VmExe");
    facts.stackBytes = procKilobytes(status, "VmStk");
    facts.dataBytes = procKilobytes(status, "VmData");
    facts.residentBytes = procKilobytes(status, "VmRSS");
    facts.peakBytes = procKilobytes(status, "VmHWM");
    return facts;
}

std::string ESTADOM()
{
    const core::Routine routine("ESTADOM");
    const MachineFacts facts = machineFacts();
    std::string out;

    out += titled("Application");
    out += "   Path and name: " + facts.programPath + kNewLine;
    out += "   Size: " + withThousands(facts.programSize) + " bytes" + kNewLine;
    out += "   Max files handles permited: ( SetHandleCount() ) "
           + textf("%3llu", static_cast<unsigned long long>(facts.openFilesLimit)) + kNewLine;
    out += kNewLine;

    out += titled("Stack Calls");
    for (const core::Routine *r : core::callStack())
        out += "   Called from " + r->name() + "(" + std::to_string(r->line()) + ")" + kNewLine;
    out += kNewLine;

    out += titled("System");
    out += "   CPU type: " + facts.processor + kNewLine;
    out += "   Hardware memory: " + withThousands(facts.memoryBytes) + " ("
           + withThousands(facts.memoryBytes / (1024 * 1024)) + " megas)" + kNewLine;
    // This is an integer percentage of total memory still available, or 0 when the total is
    // unknown; for example, 2 GiB free of 8 GiB gives 25.
    const auto freePercent
        = facts.memoryBytes == 0 ? 0 : facts.availableBytes * 100 / facts.memoryBytes;
    out += "   Free System resources: % " + std::to_string(freePercent) + kNewLine;
    out += "   Kernel and Qt versions: " + facts.kernel + ", Qt " + facts.qtVersion + kNewLine;
    out += "   Total processes running: " + std::to_string(facts.processes.size()) + kNewLine;
    for (std::size_t i = 0; i < facts.processes.size(); ++i)
        out += textf("    %3zu ", i + 1) + facts.processes[i] + kNewLine;
    out += kNewLine;

    out += titled("Linked RDDs");
    out += std::string("   ") + kDriver + kNewLine;
    out += kNewLine;

    out += titled("DataBases in use");
    const int current = store::currentArea();
    int inUse = 0;
    for (int n = 1; n <= store::kWorkAreas; ++n) {
        store::Table *table = store::area(n);
        if (!table)
            continue;
        ++inUse;
        out += textf("%3d: ", n) + (n == current ? "=> " : "") + padded(store::aliasOf(n), 15)
               + std::string(20, ' ') + "RddName: " + kDriver + kNewLine;
        // A record count that cannot be read prints as 0.
        const auto count = table->recordCount();
        out += std::string("     RecNo    RecCount    BOF   EOF") + kNewLine;
        out += textf("     %5u       %5u    %s   %s",
                     table->recno(),
                     count ? *count : 0u,
                     logical(table->bof()).c_str(),
                     logical(table->eof()).c_str())
               + kNewLine;
        out += "     Indexes in use" + std::string(23, ' ') + "TagName" + kNewLine;
        const std::string order = table->order();
        const auto tags = table->tagNames();
        for (std::size_t t = 0; t < tags.size() && int(t) < kMaxTagsShown; ++t) {
            // The controlling tag is marked with "=>"; in record order, no tag is marked.
            const bool controlling = !order.empty() && tags[t] == order;
            out += std::string("       ") + (controlling ? "=> " : "   ")
                   + padded(keyOf(*table, tags[t]), 35) + " " + tags[t] + kNewLine;
        }
        // Every tag counts toward the total, listed or not, so the total adds tables and tags
        // together.
        inUse += static_cast<int>(tags.size());
        // The engine keeps no relations between work areas.
        out += std::string("     Relations in use") + kNewLine;
        out += std::string("     Structure and Values") + kNewLine;
        const auto &fields = table->fields();
        for (std::size_t f = 0; f < fields.size(); ++f)
            out += "     " + padded(fields[f].name, 10) + " " + fields[f].type
                   + textf(" %3d %1d ", int(fields[f].length), int(fields[f].decimals))
                   + fieldText(*table, static_cast<int>(f)) + kNewLine;
        out += kNewLine;
    }
    out += "   Total in Use (including indexes): "
           + (inUse == 0 ? std::string("None") : std::to_string(inUse)) + kNewLine;
    out += kNewLine;

    out += titled("Classes in use:");
    const auto classes = classesInUse();
    for (std::size_t i = 0; i < classes.size(); ++i)
        out += textf("   %3zu ", i + 1) + classes[i] + kNewLine;
    out += kNewLine;

    out += titled("Memory Analysis");
    out += "   Program text: " + withThousands(facts.textBytes) + " bytes" + kNewLine;
    out += "   Stack: " + withThousands(facts.stackBytes) + " bytes" + kNewLine;
    out += "   Data and heap: " + withThousands(facts.dataBytes) + " bytes" + kNewLine;
    out += "   Memory in use: " + withThousands(facts.residentBytes) + " bytes" + kNewLine;
    out += "   Highest memory in use: " + withThousands(facts.peakBytes) + " bytes" + kNewLine;
    return out;
}

std::string withThousands(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a group of three counted from the right, so
        // 1234567 becomes 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace utilities
