// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the real `nuvato` binary of this build and collects what it printed. The child inherits
// this process's environment, so a TempTree's HOME and Trash apply to it as well. Header-only:
// each command-line test is its own executable.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace nuvato::test {

struct ProcessOutput {
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The binary: $NUVATO_BINARY, else src/cli/nuvato of the build tree this test lives in.
inline std::filesystem::path nuvatoBinary() {
    if (const char* given = std::getenv("NUVATO_BINARY"); given != nullptr && *given != '\0') {
        return given;
    }
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path() / "src" / "cli" / "nuvato";
}

namespace detail {

// Everything the child needs, built before fork: after fork only async-signal-safe calls.
struct Command {
    Command(const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnvironment)
        : binary(nuvatoBinary().native()), texts(arguments) {
        auto overridden = [&extraEnvironment](std::string_view entry) {
            for (const std::string& extra : extraEnvironment) {
                const std::size_t equals = extra.find('=');
                if (entry.substr(0, equals + 1) == std::string_view(extra).substr(0, equals + 1)) {
                    return true;
                }
            }
            return false;
        };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!overridden(*entry)) {
                environment.emplace_back(*entry);
            }
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        argv.push_back(binary.data());
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        for (std::string& assignment : environment) {
            envp.push_back(assignment.data());
        }
        envp.push_back(nullptr);
    }

    [[noreturn]] void exec() {
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }

    std::string binary;
    std::vector<std::string> texts;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// Reads both descriptors until each reports end of file (or, for a terminal, an error once the
// child has closed its side). However long the child stays silent: on a loaded machine a quiet
// stretch says nothing about the end, and the test's own time limit ends a child that hangs.
inline void drain(int first, std::string& firstText, int second, std::string& secondText) {
    pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    std::string* texts[2] = {&firstText, &secondText};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

inline int exitStatus(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// stdout and stderr into pipes.
inline ProcessOutput runNuvato(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment = {}) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    detail::Command command(arguments, environment);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        command.exec();
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessOutput result;
    detail::drain(out[0], result.out, err[0], result.err);
    ::close(out[0]);
    ::close(err[0]);
    result.status = detail::exitStatus(child);
    return result;
}

// stderr (and stdin) on a pseudo-terminal, stdout into a pipe. `err` holds what the terminal
// received.
inline ProcessOutput runNuvatoOnTerminal(const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    int terminal = -1;
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    detail::Command command(arguments, {});
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        command.exec();
    }
    ::close(out[1]);
    ProcessOutput result;
    if (child < 0) {
        ::close(out[0]);
        return result;
    }
    detail::drain(out[0], result.out, terminal, result.err);
    ::close(out[0]);
    ::close(terminal);
    result.status = detail::exitStatus(child);
    return result;
}

} // namespace nuvato::test
