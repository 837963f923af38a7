// Shared pieces of the online tests, also used by the ad tests: private temporary folders, a loopback test server
// process and the loopback score server.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace OnlineTest {

// A new folder under the test home (one per call, so parallel test processes never share files), ending in '/'.
// Its name starts with the prefix.
std::string MakeTempFolder(const char *prefix = "online");

// A loopback test server written in Python (tests/support/loopback_server.py): it binds 127.0.0.1 on a free port,
// prints "PORT <n>" and stops when its standard input ends, which this object's end brings about.
class LoopbackProcess {
public:
    LoopbackProcess() = default;
    ~LoopbackProcess();
    LoopbackProcess(const LoopbackProcess &) = delete;
    LoopbackProcess &operator=(const LoopbackProcess &) = delete;

    // Runs the script (a path under the source tree) with the arguments and reads its port. Requests to 127.0.0.1
    // bypass any proxy the environment names from then on.
    bool Start(const char *script, const std::vector<std::string> &arguments);
    // "http://127.0.0.1:<port>".
    std::string Origin() const;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

// Runs tests/online/score_server.py on 127.0.0.1 with a free port. The server logs every decoded query and stops
// when this object ends.
class LoopbackScoreServer {
public:
    bool Start();
    // "http://127.0.0.1:<port>/<mode>": the base address that selects how the server answers.
    std::string BaseAddress(const std::string &mode) const;
    // The decoded queries so far, each "<mode> <query>".
    std::vector<std::string> Log() const;

private:
    LoopbackProcess m_process;
    std::string m_logPath;
};

// The lines of a text file; none when it cannot be read.
std::vector<std::string> ReadLines(const std::string &path);

} // namespace OnlineTest
