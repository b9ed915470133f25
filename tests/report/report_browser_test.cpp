// The HTML report in a real browser (headless Chromium): the page's script
// draws what the run did (read back from the DOM it leaves), a screenshot
// of it is a picture and not a blank page, and the report of a
// 36,000-frame recording of a dozen instances (ten minutes at 60 Hz) stays
// under 20 MB and loads. Without Chromium these tests report themselves
// skipped.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/headless_browser.h"
#include "support/player_process.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;

// A generous bound for loading the long recording's report: a check that it
// loads at all, not a measure of speed (it takes a few seconds).
constexpr int kLoadBoundSeconds = 90;

std::string Source(const std::string& path) { return std::string(TQ_SOURCE_DIR) + "/" + path; }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ReportInBrowser : public testing::Test {
 protected:
  void SetUp() override {
    program_ = HeadlessBrowser::Find();
    if (program_.empty()) GTEST_SKIP() << "chromium is not installed (nor named by TQ_CHROMIUM)";
    browser_ = std::make_unique<HeadlessBrowser>(program_);
  }

  // Runs the player with --report; the trace goes nowhere.
  static int Report(const std::string& scenario, const std::string& page) {
    return RunShell(ShellQuote(TQ_PLAYER_PATH) + " --report " + ShellQuote(page) + " " +
                    ShellQuote(TQ_PLUGIN_PATH) + " " + ShellQuote(scenario) + " >/dev/null");
  }

  std::string program_;
  std::unique_ptr<HeadlessBrowser> browser_;
};

TEST_F(ReportInBrowser, SmallRunShowsItsInstancesLinksMarksAndFailure) {
  TempFile page("", ".html");
  ASSERT_EQ(Report(Source("tests/report/small_run.yaml"), page.Path()), 1)
      << "the scenario fails one expectation on purpose";
  std::string dom;
  ASSERT_TRUE(browser_->DumpDom(page.Path(), 60, dom)) << dom;
  ASSERT_TRUE(Contains(dom, "data-ready=\"true\"")) << "the page's script did not finish";
  // The composition: every instance with its block, the pin and parameter links.
  for (const char* instance : {"data-instance=\"jump\" data-block=\"Key Event\"",
                               "data-instance=\"follow\" data-block=\"Key Event\"",
                               "data-instance=\"line\" data-block=\"Input String\"",
                               "data-instance=\"pad\" data-block=\"Keyboard Controller\""}) {
    EXPECT_TRUE(Contains(dom, instance)) << instance;
  }
  EXPECT_TRUE(Contains(dom, "class=\"link pin\" data-from=\"jump.Pressed\" data-to=\"follow.On\""));
  EXPECT_TRUE(Contains(
      dom, "class=\"link parameter\" data-from=\"line.Key\" data-to=\"follow.Key Waited\""));
  // Marks drawn by the script, on the rows and frames of the trace.
  for (const char* mark :
       {"data-row=\"jump\" data-kind=\"activated-host\" data-label=\"On\" data-frames=\"1\"",
        "data-row=\"jump\" data-kind=\"fired\" data-label=\"Pressed\" data-frames=\"2\"",
        "data-row=\"follow\" data-kind=\"activated-link\" data-label=\"On\" data-frames=\"2\"",
        "data-row=\"follow\" data-kind=\"fired\" data-label=\"Pressed\" data-frames=\"3\"",
        "data-row=\"jump\" data-kind=\"error\" data-label=\"BR_GENERIC_ERROR (0xA000)\" "
        "data-frames=\"4\"",
        "data-row=\"pad\" data-kind=\"console\" data-label=\"Can't get the Input Manager\" "
        "data-frames=\"4\"",
        "data-row=\"messages from Player\" data-kind=\"message\" data-label=\"Joy_Up to "
        "Player\" data-frames=\"5\"",
        "data-row=\"jump\" data-kind=\"passed\" data-label=\"fired: jump.Pressed\" "
        "data-frames=\"2\""}) {
    EXPECT_TRUE(Contains(dom, mark)) << mark;
  }
  // The failed expectation: on its frame, with its text, and in the header.
  EXPECT_TRUE(Contains(dom,
                       "class=\"expectation failed\" data-row=\"jump\" data-frame=\"3\" "
                       "data-expectation=\"jump is released at once\" data-line=\"46\""));
  EXPECT_TRUE(Contains(dom,
                       "frame 3: FAILED \"jump is released at once\" (line 46): expected "
                       "fired \"Released\", came not fired"));
  EXPECT_TRUE(Contains(dom, "data-frame=\"3\" data-row=\"jump\">frame 3  jump  FAILED"));
  EXPECT_TRUE(Contains(dom, "data-passed=\"2\" data-failed=\"1\""));
  // The typed text over frames, and a plot of a value that changed.
  EXPECT_TRUE(Contains(dom, "data-frames=\"3-6\" data-text=\" hi\"")) << "line.String from 3 on";
  EXPECT_TRUE(Contains(dom, "class=\"plot\" data-row=\"jump\" data-parameter=\"Key State\""));
}

// The part of a DOM from the first occurrence of `from` on, up to `to`.
std::string Between(const std::string& dom, const std::string& from, const std::string& to) {
  const size_t start = dom.find(from);
  if (start == std::string::npos) return "";
  const size_t end = dom.find(to, start + from.size());
  return dom.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Where each of the parts stands in the text, in the order given: all found,
// each after the one before.
bool InOrder(const std::string& text, const std::vector<std::string>& parts, std::string& said) {
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t found = text.find(part, at);
    if (found == std::string::npos) {
      said = "'" + part + "' not found after the one before";
      return false;
    }
    at = found + part.size();
  }
  return true;
}

// A chat box: what went in (the keys typed, by name, the pointer), what each
// instance did in the order of its pins, every write of the frame the word
// was typed in, and a position whose x and y each have their own scale.
TEST_F(ReportInBrowser, ChatBoxShowsTheInputThatWentIn) {
  TempFile page("", ".html");
  ASSERT_EQ(Report(Source("tests/report/chat_box.yaml"), page.Path()), 0);
  std::string dom;
  ASSERT_TRUE(browser_->DumpDom(page.Path(), 60, dom)) << dom;
  ASSERT_TRUE(Contains(dom, "data-ready=\"true\"")) << "the page's script did not finish";
  std::string said;
  // The keyboard's row comes first, a lane per key typed, by name.
  EXPECT_TRUE(
      InOrder(dom,
              {"<g class=\"row\" data-row=\"(keyboard)\">",
               "<g class=\"row\" data-row=\"(mouse)\">", "<g class=\"row\" data-row=\"chat\">"},
              said))
      << said;
  for (const char* key : {"H", "E", "L", "O"}) {
    for (const char* kind : {"press", "release"}) {
      const std::string mark = "data-row=\"(keyboard)\" data-kind=\"" + std::string(kind) +
                               "\" data-label=\"" + key + "\" data-frames=\"2\"";
      EXPECT_TRUE(Contains(dom, mark)) << mark;
    }
  }
  for (const char* mark :
       {"data-row=\"(keyboard)\" data-kind=\"press\" data-label=\"Enter\" data-frames=\"5\"",
        "data-row=\"(keyboard)\" data-kind=\"held\" data-label=\"Enter\" data-frames=\"5\"",
        "data-row=\"(keyboard)\" data-kind=\"release\" data-label=\"Enter\" data-frames=\"6\"",
        "data-row=\"(mouse)\" data-kind=\"move\" data-label=\"pointer\" data-frames=\"3-4\"",
        "data-row=\"chat\" data-kind=\"called\" data-label=\"\" data-frames=\"1-5\"",
        "data-row=\"where\" data-kind=\"called\" data-label=\"\" data-frames=\"1-6\""}) {
    EXPECT_TRUE(Contains(dom, mark)) << mark;
  }
  // The keys' lanes in the order typed; chat's lanes in the order of its pins.
  const std::string keyboard = Between(dom, "data-row=\"(keyboard)\">", "<g class=\"row\"");
  EXPECT_TRUE(InOrder(keyboard,
                      {">H</text>", ">E</text>", ">L</text>", ">O</text>", ">Enter</text>"}, said))
      << said;
  const std::string chat = Between(dom, "<g class=\"row\" data-row=\"chat\">", "<g class=\"row\"");
  EXPECT_TRUE(InOrder(chat,
                      {">called</text>", ">in On</text>", ">out On</text>", ">out Off</text>",
                       ">out Updated String</text>"},
                      said))
      << said;
  // Each key written in frame 2, in order, then the text it made.
  EXPECT_TRUE(Contains(dom,
                       "data-frames=\"2-4\" data-text=\"O\" data-writes=\"[&quot;H&quot;,&quot;"
                       "E&quot;,&quot;L&quot;,&quot;O&quot;]\""));
  EXPECT_TRUE(Contains(dom, "data-frames=\"2-6\" data-text=\"helo\""));
  // where's values in the order of its parameters (X, Y, Position), and the
  // position's x and y each on a scale of its own.
  EXPECT_TRUE(InOrder(dom,
                      {"class=\"plot\" data-row=\"where\" data-parameter=\"X\"",
                       "class=\"plot\" data-row=\"where\" data-parameter=\"Y\"",
                       "class=\"plot\" data-row=\"where\" data-parameter=\"Position\""},
                      said))
      << said;
  const std::string position =
      Between(dom, "class=\"plot\" data-row=\"where\" data-parameter=\"Position\"", "</div>");
  EXPECT_TRUE(Contains(position, "data-component=\"x\" data-lo=\"100\" data-hi=\"400\""));
  EXPECT_TRUE(Contains(position, "data-component=\"y\" data-lo=\"200\" data-hi=\"205\""));
  // The three instances link to no other: side by side in one row of the
  // page's width, not one column; where's link to itself drawn in its box.
  for (const char* box :
       {"data-instance=\"chat\" data-block=\"Input String\" data-loose=\"true\"",
        "data-instance=\"send\" data-block=\"Key Event\" data-loose=\"true\"",
        "data-instance=\"where\" data-block=\"Get Mouse Position\" data-loose=\"true\""}) {
    const std::string group = Between(dom, box, ">");
    EXPECT_TRUE(Contains(group, ",16)\"")) << group;
  }
  EXPECT_TRUE(Contains(Between(dom, "data-instance=\"where\"", "</g>"),
                       "class=\"link pin\" data-from=\"where.Out\" data-to=\"where.In\""));
}

// The share of pixels that are not the page's white, and how many of them
// are of one colour.
struct Picture {
  bool read = false;
  double inked = 0;
  size_t colours = 0;
  size_t Count(int r, int g, int b) const {
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
      n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    }
    return n;
  }
  std::vector<unsigned char> rgb;
};

Picture ReadPng(const std::string& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return picture;
  picture.read = true;
  size_t inked = 0;
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
    const uint32_t c =
        uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2];
    inked += c != 0xFFFFFF;
    colours.insert(c);
  }
  const size_t pixels = picture.rgb.size() / 3;
  picture.inked = double(inked) / double(pixels);
  picture.colours = colours.size();
  return picture;
}

TEST_F(ReportInBrowser, ScreenshotIsAPictureOfTheRun) {
  TempFile page("", ".html");
  TempFile png("", ".png");
  ASSERT_EQ(Report(Source("tests/report/small_run.yaml"), page.Path()), 1);
  std::string said;
  ASSERT_TRUE(browser_->Screenshot(page.Path(), png.Path(), 1400, 1800, 60, said)) << said;
  const Picture picture = ReadPng(png.Path());
  ASSERT_TRUE(picture.read) << "no PNG from the browser";
  EXPECT_GT(picture.inked, 0.05) << "a blank page";
  EXPECT_GT(picture.colours, 50u) << "text, boxes and marks give many colours";
  // Marks in the style sheet's colours: fired (#059669) and the failure (#dc2626).
  EXPECT_GT(picture.Count(0x05, 0x96, 0x69), 200u) << "no fired marks drawn";
  EXPECT_GT(picture.Count(0xDC, 0x26, 0x26), 20u) << "no failure drawn";
}

// Ten minutes at 60 Hz of a dozen instances, as a recording gives them:
// joystick, mouse and keys changing every frame or every few.
std::string LongRecording(int frames) {
  std::ostringstream out;
  out << "frame_ms: 16.6666667\nobjects: [Hero]\ninstances:\n"
         "  - {name: stick, block: Joystick Waiter, owner: Hero}\n"
         "  - {name: pad, block: Joystick Controller, owner: Hero, target: Hero}\n"
         "  - name: moves\n    block: Joystick Mapper\n    owner: Hero\n    target: Hero\n"
         "    bindings: [{command: button2, message: Jump}]\n"
         "  - {name: clicks, block: Mouse Waiter}\n"
         "  - {name: where, block: Get Mouse Position}\n"
         "  - {name: delta, block: Get Mouse Displacement}\n"
         "  - name: jump\n    block: Key Event\n    input_parameters: {Key Waited: Space}\n"
         "  - name: fire\n    block: Key Event\n    input_parameters: {Key Waited: A}\n"
         "  - {name: any, block: Key Waiter}\n"
         "  - {name: line, block: Input String}\n"
         "  - {name: keys, block: Keyboard Controller, owner: Hero, target: Hero}\n"
         "  - {name: look, block: Get Mouse Position}\n"
         "links:\n  - where.Out -> where.In\n  - delta.Out -> delta.In\n  - look.Out -> look.In\n"
         "  - stick.Axis X Moved -> pad.On\n  - stick.Axis X Moved -> moves.On\n"
         "  - any.Out -> any.In\n"
         "frames:\n";
  for (int f = 1; f <= frames; ++f) {
    out << "  - frame: " << f << "\n";
    if (f == 1) {
      out << "    do: [{activate: stick.On}, {activate: clicks.On}, {activate: where.In}, "
             "{activate: delta.In}, {activate: look.In}, {activate: jump.On}, "
             "{activate: fire.On}, {activate: any.In}, {activate: line.On}, {activate: keys.On}]\n";
    }
    const double t = f / 60.0;
    out << "    joysticks: {0: {attached: true, position: ["
        << std::round(std::sin(t) * 1000) / 1000 << ", "
        << std::round(std::cos(t * 0.7) * 1000) / 1000 << ", 0]}}\n";
    out << "    mouse: {position: [" << 320 + int(200 * std::sin(t * 0.3)) << ", "
        << 240 + int(150 * std::cos(t * 0.2)) << "]" << (f % 90 == 0 ? ", left: down" : "")
        << (f % 90 == 5 ? ", left: up" : "") << "}\n";
    if (f % 40 == 0) out << "    keys: {press: [Space]}\n";
    if (f % 40 == 20) out << "    keys: {release: [Space]}\n";
    if (f % 300 == 150) out << "    keys: {type: \"ab\"}\n";
  }
  return out.str();
}

TEST_F(ReportInBrowser, TenMinuteRecordingStaysSmallAndLoads) {
  constexpr int kFrames = 36000;
  TempFile scenario(LongRecording(kFrames));
  TempFile page("", ".html");
  ASSERT_EQ(Report(scenario.Path(), page.Path()), 0);
  const auto bytes = fs::file_size(page.Path());
  EXPECT_LT(bytes, 20u << 20) << "the report of 36,000 frames of a dozen instances";
  std::string dom;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(browser_->DumpDom(page.Path(), kLoadBoundSeconds, dom))
      << "did not load within " << kLoadBoundSeconds << " s: " << dom.substr(0, 300);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kLoadBoundSeconds);
  ASSERT_TRUE(Contains(dom, "data-ready=\"true\"")) << "the page's script did not finish";
  EXPECT_TRUE(Contains(dom, "data-frames=\"36000\""));
  for (const char* row : {"stick", "pad", "moves", "clicks", "where", "delta", "jump", "fire",
                          "any", "line", "keys", "look"}) {
    EXPECT_TRUE(Contains(dom, "<g class=\"row\" data-row=\"" + std::string(row) + "\">")) << row;
  }
  // Drawn for the pixels in view, not for every frame: the whole DOM stays
  // far smaller than one element per event would make it.
  EXPECT_LT(dom.size(), size_t(bytes) * 2) << "DOM of " << dom.size() << " bytes";
  // A view of a hundred frames in the middle draws those frames only: Space
  // goes down every 40th frame, so jump fires "Pressed" in frame 18040.
  std::string zoomed;
  ASSERT_TRUE(browser_->DumpDom(page.Path(), kLoadBoundSeconds, zoomed, "frames=18000-18100"))
      << zoomed.substr(0, 300);
  EXPECT_TRUE(Contains(zoomed, "frames 18000-18100 of 36000"));
  EXPECT_TRUE(Contains(zoomed,
                       "data-row=\"jump\" data-kind=\"fired\" data-label=\"Pressed\" "
                       "data-frames=\"18040\""));
  EXPECT_FALSE(Contains(zoomed, "data-frames=\"17960\"")) << "a frame out of view was drawn";
  std::cout << "[ report ] 36,000 frames: " << bytes / 1024 << " KiB, loaded in " << seconds
            << " s (bound " << kLoadBoundSeconds << " s)\n";
}

}  // namespace
