/*
 * Checks whether a folder can be shared by running this program a second time as a partner process
 * and driving it over pipes, one command line and one answer line at a time. Both processes open
 * the same scratch file through a Side. lockItem checks that each process sees the other's lock on
 * one byte; dataItem alternates writer and reader and checks the counter, size and newest block
 * under that lock; renameItem checks that the partner reads each replaced file by name.
 * checkFolder creates the scratch file, starts the partner, collects these items plus the
 * memory-cache answer, then stops the partner and removes the file, and runFolderCheckPartner is
 * the partner's command loop.
 */
#include "store/io/FolderCheck.h"

#include "store/io/NativeFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the partner runs with this process's environment.
extern char **environ;

namespace store {

namespace {

constexpr std::uint64_t kLockByte = 0x7FFFFFF0;
// The scratch file is one header block plus one block per finished round, so after round r
// (counted from 0) it holds r + 2 blocks.
constexpr std::size_t kBlock = 512;
// Rounds of the data step, each computer writing in turn; the scratch file stays small,
// as the small tables and "Torneo.INI" are, which some network clients cache whole.
constexpr int kRounds = 6;
constexpr int kRenames = 3;
// The longest wait of each poll() in ask() for more of an answer.
constexpr int kAnswerSeconds = 60;

const char kLocks[] = "Bloqueos entre dos procesos";
const char kData[] = "Datos leidos despues de un bloqueo";
const char kRenamesSeen[] = "Archivos reemplazados (cambios de nombre)";
const char kMemory[] = "Copias de los archivos en la memoria de esta computadora";

// The check's own files, opened without the refusal of folders that cannot be shared: the
// check is what tells the organiser why.
NativeFileSystem &uncheckedFiles()
{
    // A single instance, built on first use, serves both this process and the partner.
    static NativeFileSystem files(false);
    return files;
}

// One computer's side of the scratch file.
class Side
{
public:
    Status open(const std::string &path)
    {
        m_path = path;
        return reopen();
    }

    // Opens the file again and reads all of it, as a copy of the program that has just
    // looked at the table does: whatever this computer caches, it now holds.
    Status reopen()
    {
        // The old File goes first, and with it its locks, since locks belong to the File object.
        m_file.reset();
        auto file = uncheckedFiles().open(m_path, FileSystem::OpenMode::ReadWrite);
        if (!file)
            return file.status();
        m_file = std::move(*file);
        auto size = m_file->size();
        if (!size)
            return size.status();
        // The bytes are thrown away and a short read is not an error: only the act of reading
        // matters.
        std::string bytes(std::size_t(*size), '\0');
        std::size_t got = 0;
        return m_file->read(0, bytes.data(), bytes.size(), &got);
    }

    // "busy" when the other side's lock keeps this one out, "free" when nothing does.
    Result<bool> busy()
    {
        // A non-waiting probe: Busy means the other process holds the byte; success means it was
        // free, and it is unlocked at once so the probe leaves nothing held.
        const Status st = m_file->lock(kLockByte, 1, File::LockKind::Write, false);
        if (st.isBusy())
            return true;
        if (!st)
            return st;
        STORE_RETURN_IF_ERROR(m_file->unlock(kLockByte, 1));
        return false;
    }

    Status hold() { return m_file->lock(kLockByte, 1, File::LockKind::Write, true); }
    Status release() { return m_file->unlock(kLockByte, 1); }

    // Round `round` as the writer: under the lock, the counter must read `round` and the
    // file hold its header and `round` blocks; it writes the next count and block.
    std::string write(int round)
    {
        if (Status st = hold(); !st)
            return st.toString();
        // For round 0 the file must be the bare header with counter 0; the write then makes
        // counter 1 and a block of 'A's at 512, for 1024 bytes; round 2 writes counter 3 and 'C's
        // at 1536.
        std::string problem = compare(round);
        if (problem.empty()) {
            const std::uint32_t next = std::uint32_t(round + 1);
            const std::string block(kBlock, char('A' + round));
            Status st = m_file->write(0, &next, sizeof next);
            if (st)
                st = m_file->write(kBlock * std::size_t(round + 1), block.data(), block.size());
            if (!st)
                problem = st.toString();
        }
        // Reached on every path after hold() succeeded, so a failed check or write still frees the
        // byte; its own status is ignored.
        release();
        return problem;
    }

    // Round `round` as the reader: under the lock, what the writer just wrote.
    std::string read(int round)
    {
        if (Status st = hold(); !st)
            return st.toString();
        // The writer has already moved the counter on, so the reader of round 2 expects 3.
        std::string problem = compare(round + 1);
        release();
        return problem;
    }

    // The text of the file at `path`, opened by its name.
    static Result<std::string> named(const std::string &path)
    {
        // A fresh open by path, so it sees whatever file is under the name now, after any rename.
        auto file = uncheckedFiles().open(path, FileSystem::OpenMode::ReadOnly);
        if (!file)
            return file.status();
        auto size = (*file)->size();
        if (!size)
            return size.status();
        std::string text(std::size_t(*size), '\0');
        STORE_RETURN_IF_ERROR((*file)->readExact(0, text.data(), text.size()));
        return text;
    }

private:
    // `count` in the counter and `count` blocks after the header, the last one new.
    std::string compare(int count)
    {
        std::uint32_t counter = 0;
        if (Status st = m_file->readExact(0, &counter, sizeof counter); !st)
            return st.toString();
        if (counter != std::uint32_t(count))
            return "el contador decia " + std::to_string(counter) + " y debia decir "
                   + std::to_string(count);
        auto size = m_file->size();
        if (!size)
            return size.status().toString();
        // Header plus `count` blocks: count 3 gives 2048 bytes.
        const std::uint64_t expected = kBlock * std::uint64_t(count + 1);
        if (*size != expected)
            return "el archivo medía " + std::to_string(*size) + " bytes y debia medir "
                   + std::to_string(expected);
        // With count 0 only the header exists and there is no block to check.
        if (count > 0) {
            std::string block(kBlock, '\0');
            std::size_t got = 0;
            if (Status st = m_file->read(kBlock * std::size_t(count), block.data(), kBlock, &got);
                !st)
                return st.toString();
            // The newest block sits at kBlock * count and holds letter count - 1: count 3 means
            // 'C's at 1536.
            if (got != kBlock || block != std::string(kBlock, char('A' + count - 1)))
                return "el renglon nuevo del final no se leia (" + std::to_string(got) + " de "
                       + std::to_string(kBlock) + " bytes)";
        }
        return {};
    }

    std::string m_path;
    std::unique_ptr<File> m_file;
};

// The partner process, spoken to one line at a time.
class Partner
{
public:
    ~Partner() { stop(); }

    Status start(const std::string &folder)
    {
        int toChild[2], fromChild[2];
        // O_CLOEXEC keeps these pipe ends out of the child; the dup2 copies onto 0 and 1 do not
        // carry the flag, so the child keeps only those.
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return Status::ioError(folder, "pipe", errno);
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            const int err = errno;
            ::close(toChild[0]);
            ::close(toChild[1]);
            return Status::ioError(folder, "pipe", err);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // Runs this same program again, with kFolderCheckPartner as its only argument.
        char self[] = "/proc/self/exe";
        std::string argument = kFolderCheckPartner;
        char *argv[] = {self, argument.data(), nullptr};
        const int err = ::posix_spawn(&m_pid, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // Kept even when the spawn fails, so that stop() closes them; m_pid -1 then skips waitpid.
        m_to = toChild[1];
        m_from = fromChild[0];
        if (err != 0) {
            m_pid = -1;
            return Status::ioError(folder, "start of the second process", err);
        }
        return Status::ok();
    }

    // Sends one command and waits for its one-line answer.
    Result<std::string> ask(const std::string &command)
    {
        const std::string line = command + "\n";
        if (::write(m_to, line.data(), line.size()) != ssize_t(line.size()))
            return Status::ioError("", "the second process is gone", errno);
        // An answer may already be buffered from an earlier read; text after the first newline
        // stays for the next ask.
        for (;;) {
            const auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string answer = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return answer;
            }
            pollfd p{m_from, POLLIN, 0};
            const int ready = ::poll(&p, 1, kAnswerSeconds * 1000);
            if (ready < 0 && errno == EINTR)
                continue;
            // Zero from poll() is the timeout, a negative value any error other than EINTR.
            if (ready <= 0)
                return Status::ioError("",
                                       "the second process did not answer \"" + command + "\" in "
                                           + std::to_string(kAnswerSeconds) + " s");
            char chunk[512];
            const ssize_t n = ::read(m_from, chunk, sizeof chunk);
            // Zero bytes is end of file: the child has exited, reported with errno 0.
            if (n <= 0)
                return Status::ioError("", "the second process ended", n < 0 ? errno : 0);
            m_buffer.append(chunk, std::size_t(n));
        }
    }

    void stop()
    {
        if (m_to >= 0) {
            const char quit[] = "quit\n";
            (void)!::write(m_to, quit, sizeof quit - 1);
            ::close(m_to);
            m_to = -1;
        }
        if (m_from >= 0) {
            ::close(m_from);
            m_from = -1;
        }
        if (m_pid > 0) {
            int status = 0;
            // Reaps the child, retrying when a signal interrupts the wait.
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
    std::string m_buffer;
};

// "ok" or the text after "problem ".
std::string problemIn(const Result<std::string> &answer)
{
    if (!answer)
        return answer.status().toString();
    if (*answer == "ok")
        return {};
    // A prefix test: "problem x" gives "x"; any other line, such as "busy" or "text ...", comes
    // back whole and counts as a problem.
    return answer->rfind("problem ", 0) == 0 ? answer->substr(8) : *answer;
}

std::string joined(const std::string &folder, const std::string &name)
{
    // "/srv/t" and "x" give "/srv/t/x", as does "/srv/t/"; an empty folder gives just "x".
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

FolderCheckItem lockItem(Side &mine, Partner &partner)
{
    FolderCheckItem item{kLocks, true, {}};
    // Marks the item failed and returns a copy of it.
    const auto fail = [&](std::string detail) {
        item.passed = false;
        item.detail = std::move(detail);
        return item;
    };
    if (Status st = mine.hold(); !st)
        return fail(st.toString());
    const auto whileHeld = partner.ask("try");
    // Released before the answer is inspected, so an error return does not leave the byte held.
    mine.release();
    if (!whileHeld)
        return fail(whileHeld.status().toString());
    if (*whileHeld != "busy")
        return fail("el otro proceso tomo un bloqueo que este tenia");
    const auto afterwards = partner.ask("try");
    if (!afterwards)
        return fail(afterwards.status().toString());
    if (*afterwards != "free")
        return fail("el otro proceso no pudo bloquear despues de liberado el bloqueo");
    if (const std::string problem = problemIn(partner.ask("hold")); !problem.empty())
        return fail(problem);
    const auto busy = mine.busy();
    // The partner is told to release before the probe's result is looked at, so it never keeps the
    // lock whatever the probe found.
    const std::string released = problemIn(partner.ask("release"));
    if (!busy)
        return fail(busy.status().toString());
    if (!*busy)
        return fail("este proceso tomo un bloqueo que el otro tenia");
    if (!released.empty())
        return fail(released);
    return item;
}

FolderCheckItem dataItem(Side &mine, Partner &partner)
{
    FolderCheckItem item{kData, true, {}};
    // Stops at the first failing round.
    for (int round = 0; round < kRounds && item.passed; ++round) {
        // With kRounds 6 this process writes in rounds 0, 2 and 4 and the partner in 1, 3 and 5,
        // ending with counter 6 and 3584 bytes.
        const bool mineWrites = round % 2 == 0;
        std::string problem;
        // The reader looks at the file first, so that whatever its computer caches is
        // there when the writer changes it.
        if (mineWrites) {
            problem = problemIn(partner.ask("prime"));
            if (problem.empty())
                problem = mine.write(round);
            if (problem.empty())
                problem = problemIn(partner.ask("read " + std::to_string(round)));
        } else {
            const Status primed = mine.reopen();
            problem = primed ? problemIn(partner.ask("write " + std::to_string(round)))
                             : primed.toString();
            if (problem.empty())
                problem = mine.read(round);
        }
        if (!problem.empty()) {
            item.passed = false;
            // Rounds are shown counted from 1.
            item.detail = "vuelta " + std::to_string(round + 1) + ": " + problem;
        }
    }
    return item;
}

FolderCheckItem renameItem(const std::string &folder, Partner &partner, const std::string &name)
{
    FolderCheckItem item{kRenamesSeen, true, {}};
    const std::string target = joined(folder, name);
    const std::string temporary = target + ".tmp";
    // Each version is written to the temporary file, synced, then renamed over the target; the
    // partner, opening by name, must read "text version N".
    for (int version = 1; version <= kRenames && item.passed; ++version) {
        const std::string text = "version " + std::to_string(version);
        Status st = [&]() -> Status {
            auto file = uncheckedFiles().open(temporary, FileSystem::OpenMode::CreateTruncate);
            if (!file)
                return file.status();
            STORE_RETURN_IF_ERROR((*file)->write(0, text.data(), text.size()));
            return (*file)->sync();
        }();
        if (st)
            st = uncheckedFiles().rename(temporary, target);
        if (!st) {
            item.passed = false;
            item.detail = st.toString();
            break;
        }
        const auto seen = partner.ask("named " + name);
        if (!seen || *seen != "text " + text) {
            item.passed = false;
            item.detail = "el otro proceso leyo \""
                          + (seen ? seen->substr(seen->find(' ') + 1) : seen.status().toString())
                          + "\" en lugar de \"" + text + "\"";
        }
    }
    // Both removals run whatever happened, and their statuses are ignored; after a successful
    // rename the temporary name is usually already gone.
    uncheckedFiles().remove(temporary);
    uncheckedFiles().remove(target);
    return item;
}

} // namespace

std::string sharingRemedy(const std::string &folder)
{
    return "Para compartirla, cada computadora debe montar la unidad de red sin guardar copias "
           "de los archivos y con bloqueos de red: en GlusterFS, monte con la opcion "
           "direct-io-mode=enable (glusterfs --direct-io-mode=enable --volfile-server=SERVIDOR "
           "--volfile-id=VOLUMEN CARPETA) y apague en el servidor la lectura rapida del volumen "
           "(gluster volume set VOLUMEN performance.quick-read off); en NFS, monte sin las "
           "opciones nolock ni local_lock y con noac; en SMB/CIFS, monte con cache=none y sin "
           "nobrl. Despues revise otra vez con: zarvendo-admin check-folder "
           + folder;
}

std::string notSharableMessage(const std::string &folder)
{
    return "Varias computadoras NO pueden compartir la carpeta \"" + folder
           + "\": alguna podria leer datos viejos y grabar encima de lo que otra grabo. "
           + sharingRemedy(folder);
}

Result<bool> folderOnLocalDisk(const std::string &folder)
{
    struct statfs fs;
    // An empty folder means the current directory; the file system type from statfs is what
    // localDisk() judges.
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return Status::ioError(folder, "file system type", errno);
    return localDisk(static_cast<unsigned long>(fs.f_type));
}

bool FolderCheckReport::fit() const
{
    // An empty item list counts as fit.
    for (const FolderCheckItem &item : items)
        if (!item.passed)
            return false;
    return true;
}

std::string FolderCheckReport::text() const
{
    std::string out = "Revision de la carpeta " + folder;
    // The other view is named only when it differs from the folder.
    if (!otherView.empty() && otherView != folder)
        out += " (y de la misma carpeta en " + otherView + ")";
    out += localDisk ? ", en un disco de esta computadora:\n" : ", en una unidad de red:\n";
    for (const FolderCheckItem &item : items)
        out += "  " + item.what + ": " + (item.passed ? "bien" : "MAL, " + item.detail) + "\n";
    if (fit())
        out += "Varias computadoras pueden compartir la carpeta \"" + folder + "\".\n";
    else
        out += notSharableMessage(folder) + "\n";
    return out;
}

Result<FolderCheckReport> checkFolder(const std::string &folder, const std::string &otherView)
{
    FolderCheckReport report;
    report.folder = folder;
    // The partner reaches the folder through otherView, which defaults to the folder itself.
    report.otherView = otherView.empty() ? folder : otherView;
    auto local = folderOnLocalDisk(folder);
    if (!local)
        return local.status();
    report.localDisk = *local;

    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    // Host name and process id keep scratch files of checks run at the same time apart.
    const std::string name
        = ".zarvendo-revision-" + std::string(host) + "-" + std::to_string(::getpid());
    const std::string scratch = joined(folder, name);
    {
        auto file = uncheckedFiles().open(scratch, FileSystem::OpenMode::CreateNew);
        if (!file)
            return file.status();
        const std::string header(kBlock, '\0');
        STORE_RETURN_IF_ERROR((*file)->write(0, header.data(), header.size()));
        STORE_RETURN_IF_ERROR((*file)->sync());
    }
    const auto cleanUp = [&] { uncheckedFiles().remove(scratch); };

    Side mine;
    Partner partner;
    // Each setup step runs only when the one before succeeded.
    Status st = mine.open(scratch);
    if (st)
        st = partner.start(folder);
    if (st) {
        // Same file name, but reached through the partner's view of the folder.
        const std::string opened = problemIn(partner.ask("open " + joined(report.otherView, name)));
        if (!opened.empty())
            st = Status::ioError(scratch, "the second process could not open it: " + opened);
    }
    if (!st) {
        // On a setup failure the partner is stopped before the file is removed.
        partner.stop();
        cleanUp();
        return st;
    }
    report.items.push_back(lockItem(mine, partner));
    report.items.push_back(dataItem(mine, partner));
    // A name of its own, so the rename test never touches the scratch file.
    report.items.push_back(renameItem(folder, partner, name + ".ren"));
    FolderCheckItem memory{kMemory, true, {}};
    auto keeps = keepsFileDataInMemory(scratch);
    if (!keeps) {
        memory.passed = false;
        memory.detail = keeps.status().toString();
    } else if (*keeps) {
        memory.passed = false;
        memory.detail = "la unidad guarda copias de los archivos y no las descarta cuando otra "
                        "computadora los cambia";
    }
    report.items.push_back(memory);
    // stop() waits for the partner to exit, so its File is closed before the scratch file is
    // removed.
    partner.stop();
    cleanUp();
    return report;
}

int runFolderCheckPartner()
{
    Side side;
    std::string line;
    std::string folder;
    // endl flushes each answer, which the parent's poll() needs in order to see it.
    const auto answer = [](const std::string &text) { std::cout << text << std::endl; };
    const auto outcome = [&](const Status &st) { answer(st ? "ok" : "problem " + st.toString()); };
    const auto verdict = [&](const std::string &problem) {
        answer(problem.empty() ? "ok" : "problem " + problem);
    };
    while (std::getline(std::cin, line)) {
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "open") {
            folder = argument.substr(0, argument.rfind('/'));
            outcome(side.open(argument));
        } else if (command == "prime") {
            outcome(side.reopen());
        } else if (command == "try") {
            const auto busy = side.busy();
            // "busy" or "free" as busy() found, or the error as a problem.
            answer(!busy ? "problem " + busy.status().toString() : *busy ? "busy" : "free");
        } else if (command == "hold") {
            outcome(side.hold());
        } else if (command == "release") {
            outcome(side.release());
        } else if (command == "write") {
            verdict(side.write(std::stoi(argument)));
        } else if (command == "read") {
            verdict(side.read(std::stoi(argument)));
        } else if (command == "named") {
            const auto text = Side::named(joined(folder, argument));
            answer(text ? "text " + *text : "problem " + text.status().toString());
        } else if (command == "quit") {
            return 0;
        } else {
            answer("problem unknown command " + command);
        }
    }
    // End of input, when the parent has closed its pipe, also ends the partner with status 0.
    return 0;
}

} // namespace store
