#pragma once
// SIGINT and SIGTERM as events of the loop: the signals are blocked and read
// from a descriptor, so that a command ends between two events (listen
// between two arrivals, forward between two requests) or between two parts of
// its input (csv, report, archive export).

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace orv::cli {

class StopSignals {
  public:
    StopSignals() {
        sigemptyset(&mask_);
        sigaddset(&mask_, SIGINT);
        sigaddset(&mask_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mask_, &previous_);
        fd_ = signalfd(-1, &mask_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~StopSignals() {
        if (fd_ >= 0) ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int Fd() const { return fd_; }
    // Reads the pending signal; its number, or 0.
    int Take() {
        signalfd_siginfo info{};
        return ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)
                   ? static_cast<int>(info.ssi_signo)
                   : 0;
    }

    // Whether a signal has come, read without waiting; the first one is kept.
    bool Check() {
        if (received_ == 0) received_ = Take();
        return received_ != 0;
    }
    // The signal Check has seen, or 0.
    int Received() const { return received_; }
    // Waits until fd can be read (or is at its end or failed), or a signal
    // comes; false when a signal came.
    bool WaitReadable(int fd) {
        if (Check()) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {fd_, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, fd_ >= 0 ? 2 : 1, -1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return true; // the read that follows says why
            if (fds[1].revents != 0 && Check()) return false;
            if (fds[0].revents != 0) return true;
        }
    }

  private:
    sigset_t mask_{};
    sigset_t previous_{};
    int fd_ = -1;
    int received_ = 0;
};

} // namespace orv::cli
