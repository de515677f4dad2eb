// The desktop program started on a club folder of a network drive, as the organiser meets it:
// a real X server with a window manager, the real program and its real message boxes,
// answered by keys. It says what it is about to do before anything is written, refuses the
// folder on the client's default mount with the remedy, and on the recommended mount checks
// once per computer and goes on.

#include "support/GlusterVolume.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using testsupport::GlusterVolume;
using testsupport::runProcess;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char kTitle[] = "Carpeta en una unidad de red";

// A program started in the background with extra environment, ended by its id.
class Started
{
public:
    Started(const std::vector<std::string> &argv,
            const std::map<std::string, std::string> &env,
            const std::string &workDir = {})
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto &[name, value] : env)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (!workDir.empty() && ::chdir(workDir.c_str()) != 0)
                ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            std::vector<char *> args;
            for (const auto &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Started() { stop(); }
    Started(const Started &) = delete;
    Started &operator=(const Started &) = delete;

    // Whether it ended by itself within `limit`.
    bool endsWithin(std::chrono::milliseconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!endsWithin(5s)) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

bool installed(const char *program)
{
    return runProcess({"/bin/sh", "-c", std::string("command -v ") + program}).exitCode == 0;
}

// Every file of a folder with its size and change time: what "nothing written" compares.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> filesOf(const fs::path &dir)
{
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}

class SharedFolderWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason = GlusterVolume::unavailableReason();
        for (const char *program : {"Xvfb", "openbox", "xdotool"})
            if (reason.empty() && !installed(program))
                reason = std::string("window test skipped: ") + program + " missing";
        if (!reason.empty())
            GTEST_SKIP() << reason;
        m_volume = std::make_unique<GlusterVolume>();
        ASSERT_TRUE(m_volume->error().empty()) << m_volume->error();
        const auto socket = [](int n) {
            char name[32];
            std::snprintf(name, sizeof name, "/tmp/.X11-unix/X%d", n);
            return fs::path(name);
        };
        int n = 140;
        while (fs::exists(socket(n)) && n < 200)
            ++n;
        char display[16];
        std::snprintf(display, sizeof display, ":%d", n);
        m_display = display;
        m_x = std::make_unique<Started>(
            std::vector<std::string>{"Xvfb", m_display, "-screen", "0", "1366x768x24"},
            std::map<std::string, std::string>{});
        for (int i = 0; i < 100 && !fs::exists(socket(n)); ++i)
            std::this_thread::sleep_for(100ms);
        m_wm = std::make_unique<Started>(std::vector<std::string>{"openbox"}, environment());
    }
    void TearDown() override
    {
        m_wm.reset();
        m_x.reset();
        m_volume.reset();
    }

    std::map<std::string, std::string> environment() const
    {
        return {{"DISPLAY", m_display},
                {"HOME", m_home.path().string()},
                {"XDG_CONFIG_HOME", (m_home / "config").string()},
                {"QT_QPA_PLATFORM", "xcb"}};
    }

    // The id of the window titled `title` that is not `other`, waiting up to `limit`.
    std::string windowTitled(const std::string &title,
                             const std::string &other = {},
                             std::chrono::seconds limit = 60s)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            const auto found = runProcess({"/usr/bin/env",
                                           "DISPLAY=" + m_display,
                                           "xdotool",
                                           "search",
                                           "--onlyvisible",
                                           "--name",
                                           title});
            std::istringstream ids(found.out);
            for (std::string id; ids >> id;)
                if (id != other)
                    return id;
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }

    // A key to the focused window, as a person presses it.
    void press(const std::string &key)
    {
        runProcess(
            {"/usr/bin/env", "DISPLAY=" + m_display, "xdotool", "key", "--delay", "80", key});
    }

    // A blank installation laid down on this computer's disk and copied onto the mount (on a
    // mount that is refused, the admin tool cannot lay it down there).
    std::string installation(const std::string &mount)
    {
        const fs::path local = m_home / "club";
        const auto made = runProcess({ZARVENDO_ADMIN, "init", local.string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        const fs::path folder = fs::path(mount) / "club";
        fs::copy(local, folder, fs::copy_options::recursive);
        fs::remove_all(local);
        return folder.string();
    }

    std::unique_ptr<GlusterVolume> m_volume;
    testsupport::TempDir m_home{"zarvendo-home"};
    std::string m_display;
    std::unique_ptr<Started> m_x, m_wm;
};

} // namespace

// The client's default mount: told first, nothing written, then refused with the remedy and
// the program ends; the folder is as it was.
TEST_F(SharedFolderWindow, DefaultMountIsRefusedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(m_volume->set("performance.quick-read", "on")) << m_volume->error();
    const std::string folder = installation(m_volume->mount("a", false));
    const auto before = filesOf(folder);
    Started program({ZARVENDO}, environment(), folder);

    const std::string told = windowTitled(kTitle);
    ASSERT_FALSE(told.empty()) << "no word about the network drive";
    EXPECT_EQ(filesOf(folder), before) << "written before the organiser was told";
    press("Return");
    const std::string refused = windowTitled(kTitle, told);
    ASSERT_FALSE(refused.empty()) << "no refusal";
    press("Return");
    EXPECT_TRUE(program.endsWithin(30s)) << "the program goes on on a folder it refused";
    EXPECT_EQ(filesOf(folder), before);
}

// The recommended mount: told, checked, said fit, and the start goes on; the next start on
// this computer does not check again.
TEST_F(SharedFolderWindow, RecommendedMountIsCheckedOncePerComputer)
{
    ASSERT_TRUE(m_volume->set("performance.quick-read", "off")) << m_volume->error();
    const std::string folder = installation(m_volume->mount("a", true));
    {
        Started program({ZARVENDO}, environment(), folder);
        const std::string told = windowTitled(kTitle);
        ASSERT_FALSE(told.empty()) << "no word about the network drive";
        press("Return");
        const std::string fit = windowTitled(kTitle, told);
        ASSERT_FALSE(fit.empty()) << "no result of the check";
        press("Return");
        // The start goes on to its own first questions.
        EXPECT_FALSE(program.endsWithin(3s)) << "the program ended on a fit folder";
    }
    std::ifstream starts(m_home / "config" / "Zarvendo" / "inicios.ini");
    const std::string remembered{std::istreambuf_iterator<char>(starts), {}};
    EXPECT_NE(remembered.find("CarpetaRevisada"), std::string::npos) << remembered;

    Started again({ZARVENDO}, environment(), folder);
    // Whatever the start shows first, it is not the check.
    EXPECT_TRUE(windowTitled(kTitle, {}, 10s).empty()) << "checked again";
}
