#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// A forked copy of the test running `body`, with a pipe each way to step it along: another
// copy of the program, as a real process. The child's return value is its exit status.
class ChildProcess
{
public:
    template<typename Body>
    explicit ChildProcess(Body body)
    {
        int toChild[2], toParent[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(toParent), 0);
        m_pid = fork();
        if (m_pid == 0) {
            close(toChild[1]);
            close(toParent[0]);
            m_in = toChild[0];
            m_out = toParent[1];
            const int status = body(*this);
            _exit(status);
        }
        close(toChild[0]);
        close(toParent[1]);
        m_out = toChild[1];
        m_in = toParent[0];
    }
    ~ChildProcess() { wait(); }
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Either side: send one byte / wait for one byte (false when the other side is gone).
    void signal(char c = '.')
    {
        if (write(m_out, &c, 1) != 1)
            ADD_FAILURE() << "the other process is gone";
    }
    bool await()
    {
        char c;
        return read(m_in, &c, 1) == 1;
    }
    // Parent side: waits for the child to end and returns its exit status (99: it crashed).
    int wait()
    {
        if (m_pid <= 0)
            return m_status;
        close(m_out);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 99;
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    int m_status = -1;
};

} // namespace testsupport
