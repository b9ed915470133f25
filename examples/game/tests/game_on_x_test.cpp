// tqgame end to end on a private X server (tests/devices/start_xvfb.sh):
// scripted, the game replays timelines and its screenshots are decoded and
// held to each other and to what the messages did; live, xdotool's keys and
// mouse go into its window and Escape ends it.
//
// Without Xvfb or xdotool, or when no server starts, the tests report
// themselves skipped with the reason. Every wait is bounded: a game that
// outlives its budget is killed and the test fails, so no test can hang.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "examples/game/scene.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRunSeconds = 60;  // a scripted run or a live session
constexpr auto kWait = 10s;      // for one thing to show in the trace
constexpr int kWidth = 640, kHeight = 480;

std::string Fixture(const std::string& name) {
  return std::string(TQ_SOURCE_DIR) + "/examples/game/tests/" + name;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game as a child, under timeout(1) so that it cannot outlive its
// budget: its output (standard output and error) in a file, the display given.
class Game {
 public:
  Game(const std::vector<std::string>& args, const std::string& display, const fs::path& out)
      : out_(out) {
    std::vector<std::string> all = {"/usr/bin/timeout", "-s", "KILL", std::to_string(kRunSeconds),
                                    TQ_GAME_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Game() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);  // timeout(1) hands it on
    waitpid(pid_, nullptr, 0);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  bool Started() const { return pid_ > 0; }
  std::string Out() const { return ReadFile(out_); }
  // The exit code: the game's, or timeout(1)'s 137 when it ran out of time.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Whether the output shows the text within a few seconds.
  bool Shows(const std::string& text) const {
    for (const auto end = Clock::now() + kWait; Clock::now() < end;) {
      if (Out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  fs::path out_;
  pid_t pid_ = -1;
};

// A screenshot as RGB pixels.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  bool Is(int x, int y, const ShipRgb& c, int slack = 24) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return std::abs(rgb[i] - c.r) <= slack && std::abs(rgb[i + 1] - c.g) <= slack &&
           std::abs(rgb[i + 2] - c.b) <= slack;
  }
  // The centre of the pixels of a colour below the HUD's top, and how many.
  int Find(const ShipRgb& c, double& x, double& y) const {
    int n = 0;
    double sx = 0, sy = 0;
    for (int py = 44; py < height - 22; ++py) {
      for (int px = 0; px < width; ++px) {
        if (!Is(px, py, c)) continue;
        ++n;
        sx += px;
        sy += py;
      }
    }
    x = n ? sx / n : -1;
    y = n ? sy / n : -1;
    return n;
  }
  // The rectangle's bytes, row by row.
  std::string Region(const HudRect& r) const {
    std::string bytes;
    for (int y = r.top; y < r.bottom; ++y) {
      const size_t from = (static_cast<size_t>(y) * width + r.left) * 3;
      bytes.append(reinterpret_cast<const char*>(&rgb[from]),
                   static_cast<size_t>(r.right - r.left) * 3);
    }
    return bytes;
  }
  // The rightmost column of the rectangle holding the colour, -1 for none.
  int RightmostOf(const HudRect& r, const ShipRgb& c) const {
    int right = -1;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        if (Is(x, y, c, 40)) right = std::max(right, x);
      }
    }
    return right;
  }
};

bool ReadPng(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// "tqgame: ship at X, Y, Z, COLOUR, N jumps; on the screen at SX, SY"
struct Report {
  float x = NAN, y = NAN, z = NAN;
  std::string colour, chat;
  int screenX = -1, screenY = -1;
  float yaw = NAN;
  long allocations = -1;
};

Report Parse(const std::string& out) {
  Report r;
  std::smatch m;
  if (std::regex_search(
          out, m,
          std::regex(
              R"(ship at (\S+), (\S+), (\S+), (\w+), \d+ jumps; on the screen at (\d+), (\d+))"))) {
    r.x = std::stof(m[1]);
    r.y = std::stof(m[2]);
    r.z = std::stof(m[3]);
    r.colour = m[4];
    r.screenX = std::stoi(m[5]);
    r.screenY = std::stoi(m[6]);
  }
  if (std::regex_search(out, m, std::regex(R"(camera yaw (\S+),)"))) r.yaw = std::stof(m[1]);
  if (std::regex_search(out, m, std::regex("chat \"([^\"]*)\""))) r.chat = m[1];
  if (std::regex_search(out, m, std::regex(R"(allocations in our frames after warm-up: (\d+))"))) {
    r.allocations = std::stol(m[1]);
  }
  return r;
}

const ShipRgb kChatText{255, 220, 60};

class GameOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << "no X server could start: " << why;
    dir_ = fs::temp_directory_path() / ("tqgame_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Runs a timeline to its end; its report and its screenshot.
  Report Scripted(const std::string& timeline, Picture& picture) {
    const std::string shot = (dir_ / (timeline + ".png")).string();
    Game game({"--timeline", Fixture(timeline), "--screenshot", shot}, server_.Display(),
              dir_ / (timeline + ".out"));
    EXPECT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(), 0) << game.Out();
    EXPECT_TRUE(ReadPng(shot, picture)) << shot << "\n" << game.Out();
    EXPECT_EQ(picture.width, kWidth);
    EXPECT_EQ(picture.height, kHeight);
    return Parse(game.Out());
  }

  bool Xdo(const std::string& arguments, std::string* out = nullptr) {
    return RunShell("DISPLAY=" + server_.Display() + " timeout 5 xdotool " + arguments, out) == 0;
  }

  XServer server_{120};
  fs::path dir_;
};

// The timeline turns the camera 10 degrees right, then holds D for 30
// frames: the Keyboard Mapper's "Right" moves the ship 30 * 16 ms * 20 a
// second = 9.6 along the camera's right; 2 makes it green (Switch On Key);
// T, "hello" and Enter go through Key Waiter and Input String to the HUD.
TEST_F(GameOnX, AScriptedTimelineMovesTheShipTurnsTheCameraAndTypesTheChat) {
  Picture still, turned, moved, reference;
  const Report atRest = Scripted("still.yaml", still);
  const Report turn = Scripted("turn_only.yaml", turned);
  const Report run = Scripted("move_right.yaml", moved);
  const Report typed = Scripted("chat_reference.yaml", reference);
  if (HasFailure()) return;

  // What the messages did, in the world.
  constexpr float kYaw = 10 * 3.14159265f / 180;
  EXPECT_NEAR(run.yaw, 10.0f, 1e-3);
  EXPECT_NEAR(run.x - atRest.x, 9.6f * std::cos(kYaw), 1e-2);
  EXPECT_NEAR(run.z - atRest.z, -9.6f * std::sin(kYaw), 1e-2);
  EXPECT_EQ(run.colour, "green");
  EXPECT_EQ(run.chat, "hello");
  EXPECT_EQ(run.allocations, 0) << "our frames after warm-up allocate nothing";

  // Where the picture shows the ship: red at rest, green once chosen.
  double restX = 0, restY = 0, turnX = 0, turnY = 0, movedX = 0, movedY = 0;
  ASSERT_GT(still.Find(ShipColour(0), restX, restY), 200) << "the red ship at rest";
  ASSERT_GT(turned.Find(ShipColour(0), turnX, turnY), 200) << "the red ship, the camera turned";
  ASSERT_GT(moved.Find(ShipColour(1), movedX, movedY), 200) << "the green ship";
  double redX = 0, redY = 0;
  EXPECT_LT(moved.Find(ShipColour(0), redX, redY), 20) << "no red ship left";
  EXPECT_NEAR(restX, atRest.screenX, 12);
  EXPECT_NEAR(movedX, run.screenX, 12);
  EXPECT_NEAR(movedY, run.screenY, 12);
  // The camera turned right, circling the centre: the ship, between the
  // camera and the centre, moves right on the screen.
  EXPECT_GT(turnX, restX + 5) << "the camera's turn moves the ship on the screen";
  // Driven right: well to the right of where it was.
  EXPECT_GT(movedX, turnX + 60) << "the ship is on the right";

  // The chat bar: "hello" typed is "hello" set, pixel for pixel, and more
  // than the empty line at rest.
  const HudLayout hud = GameHudLayout(kWidth, kHeight);
  EXPECT_EQ(typed.chat, "hello");
  EXPECT_EQ(moved.Region(hud.chat), reference.Region(hud.chat))
      << "the typed line and the reference line differ";
  EXPECT_NE(moved.Region(hud.chat), still.Region(hud.chat));
  const int restEnd = still.RightmostOf(hud.chat, kChatText);
  const int typedEnd = moved.RightmostOf(hud.chat, kChatText);
  EXPECT_GT(restEnd, 0) << "the chat bar's label";
  EXPECT_GT(typedEnd, restEnd + 15) << "the typed text after the label";
}

// The window's own events: xdotool's keys and mouse go in through Irrlicht's
// event receiver and the Irrlicht backend; Escape ends the game with exit 0.
TEST_F(GameOnX, RealEventsMoveTheShipTypeTheChatAndEscapeQuits) {
  const std::string title = "tqgame-test-" + std::to_string(getpid());
  const std::string shot = (dir_ / "live.png").string();
  Game game({"--trace", "--title", title, "--screenshot", shot}, server_.Display(),
            dir_ / "live.out");
  ASSERT_TRUE(game.Started());
  std::string found;
  ASSERT_TRUE(Xdo("search --sync --name '^" + title + "$'", &found)) << game.Out();
  const std::string window = found.substr(0, found.find('\n'));
  ASSERT_TRUE(Xdo("windowfocus --sync " + window));
  ASSERT_TRUE(game.Shows("jump  activated \"On\" by host")) << game.Out();
  std::this_thread::sleep_for(300ms);  // the window takes the focus

  // Each key is held until the trace shows what it does.
  const auto hold = [&](const std::string& key, const std::string& shown) {
    EXPECT_TRUE(Xdo("keydown " + key));
    EXPECT_TRUE(game.Shows(shown)) << key << " held\n" << game.Out();
    EXPECT_TRUE(Xdo("keyup " + key));
  };
  hold("d", "message \"Right\" to Ship from Player");  // the mapper moves the ship
  hold("3", "colour  fired \"Out 2\"");                // Switch On Key: blue
  // The mouse: the displacement turns the camera.
  ASSERT_TRUE(Xdo("mousemove --window " + window + " 300 200"));
  ASSERT_TRUE(Xdo("mousemove --window " + window + " 340 200"));
  EXPECT_TRUE(game.Shows("look  wrote \"X\" = ")) << game.Out();
  // T opens the chat line, the typed keys edit it, Enter sends it.
  hold("t", "chat  fired \"On\"");
  ASSERT_TRUE(Xdo("type --delay 60 'hello there'"));
  EXPECT_TRUE(game.Shows("chat  wrote \"String\" = hello there")) << game.Out();
  ASSERT_TRUE(Xdo("key Return"));
  EXPECT_TRUE(game.Shows("chat  fired \"Off\"")) << game.Out();

  ASSERT_TRUE(Xdo("key Escape"));
  ASSERT_EQ(game.Wait(), 0) << game.Out();
  const Report report = Parse(game.Out());
  EXPECT_GT(report.x, 0.1f) << "moved right\n" << game.Out();
  EXPECT_EQ(report.colour, "blue");
  EXPECT_EQ(report.chat, "hello there");
  EXPECT_GT(report.yaw, 0.0f) << "the camera turned right";
  Picture picture;
  ASSERT_TRUE(ReadPng(shot, picture)) << game.Out();
  double x = 0, y = 0;
  EXPECT_GT(picture.Find(ShipColour(2), x, y), 200) << "the blue ship";
  const HudLayout hud = GameHudLayout(kWidth, kHeight);
  EXPECT_GT(picture.RightmostOf(hud.chat, kChatText), 60) << "the chat line: \"chat: hello there\"";
}

}  // namespace
