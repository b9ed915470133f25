/*
 * Launches an X server through a shell script and ends it by process id. Start reads the display
 * and id from the output RunShell captured. Stop signals that id and polls Gone until the process
 * exits or kStopWait runs out.
 */
#include "support/x_server.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr auto kStopWait = std::chrono::seconds(2);

// The server is not our child (the script's shell started it), so it is
// never reaped here: one that has exited may linger as a zombie.
bool Gone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  stat >> pidText >> name >> state;
  return state == "Z";
}

}  // namespace

int RunShell(const std::string& command, std::string* out) {
  FILE* pipe = popen((out ? command : command + " >/dev/null 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
    if (out) out->append(buffer, n);
  }
  const int status = pclose(pipe);
  // A shell ended by a signal has no exit status, so it reports -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const char* program) { return RunShell(std::string("command -v ") + program) == 0; }

bool XServer::Start(std::string* why) {
  std::string out;
  const int status = RunShell("TQ_XVFB_SECONDS=" + std::to_string(lifetimeSeconds_) +
                                  " " TQ_SOURCE_DIR "/tests/devices/start_xvfb.sh 2>&1",
                              &out);
  std::istringstream fields(out);
  // Expects the display first, then the id: ":97 1234" gives display_ ":97" and pid_ 1234.
  if (status != 0 || !(fields >> display_ >> pid_)) {
    *why = out.empty() ? "start_xvfb.sh failed" : out.substr(0, out.find('\n'));
    pid_ = -1;
    return false;
  }
  return true;
}

void XServer::Stop() {
  // kill treats 0 and negative ids as process groups or every process, so they must not get past
  // here.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + kStopWait;
  while (!Gone(pid_) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!Gone(pid_)) kill(pid_, SIGKILL);
  pid_ = -1;
}
