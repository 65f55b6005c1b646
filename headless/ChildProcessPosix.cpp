/*
 * Starts the child with posix_spawnp, whose file actions put one end of a data pipe on the child's
 * standard input or output, /dev/null on the other of the two, and the write end of an error pipe
 * on its standard error. The parent keeps only its own ends in Impl and drains the error pipe on a
 * thread into a ChildErrorStream. Reads and writes loop until the count is met, retrying on EINTR.
 * Wait reaps the child and joins that thread; the destructor and Abort both go through it, and the
 * waited flag makes later calls return the stored status.
 */
#include "headless/ChildProcess.h"
#include "headless/ChildErrorStream.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace vrk::headless {

struct ChildProcess::Impl {
    pid_t pid = -1;
    int in = -1;   // our write end of the child's stdin
    int out = -1;  // our read end of the child's stdout
    int err = -1;
    std::thread errorReader;
    ChildErrorStream errors;
    bool waited = false;
    int status = -1;

    void CloseFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

namespace {

struct PipePair {
    int fd[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of the child; the copies the file actions make
    // with dup2 onto 0, 1 and 2 do not carry the flag, so only those survive exec.
    bool Open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void Close() {
        for (int& f : fd)
            if (f >= 0) ::close(f), f = -1;
    }
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, Pipes pipes, std::string* error,
                                                  bool* notFound, ErrorLineObserver onErrorLine) {
    if (notFound) *notFound = false;
    if (argv.empty()) {
        *error = "no program to start";
        return nullptr;
    }
    // A writer whose child died must see EPIPE, not be killed by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    PipePair data, err;
    if (!data.Open() || !err.Open()) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        data.Close();
        err.Close();
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes == Pipes::StdoutOnly) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, data.fd[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, data.fd[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns an error number instead of setting errno, which is why rc, not errno,
    // feeds strerror and the ENOENT test.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        data.Close();
        err.Close();
        if (notFound) *notFound = rc == ENOENT;
        *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    // The parent drops the child's ends of both pipes; while it held a write end, its own reads of
    // that pipe would never see end of stream.
    if (pipes == Pipes::StdoutOnly) {
        impl->out = data.fd[0];
        ::close(data.fd[1]);
    } else {
        impl->in = data.fd[1];
        ::close(data.fd[0]);
    }
    ::close(err.fd[1]);
    impl->err = err.fd[0];
    // The observer is set before the reader thread exists, so even the child's first line reaches
    // it.
    impl->errors.Observe(std::move(onErrorLine));
    Impl* raw = impl.get();
    // The thread holds a raw pointer into Impl; this stays valid because Impl lives on the heap
    // and Wait joins the thread before Impl can be destroyed.
    impl->errorReader = std::thread([raw] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(raw->err, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            raw->errors.Append(buffer, static_cast<size_t>(n));
        }
        raw->errors.End();
    });
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Wait is needed here: a still-joinable std::thread in Impl would call std::terminate when
// destroyed.
ChildProcess::~ChildProcess() {
    impl_->CloseFd(impl_->in);
    impl_->CloseFd(impl_->out);
    Wait();
}

bool ChildProcess::ReadExactly(uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(impl_->out, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero from read means the writer closed its end, so fewer than size bytes will ever
        // arrive.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ChildProcess::ReadAll() {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(impl_->out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

bool ChildProcess::WriteAll(const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(impl_->in, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::CloseInput() { impl_->CloseFd(impl_->in); }

int ChildProcess::Wait() {
    if (!impl_->waited) {
        // Nothing more is read or written: a child blocked on a full pipe must see it closed.
        impl_->CloseFd(impl_->in);
        impl_->CloseFd(impl_->out);
        int status = 0;
        pid_t r;
        do r = ::waitpid(impl_->pid, &status, 0);
        while (r < 0 && errno == EINTR);
        // A child ended by a signal, as after Abort's SIGKILL, or a failed waitpid gives -1.
        impl_->status = (r == impl_->pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
        impl_->waited = true;
        // The reader stops once the error pipe reaches end of stream, so joining after the reap
        // makes ErrorText complete.
        if (impl_->errorReader.joinable()) impl_->errorReader.join();
        impl_->CloseFd(impl_->err);
        impl_->CloseFd(impl_->out);
    }
    return impl_->status;
}

void ChildProcess::Abort() {
    if (!impl_->waited) ::kill(impl_->pid, SIGKILL);
    Wait();
}

std::string ChildProcess::ErrorText() const {
    return impl_->errors.Tail();
}

}  // namespace vrk::headless
