/*
 * Starts Xvfb and then openbox, and points the environment at the display. It waits for each one's
 * signal of readiness before going on. Both are stopped at program exit or on any failure. Process
 * ids and the ready-file path live in globals so the exit handler can reach them.
 */
#include "support/VirtualDisplay.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

pid_t g_server = 0;
pid_t g_manager = 0;
std::filesystem::path g_ready;

void stop(pid_t &pid)
{
    // A pid of 0 or less, whether already stopped or a failed fork's -1, is skipped. Zeroing it
    // after the wait makes a second stop harmless.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

void stopDisplay()
{
    // The window manager goes before the server it runs on.
    stop(g_manager);
    stop(g_server);
    std::error_code ec;
    std::filesystem::remove(g_ready, ec);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "virtual display: %s\n", what);
    stopDisplay();
    std::exit(1);
}

// Runs `argv` with its output discarded; the child keeps `keep` open.
pid_t spawn(const std::vector<std::string> &argv, int keep = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int devNull = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2})
        dup2(devNull, fd);
    // Descriptors 3 to 255 are closed in the child, except `keep`, so the child does not hold the
    // parent's pipe ends.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keep)
            close(fd);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH, so bare program names work here.
    execvp(args[0], args.data());
    _exit(127);
}

} // namespace

void useVirtualDisplay(const std::string &size)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        fail("no pipe");
    // Xvfb writes the display number it took once it accepts connections.
    g_server = spawn({"Xvfb",
                      "-displayfd",
                      std::to_string(pipeFds[1]),
                      "-screen",
                      "0",
                      size + "x24",
                      "-nolisten",
                      "tcp"},
                     pipeFds[1]);
    // The parent drops the write end. If Xvfb exits without writing, the read gets end of file and
    // `number` stays empty.
    close(pipeFds[1]);
    std::atexit(stopDisplay);
    std::string number;
    char c = 0;
    // The display number is read up to its newline: "99\n" gives DISPLAY=":99".
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty())
        fail("Xvfb did not start");
    // DISPLAY is set before openbox is spawned, so openbox inherits it.
    setenv("DISPLAY", (":" + number).c_str(), 1);

    // openbox runs its start-up command once it manages the screen.
    g_ready = std::filesystem::temp_directory_path()
              / ("zarvendo-wm-" + std::to_string(getpid()) + ".ready");
    g_manager = spawn({"openbox", "--startup", "touch " + g_ready.string()});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The ready file is polled every 20 ms for up to 60 seconds. The wait gives up early if
    // waitpid reports that openbox has already ended.
    while (!std::filesystem::exists(g_ready)) {
        if (std::chrono::steady_clock::now() > limit || waitpid(g_manager, nullptr, WNOHANG) != 0)
            fail("openbox did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

} // namespace testsupport
