// The online and ad tests' private temporary folders and the loopback server processes they start.
#include "OnlineTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace OnlineTest {

// Builds "<base>/<prefix>XXXXXX" under XDG_DATA_HOME, or /tmp when that is unset or empty, and
// lets mkdtemp replace the six X's with a unique suffix. It returns the folder with a trailing
// '/', or an empty string when mkdtemp fails.
std::string MakeTempFolder(const char *prefix) {
    const char *home = getenv("XDG_DATA_HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp rewrites its argument in place, so it needs a writable, NUL-terminated copy rather
    // than the string's own buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char *made = mkdtemp(buf.data());
    return made ? std::string(made) + "/" : std::string();
}

bool LoopbackProcess::Start(const char *script, const std::vector<std::string> &arguments) {
    const char *source = getenv("QV_SOURCE_DIR");
    if (!source)
        return false;
    const std::string path = std::string(source) + "/" + script;
    // The requests go straight to the loopback server, whatever proxy the environment names.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);

    // Both pipes are close-on-exec, so only the ends duplicated onto descriptors 0 and 1 reach the
    // child. The parent keeps in[1] to end the server later and out[0] to read the port.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<const char *> argv = {"python3", path.c_str()};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&m_pid, "python3", &actions, nullptr, const_cast<char *const *>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends at once; while it held out[1], reading out[0] could never
    // see end-of-file after the child exits.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_stdin = in[1];

    // The first line is "PORT <n>". Python may start slowly on a loaded machine.
    std::string line;
    pollfd p = {out[0], POLLIN, 0};
    // Reads until a newline arrives, the child closes its output, or 30 s pass with nothing to
    // read. For example, "PORT 4123\n" gives m_port 4123.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
        char buf[64];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    close(out[0]);
    if (line.compare(0, 5, "PORT ") != 0)
        return false;
    m_port = atoi(line.c_str() + 5);
    // A non-number after "PORT " makes atoi return 0, so Start fails here. m_pid and m_stdin stay
    // set, so the destructor still ends the child.
    return m_port > 0;
}

LoopbackProcess::~LoopbackProcess() {
    if (m_stdin >= 0)
        close(m_stdin); // the server stops when its input ends
    if (m_pid > 0) {
        // Checks up to 50 times at 20 ms intervals, about one second in all, for the server to
        // exit once its input closes. After that it kills and reaps the server.
        for (int i = 0; i < 50; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            usleep(20000);
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string LoopbackProcess::Origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

bool LoopbackScoreServer::Start() {
    const std::string folder = MakeTempFolder();
    if (folder.empty())
        return false;
    // The script gets this path as its argument, and Log reads the file back.
    m_logPath = folder + "queries.log";
    return m_process.Start("tests/online/score_server.py", {m_logPath});
}

std::string LoopbackScoreServer::BaseAddress(const std::string &mode) const {
    return m_process.Origin() + "/" + mode;
}

std::vector<std::string> LoopbackScoreServer::Log() const {
    return ReadLines(m_logPath);
}

// A missing or unreadable file gives an empty list, because the first getline fails.
std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace OnlineTest
