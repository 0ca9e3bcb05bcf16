// The built `tessaline` program run as a separate process (no shell): its arguments, standard
// input from a file, stdout and stderr into files of a scratch folder, optionally a file-size
// limit; started and waited for in one call, or started now and stopped by a signal later.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render_fixture.h"

extern char** environ;

struct Process {
    int status = -1;  // exit status; -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out, err;
};

struct ProgramOptions {
    std::vector<std::string> extra_env;  // "NAME=value"
    std::string stdin_path;              // empty: /dev/null
    long file_size_limit = -1;           // RLIMIT_FSIZE in bytes (SIGXFSZ ignored); -1: none
};

inline std::string tessaline_program() {
    return std::string(TESSALINE_TEST_BIN_DIR) + "/tessaline";
}

// A started program; finish() waits for it and reads what it printed.
class RunningProgram {
  public:
    RunningProgram(const ScratchFolder& scratch, const std::vector<std::string>& args,
                   const ProgramOptions& options = {}) {
        static int runs = 0;
        const std::string tag = std::to_string(++runs);
        out_path_ = scratch.file("stdout" + tag);
        err_path_ = scratch.file("stderr" + tag);
        std::vector<std::string> argv_text = {tessaline_program()};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            env_text.emplace_back(*e);
        env_text.insert(env_text.end(), options.extra_env.begin(), options.extra_env.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string in_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path;

        pid_ = fork();
        if (pid_ == 0) {  // only async-signal-safe calls until exec
            const int in = open(in_path.c_str(), O_RDONLY);
            const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) _exit(126);
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            if (options.file_size_limit >= 0) {
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
                struct rlimit limit {};
                limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        EXPECT_GT(pid_, 0) << std::strerror(errno);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid_ > 0 && !finished_) {
            kill(pid_, SIGKILL);
            finish();
        }
    }

    pid_t pid() const { return pid_; }
    // What it has written to stderr so far.
    std::string err_so_far() const { return read_bytes(err_path_); }
    // Whether it is still running (without waiting).
    bool running() {
        if (pid_ <= 0 || finished_) return false;
        return waitpid(pid_, &wait_status_, WNOHANG) == 0 ? true : (reaped_ = true, false);
    }
    Process finish() {
        Process p;
        if (pid_ <= 0) return p;
        if (!reaped_) waitpid(pid_, &wait_status_, 0);
        reaped_ = finished_ = true;
        if (WIFEXITED(wait_status_)) p.status = WEXITSTATUS(wait_status_);
        if (WIFSIGNALED(wait_status_)) p.signal = WTERMSIG(wait_status_);
        p.out = read_bytes(out_path_);
        p.err = read_bytes(err_path_);
        return p;
    }

  private:
    pid_t pid_ = -1;
    int wait_status_ = 0;
    bool reaped_ = false, finished_ = false;
    std::string out_path_, err_path_;
};

// Runs the program to its end.
inline Process run_program(const ScratchFolder& scratch, const std::vector<std::string>& args,
                           const ProgramOptions& options = {}) {
    RunningProgram running(scratch, args, options);
    return running.finish();
}

inline size_t line_count(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}
