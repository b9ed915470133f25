// The built tqplayer run as a user runs it: through the shell, with its exit
// code and its output (stdout and stderr together, unless asked otherwise).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

struct PlayerRun {
  int exitCode = -1;
  std::string output;
};

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs `program args...`; -1 as the exit code when it did not exit normally.
inline PlayerRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                            bool withStderr = true) {
  std::string command = ShellQuote(program);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += withStderr ? " 2>&1" : " 2>/dev/null";
  PlayerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline PlayerRun RunPlayer(const std::vector<std::string>& args, bool withStderr = true) {
  return RunProgram(TQ_PLAYER_PATH, args, withStderr);
}
