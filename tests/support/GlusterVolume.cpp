/*
 * Runs a private GlusterFS setup for tests. The constructor clears leftovers, writes a glusterd
 * configuration, starts glusterd detached, polls until the CLI answers, then creates and starts
 * volume zv on one brick at this machine's address. mount starts one glusterfs client per mount
 * point and waits until a FUSE file system appears there. unmountAll and the destructor end mounts
 * and processes through their pid files. Failures are recorded in m_error, not thrown, so callers
 * check error() after each step.
 */
#include "support/GlusterVolume.h"

#include "support/Process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBase = GlusterVolume::kGlusterBase;
constexpr unsigned long kFuseType = 0x65735546;

// Full path of the first executable `name` in the listed folders, searched in that order; empty
// when none has it, which unavailableReason reports as a missing program.
std::string program(const std::string &name)
{
    for (const char *dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return {};
}

// This machine's first IPv4 address that is not a loopback one: glusterd refuses bricks on
// 127.0.0.1, and traffic to the machine's own address stays on the machine.
std::string ownAddress()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string found;
    for (ifaddrs *i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        // Keeps the address only when its text does not start with "127.", the loopback range.
        if (std::string(text).rfind("127.", 0) != 0)
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

std::vector<std::string> mountsUnder(const fs::path &base)
{
    std::vector<std::string> found;
    std::ifstream mounts("/proc/mounts");
    std::string device, point, rest;
    // Each /proc/mounts line gives a device and a mount point; the rest of the line is read and
    // dropped. The trailing slash in the prefix leaves out kBase itself and siblings such as
    // /tmp/zarvendo-gluster2.
    while (mounts >> device >> point && std::getline(mounts, rest))
        if (point.rfind(base.string() + "/", 0) == 0)
            found.push_back(point);
    return found;
}

bool isMounted(const std::string &point)
{
    for (const std::string &p : mountsUnder(kBase))
        if (p == point)
            return true;
    return false;
}

bool alive(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

// Ends the process named by a pid file, when it is one of GlusterFS's.
void endProcessOf(const fs::path &pidFile)
{
    std::ifstream in(pidFile);
    pid_t pid = 0;
    // A missing or unreadable file, or a pid of 0 or 1, stops here: kill on 0 would reach this
    // process's own group, and 1 is init.
    if (!(in >> pid) || pid <= 1)
        return;
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(cmdline)), {});
    // A stale file may name a pid now reused by an unrelated process; only one whose command line
    // mentions gluster is signalled.
    if (command.find("gluster") == std::string::npos)
        return;
    ::kill(pid, SIGTERM);
    // SIGTERM gets up to 100 × 50 ms, five seconds, before SIGKILL.
    for (int i = 0; i < 100 && alive(pid); ++i)
        std::this_thread::sleep_for(50ms);
    if (alive(pid))
        ::kill(pid, SIGKILL);
}

std::vector<fs::path> pidFiles()
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kBase, ec);
         !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == ".pid")
            files.push_back(it->path());
    }
    return files;
}

// Runs a program that leaves a daemon behind and returns its exit status: the daemon gets
// no descriptor of this process (runProcess would read its pipes until the daemon ends).
int startDaemon(const std::vector<std::string> &argv)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's standard streams go to /dev/null and descriptors 3 to 1023 are closed before
        // exec, so the daemon holds none of the test's pipes.
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // Waits only for the launched program itself; -1 when fork fails or the program dies by a
    // signal, 127 when exec fails.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void unmount(const std::string &point)
{
    // A lazy unmount is tried when a plain one fails, for example when the mount point is busy.
    if (runProcess({program("umount"), point}).exitCode != 0)
        runProcess({program("umount"), "-l", point});
}

} // namespace

std::string GlusterVolume::unavailableReason()
{
    // The checks run in order and the first unmet one gives the reason; an empty string means
    // every check passed.
    if (::geteuid() != 0)
        return "GlusterFS tests skipped: mounting needs root";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "GlusterFS tests skipped: no /dev/fuse (FUSE missing)";
    for (const char *name : {"glusterd", "gluster", "glusterfs"})
        if (program(name).empty())
            return std::string("GlusterFS tests skipped: ") + name
                   + " missing (packages glusterfs-server and glusterfs-client)";
    if (ownAddress().empty())
        return "GlusterFS tests skipped: no network address other than loopback";
    return {};
}

void GlusterVolume::cleanLeftovers()
{
    for (const std::string &point : mountsUnder(kBase))
        unmount(point);
    // Clients first, then the brick, then glusterd, which would start the brick again.
    std::vector<fs::path> files = pidFiles();
    // stable_partition keeps the other files in walk order and moves glusterd.pid to the end.
    std::stable_partition(files.begin(), files.end(), [](const fs::path &p) {
        return p.filename() != "glusterd.pid";
    });
    for (const fs::path &file : files)
        endProcessOf(file);
    std::error_code ec;
    fs::remove_all(kBase, ec);
}

GlusterVolume::GlusterVolume()
{
    cleanLeftovers();
    m_address = ownAddress();
    fs::create_directories(kBase / "state");
    fs::create_directories(kBase / "brick");
    fs::create_directories(kBase / "log");
    {
        std::ofstream vol(kBase / "glusterd.vol");
        vol << "volume management\n"
               "    type mgmt/glusterd\n"
               "    option working-directory "
            << (kBase / "state").string()
            << "\n"
               "    option transport-type socket\n"
               "    option transport.socket.listen-port 24007\n"
               "    option ping-timeout 0\n"
               "    option event-threads 1\n"
               "end-volume\n";
    }
    const int started = startDaemon({program("glusterd"),
                                     "-f",
                                     (kBase / "glusterd.vol").string(),
                                     "-p",
                                     (kBase / "glusterd.pid").string(),
                                     "-l",
                                     (kBase / "log" / "glusterd.log").string()});
    if (started != 0) {
        m_error = "glusterd did not start (see " + (kBase / "log" / "glusterd.log").string() + ")";
        return;
    }
    bool answering = false;
    // Polls the CLI up to 200 times, 100 ms apart, about 20 seconds, until `volume list` succeeds.
    for (int i = 0; i < 200 && !answering; ++i) {
        answering = gluster({"volume", "list"});
        if (!answering)
            std::this_thread::sleep_for(100ms);
    }
    if (!answering) {
        // At this point m_error holds the last failed poll's message from gluster().
        m_error = "glusterd does not answer: " + m_error;
        return;
    }
    // Clears what the failed polls left, so a later message is only about the volume.
    m_error.clear();
    // The brick is this machine's address plus kBase/brick/zv; start runs only after create
    // succeeds.
    if (!gluster({"volume",
                  "create",
                  "zv",
                  m_address + ":" + (kBase / "brick" / "zv").string(),
                  "force"})
        || !gluster({"volume", "start", "zv"}))
        m_error = "the volume was not made: " + m_error;
}

GlusterVolume::~GlusterVolume()
{
    unmountAll();
    // The volume is stopped while glusterd still runs; cleanLeftovers then ends the processes that
    // remain and deletes kBase.
    gluster({"volume", "stop", "zv", "force"});
    cleanLeftovers();
}

bool GlusterVolume::gluster(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{
        program("gluster"), "--mode=script", "--log-file=" + (kBase / "log" / "cli.log").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult r = runProcess(argv);
    // m_error changes only on failure: args {volume, create, ...} give "gluster volume create: "
    // followed by the CLI's output and error text. A success leaves the previous message in place.
    if (r.exitCode != 0)
        m_error
            = "gluster " + args[0] + " " + (args.size() > 1 ? args[1] : "") + ": " + r.out + r.err;
    return r.exitCode == 0;
}

std::string GlusterVolume::mount(const std::string &name, bool directIo)
{
    const fs::path point = kBase / name;
    fs::create_directories(point);
    std::vector<std::string> argv{program("glusterfs"),
                                  "--volfile-server=" + m_address,
                                  "--volfile-id=zv",
                                  "--pid-file=" + (kBase / (name + ".pid")).string(),
                                  "--log-file=" + (kBase / "log" / (name + ".log")).string()};
    if (directIo)
        argv.push_back("--direct-io-mode=enable");
    argv.push_back(point.string());
    if (startDaemon(argv) != 0) {
        m_error = "glusterfs did not mount " + name + " (see " + (kBase / "log").string() + ")";
        return {};
    }
    // Recorded before the wait, so unmountAll also cleans up a mount that never comes up.
    m_mounts.push_back(point.string());
    for (int i = 0; i < 200; ++i) {
        struct statfs st;
        // Ready once /proc/mounts lists the point and statfs there reports type kFuseType; tried
        // 200 times at 100 ms, about 20 seconds.
        if (isMounted(point.string()) && ::statfs(point.c_str(), &st) == 0
            && static_cast<unsigned long>(st.f_type) == kFuseType)
            return point.string();
        std::this_thread::sleep_for(100ms);
    }
    m_error = "the mount " + point.string() + " did not come up";
    return {};
}

void GlusterVolume::unmountAll()
{
    for (const std::string &point : m_mounts) {
        if (isMounted(point))
            unmount(point);
        // For point kBase/NAME this is kBase/NAME.pid, the file mount() passed as --pid-file, so
        // the client process is ended even when nothing is mounted.
        endProcessOf(fs::path(point).parent_path()
                     / (fs::path(point).filename().string() + ".pid"));
    }
    m_mounts.clear();
}

bool GlusterVolume::set(const std::string &option, const std::string &value)
{
    return gluster({"volume", "set", "zv", option, value});
}

} // namespace testsupport
