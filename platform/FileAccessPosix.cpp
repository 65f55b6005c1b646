/*
 * POSIX forms of the log's two file operations: stat for the status probe, and an open, fstat,
 * write and close sequence for the append.
 */
#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vrk::platform {

bool PathStatusReadable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// O_NOFOLLOW makes open fail on a symbolic link; fstat then refuses anything that opened but is
// not a regular file, such as a FIFO.
bool AppendToFile(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: opening a FIFO with no reader would otherwise hang the render thread.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t done = 0;
    // A short write continues from where it stopped and EINTR retries; a zero result or any other
    // error ends in failure.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    // The descriptor is closed even after a failure, and a failing close also fails the call.
    return ::close(fd) == 0 && ok;
}

}  // namespace vrk::platform
