#pragma once
// What the fault tests need of the system: folder snapshots, runs as another user, and
// mot2hex as a separate process.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/run_helper.h"

namespace talvane_test {

// Every name under a folder with its kind and, for a file, its content; links not followed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// The message of a run made by a user without special rights: root passes every
// permission check, so root runs it in a child process that drops to "nobody".
// Returns false when the rights cannot be dropped.
bool run_unprivileged(Mode mode, const std::string& src, const std::string& dst,
                      std::string& message);

// Starts mot2hex; standard output goes to `out_fd` (-1: /dev/null), standard error to the
// file `err`; SIGHUP, SIGINT, SIGQUIT and SIGTERM at their default. Returns the process id,
// or -1.
pid_t spawn_mot2hex(const std::vector<std::string>& args, int out_fd = -1,
                    const std::string& err = "/dev/null");
// Waits for the process: its exit status, or 128 + N when signal N ended it.
int wait_status(pid_t pid);
// Runs mot2hex with its output thrown away; returns its exit status.
int run_mot2hex(const std::vector<std::string>& args);
// mot2hex's arguments for a run in `mode`.
std::vector<std::string> args_for(Mode mode, const std::string& src, const std::string& dst);

// True when one of the process's open files lies in the folder.
bool has_file_open_in(pid_t pid, const std::filesystem::path& folder);
// Waits until the process has a file open in the folder; false when it ended first.
bool wait_for_file_open_in(pid_t pid, const std::filesystem::path& folder);
bool write_all(int fd, const std::string& text);

}  // namespace talvane_test
