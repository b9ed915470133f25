// The live player end to end: the built tqplayer run with --live as a child
// process, on a private X server (start_xvfb.sh) with xdotool for the hands,
// or on SDL's display-less "dummy" video driver with virtual joysticks; then
// its recording replayed by a plain tqplayer run, whose trace must be the
// live run's, line for line.
//
// Without Xvfb or xdotool, or when no server starts, the X tests report
// themselves skipped with the reason. Every wait is bounded: a child that
// outlives its budget is killed and the test fails, so no test can hang.
//
// Children get DBUS_SESSION_BUS_ADDRESS set to a path that cannot exist:
// otherwise SDL's D-Bus use under X tries to start a session bus, and what
// it leaves behind shows as leaks under the sanitizer build.
#if TQ_HAVE_SDL

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/sdl/sdl_view.h"
#include "player/live/trace_filter.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWait = 5s;       // for one thing to show in the trace
constexpr auto kExitWait = 10s;  // for a child to end
constexpr const char* kNoBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The complete lines of a text that may still be growing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool HasLineEndingWith(const std::string& text, const std::string& tail) {
  for (const std::string& line : Lines(text)) {
    if (line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

bool HasLineStartingWith(const std::string& text, const std::string& head) {
  for (const std::string& line : Lines(text)) {
    if (line.rfind(head, 0) == 0) return true;
  }
  return false;
}

// A child process with its standard output and error in files. The
// environment is this process's, without any display, plus the given
// variables. The destructor kills a child that is still running.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env,
        const fs::path& out, const fs::path& err)
      : out_(out), err_(err) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
          name != "DBUS_SESSION_BUS_ADDRESS")
        environment.push_back(entry);
    }
    environment.emplace_back(kNoBus);
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() {
    if (pid_ > 0) Kill();
  }

  bool Started() const { return pid_ > 0; }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }

  // The exit code, or -1 when it did not end in time (it is killed then) or
  // ended by a signal.
  int Wait(Clock::duration budget = kExitWait) {
    const auto end = Clock::now() + budget;
    while (pid_ > 0 && Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    if (pid_ > 0) Kill();
    return -1;
  }

  // Waits until the standard output holds a line ending with tail.
  bool WaitForLine(const std::string& tail, Clock::duration budget = kWait) const {
    const auto end = Clock::now() + budget;
    do {
      if (HasLineEndingWith(Out(), tail)) return true;
      std::this_thread::sleep_for(10ms);
    } while (Clock::now() < end);
    return false;
  }

 private:
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  fs::path out_, err_;
  pid_t pid_ = -1;
};

std::string Fixture(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/tests/live/" + name;
}

// A scratch directory for traces and recordings, removed afterwards.
class LivePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tq-live-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::unique_ptr<Child> Start(const std::string& name, const std::vector<std::string>& args,
                               const std::vector<std::string>& env) {
    std::vector<std::string> argv = {TQ_PLAYER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Child>(argv, env, dir_ / (name + ".out"), dir_ / (name + ".err"));
  }

  // Replays a recording with a plain run and checks that its trace is the
  // live one; expectedExit is what the replay's expectations give.
  void ExpectReplayMatches(const std::string& liveTrace, int expectedExit) {
    auto replay = Start("replay", {TQ_PLUGIN_PATH, Recording()}, {});
    ASSERT_TRUE(replay->Started());
    EXPECT_EQ(replay->Wait(), expectedExit) << replay->Err();
    const std::vector<std::string> live = Lines(liveTrace), replayed = Lines(replay->Out());
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(replayed, live) << "the recording:\n" << ReadFile(Recording());
  }

  std::string Recording() const { return (dir_ / "recording.yaml").string(); }

  fs::path dir_;
};

// --- Without a display ------------------------------------------------------

// As a user meets it: no display at all, or one that names no server, and
// no driver forced (SDL would fall back to one that shows nothing). Without
// --frames the run would never end, so the bounded wait catches that too.
TEST_F(LivePlayer, WithoutADisplayStopsWithAClearMessage) {
  const std::vector<std::string> cases[] = {{}, {"DISPLAY=:7919"}, {"SDL_VIDEODRIVER=x11"}};
  for (const auto& env : cases) {
    SCOPED_TRACE(env.empty() ? "no DISPLAY" : env.front());
    auto player = Start(
        "live",
        {"--live", "--record", Recording(), TQ_PLUGIN_PATH, Fixture("keys_text_mouse.yaml")}, env);
    ASSERT_TRUE(player->Started());
    EXPECT_EQ(player->Wait(), 2);
    // The message is a line of its own (libraries may print theirs before it).
    EXPECT_TRUE(HasLineStartingWith(player->Err(), "tqplayer: no display: ")) << player->Err();
    EXPECT_EQ(player->Out(), "") << "nothing runs without a window";
    EXPECT_FALSE(fs::exists(Recording())) << "no recording of a session that never started";
  }
}

TEST_F(LivePlayer, LiveOptionsNeedLive) {
  const std::vector<std::string> cases[] = {
      {"--frames", "5"}, {"--record", "x.yaml"}, {"--title", "t"}, {"--virtual-joysticks"}};
  for (const auto& options : cases) {
    SCOPED_TRACE(options.front());
    std::vector<std::string> args = options;
    args.emplace_back(TQ_PLUGIN_PATH);
    args.push_back(Fixture("keys_text_mouse.yaml"));
    auto player = Start("plain", args, {});
    EXPECT_EQ(player->Wait(), 2) << player->Err();
    EXPECT_NE(player->Err().find("--live"), std::string::npos) << player->Err();
  }
}

// An expectation may carry the line that failures name; a recording uses it
// to report the lines of the scenario it came from.
TEST_F(LivePlayer, ExpectationLineIsTheOneReported) {
  const fs::path scenario = dir_ / "line.yaml";
  std::ofstream(scenario) << "instances:\n  - {name: k, block: Key Event}\n"
                             "frames:\n  - frame: 1\n    expect:\n"
                             "      - {fired: k.Pressed, line: 99}\n";
  auto player = Start("plain", {TQ_PLUGIN_PATH, scenario.string()}, {});
  EXPECT_EQ(player->Wait(), 1) << player->Err();
  EXPECT_TRUE(
      HasLineEndingWith(player->Out(), "(line 99): expected fired \"Pressed\", came not fired"))
      << player->Out();

  std::ofstream(scenario) << "instances:\n  - {name: k, block: Key Event}\n"
                             "frames:\n  - frame: 1\n    expect:\n"
                             "      - {fired: k.Pressed, line: 0}\n";
  auto bad = Start("bad", {TQ_PLUGIN_PATH, scenario.string()}, {});
  EXPECT_EQ(bad->Wait(), 2);
  EXPECT_NE(bad->Err().find("line number"), std::string::npos) << bad->Err();
}

// The virtual joystick is a real SDL joystick: its axes, hat and buttons go
// through SDL and the live device to the Joystick Waiter, and unplugging it
// leaves a joystick that reads as not attached, with the run going on.
TEST_F(LivePlayer, VirtualJoystickReachesTheJoystickWaiter) {
  auto player = Start("live",
                      {"--live", "--virtual-joysticks", "--frames", "16", "--record", Recording(),
                       TQ_PLUGIN_PATH, Fixture("virtual_joystick.yaml")},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_EQ(player->Wait(), 0) << "a live run exits 0 whatever its expectations say\n"
                               << player->Err();
  const std::string trace = player->Out();
  for (const char* output : {"Axis X Moved", "Axis Y Moved", "Point Of View Moved",
                             "Point Of View Centered", "Button 1 Pressed", "Button 3 Pressed"}) {
    EXPECT_TRUE(HasLineEndingWith(trace, "stick  fired \"" + std::string(output) + "\""))
        << output << "\n"
        << trace;
  }
  EXPECT_TRUE(HasLineEndingWith(trace, "wrote \"Point Of View\" = 90")) << trace;
  EXPECT_TRUE(HasLineEndingWith(trace, "stick  console \"Joystick not attached\"")) << trace;
  EXPECT_TRUE(HasLineEndingWith(trace, "frame 16  stick  result BR_GENERIC_ERROR (0xA000)"))
      << "the run goes on after the unplugging\n"
      << trace;
  EXPECT_NE(player->Err().find("unplugged"), std::string::npos) << player->Err();
  EXPECT_TRUE(HasLineEndingWith(trace, "expectations: 1 passed, 1 failed")) << trace;

  // The replay fails the same expectation, under the same line, and exits 1.
  ExpectReplayMatches(trace, 1);
}

TEST_F(LivePlayer, SigtermEndsTheRunCleanly) {
  auto player = Start(
      "live", {"--live", "--record", Recording(), TQ_PLUGIN_PATH, Fixture("keys_text_mouse.yaml")},
      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_TRUE(player->WaitForLine("mouse  activated \"On\" by host")) << player->Err();
  std::this_thread::sleep_for(100ms);
  player->Signal(SIGTERM);
  EXPECT_EQ(player->Wait(), 0) << player->Err();
  const std::string trace = player->Out();
  EXPECT_EQ(Lines(trace).back(), "expectations: 0 passed, 0 failed") << trace;
  ExpectReplayMatches(trace, 0);
}

// The live run's trace, stored with --write-trace, is what its recording
// must replay to: --expect-trace says so, and exits 0 although the run
// fails an expectation (the stored trace fails it the same way).
TEST_F(LivePlayer, RecordingReplaysAgainstTheStoredTraceOfItsLiveRun) {
  const std::string stored = (dir_ / "live.trace").string();
  auto player = Start("live",
                      {"--live", "--virtual-joysticks", "--frames", "16", "--record", Recording(),
                       "--write-trace", stored, TQ_PLUGIN_PATH, Fixture("virtual_joystick.yaml")},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_EQ(player->Wait(), 0) << player->Err();
  EXPECT_EQ(ReadFile(stored), player->Out());
  auto replay = Start("replay", {"--expect-trace", stored, TQ_PLUGIN_PATH, Recording()}, {});
  ASSERT_TRUE(replay->Started());
  EXPECT_EQ(replay->Wait(), 0) << replay->Out() << replay->Err();
  EXPECT_EQ(replay->Out().rfind("trace matches " + stored, 0), 0u) << replay->Out();
}

// A session of two modules' blocks (the twelve and the tests' Hold Timer)
// replays with the same modules to the same trace; without the second
// module its recording names the block it lacks.
TEST_F(LivePlayer, RecordingOfTwoModulesReplaysWithTheSameModules) {
  const std::string scenario =
      std::string(TQ_SOURCE_DIR) + "/tests/player/modules/key_and_hold.yaml";
  auto player = Start("live",
                      {"--live", "--frames", "4", "--record", Recording(), TQ_PLUGIN_PATH,
                       TQ_SECOND_MODULE_PATH, scenario},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_EQ(player->Wait(), 0) << player->Err();
  const std::string trace = player->Out();
  EXPECT_TRUE(HasLineEndingWith(trace, "frame 1  hold  wrote \"Held Frames\" = 0")) << trace;
  EXPECT_TRUE(HasLineEndingWith(trace, "frame 1  jump  wrote \"Key State\" = FALSE")) << trace;

  auto replay = Start("replay", {TQ_PLUGIN_PATH, TQ_SECOND_MODULE_PATH, Recording()}, {});
  ASSERT_TRUE(replay->Started());
  EXPECT_EQ(replay->Wait(), 1) << "no key came, as in the live run\n" << replay->Err();
  EXPECT_EQ(Lines(replay->Out()), Lines(trace)) << "the recording:\n" << ReadFile(Recording());

  auto alone = Start("alone", {TQ_PLUGIN_PATH, Recording()}, {});
  ASSERT_TRUE(alone->Started());
  EXPECT_EQ(alone->Wait(), 2);
  EXPECT_NE(alone->Err().find("unknown block 'Hold Timer'"), std::string::npos) << alone->Err();
  EXPECT_EQ(alone->Out(), "");
}

// Expectations judged over a range (at_least_once, never) are judged once,
// at the range's last frame, and the recording, which writes an entry per
// frame, must have its replay judge them so too: the same passes, the same
// failure under the same line, or, for a run that ends inside the range, no
// judgement at all. aim fires Out once when activated.
class LiveRangeExpectations : public LivePlayer, public ::testing::WithParamInterface<int> {};

TEST_P(LiveRangeExpectations, ReplayJudgesThemOverTheRangeAsLive) {
  const fs::path scenario = dir_ / "ranges.yaml";
  std::ofstream(scenario) << "instances:\n  - {name: aim, block: Get Mouse Displacement}\n"
                             "frames:\n"
                             "  - frames: 1-4\n"
                             "    do: [activate: aim.In]\n"
                             "    expect:\n"
                             "      - {fired: aim.Out, over_frames: at_least_once}\n"
                             "      - {fired: {output: aim.Out, count: 2}, over_frames: never}\n"
                             "  - frames: 5-7\n"
                             "    expect:\n"
                             "      - {fired: aim.Out, over_frames: never}\n"
                             "      - {fired: aim.Out, over_frames: at_least_once,\n"
                             "         name: fails on purpose}\n"
                             "      - not_fired: aim.Out\n";
  const int frames = GetParam();
  auto player = Start("live",
                      {"--live", "--frames", std::to_string(frames), "--record", Recording(),
                       TQ_PLUGIN_PATH, scenario.string()},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_EQ(player->Wait(), 0) << player->Err();
  const std::string trace = player->Out();
  if (frames == 7) {
    EXPECT_TRUE(HasLineEndingWith(trace, "expectations: 6 passed, 1 failed")) << trace;
    EXPECT_NE(trace.find("(line 12): expected at least once in frames 5-7"), std::string::npos)
        << trace;
  } else {
    EXPECT_TRUE(HasLineEndingWith(trace, "expectations: 0 passed, 0 failed")) << trace;
  }
  ExpectReplayMatches(trace, frames == 7 ? 1 : 0);
}

// The whole run, and one that ends inside the first range.
INSTANTIATE_TEST_SUITE_P(Runs, LiveRangeExpectations, ::testing::Values(7, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "frames_" + std::to_string(info.param);
                         });

// --report with --live: the page of the live session, built from the same
// events as its trace, with the live joystick's axes among its values.
TEST_F(LivePlayer, ReportOfALiveRunHoldsItsEventsAndDevices) {
  const std::string report = (dir_ / "live.html").string();
  auto player = Start("live",
                      {"--live", "--virtual-joysticks", "--frames", "16", "--report", report,
                       TQ_PLUGIN_PATH, Fixture("virtual_joystick.yaml")},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_EQ(player->Wait(), 0) << player->Err();
  const std::string page = ReadFile(report);
  EXPECT_NE(page.find("<g class=\"instance\" data-instance=\"stick\" "
                      "data-block=\"Joystick Waiter\""),
            std::string::npos);
  for (const char* part : {"\"live\":true", "\"frames\":16", "\"failed\":1",
                           "\"p\":\"joystick 0 x\"", "\"Axis X Moved\""}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// --- Nothing lost ------------------------------------------------------------

// The files of a directory whose names start with prefix.
std::vector<std::string> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) found.push_back(entry.path().string());
  }
  return found;
}

TEST_F(LivePlayer, RecordingOverItsOwnScenarioIsRefused) {
  const fs::path scenario = dir_ / "scenario.yaml";
  fs::copy_file(Fixture("keys_text_mouse.yaml"), scenario);
  const std::string before = ReadFile(scenario);
  auto player = Start(
      "live",
      {"--live", "--frames", "3", "--record", scenario.string(), TQ_PLUGIN_PATH, scenario.string()},
      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  EXPECT_EQ(player->Wait(), 2) << player->Err();
  EXPECT_NE(player->Err().find("tqplayer: --record '" + scenario.string() +
                               "': the same file as the scenario '" + scenario.string() +
                               "'; nothing was run"),
            std::string::npos)
      << player->Err();
  EXPECT_EQ(ReadFile(scenario), before) << "the scenario was changed";
  EXPECT_EQ(player->Out(), "") << "nothing runs";
}

// A scenario read from a pipe can be read only once: the recording takes the
// composition from the text that was read.
TEST_F(LivePlayer, ScenarioFromAPipeIsRecorded) {
  const fs::path pipe = dir_ / "scenario.pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string text = ReadFile(Fixture("keys_text_mouse.yaml"));
  std::thread feeder([&] {
    // Waits for the player to open the pipe, within the budget.
    const auto end = Clock::now() + kWait;
    int fd = -1;
    while ((fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && Clock::now() < end) {
      std::this_thread::sleep_for(10ms);
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, 0);
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(fd, text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  auto player = Start(
      "live", {"--live", "--frames", "5", "--record", Recording(), TQ_PLUGIN_PATH, pipe.string()},
      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  const int code = player->Wait();
  feeder.join();
  ASSERT_EQ(code, 0) << player->Err();
  ExpectReplayMatches(player->Out(), 0);
  EXPECT_EQ(FilesStartingWith(dir_, "recording.yaml.partial"), std::vector<std::string>{})
      << "a finished recording leaves no temporary file";
}

TEST_F(LivePlayer, RecordingToAFullDeviceFailsNamingItsReason) {
  auto player = Start("live",
                      {"--live", "--frames", "5", "--record", "/dev/full", TQ_PLUGIN_PATH,
                       Fixture("keys_text_mouse.yaml")},
                      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  EXPECT_EQ(player->Wait(), 3) << player->Err();
  EXPECT_NE(player->Err().find("cannot write /dev/full: No space left on device"),
            std::string::npos)
      << player->Err();
}

// Killed outright: the file that was there stays as it was, and the
// recording so far is beside it, a scenario that replays.
TEST_F(LivePlayer, KilledSessionLeavesTheTargetAndAValidPartialRecording) {
  const std::string earlier = "# an earlier recording\nframes: []\n";
  std::ofstream(Recording()) << earlier;
  auto player = Start(
      "live", {"--live", "--record", Recording(), TQ_PLUGIN_PATH, Fixture("keys_text_mouse.yaml")},
      {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_TRUE(player->WaitForLine("mouse  activated \"On\" by host")) << player->Err();
  std::this_thread::sleep_for(200ms);
  player->Signal(SIGKILL);
  player->Wait();
  EXPECT_EQ(ReadFile(Recording()), earlier);
  const std::vector<std::string> partial = FilesStartingWith(dir_, "recording.yaml.partial-");
  ASSERT_EQ(partial.size(), 1u);
  auto replay = Start("replay", {TQ_PLUGIN_PATH, partial.front()}, {});
  EXPECT_EQ(replay->Wait(), 0) << replay->Err() << "\nthe partial recording:\n"
                               << ReadFile(partial.front());
  EXPECT_TRUE(replay->WaitForLine("mouse  activated \"On\" by host", 0s)) << replay->Out();
}

// A signal ends the wait for the next frame at once, however long the frames.
TEST_F(LivePlayer, SigtermEndsALongFrameWaitAtOnce) {
  const fs::path scenario = dir_ / "slow.yaml";
  std::ofstream(scenario) << "frame_ms: 60000\ninstances: [{name: k, block: Key Event}]\n"
                             "frames:\n  - frame: 1\n    do: [{activate: k.On}]\n";
  auto player =
      Start("live", {"--live", TQ_PLUGIN_PATH, scenario.string()}, {"SDL_VIDEODRIVER=dummy"});
  ASSERT_TRUE(player->Started());
  ASSERT_TRUE(player->WaitForLine("k  activated \"On\" by host")) << player->Err();
  player->Signal(SIGTERM);
  EXPECT_EQ(player->Wait(), 0) << "still waiting for frame 2 after SIGTERM\n" << player->Err();
  EXPECT_EQ(Lines(player->Out()).back(), "expectations: 0 passed, 0 failed") << player->Out();
}

// --- Under a real X server ----------------------------------------------------

class LivePlayerOnX : public LivePlayer {
 protected:
  void SetUp() override {
    LivePlayer::SetUp();
    if (!Installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "no X server could start: " << why;
  }

  // Runs xdotool on the private server, bounded in time.
  bool Xdo(const std::string& arguments, std::string* out = nullptr) {
    return RunShell("DISPLAY=" + server_.Display() + " timeout 5 xdotool " + arguments, out) == 0;
  }

  XServer server_{90};
};

TEST_F(LivePlayerOnX, KeysTextAndMouseFireAndTheRecordingReplays) {
  const std::string title = "tq-live-player-" + std::to_string(getpid());
  auto player = Start("live",
                      {"--live", "--frames", "1500", "--record", Recording(), "--title", title,
                       TQ_PLUGIN_PATH, Fixture("keys_text_mouse.yaml")},
                      {"DISPLAY=" + server_.Display(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(player->Started());
  std::string found;
  ASSERT_TRUE(Xdo("search --sync --name '^" + title + "$'", &found)) << "the window never showed\n"
                                                                     << player->Err();
  const std::string window = found.substr(0, found.find('\n'));
  ASSERT_TRUE(Xdo("windowfocus --sync " + window));
  ASSERT_TRUE(player->WaitForLine("mouse  activated \"On\" by host")) << player->Err();
  std::this_thread::sleep_for(300ms);  // the window takes the focus

  // Type a word: Input String publishes it.
  ASSERT_TRUE(Xdo("type --delay 40 hello"));
  EXPECT_TRUE(player->WaitForLine("text  wrote \"String\" = hello")) << player->Out();

  // Hold Space, then let it go: Key Event fires "Pressed", then "Released".
  ASSERT_TRUE(Xdo("keydown space"));
  EXPECT_TRUE(player->WaitForLine("space  fired \"Pressed\"")) << player->Out();
  ASSERT_TRUE(Xdo("keyup space"));
  EXPECT_TRUE(player->WaitForLine("space  fired \"Released\"")) << player->Out();

  // Move into the window, click, turn the wheel: the Mouse Waiter fires.
  ASSERT_TRUE(Xdo("mousemove --window " + window + " 100 60"));
  EXPECT_TRUE(player->WaitForLine("mouse  fired \"Move\"")) << player->Out();
  // Read in window coordinates: the render window is the live window.
  EXPECT_TRUE(player->WaitForLine("where  wrote \"X\" = 100")) << player->Out();
  EXPECT_TRUE(player->WaitForLine("where  wrote \"Y\" = 60")) << player->Out();
  ASSERT_TRUE(Xdo("mousedown 1"));
  EXPECT_TRUE(player->WaitForLine("mouse  fired \"Left Button Down\"")) << player->Out();
  ASSERT_TRUE(Xdo("mouseup 1"));
  EXPECT_TRUE(player->WaitForLine("mouse  fired \"Left Button Up\"")) << player->Out();
  ASSERT_TRUE(Xdo("click 4"));
  EXPECT_TRUE(player->WaitForLine("mouse  fired \"Roll Received\"")) << player->Out();

  player->Signal(SIGTERM);
  ASSERT_EQ(player->Wait(), 0) << player->Err();
  const std::string trace = player->Out();
  EXPECT_EQ(Lines(trace).back(), "expectations: 0 passed, 0 failed");
  ExpectReplayMatches(trace, 0);
}

// --- The window's picture -----------------------------------------------------

// A screenshot as RGB pixels, read from the PPM that xwdtopnm writes.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  TQViewColor At(int x, int y) const {
    const size_t i =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return TQViewColor{rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  // The share of the rectangle's pixels in the colour (within a little, for
  // the edges of text drawn over it).
  double Share(const TQViewRect& r, TQViewColor c) const {
    int in = 0, all = 0;
    for (int y = std::max(0, r.y); y < std::min(height, r.y + r.h); ++y) {
      for (int x = std::max(0, r.x); x < std::min(width, r.x + r.w); ++x) {
        const TQViewColor p = At(x, y);
        in += std::abs(p.r - c.r) <= 8 && std::abs(p.g - c.g) <= 8 && std::abs(p.b - c.b) <= 8;
        ++all;
      }
    }
    return all ? static_cast<double>(in) / all : 0;
  }
};

// P6 only, as xwdtopnm writes it; false for anything else.
bool ReadPpm(const std::string& data, Picture& picture) {
  std::istringstream in(data);
  std::string magic;
  int max = 0;
  in >> magic >> picture.width >> picture.height >> max;
  if (magic != "P6" || max != 255 || picture.width <= 0 || picture.height <= 0) return false;
  in.get();
  picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()),
          static_cast<std::streamsize>(picture.rgb.size()));
  return in.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

class LiveWindowOnX : public LivePlayerOnX {
 protected:
  void SetUp() override {
    LivePlayerOnX::SetUp();
    if (IsSkipped()) return;
    for (const char* tool : {"xwd", "xwdtopnm"}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
    }
  }

  // Starts the player on the window scenario and waits for its window.
  void StartPlayer(const std::vector<std::string>& options = {}) {
    title_ = "tq-live-window-" + std::to_string(getpid());
    std::vector<std::string> args = {"--live",   "--virtual-joysticks", "--frames", "3000",
                                     "--record", Recording(),           "--title",  title_};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {TQ_PLUGIN_PATH, Fixture("live_window.yaml")});
    player_ = Start("live", args, {"DISPLAY=" + server_.Display()});
    ASSERT_TRUE(player_->Started());
    std::string found;
    ASSERT_TRUE(Xdo("search --sync --name '^" + title_ + "$'", &found))
        << "the window never showed\n"
        << player_->Err();
    window_ = found.substr(0, found.find('\n'));
    ASSERT_TRUE(player_->WaitForLine("a  activated \"On\" by host")) << player_->Err();
  }

  bool Screenshot(Picture& picture) {
    std::string ppm;
    const std::string command = "DISPLAY=" + server_.Display() + " timeout 5 xwd -silent -id " +
                                window_ + " | xwdtopnm 2>/dev/null";
    return RunShell(command, &ppm) == 0 && ReadPpm(ppm, picture);
  }

  // Screenshots until holds() says yes, for a few seconds: the picture
  // follows the frames, which follow the hands.
  bool ShotUntil(Picture& picture, const std::function<bool(const Picture&)>& holds) {
    const auto end = Clock::now() + kWait;
    do {
      if (Screenshot(picture) && holds(picture)) return true;
      std::this_thread::sleep_for(50ms);
    } while (Clock::now() < end);
    return false;
  }

  std::string title_, window_;
  std::unique_ptr<Child> player_;
};

// Held key, pointer, left button, joystick axis and focus appear where the
// layout puts them; a key that is up does not light.
TEST_F(LiveWindowOnX, ShowsWhatTheBlocksSee) {
  StartPlayer();
  ASSERT_TRUE(Xdo("windowfocus --sync " + window_));
  ASSERT_TRUE(Xdo("keydown a"));
  ASSERT_TRUE(player_->WaitForLine("a  fired \"Pressed\"")) << player_->Out();
  ASSERT_TRUE(Xdo("mousemove --window " + window_ + " 410 305"));
  ASSERT_TRUE(Xdo("mousedown 1"));
  ASSERT_TRUE(player_->WaitForLine("stick  fired \"Axis X Moved\"")) << player_->Out();

  const TQLiveLayout layout = TQLiveViewLayout(640, 480);
  using namespace tq_view;
  const TQViewRect& axisX = layout.joysticks[0].axes[0];
  const TQViewRect right{axisX.x + axisX.w / 2 + 1, axisX.y, axisX.w / 2 - 1, axisX.h};
  const TQViewRect left{axisX.x, axisX.y, axisX.w / 2 - 1, axisX.h};
  const TQViewRect crossArm{410 - 6, 304, 13, 2};  // the cross's horizontal arm
  auto shows = [&](const Picture& p) {
    return p.width == 640 && p.height == 480 && p.Share(layout.keys[0x1E], kHeld) > 0.5 &&
           p.Share(crossArm, kPointer) > 0.8 && p.Share(layout.buttons[0], kHeld) > 0.5 &&
           p.Share(right, kAxis) > 0.9;
  };
  Picture picture;
  EXPECT_TRUE(ShotUntil(picture, shows)) << player_->Err();
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  EXPECT_GT(picture.Share(layout.keys[0x1E], kHeld), 0.5) << "A (1E) is held";
  EXPECT_GT(picture.Share(layout.keys[0x30], kKey), 0.5) << "B (30) is up";
  EXPECT_LT(picture.Share(layout.keys[0x30], kHeld), 0.1) << "B (30) is up";
  EXPECT_GT(picture.Share(crossArm, kPointer), 0.8) << "the pointer's cross at 410,305";
  EXPECT_GT(picture.Share(layout.buttons[0], kHeld), 0.5) << "the left button is held";
  EXPECT_LT(picture.Share(layout.buttons[1], kHeld), 0.1) << "the right button is up";
  EXPECT_GT(picture.Share(right, kAxis), 0.9) << "joystick 0's X axis reads 1: right half full";
  EXPECT_GT(picture.Share(left, kBar), 0.9) << "and its left half empty";
  EXPECT_GT(picture.Share(layout.focus, kFocus), 0.3) << "the window has the focus";

  ASSERT_TRUE(Xdo("mouseup 1"));
  ASSERT_TRUE(Xdo("keyup a"));
  ASSERT_TRUE(player_->WaitForLine("a  fired \"Released\"")) << player_->Out();
  EXPECT_TRUE(ShotUntil(picture, [&](const Picture& p) {
    return p.Share(layout.keys[0x1E], kKey) > 0.5;
  })) << "A goes dark when it is let go";
  player_->Signal(SIGTERM);
  EXPECT_EQ(player_->Wait(), 0) << player_->Err();
}

// The trace panel leaves out what is hidden, from the command line or by a
// click on its toggle, and the printed trace keeps every line: here the
// kinds of a's lines (a is not pressed, so it fires nothing) and the
// instance stick are hidden, so the panel has no line at all, until a click
// on stick's toggle brings back stick's lines that are not of a hidden kind
// (it fired when its axis moved, before the click).
TEST_F(LiveWindowOnX, HiddenKindsAndInstancesLeaveThePanelNotTheTrace) {
  StartPlayer({"--hide-instance", "stick", "--hide-event", "activated", "--hide-event", "wrote",
               "--hide-event", "result"});
  ASSERT_TRUE(player_->WaitForLine("stick  fired \"Axis X Moved\"")) << player_->Out();
  const TQLiveLayout layout = TQLiveViewLayout(640, 480);
  const std::vector<std::string> instances = {"a", "stick"};
  TQViewRect stick, wrote;
  for (const TQTraceToggle& t : TQTraceToggles(layout, TraceEventKinds(), instances)) {
    if (t.instance && t.name == "stick") stick = t.rect;
    if (!t.instance && t.name == "wrote") wrote = t.rect;
  }
  ASSERT_FALSE(stick.Empty());
  ASSERT_FALSE(wrote.Empty());
  using namespace tq_view;
  // Text of the lines would cover part of the panel; with all hidden it is bare.
  const auto bare = [&](const Picture& p) { return p.Share(layout.traceText, kPanel) > 0.999; };
  Picture picture;
  EXPECT_TRUE(ShotUntil(picture,
                        [&](const Picture& p) {
                          return bare(p) && p.Share(stick, kToggleHidden) > 0.5 &&
                                 p.Share(wrote, kToggleHidden) > 0.5;
                        }))
      << "the panel shows lines of hidden kinds: " << picture.Share(layout.traceText, kPanel);

  ASSERT_TRUE(Xdo("mousemove --window " + window_ + " " + std::to_string(stick.x + stick.w / 2) +
                  " " + std::to_string(stick.y + stick.h / 2)));
  ASSERT_TRUE(Xdo("click 1"));
  EXPECT_TRUE(ShotUntil(picture, [&](const Picture& p) {
    return !bare(p) && p.Share(stick, kToggleShown) > 0.5 && p.Share(wrote, kToggleHidden) > 0.5;
  })) << "stick's lines did not come back";

  player_->Signal(SIGTERM);
  ASSERT_EQ(player_->Wait(), 0) << player_->Err();
  const std::string trace = player_->Out();
  for (const char* line :
       {"frame 1  a  activated \"On\" by host", "frame 1  a  result BR_AGAIN (1)",
        "frame 1  stick  activated \"On\" by host"}) {
    EXPECT_TRUE(HasLineStartingWith(trace, line)) << line << "\n" << trace;
  }
  EXPECT_TRUE(HasLineEndingWith(trace, "a  wrote \"Key State\" = FALSE")) << trace;
  ExpectReplayMatches(trace, 0);
}

// Closed from outside, by another client destroying the window or by the X
// connection being killed: the run ends with its summary line and exit 0, no
// X error, and the recording is complete (it replays to the same trace).
class LiveWindowClosed : public LiveWindowOnX, public ::testing::WithParamInterface<const char*> {};

TEST_P(LiveWindowClosed, EndsTheRunCleanly) {
  StartPlayer();
  ASSERT_TRUE(player_->WaitForLine("stick  fired \"Axis X Moved\"")) << player_->Out();
  ASSERT_TRUE(Xdo(std::string(GetParam()) + " " + window_));
  EXPECT_EQ(player_->Wait(), 0) << player_->Err();
  EXPECT_EQ(player_->Err().find("X Error"), std::string::npos) << player_->Err();
  EXPECT_NE(player_->Err().find("closed from outside"), std::string::npos) << player_->Err();
  const std::string trace = player_->Out();
  ASSERT_FALSE(Lines(trace).empty());
  EXPECT_EQ(Lines(trace).back(), "expectations: 0 passed, 0 failed") << trace;
  EXPECT_NE(ReadFile(Recording()).find("run_frames: "), std::string::npos)
      << "the recording is finished";
  ExpectReplayMatches(trace, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LiveWindowClosed, ::testing::Values("windowclose", "windowkill"));

}  // namespace

#endif  // TQ_HAVE_SDL
