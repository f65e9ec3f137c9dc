// The dialog tests' main: starts a private X server (Xvfb) and points Qt's
// xcb platform at it, runs the tests, stops the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

pid_t start_xvfb(std::string &display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test takes its server along
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-noreset", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) return -1;
  // The server writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  display = ":" + number;
  return pid;
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  std::string display;
  const pid_t server = start_xvfb(display);
  if (server < 0) {
    fprintf(stderr, "Xvfb could not be started (is the xvfb package installed?)\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XAUTHORITY");
  char runtime[] = "/tmp/stvn-xdg-XXXXXX";  // Qt wants a private runtime directory
  const bool own_runtime = mkdtemp(runtime) != nullptr;
  if (own_runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
  const int rc = RUN_ALL_TESTS();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (own_runtime) {
    const std::string cleanup = std::string("rm -rf '") + runtime + "'";
    if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", runtime);
  }
  return rc;
}
