// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cli/cli_error.h"

namespace {

// --- temporary files removed on a signal ----------------------------------

// The signals are held in every thread and taken by one thread of their own
// (sigwait), which removes the files under the same lock that a file is
// created and listed, renamed or removed under. A handler run on whichever
// thread the signal lands on could come between a file's creation and its
// listing in another thread: sigprocmask holds signals for one thread only.
constexpr int kSlots = 8;
char g_paths[kSlots][PATH_MAX];
bool g_used[kSlots];
std::mutex g_slots_lock;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signals this process was not started with ignored (nohup, a
// background job of a script): a blocked signal is queued even when its
// action is to ignore it, so sigwait would take an ignored signal and end
// the program with it.
sigset_t g_removal_signals;

void choose_removal_signals() {
    sigemptyset(&g_removal_signals);
    for (int s : kSignals) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            sigaddset(&g_removal_signals, s);
        }
    }
}

// With the lock held.
void remove_listed_files() {
    for (int i = kSlots - 1; i >= 0; --i) {
        if (g_used[i]) {
            ::unlink(g_paths[i]);
            g_used[i] = false;
        }
    }
}

void remove_temporary_files_at_exit() {
    const std::lock_guard<std::mutex> lock(g_slots_lock);
    remove_listed_files();
}

// Keeps the lock: no thread lists or renames a file after the removal, and
// the process ends as the signal would have ended it.
[[noreturn]] void wait_for_a_signal() {
    int signal_number = 0;
    while (sigwait(&g_removal_signals, &signal_number) != 0) {
    }
    g_slots_lock.lock();
    remove_listed_files();
    ::signal(signal_number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal_number);
    ::_exit(128 + signal_number);
}

void release_slot(int slot) {
    if (slot >= 0) {
        g_used[slot] = false;
    }
}

std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw CliError{"output '" + path + "': " + why};
}


mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes all of `bytes` bytes; false with errno set when it cannot.
bool write_all(int fd, const char* data, size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void remove_temporary_files_on_signals() {
    // Before any other thread starts, so that every thread inherits the
    // held signals (children get their own mask when they are started).
    choose_removal_signals();
    if (!sigisemptyset(&g_removal_signals)) {
        pthread_sigmask(SIG_BLOCK, &g_removal_signals, nullptr);
        std::thread(wait_for_a_signal).detach();
    }
    // A file grown past the size limit fails its write (EFBIG) instead of
    // ending the program with the temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    // A library that ends the program itself (exit) leaves none either.
    std::atexit(remove_temporary_files_at_exit);
}

OutputTarget OutputChecks::check(const std::string& path) {
    if (path.empty()) {
        fail(path, "no file name");
    }
    if (path == "-") {
        fail(path, "writing to standard output is not supported; name a file");
    }
    OutputTarget target;
    target.path = path;
    struct stat st {};
    const uid_t user = ::geteuid();
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            fail(path, "is a symbolic link, which qel-render does not write through (name the file it points to)");
        }
        if (S_ISDIR(st.st_mode)) {
            fail(path, "is a folder");
        }
        if (!S_ISREG(st.st_mode)) {
            fail(path, "is not a regular file");
        }
        // A file of the user's own without its write permission is one the
        // user chose to keep, even where the system would let them write it.
        if (st.st_uid == user && (st.st_mode & S_IWUSR) == 0) {
            fail(path, "is read-only; not replaced (make it writable or name another output)");
        }
        if (::access(path.c_str(), W_OK) != 0) {
            fail(path, (errno == EACCES ? std::string("is not writable for you") : errno_text(errno)) +
                           "; not replaced");
        }
        target.exists = true;
        target.existing = st;
    } else if (errno != ENOENT) {
        fail(path, errno_text(errno));
    }
    const std::string folder = folder_of(path);
    if (folder != folder_) {
        folder_.clear();
        if (::stat(folder.c_str(), &folder_stat_) != 0) {
            fail(path, "folder '" + folder + "': " +
                           (errno == ENOENT ? std::string("does not exist") : errno_text(errno)));
        }
        if (!S_ISDIR(folder_stat_.st_mode)) {
            fail(path, "'" + folder + "' is not a folder");
        }
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            fail(path, "folder '" + folder + "' is not writable (" + errno_text(errno) + ")");
        }
        folder_ = folder;
    }
    // In a folder like /tmp only a file's owner (or the folder's) may
    // replace it.
    if (target.exists && (folder_stat_.st_mode & S_ISVTX) != 0 && user != 0 && target.existing.st_uid != user &&
        folder_stat_.st_uid != user) {
        fail(path, "belongs to someone else in a folder where only a file's owner may replace it; not replaced");
    }
    return target;
}

OutputTarget check_output(const std::string& path) { return OutputChecks().check(path); }

TemporaryOutput::TemporaryOutput(const OutputTarget& target) : target_(target) {
    std::string name = folder_of(target.path) + "/.qel-XXXXXX";
    if (name.size() >= PATH_MAX) {
        fail(target.path, "its folder's name is too long");
    }
    const std::lock_guard<std::mutex> lock(g_slots_lock);
    // mkostemp creates the file exclusively (O_CREAT | O_EXCL: never through
    // a link) with mode 0600.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(target.path, "cannot create a temporary file beside it (" + errno_text(errno) + ")");
    }
    path_ = name;
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        fail(target.path, "cannot write a temporary file beside it (" + errno_text(error) + ")");
    }
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i]) {
            std::memcpy(g_paths[i], path_.c_str(), path_.size() + 1);
            g_used[i] = true;
            slot_ = i;
            break;
        }
    }
}

TemporaryOutput::~TemporaryOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!path_.empty()) {
        const std::lock_guard<std::mutex> lock(g_slots_lock);
        ::unlink(path_.c_str());
        release_slot(slot_);
    }
}

// Other names of the file keep seeing it only if it is rewritten, which
// cannot be all or nothing. What can fail is made to fail before the old
// content is touched: the space the new content needs is taken first (a
// full disk or a size limit stops here), and the signals that would stop
// the copy half-way wait until it is done.
void TemporaryOutput::rewrite_in_place(int fd) {
    const std::string& out = target_.path;
    struct stat done {};
    if (::fstat(fd, &done) != 0) {
        fail(out, "cannot write (" + errno_text(errno) + ")");
    }
    const int dest = ::open(out.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat now {};
    if (dest < 0 || ::fstat(dest, &now) != 0 || now.st_ino != target_.existing.st_ino ||
        now.st_dev != target_.existing.st_dev) {
        const int error = dest < 0 ? errno : EEXIST;
        if (dest >= 0) ::close(dest);
        fail(out, "changed while it was rendered (" + errno_text(error) + "); not written");
    }
    struct rlimit size_limit {};
    int error = 0;
    if (::getrlimit(RLIMIT_FSIZE, &size_limit) == 0 && size_limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(done.st_size) > size_limit.rlim_cur) {
        error = EFBIG;
    } else if (done.st_size > now.st_size &&
               ::fallocate(dest, FALLOC_FL_KEEP_SIZE, 0, done.st_size) != 0 && errno != EOPNOTSUPP) {
        error = errno;
    }
    if (error != 0) {
        ::close(dest);
        fail(out, "cannot write (" + errno_text(error) + "); not changed");
    }
    const std::lock_guard<std::mutex> lock(g_slots_lock);
    bool ok = ::lseek(fd, 0, SEEK_SET) == 0;
    char buffer[1 << 16];
    for (ssize_t n = 0; ok && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        ok = n > 0 && write_all(dest, buffer, static_cast<size_t>(n));
    }
    ok = ok && ::ftruncate(dest, done.st_size) == 0;
    error = errno;
    if (::close(dest) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        fail(out, "could not be rewritten in place (" + errno_text(error) + "); it may be incomplete");
    }
}

void TemporaryOutput::commit() {
    const std::string& out = target_.path;
    const int fd = ::fileno(file_);
    bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int error = errno;
    // The mode of the file it replaces, or of a new file; the owner where
    // the user may set it.
    if (ok) {
        const mode_t mode = target_.exists ? (target_.existing.st_mode & 07777) : new_file_mode();
        ok = ::fchmod(fd, mode) == 0;
        error = errno;
        if (ok && target_.exists) {
            (void)::fchown(fd, target_.existing.st_uid, target_.existing.st_gid);
        }
    }
    const bool in_place = target_.exists && target_.existing.st_nlink > 1;
    if (ok && in_place) {
        rewrite_in_place(fd);
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed) {
        fail(out, "cannot write (" + errno_text(ok ? errno : error) + ")");
    }
    const std::lock_guard<std::mutex> lock(g_slots_lock);
    if (in_place) {
        ::unlink(path_.c_str());
    } else if (::rename(path_.c_str(), out.c_str()) != 0) {
        fail(out, "cannot put the finished file in place (" + errno_text(errno) + ")");
    }
    path_.clear();
    release_slot(slot_);
    slot_ = -1;
}
