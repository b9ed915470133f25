// The built tqplayer run as a user runs it: through the shell, with its exit
// code and its output (stdout and stderr together, unless asked otherwise).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
// stdoutTo: a file or device for the program's standard output
// ("/dev/full"); the output is then its standard error alone.
inline PlayerRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                            bool withStderr = true, const std::string& stdoutTo = "") {
  std::string command = ShellQuote(program);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  command += withStderr ? " 2>&1" : " 2>/dev/null";
  if (!stdoutTo.empty()) command += " >" + ShellQuote(stdoutTo);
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

inline PlayerRun RunPlayer(const std::vector<std::string>& args, bool withStderr = true,
                           const std::string& stdoutTo = "") {
  return RunProgram(TQ_PLAYER_PATH, args, withStderr, stdoutTo);
}

// A file in the temporary directory with this text (none: not made yet),
// removed with the object. suffix: ".yaml", ".trace", ".html", ...
class TempFile {
 public:
  explicit TempFile(const std::string& text, const std::string& suffix = ".yaml") {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() / ("tqplayer_test_" + std::to_string(getpid()) +
                                                      "_file" + std::to_string(serial++) + suffix);
    if (!text.empty()) std::ofstream(path_) << text;
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};
