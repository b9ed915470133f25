// The live window's picture: what the blocks see, drawn each frame.
//
//   +--------------------------------------------------------------+
//   | frame 1234   60.0 Hz                                 [focus] |
//   | keyboard: every key of a 105-key PC keyboard and the keypad, |
//   |   labelled with its engine key name (short where the full   |
//   |   one does not fit) and code (set 1, hex), lit while held    |
//   | mouse: L M R buttons, wheel  | joysticks: axes, hat, buttons |
//   |   pointer, motion, wheel     |   of the first three attached |
//   |                              |   (the status counts others)  |
//   | the trace: toggles for its event kinds and instances, then  |
//   |   the last lines of those shown                              |
//   +--------------------------------------------------------------+
//   and a cross at the pointer, over everything.
//
// Everything comes from the input manager's snapshot of the frame, after its
// rules, so the picture is what the blocks read, not what the hands did.
//
// The layout is a pure function of the window's size (TQLiveViewLayout): one
// design of 640x480, scaled to the window and kept whole, so that tests can
// ask where a key, a bar or a box is and look there in a screenshot. The
// colours are named below for the same reason.
//
// Drawing uses SDL's software renderer (the same pixels on every machine) and
// SDL_ttf with a monospaced font; without the font the picture is drawn
// without its texts and one message says so. This header names no SDL type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/input_manager.h"

class TQSdlDevice;

struct TQViewRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool Overlaps(const TQViewRect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

struct TQViewColor {
  uint8_t r, g, b;
  bool operator==(const TQViewColor&) const = default;
};

// The picture's colours.
namespace tq_view {
constexpr TQViewColor kBackground{24, 26, 33};
constexpr TQViewColor kPanel{36, 39, 49};
constexpr TQViewColor kKey{62, 66, 80};
constexpr TQViewColor kHeld{245, 178, 40};   // a key, mouse button or joystick button held
constexpr TQViewColor kFocus{64, 196, 96};   // the focus box while the window has the focus
constexpr TQViewColor kNoFocus{90, 90, 96};  // and while it has not
constexpr TQViewColor kBar{50, 54, 66};      // an axis bar's track
constexpr TQViewColor kAxis{80, 156, 240};   // the part of the track the axis reads
constexpr TQViewColor kPointer{255, 0, 200};
constexpr TQViewColor kText{222, 224, 230};
constexpr TQViewColor kDimText{140, 144, 156};
constexpr TQViewColor kToggleShown{70, 96, 140};  // a trace toggle whose lines show
constexpr TQViewColor kToggleHidden{30, 32, 40};  // and one whose lines are hidden
}  // namespace tq_view

constexpr int TQ_VIEW_JOYSTICKS = 3;  // joysticks shown at once, the first attached
constexpr int TQ_VIEW_AXES = 8;       // position x, y, z; rotation x, y, z; two sliders

struct TQJoystickView {
  TQViewRect label;
  std::array<TQViewRect, TQ_VIEW_AXES> axes;  // bars: the middle is 0, the ends -1 and 1
  TQViewRect hat;
  std::array<TQViewRect, 32> buttons;
};

struct TQLiveLayout {
  int width = 0, height = 0;
  int fontSize = 0;   // text, in pixels
  int smallSize = 0;  // key labels
  TQViewRect status;  // frame number and rate
  TQViewRect focus;
  std::array<TQViewRect, 256> keys{};  // by engine key code; empty: no key of that code
  TQViewRect mouse;                    // the mouse panel
  std::array<TQViewRect, 3> buttons;   // left, right, middle (the manager's order)
  TQViewRect wheel;
  std::array<TQViewRect, 3> mouseLines;  // pointer, motion, wheel as text
  TQViewRect joystickPanel;
  std::array<TQJoystickView, TQ_VIEW_JOYSTICKS> joysticks;
  TQViewRect trace;                        // the panel
  std::array<TQViewRect, 2> traceToggles;  // its rows of toggles: event kinds, instances
  TQViewRect traceText;                    // its lines, beneath the toggles
  int traceLineHeight = 0;
  int traceLines = 0;    // lines that fit
  float toggleChar = 0;  // the width of a toggle's character, in pixels
};

TQLiveLayout TQLiveViewLayout(int width, int height);

// A key cap's label, one or two lines: the engine's key name, or a short
// one where the full name does not fit the cap's columns (LeftShift: Shift,
// NumPad8: 8, PageUp: PgUp, Semicolon: ;), cut to fit; and the key's code
// in hex, on the second line where the cap has two, or after the name where
// there is room. A code without a name is labelled with its code alone.
std::vector<std::string> TQKeyCapLabel(uint32_t code, int columns, int lines);

// A toggle of the trace panel: an event kind or an instance, and whether
// its lines are hidden from the panel.
struct TQTraceToggle {
  TQViewRect rect;
  std::string name;
  bool instance = false;
  bool hidden = false;
};

// The toggles in the panel's two rows, left to right: as many as fit.
std::vector<TQTraceToggle> TQTraceToggles(const TQLiveLayout& layout,
                                          std::span<const std::string> events,
                                          std::span<const std::string> instances);
// The toggle at a point of the window, or -1.
int TQTraceToggleAt(std::span<const TQTraceToggle> toggles, int x, int y);
// The shown line at a point of the window (0 the oldest of those drawn), or
// -1; drawn is how many lines the panel holds.
int TQTraceLineAt(const TQLiveLayout& layout, size_t drawn, int x, int y);

// The real frame rate: frames per second over the last frames' times.
class TQFrameRate {
 public:
  void Add(float frameMs);
  float Hz() const;  // 0 before any frame

 private:
  static constexpr int kFrames = 30;
  std::array<float, kFrames> ms_{};
  int count_ = 0, next_ = 0;
};

// One frame to draw.
struct TQLiveViewFrame {
  int frame = 0;
  float rateHz = 0;
  bool focus = false;
  const TQDeviceSnapshot* input = nullptr;
  std::span<const std::string> trace;  // the last lines shown, oldest first
  std::span<const TQTraceToggle> toggles;
};

class TQSdlView {
 public:
  // The font: a monospaced TrueType file (fonts-dejavu-core's by default).
  explicit TQSdlView(std::string fontPath);
  ~TQSdlView();
  TQSdlView(const TQSdlView&) = delete;
  TQSdlView& operator=(const TQSdlView&) = delete;

  // Draws in the device's window from now on; false, with the reason, when
  // no renderer can be made. A missing font is no failure (see above):
  // Warning() says it.
  bool Open(TQSdlDevice& device, std::string& error);
  void Close();
  const std::string& Warning() const { return warning_; }
  // Draws the frame and shows it; nothing once the window is lost.
  void Draw(const TQLiveViewFrame& frame);
  // The points of the window where the left button went down since the last
  // call, oldest first: the trace panel's toggles are clicked so. The view
  // watches SDL's events as they arrive and takes none away: the device
  // still reads every one.
  std::vector<std::pair<int, int>> TakeClicks();
  const TQLiveLayout& Layout() const { return layout_; }

 private:
  struct State;  // SDL's renderer, the font and the key labels

  void DrawToggles(std::span<const TQTraceToggle> toggles);
  void DrawMouse(const TQMouseSnapshot& mouse);
  void DrawJoysticks(const std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS>& sticks);
  void DrawJoystick(const TQJoystickView& view, int number, const TQJoystickSnapshot& stick);
  void DrawPointer(const LuVector2& at);

  std::string fontPath_;
  std::string warning_;
  TQSdlDevice* device_ = nullptr;
  TQLiveLayout layout_;
  std::unique_ptr<State> state_;
};
