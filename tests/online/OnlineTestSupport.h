// Shared pieces of the online tests: private temporary folders and the loopback score server.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace OnlineTest {

// A new folder under the test home (one per call, so parallel test processes never share files), ending in '/'.
std::string MakeTempFolder();

// Runs tests/online/score_server.py on 127.0.0.1 with a free port. The server logs every decoded query and stops
// when this object closes its standard input.
class LoopbackScoreServer {
public:
    LoopbackScoreServer() = default;
    ~LoopbackScoreServer();
    LoopbackScoreServer(const LoopbackScoreServer &) = delete;
    LoopbackScoreServer &operator=(const LoopbackScoreServer &) = delete;

    bool Start();
    // "http://127.0.0.1:<port>/<mode>": the base address that selects how the server answers.
    std::string BaseAddress(const std::string &mode) const;
    // The decoded queries so far, each "<mode> <query>".
    std::vector<std::string> Log() const;

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
    std::string m_logPath;
};

} // namespace OnlineTest
