// Headless Chromium (see headless_browser.h).
#include "support/headless_browser.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/player_process.h"
#include "support/x_server.h"

namespace fs = std::filesystem;

// A path from the environment is returned as given, without a check that it exists. The shell's
// answer ends in a newline, which must go, since Run quotes the path and would make it part of the
// program name.
std::string HeadlessBrowser::Find() {
  if (const char* given = std::getenv("TQ_CHROMIUM"); given && *given) return given;
  std::string path;
  if (RunShell("command -v chromium", &path) != 0) return "";
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  return path;
}

HeadlessBrowser::HeadlessBrowser(std::string program) : program_(std::move(program)) {
  // mkdtemp replaces the X's in place, so pattern then holds the real path; on failure profiles_
  // stays empty and the destructor removes nothing.
  std::string pattern = (fs::temp_directory_path() / "tq-chromium-XXXXXX").string();
  if (mkdtemp(pattern.data())) profiles_ = pattern;
}

HeadlessBrowser::~HeadlessBrowser() {
  std::error_code ignored;
  if (!profiles_.empty()) fs::remove_all(profiles_, ignored);
}

std::string HeadlessBrowser::Url(const std::string& file, const std::string& fragment) {
  return "file://" + fs::absolute(file).string() + (fragment.empty() ? "" : "#" + fragment);
}

bool HeadlessBrowser::Run(const std::string& options, const std::string& url, int seconds,
                          std::string& out) {
  const std::string profile = profiles_ + "/profile" + std::to_string(runs_++);
  // timeout ends the browser after the given seconds and kills it 5 seconds later if it is still
  // there, so 30 means about 35 at worst. options goes in unquoted, as several words, so callers
  // quote any path inside it.
  std::string command = "timeout --kill-after=5 " + std::to_string(seconds) + " " +
                        ShellQuote(program_) +
                        " --headless --disable-gpu --disable-quic --no-first-run"
                        " --disable-background-networking --disable-component-update"
                        " --disable-sync --disable-dev-shm-usage --user-data-dir=" +
                        ShellQuote(profile);
  if (geteuid() == 0) command += " --no-sandbox";
  command += " " + options + " " + ShellQuote(url);
  // Kept beside the profile, not in it, because that directory may not exist yet when the shell
  // opens the file.
  command += " 2>" + ShellQuote(profile + ".err");
  const int status = RunShell(command, &out);
  if (status != 0) {
    std::string said;
    // On failure, out holds the last 5 lines of the error file instead of the page; 124 is
    // timeout's status for time run out.
    RunShell("tail -5 " + ShellQuote(profile + ".err"), &said);
    out = "chromium exited " + std::to_string(status) + (status == 124 ? " (timed out)" : "") +
          ": " + said;
  }
  return status == 0;
}

bool HeadlessBrowser::DumpDom(const std::string& file, int seconds, std::string& dom,
                              const std::string& fragment) {
  return Run("--window-size=1400,1000 --dump-dom", Url(file, fragment), seconds, dom);
}

bool HeadlessBrowser::Screenshot(const std::string& file, const std::string& png, int width,
                                 int height, int seconds, std::string& said) {
  return Run("--window-size=" + std::to_string(width) + "," + std::to_string(height) +
                 " --screenshot=" + ShellQuote(png),
             Url(file), seconds, said);
}
