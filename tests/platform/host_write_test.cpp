// host::write_all through a pipe that is full while signals keep arriving:
// every byte arrives, however often a write is interrupted.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/host.h"

namespace {

void on_alarm(int) {}

TEST(HostWriteAll, WritesOnAfterInterruptedWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The alarm interrupts the writes: no SA_RESTART.
  struct sigaction action {};
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);

  const std::string text(1 << 20, 'x');
  std::string received;
  std::thread reader([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    // Long enough for the writer to fill the pipe and wait in write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char bytes[4096];
    ssize_t n;
    while ((n = read(fds[0], bytes, sizeof bytes)) > 0) {
      received.append(bytes, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  itimerval every_millisecond{{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_millisecond, nullptr);
  const bool written = platform::host::write_all(fds[1], text);
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGALRM, &previous, nullptr);

  EXPECT_TRUE(written);
  EXPECT_EQ(received.size(), text.size());
}

}  // namespace
