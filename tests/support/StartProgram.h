// Starts a program under test as a child process: in a working folder of the test's choice, with its error stream
// (and, when asked, its output) in a file, extra arguments, and an environment changed from the test's own. The
// defaults are those of every headless run: SDL's offscreen video driver, OpenAL's null driver, no Wayland display,
// and under the sanitizers no leak report (the GL driver that SDL unloads when the window closes leaves its own
// allocations behind in a module that is gone by exit; the game's memory is checked in process by the other tests).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace TestProgram {

struct Start {
    std::string program;
    std::string work = "/";
    std::string errorLog;  // empty: the test's own error stream
    std::string outputLog; // empty: the test's own output
    std::vector<std::string> arguments;
    // Set on top of the defaults, in order; an empty value removes the variable.
    std::vector<std::pair<std::string, std::string>> environment;
    // A program started by root meets file permissions as any other user does: it runs without the capabilities
    // that pass over them (the tests run as root in CI).
    bool asPermissionsSay = false;
};

// The child's process id, or -1 when it could not be made. A child that cannot change to the folder, open a log or
// run the program ends with 120, 122 or 121, and one that cannot give up its capabilities with 123.
inline pid_t StartProgram(const Start &start) {
    // Everything the child needs is made before the fork: between fork and exec a child of a threaded process may
    // only make async-signal-safe calls, and building a string allocates.
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    const std::string asan = variables.count("ASAN_OPTIONS") ? variables["ASAN_OPTIONS"] : "";
    std::vector<std::pair<std::string, std::string>> changes = {{"SDL_VIDEODRIVER", "offscreen"},
                                                                {"ALSOFT_DRIVERS", "null"},
                                                                {"WAYLAND_DISPLAY", ""},
                                                                {"ASAN_OPTIONS", asan + ":detect_leaks=0"}};
    changes.insert(changes.end(), start.environment.begin(), start.environment.end());
    for (const auto &change : changes) {
        if (change.second.empty())
            variables.erase(change.first);
        else
            variables[change.first] = change.second;
    }
    std::vector<std::string> environmentText;
    for (const auto &variable : variables)
        environmentText.push_back(variable.first + "=" + variable.second);
    std::vector<char *> environmentPointers;
    for (std::string &text : environmentText)
        environmentPointers.push_back(&text[0]);
    environmentPointers.push_back(nullptr);
    std::vector<std::string> argumentText = {start.program};
    argumentText.insert(argumentText.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char *> argumentPointers;
    for (std::string &text : argumentText)
        argumentPointers.push_back(&text[0]);
    argumentPointers.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(start.work.c_str()) != 0)
        _exit(120);
    const std::pair<const std::string *, int> logs[] = {{&start.errorLog, 2}, {&start.outputLog, 1}};
    for (const auto &log : logs) {
        if (log.first->empty())
            continue;
        const int fd = open(log.first->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(fd, log.second) < 0)
            _exit(122);
    }
    // Dropped from the bounding set, they stay away after exec, which would give root all its capabilities back.
    if (start.asPermissionsSay && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 || prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0))
        _exit(123);
    execve(start.program.c_str(), argumentPointers.data(), environmentPointers.data());
    _exit(121);
}

} // namespace TestProgram
