// One rule for every file a run writes, checked once, right after the command
// line is read and before anything is loaded, read or run:
//
// - no output is the same file as an input (the scenario, the module, the
//   stored trace of --expect-trace) or as another output, the standard output
//   and error included when they go to a file. The same file is the same
//   device and inode where it exists, and for a file not made yet the same
//   path once resolved and normalised, so that `x`, `./x` and `d/../x` are one;
// - an output can be written where it is asked: its directory exists and is
//   writable (a temporary file is made there and renamed into place, see
//   OutputFile), and a file that is there already is writable. A file or
//   directory with no write permission at all, such as mode 0444, is refused
//   whoever runs the player, as the shell's `>` refuses it to a user;
// - the stored trace is a regular file within the size limit of a scenario.
//
// Each refusal reads "OPTION 'PATH': REASON", with the path as it was given.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A file the run reads, named for messages ("the scenario", "the module").
struct RunInput {
  std::string what;
  std::string path;
};

// A file the run writes, named by its option ("--write-trace").
struct RunOutput {
  std::string option;
  std::string path;
};

// Empty when every output may be written; otherwise the first refusal.
std::string CheckRunFiles(const std::vector<RunInput>& inputs,
                          const std::vector<RunOutput>& outputs);

// Empty when path is a stored trace that can be compared with; otherwise
// the refusal, under option ("--expect-trace").
std::string CheckStoredTrace(const std::string& option, const std::string& path, size_t limitBytes);
