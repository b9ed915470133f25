// The run's files checked before anything runs (see output_paths.h).
#include "player/output/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "player/output/checked_io.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string Reason(int error) { return std::strerror(error); }

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// No write permission for anyone: refused also to a user the system lets
// write anywhere.
bool ReadOnly(const struct stat& info) { return (info.st_mode & 0222) == 0; }

// A file as a run's files are told apart: by device and inode where it
// exists, by its resolved, normalised path where it does not yet.
struct FileId {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;

  bool operator==(const FileId& other) const {
    if (exists != other.exists) return false;
    return exists ? device == other.device && inode == other.inode : path == other.path;
  }
};

FileId IdOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return {true, info.st_dev, info.st_ino, ""};
  std::error_code ignored;
  const fs::path absolute = fs::absolute(ReplacedPath(path), ignored);
  return {false, 0, 0, fs::weakly_canonical(absolute, ignored).lexically_normal().string()};
}

// The standard stream on fd, when it goes to a regular file: a run writes
// there too.
std::optional<FileId> StreamId(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{true, info.st_dev, info.st_ino, ""};
}

// Empty when a file may be made at path: its directory (where the temporary
// file goes and the rename happens) exists and may be written.
std::string DirectoryProblem(const std::string& path) {
  fs::path dir = fs::path(ReplacedPath(path)).parent_path();
  if (dir.empty()) dir = ".";
  const std::string named = "its directory " + Quoted(dir.string());
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    if (errno == ENOENT) return named + " does not exist";
    if (errno == ENOTDIR) return named + " is not a directory";
    return named + " cannot be reached: " + Reason(errno);
  }
  if (!S_ISDIR(info.st_mode)) return named + " is not a directory";
  if (ReadOnly(info)) return named + " is read-only (mode " + Mode(info.st_mode) + ")";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return named + " is not writable: " + Reason(errno);
  return "";
}

// Empty when an output may be written at path.
std::string WriteProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return "cannot be written: " + Reason(errno);
    return DirectoryProblem(path);
  }
  if (S_ISDIR(info.st_mode)) return "a directory, not a file";
  if (!S_ISREG(info.st_mode)) {
    // A device or a pipe is written in place.
    return ::access(path.c_str(), W_OK) == 0 ? "" : "cannot be written: " + Reason(errno);
  }
  if (ReadOnly(info)) return "the file is read-only (mode " + Mode(info.st_mode) + ")";
  if (::access(path.c_str(), W_OK) != 0) return "the file is not writable: " + Reason(errno);
  return DirectoryProblem(path);
}

std::string Kind(const struct stat& info) {
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISFIFO(info.st_mode)) return "a pipe";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a file";
}

}  // namespace

std::string CheckRunFiles(const std::vector<RunInput>& inputs,
                          const std::vector<RunOutput>& outputs) {
  struct Named {
    std::string name;  // as a message names it
    FileId id;
  };
  std::vector<Named> read;
  read.reserve(inputs.size());
  for (const RunInput& input : inputs) {
    read.push_back({input.what + " " + Quoted(input.path), IdOf(input.path)});
  }
  std::vector<Named> streams;
  for (const auto& [fd, name] : {std::pair{STDOUT_FILENO, "the standard output"},
                                 std::pair{STDERR_FILENO, "the standard error"}}) {
    if (const auto id = StreamId(fd)) streams.push_back({name, *id});
  }
  for (const Named& stream : streams) {
    for (const Named& input : read) {
      if (stream.id == input.id) return stream.name + ": the same file as " + input.name;
    }
  }
  std::vector<Named> written = streams;
  for (const RunOutput& output : outputs) {
    const std::string refused = output.option + " " + Quoted(output.path) + ": ";
    if (output.path.empty()) return refused + "an empty path";
    const FileId id = IdOf(output.path);
    for (const Named& other : read) {
      if (id == other.id) return refused + "the same file as " + other.name;
    }
    for (const Named& other : written) {
      if (id == other.id) return refused + "the same file as " + other.name;
    }
    if (const std::string problem = WriteProblem(output.path); !problem.empty()) {
      return refused + problem;
    }
    written.push_back({output.option + " " + Quoted(output.path), id});
  }
  return "";
}

std::string CheckStoredTrace(const std::string& option, const std::string& path,
                             size_t limitBytes) {
  const std::string refused = option + " " + Quoted(path) + ": ";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return refused + "cannot read the stored trace: " + Reason(errno);
  }
  if (S_ISDIR(info.st_mode)) return refused + "a directory, not a file";
  if (!S_ISREG(info.st_mode)) return refused + "not a regular file (" + Kind(info) + ")";
  if (static_cast<unsigned long long>(info.st_size) > limitBytes) {
    return refused + "the stored trace is larger than the limit of " +
           std::to_string(limitBytes >> 20) + " MiB (--max-scenario-mb raises it)";
  }
  if (::access(path.c_str(), R_OK) != 0) {
    return refused + "cannot read the stored trace: " + Reason(errno);
  }
  return "";
}
