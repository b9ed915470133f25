// A private X server for the tests that need a real window system, started
// by tests/devices/start_xvfb.sh on the first free display and stopped with
// this object, and the shell runner those tests drive xdotool with.
//
// The server lives at most its lifetime even when the test process dies
// without stopping it, so no run leaves one behind for long.
#pragma once

#include <sys/types.h>

#include <string>

// Runs a shell command; its exit status, and its standard output if asked
// (otherwise both its outputs are discarded).
int RunShell(const std::string& command, std::string* out = nullptr);

// Whether a program is on the PATH.
bool Installed(const char* program);

class XServer {
 public:
  explicit XServer(int lifetimeSeconds) : lifetimeSeconds_(lifetimeSeconds) {}
  ~XServer() { Stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // False, with the script's first line of complaint in why, when no server
  // could start.
  bool Start(std::string* why);
  // Asks the server to end, waits a little, then kills it.
  void Stop();
  // The display name, as ":97".
  const std::string& Display() const { return display_; }

 private:
  int lifetimeSeconds_;
  std::string display_;
  pid_t pid_ = -1;
};
