// Recordings outlive the build that made them: a live session recorded by an
// earlier tqplayer (under Xvfb, typed and clicked with xdotool), stored with
// the trace that its live run printed, must replay to that trace, line for
// line. A change to the input manager's rules or to the scripted device that
// would make old recordings replay otherwise shows here; such a change needs
// a format version in the recording, which says why an old file reads
// differently.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

std::string Recorded(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/tests/live/recorded/" + name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The standard output of a plain run, and its exit code.
std::string Replay(const std::string& recording, int& exitCode) {
  const std::string command =
      std::string("'") + TQ_PLAYER_PATH + "' '" + TQ_PLUGIN_PATH + "' '" + recording + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  exitCode = WEXITSTATUS(pclose(pipe));
  return out;
}

struct RecordedCase {
  const char* name;  // the stem of the .yaml and its .trace
  int exitCode;      // what the replay's expectations give
};

void PrintTo(const RecordedCase& c, std::ostream* os) {
  *os << c.name << ".yaml, replay exits " << c.exitCode;
}

class RecordedSession : public ::testing::TestWithParam<RecordedCase> {};

TEST_P(RecordedSession, ReplaysToItsLiveTrace) {
  const RecordedCase& c = GetParam();
  int exitCode = -1;
  const std::string trace = Replay(Recorded(std::string(c.name) + ".yaml"), exitCode);
  EXPECT_EQ(exitCode, c.exitCode);
  const std::string live = ReadFile(Recorded(std::string(c.name) + ".trace"));
  ASSERT_FALSE(live.empty());
  EXPECT_EQ(trace, live);
}

// keys_text_mouse: typed, held, pointed, clicked and turned under Xvfb.
// virtual_joystick: SDL's virtual joystick moved, pressed and unplugged; one
// of its expectations fails on purpose, in the replay as it did live.
INSTANTIATE_TEST_SUITE_P(Recordings, RecordedSession,
                         ::testing::Values(RecordedCase{"keys_text_mouse", 0},
                                           RecordedCase{"virtual_joystick", 1}),
                         [](const ::testing::TestParamInfo<RecordedCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
