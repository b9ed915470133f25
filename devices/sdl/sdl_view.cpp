// The live window's picture (see sdl_view.h): the layout, scaled from one
// 640x480 design, and the drawing of a frame in it.
#include "devices/sdl/sdl_view.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "devices/sdl/sdl_device.h"
#include "engine/engine_interface.h"
#include "engine/key_codes.h"

namespace {

// Turns one frame of input state, trace lines and toggles into a software-rendered picture.
// TQLiveViewLayout works out the rectangles from the window's size. TQSdlView::Open stores that
// layout, loads the fonts and makes the key labels once; Draw then paints from the same layout on
// each call. Clicks take a separate path: an SDL event watch collects them between Open and Close,
// TakeClicks hands them over, and TQTraceToggleAt and TQTraceLineAt map positions to what the
// layout put there. Fonts are optional, so without them the boxes are still drawn. Close must run
// while the device's window still exists.
constexpr float kDesignWidth = 640, kDesignHeight = 480;

// Where a key sits on the keyboard picture, in quarter key widths and rows:
// the main block of 15 keys, the cluster above the arrows from 15.5, the
// keypad from 19. Every code of the live keyboard table has a place.
struct KeyPlace {
  // Used directly as an index into the layout's keys array, so it must stay below that array's
  // size.
  uint32_t code;
  int column;  // quarter key widths from the left
  int row;     // 0 the function row, 5 the space bar's
  // The defaults make an ordinary one-by-one key. A key two rows high must spell out its width
  // too, as the keypad Plus does with 4, 2.
  int width = 4;
  int rows = 1;
};

// Rectangles come straight from these numbers and nothing checks for overlap. In a row, a key's
// column plus its width must not pass the next key's column: Tab is at 0 with width 6, so Q starts
// at 6.
constexpr KeyPlace kKeyPlaces[] = {
    // Function row, print screen cluster, keypad Equals and Comma.
    {KEY_ESCAPE, 0, 0},
    {KEY_F1, 8, 0},
    {KEY_F2, 12, 0},
    {KEY_F3, 16, 0},
    {KEY_F4, 20, 0},
    {KEY_F5, 26, 0},
    {KEY_F6, 30, 0},
    {KEY_F7, 34, 0},
    {KEY_F8, 38, 0},
    {KEY_F9, 44, 0},
    {KEY_F10, 48, 0},
    {KEY_F11, 52, 0},
    {KEY_F12, 56, 0},
    {KEY_PRINT_SCREEN, 62, 0},
    {KEY_SCROLL_LOCK, 66, 0},
    {KEY_PAUSE, 70, 0},
    {KEY_NUMPAD_EQUALS, 84, 0},
    {KEY_NUMPAD_COMMA, 88, 0},
    // Digits.
    {KEY_GRAVE, 0, 1},
    {KEY_1, 4, 1},
    {KEY_2, 8, 1},
    {KEY_3, 12, 1},
    {KEY_4, 16, 1},
    {KEY_5, 20, 1},
    {KEY_6, 24, 1},
    {KEY_7, 28, 1},
    {KEY_8, 32, 1},
    {KEY_9, 36, 1},
    {KEY_0, 40, 1},
    {KEY_MINUS, 44, 1},
    {KEY_EQUALS, 48, 1},
    {KEY_BACKSPACE, 52, 1, 8},
    {KEY_INSERT, 62, 1},
    {KEY_HOME, 66, 1},
    {KEY_PAGE_UP, 70, 1},
    {KEY_NUM_LOCK, 76, 1},
    {KEY_NUMPAD_SLASH, 80, 1},
    {KEY_NUMPAD_STAR, 84, 1},
    {KEY_NUMPAD_MINUS, 88, 1},
    // Q row.
    {KEY_TAB, 0, 2, 6},
    {KEY_Q, 6, 2},
    {KEY_W, 10, 2},
    {KEY_E, 14, 2},
    {KEY_R, 18, 2},
    {KEY_T, 22, 2},
    {KEY_Y, 26, 2},
    {KEY_U, 30, 2},
    {KEY_I, 34, 2},
    {KEY_O, 38, 2},
    {KEY_P, 42, 2},
    {KEY_LEFT_BRACKET, 46, 2},
    {KEY_RIGHT_BRACKET, 50, 2},
    {KEY_BACKSLASH, 54, 2, 6},
    {KEY_DELETE, 62, 2},
    {KEY_END, 66, 2},
    {KEY_PAGE_DOWN, 70, 2},
    {KEY_NUMPAD_7, 76, 2},
    {KEY_NUMPAD_8, 80, 2},
    {KEY_NUMPAD_9, 84, 2},
    {KEY_NUMPAD_PLUS, 88, 2, 4, 2},
    // A row.
    {KEY_CAPS_LOCK, 0, 3, 7},
    {KEY_A, 7, 3},
    {KEY_S, 11, 3},
    {KEY_D, 15, 3},
    {KEY_F, 19, 3},
    {KEY_G, 23, 3},
    {KEY_H, 27, 3},
    {KEY_J, 31, 3},
    {KEY_K, 35, 3},
    {KEY_L, 39, 3},
    {KEY_SEMICOLON, 43, 3},
    {KEY_APOSTROPHE, 47, 3},
    {KEY_ENTER, 51, 3, 9},
    {KEY_NUMPAD_4, 76, 3},
    {KEY_NUMPAD_5, 80, 3},
    {KEY_NUMPAD_6, 84, 3},
    // Z row.
    {KEY_LEFT_SHIFT, 0, 4, 5},
    {KEY_ISO_BACKSLASH, 5, 4},
    {KEY_Z, 9, 4},
    {KEY_X, 13, 4},
    {KEY_C, 17, 4},
    {KEY_V, 21, 4},
    {KEY_B, 25, 4},
    {KEY_N, 29, 4},
    {KEY_M, 33, 4},
    {KEY_COMMA, 37, 4},
    {KEY_PERIOD, 41, 4},
    {KEY_SLASH, 45, 4},
    {KEY_RIGHT_SHIFT, 49, 4, 11},
    {KEY_UP, 66, 4},
    {KEY_NUMPAD_1, 76, 4},
    {KEY_NUMPAD_2, 80, 4},
    {KEY_NUMPAD_3, 84, 4},
    {KEY_NUMPAD_ENTER, 88, 4, 4, 2},
    // Space bar row.
    {KEY_LEFT_CTRL, 0, 5, 5},
    {KEY_LEFT_WIN, 5, 5, 5},
    {KEY_LEFT_ALT, 10, 5, 5},
    {KEY_SPACE, 15, 5, 25},
    {KEY_RIGHT_ALT, 40, 5, 5},
    {KEY_RIGHT_WIN, 45, 5, 5},
    {KEY_APPS, 50, 5, 5},
    {KEY_RIGHT_CTRL, 55, 5, 5},
    {KEY_LEFT, 62, 5},
    {KEY_DOWN, 66, 5},
    {KEY_RIGHT, 70, 5},
    {KEY_NUMPAD_0, 76, 5, 8},
    {KEY_NUMPAD_PERIOD, 84, 5},
};

// The design's pixels: a key width of 27, rows of 26 (a gap of 6 under the
// function row), key faces 2 smaller than their place.
constexpr float kQuarter = 27.0f / 4;
// Row 0 starts at 28, row 1 at 60 because of the function gap, and row 5 at 164, ending at 188.
// The mouse and joystick panels start at 198, so a taller row would soon run into them.
constexpr float kKeysLeft = 8, kKeysTop = 28, kRowHeight = 26, kFunctionGap = 6;
// The trace panel's toggles: a character of the key labels' font, and the
// room of the caption before each row ("events", "instances"), in characters.
constexpr float kToggleChar = 5.5f;
// "instances" has nine characters, so ten leave one character of space before the first toggle.
constexpr float kToggleCaption = 10;

class Scaler {
 public:
  // The smaller of the two ratios wins, so the whole design fits and keeps its proportions. A
  // 1280x720 window gives min(2, 1.5) = 1.5, and the picture is then 960 wide, starting at the
  // left edge.
  Scaler(int width, int height)
      : s_(std::min(static_cast<float>(width) / kDesignWidth,
                    static_cast<float>(height) / kDesignHeight)) {}
  float Factor() const { return s_; }
  int Px(float design) const { return static_cast<int>(std::lround(design * s_)); }
  // From design coordinates; edges are rounded, so neighbours stay apart.
  TQViewRect Rect(float x, float y, float w, float h) const {
    // The size is the difference of two rounded edges, not a rounded size, so edges shared in the
    // design stay shared on screen. The minimum of 1 keeps small rectangles visible and heights
    // usable as divisors in a tiny window.
    const int left = Px(x), top = Px(y);
    return TQViewRect{left, top, std::max(1, Px(x + w) - left), std::max(1, Px(y + h) - top)};
  }

 private:
  float s_;
};

void LayOutKeys(const Scaler& at, TQLiveLayout& layout) {
  for (const KeyPlace& key : kKeyPlaces) {
    // The gap is added once for every row below the function row, so it shifts the rows together
    // and does not spread them.
    const float top = kKeysTop + (key.row > 0 ? kFunctionGap : 0) + key.row * kRowHeight;
    // The subtracted 2 is the space between key faces. Tab, 6 quarters wide, gets 6 * 6.75 - 2 =
    // 38.5 design pixels. Codes without a place keep their default rectangle, which MakeLabels and
    // Draw skip when it is empty.
    layout.keys[key.code] = at.Rect(kKeysLeft + key.column * kQuarter, top,
                                    key.width * kQuarter - 2, key.rows * kRowHeight - 2);
  }
}

void LayOutMouse(const Scaler& at, TQLiveLayout& layout) {
  layout.mouse = at.Rect(8, 198, 220, 132);
  // Drawn left, middle, right; kept in the manager's order 0 left, 1 right, 2 middle.
  layout.buttons[0] = at.Rect(16, 206, 44, 30);
  layout.buttons[2] = at.Rect(66, 206, 44, 30);
  layout.buttons[1] = at.Rect(116, 206, 44, 30);
  layout.wheel = at.Rect(172, 206, 48, 30);
  for (int i = 0; i < 3; ++i) layout.mouseLines[i] = at.Rect(16, 246 + i * 18.0f, 204, 16);
}

void LayOutJoysticks(const Scaler& at, TQLiveLayout& layout) {
  layout.joystickPanel = at.Rect(236, 198, 396, 132);
  for (int slot = 0; slot < TQ_VIEW_JOYSTICKS; ++slot) {
    TQJoystickView& view = layout.joysticks[slot];
    // Slots are 42 apart and 38 high. The third starts at 288 and ends at 326, inside the panel's
    // bottom edge at 330; a fourth would not fit.
    const float top = 204 + slot * 42.0f;
    view.label = at.Rect(242, top, 40, 38);
    for (int axis = 0; axis < TQ_VIEW_AXES; ++axis) {
      // Axes fill columns of four from the top: axis 5 lands in column 1, row 1, so position z and
      // rotation x are in different columns.
      const int column = axis / 4;
      const int row = axis % 4;
      view.axes[axis] = at.Rect(288 + column * 90.0f, top + row * 10.0f, 84, 7);
    }
    view.hat = at.Rect(470, top, 38, 38);
    for (int button = 0; button < 32; ++button) {
      // Buttons run left to right in rows of eight: button 13 is column 5, row 1. The last column
      // ends at 514 + 98 + 11 = 623, within the panel's right edge at 632.
      const int column = button % 8;
      const int row = button / 8;
      view.buttons[button] = at.Rect(514 + column * 14.0f, top + row * 10.0f, 11, 7);
    }
  }
}

}  // namespace

// Depends on nothing but the two sizes and needs neither SDL nor a window.
TQLiveLayout TQLiveViewLayout(int width, int height) {
  const Scaler at(width, height);
  TQLiveLayout layout;
  layout.width = width;
  layout.height = height;
  // The font sizes have floors because they would otherwise round to 0 in a very small window.
  layout.fontSize = std::max(6, at.Px(12));
  layout.smallSize = std::max(5, at.Px(9));
  layout.status = at.Rect(8, 4, 540, 20);
  layout.focus = at.Rect(560, 4, 72, 20);
  LayOutKeys(at, layout);
  LayOutMouse(at, layout);
  LayOutJoysticks(at, layout);
  layout.trace = at.Rect(8, 338, 624, 136);
  layout.traceToggles[0] = at.Rect(12, 340, 616, 12);
  layout.traceToggles[1] = at.Rect(12, 353, 616, 12);
  layout.traceText = at.Rect(8, 367, 624, 107);
  // Left unrounded so that rounding happens once, after multiplying by a name's length. At scale
  // 1.5 it is 8.25.
  layout.toggleChar = kToggleChar * at.Factor();
  layout.traceLineHeight = std::max(1, at.Px(15));
  // Whole lines only: at 640x480 this is 107 / 15 = 7, with 2 pixels left over. The line height's
  // minimum of 1 keeps the division valid.
  layout.traceLines = layout.traceText.h / layout.traceLineHeight;
  return layout;
}

namespace {

// Names too long for a key cap of four or five characters, and what the cap
// shows instead; the cap's place on the keyboard says which of a pair it is.
struct ShortName {
  const char* name;
  const char* shortName;
};
constexpr ShortName kShortNames[] = {
    {"Escape", "Esc"},       {"Minus", "-"},         {"Equals", "="},
    {"Backspace", "Bksp"},   {"LeftBracket", "["},   {"RightBracket", "]"},
    {"LeftCtrl", "Ctrl"},    {"RightCtrl", "Ctrl"},  {"Semicolon", ";"},
    {"Apostrophe", "'"},     {"Grave", "`"},         {"LeftShift", "Shift"},
    {"RightShift", "Shift"}, {"Backslash", "\\"},    {"IsoBackslash", "\\"},
    {"Comma", ","},          {"Period", "."},        {"Slash", "/"},
    {"LeftAlt", "Alt"},      {"RightAlt", "AltGr"},  {"CapsLock", "Caps"},
    {"NumLock", "Num"},      {"ScrollLock", "Scrl"}, {"PrintScreen", "PrtSc"},
    {"Pause", "Paus"},       {"Insert", "Ins"},      {"Delete", "Del"},
    {"PageUp", "PgUp"},      {"PageDown", "PgDn"},   {"Right", "Rght"},
    {"LeftWin", "Win"},      {"RightWin", "Win"},    {"NumPadStar", "*"},
    {"NumPadMinus", "-"},    {"NumPadPlus", "+"},    {"NumPadPeriod", "."},
    {"NumPadEnter", "Ent"},  {"NumPadEquals", "="},  {"NumPadComma", ","},
    {"NumPadSlash", "/"},
};

// The table is searched before the prefix is cut, because "NumPadStar" must become "*" and not
// "Star". What falls through to the prefix rule is a name such as "NumPad7", which becomes "7".
// Other names come back unchanged and may still be too long for the cap.
std::string ShortKeyName(const std::string& name) {
  for (const ShortName& s : kShortNames) {
    if (name == s.name) return s.shortName;
  }
  if (name.rfind("NumPad", 0) == 0) return name.substr(6);  // the digits
  return name;
}

}  // namespace

// Tries the full name, then the short one, then cuts it, and adds the hex code where there is
// room. For "Escape" with code 01 and four columns, two lines give "Esc" and "01"; one line gives
// just "Esc", because "Esc 01" needs six columns. A code without a name, or a cap without room,
// gives the hex code alone.
std::vector<std::string> TQKeyCapLabel(uint32_t code, int columns, int lines) {
  // Two hex digits and the terminator; the mask to 8 bits below keeps larger codes from needing
  // more.
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code & 0xFF));
  const char* engineName = TQKeyName(code);
  if (!engineName || columns <= 0 || lines <= 0) return {hex};
  const auto fits = [&](const std::string& text) {
    // Counts bytes, which equals characters as long as the names are ASCII.
    return static_cast<int>(text.size()) <= columns;
  };
  std::string name = engineName;
  if (!fits(name)) name = ShortKeyName(name);
  if (!fits(name)) name = name.substr(0, static_cast<size_t>(columns));
  if (lines >= 2 && fits(hex)) return {name, hex};
  if (fits(name + " " + hex)) return {name + " " + hex};
  return {name};
}

// Lays out toggles left to right, events in the first row and instances in the second. At the
// design size a five-letter name is lround(5.5 * 6) + 2 = 35 wide; the first starts at 12 + 55 =
// 67 and the next at 67 + 35 + 3 = 105. The result is used both for drawing and for hit testing,
// so the same list should serve both.
std::vector<TQTraceToggle> TQTraceToggles(const TQLiveLayout& layout,
                                          std::span<const std::string> events,
                                          std::span<const std::string> instances) {
  std::vector<TQTraceToggle> toggles;
  const float c = layout.toggleChar;
  const auto width = [c](const std::string& text) {
    return static_cast<int>(std::lround(c * static_cast<float>(text.size() + 1))) + 2;
  };
  for (int row = 0; row < 2; ++row) {
    const TQViewRect& area = layout.traceToggles[static_cast<size_t>(row)];
    const auto names = row == 0 ? events : instances;
    int x = area.x + static_cast<int>(std::lround(c * kToggleCaption));
    const int gap = std::max(1, static_cast<int>(std::lround(c / 2)));
    for (const std::string& name : names) {
      const int w = width(name);
      // The first name that does not fit ends its row, even if a later, shorter one would fit. The
      // other row is still laid out.
      if (x + w > area.x + area.w) break;
      toggles.push_back({TQViewRect{x, area.y, w, area.h}, name, row == 1, false});
      x += w + gap;
    }
  }
  return toggles;
}

// Returns an index into the given list, or -1 for a point outside every toggle. Right and bottom
// edges are exclusive, so a click in the gap between two toggles hits neither.
int TQTraceToggleAt(std::span<const TQTraceToggle> toggles, int x, int y) {
  for (size_t i = 0; i < toggles.size(); ++i) {
    const TQViewRect& r = toggles[i].rect;
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return static_cast<int>(i);
  }
  return -1;
}

// Gives the line's place in the panel, 0 being the top and oldest line drawn, not its index in the
// whole trace. The caller passes how many lines were drawn, so a click below the last one gives
// -1.
int TQTraceLineAt(const TQLiveLayout& layout, size_t drawn, int x, int y) {
  const TQViewRect& r = layout.traceText;
  if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return -1;
  const int line = (y - r.y) / layout.traceLineHeight;
  return line < static_cast<int>(std::min(drawn, static_cast<size_t>(layout.traceLines))) ? line
                                                                                          : -1;
}

void TQFrameRate::Add(float frameMs) {
  // The negated comparison also catches NaN, which would otherwise stay in the total until its
  // slot was overwritten.
  if (!(frameMs > 0) || !std::isfinite(frameMs)) return;
  // A ring: once kFrames times are stored, the newest replaces the oldest. Slots fill from 0, so
  // the first count_ entries are the valid ones, whatever next_ is.
  ms_[static_cast<size_t>(next_)] = frameMs;
  next_ = (next_ + 1) % kFrames;
  count_ = std::min(count_ + 1, kFrames);
}

// Frames divided by total time, not a mean of rates: frames of 10 ms and 30 ms give 2000 / 40 = 50
// Hz, where averaging 100 and 33.3 would give 66.7. With no frames stored the result is 0.
float TQFrameRate::Hz() const {
  float total = 0;
  for (int i = 0; i < count_; ++i) total += ms_[static_cast<size_t>(i)];
  return total > 0 ? 1000.0f * static_cast<float>(count_) / total : 0.0f;
}

// --- Drawing

struct TQSdlView::State {
  // Null while the view is closed; Draw relies on that to do nothing.
  SDL_Renderer* renderer = nullptr;
  TTF_Font* font = nullptr;
  TTF_Font* small = nullptr;
  // Set only after a successful TTF_Init, so that Free calls TTF_Quit exactly once for it.
  bool ttf = false;
  // Each key's label, made once: its name and its code, a line each (or
  // one line of both, or the name alone, as the cap has room).
  std::array<std::array<SDL_Texture*, 2>, 256> labels{};
  // Must be set before the watch is added, because Watch compares each click's window with it.
  Uint32 windowId = 0;
  bool watching = false;
  std::vector<std::pair<int, int>> clicks;

  static int Watch(void* self, SDL_Event* event);

  void Fill(const TQViewRect& r, TQViewColor c) const;
  void Text(TTF_Font* face, const std::string& text, int x, int y, TQViewColor c) const;
  void TextIn(TTF_Font* face, const std::string& text, const TQViewRect& r, TQViewColor c) const;
  SDL_Texture* MakeText(TTF_Font* face, const std::string& text, TQViewColor c) const;
  void MakeLabels(const TQLiveLayout& layout);
  void Free();
};

namespace {

SDL_Rect ToSdl(const TQViewRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// Takes only doubles, so formats must use %f or %g style conversions, even for whole numbers. A
// format with one conversion ignores b, and text beyond 95 characters is cut.
std::string Printf(const char* format, double a, double b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

void TQSdlView::State::Fill(const TQViewRect& r, TQViewColor c) const {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, 255);
  const SDL_Rect rect = ToSdl(r);
  SDL_RenderFillRect(renderer, &rect);
}

SDL_Texture* TQSdlView::State::MakeText(TTF_Font* face, const std::string& text,
                                        TQViewColor c) const {
  // Null is an ordinary result here: a missing font or empty text means nothing to draw, and the
  // callers check for it. Otherwise the caller owns the texture.
  if (!face || text.empty()) return nullptr;
  SDL_Surface* surface = TTF_RenderUTF8_Blended(face, text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  return texture;
}

// Builds and destroys a texture on every call, which suits text that changes from frame to frame.
// It leaves the clip rectangle alone, so the trace can be drawn through it under Draw's own clip.
void TQSdlView::State::Text(TTF_Font* face, const std::string& text, int x, int y,
                            TQViewColor c) const {
  SDL_Texture* texture = MakeText(face, text, c);
  if (!texture) return;
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  const SDL_Rect to{x, y, w, h};
  SDL_RenderCopy(renderer, texture, nullptr, &to);
  SDL_DestroyTexture(texture);
}

// Centred in the rectangle, cut to it.
void TQSdlView::State::TextIn(TTF_Font* face, const std::string& text, const TQViewRect& r,
                              TQViewColor c) const {
  SDL_Texture* texture = MakeText(face, text, c);
  if (!texture) return;
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  const SDL_Rect clip = ToSdl(r);
  SDL_RenderSetClipRect(renderer, &clip);
  // Text larger than the rectangle gets a negative offset and loses both ends equally: 40 pixels
  // in a width of 30 start 5 to the left.
  const SDL_Rect to{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
  SDL_RenderCopy(renderer, texture, nullptr, &to);
  // Removes clipping altogether instead of restoring an earlier rectangle, so calling this while
  // another clip is set would end that clip.
  SDL_RenderSetClipRect(renderer, nullptr);
  SDL_DestroyTexture(texture);
}

// Needs the renderer, the small font and the layout, so Open calls it last of these steps. Without
// the font all labels stay null, and Draw paints bare caps.
void TQSdlView::State::MakeLabels(const TQLiveLayout& layout) {
  if (!small) return;
  int charWidth = 0, charHeight = 0;
  TTF_SizeUTF8(small, "0", &charWidth, &charHeight);
  const int lineHeight = std::max(1, TTF_FontLineSkip(small));
  for (size_t code = 0; code < labels.size(); ++code) {
    const TQViewRect& key = layout.keys[code];
    if (key.Empty()) continue;
    // The width of "0" stands for every character, so the count is exact for a fixed-width font
    // only. Two pixels are kept free as a margin; a width of 0 gives 0 columns and so the hex code
    // alone.
    const int columns = charWidth > 0 ? (key.w - 2) / charWidth : 0;
    const int lines = std::min(2, key.h / lineHeight);
    const std::vector<std::string> text =
        TQKeyCapLabel(static_cast<uint32_t>(code), columns, std::max(1, lines));
    for (size_t i = 0; i < text.size() && i < 2; ++i) {
      // A code on a line of its own is dimmer than the name above it.
      labels[code][i] = MakeText(small, text[i], i == 1 ? tq_view::kDimText : tq_view::kText);
    }
  }
}

// SDL calls this as an event enters its queue, so clicks are recorded even though the device's
// Poll drains that queue. The event is left as it is, and SDL ignores a watch's return value. At
// 64 waiting clicks further ones are dropped until TakeClicks empties the list.
int TQSdlView::State::Watch(void* self, SDL_Event* event) {
  auto& state = *static_cast<State*>(self);
  if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button == SDL_BUTTON_LEFT &&
      event->button.windowID == state.windowId && state.clicks.size() < 64) {
    state.clicks.emplace_back(event->button.x, event->button.y);
  }
  return 1;
}

// The order matters: the watch goes first so that no event reaches cleared state, textures go
// before the renderer that owns them, and fonts before TTF_Quit. Each handle is reset, so a second
// call, or one after a half-finished Open, does nothing harmful.
void TQSdlView::State::Free() {
  if (watching) SDL_DelEventWatch(&State::Watch, this);
  watching = false;
  clicks.clear();
  for (auto& label : labels) {
    for (SDL_Texture*& line : label) {
      if (line) SDL_DestroyTexture(line);
      line = nullptr;
    }
  }
  if (font) TTF_CloseFont(font);
  if (small) TTF_CloseFont(small);
  font = small = nullptr;
  if (renderer) SDL_DestroyRenderer(renderer);
  renderer = nullptr;
  if (ttf) TTF_Quit();
  ttf = false;
}

TQSdlView::TQSdlView(std::string fontPath)
    : fontPath_(std::move(fontPath)), state_(std::make_unique<State>()) {}

// State has no destructor of its own, so without this call its SDL handles would leak and SDL
// would keep a watch on freed memory.
TQSdlView::~TQSdlView() { Close(); }

// Fails only when there is no window or no renderer; device_ is then still null, so Draw does
// nothing. Font trouble is put in warning_ and Open still succeeds.
bool TQSdlView::Open(TQSdlDevice& device, std::string& error) {
  // Reopening starts clean: the old renderer is gone before a new one is made, and the watch is
  // not registered twice.
  Close();
  SDL_Window* window = device.SdlWindow();
  if (!window) {
    error = "the live window is not open";
    return false;
  }
  // Software: the same pixels everywhere, and nothing asked of a GPU.
  state_->renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!state_->renderer) {
    error = std::string("no renderer for the live window (") + SDL_GetError() + ")";
    return false;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  // Comes before the fonts because their sizes are taken from the layout. Draw keeps using this
  // layout until the next Open.
  layout_ = TQLiveViewLayout(width, height);
  warning_.clear();
  if (TTF_Init() != 0) {
    warning_ =
        std::string("no text in the live window: SDL_ttf did not start (") + TTF_GetError() + ")";
  } else {
    state_->ttf = true;
    state_->font = TTF_OpenFont(fontPath_.c_str(), layout_.fontSize);
    state_->small = TTF_OpenFont(fontPath_.c_str(), layout_.smallSize);
    if (!state_->font || !state_->small) {
      warning_ = "no text in the live window: no font at " + fontPath_ + " (" + TTF_GetError() +
                 "; the package fonts-dejavu-core has it)";
    }
  }
  state_->MakeLabels(layout_);
  state_->windowId = SDL_GetWindowID(window);
  SDL_AddEventWatch(&State::Watch, state_.get());
  state_->watching = true;
  device_ = &device;
  return true;
}

// The swap empties the stored list, so each click is handed out once, in order of arrival.
// Positions are window coordinates, as the hit tests expect.
std::vector<std::pair<int, int>> TQSdlView::TakeClicks() {
  std::vector<std::pair<int, int>> clicks;
  clicks.swap(state_->clicks);
  return clicks;
}

void TQSdlView::Close() {
  // Before the device closes the window: the renderer draws in it.
  state_->Free();
  device_ = nullptr;
}

void TQSdlView::Draw(const TQLiveViewFrame& frame) {
  // A lost window must not be drawn in, so this check comes before any use of the renderer.
  if (!device_ || !state_->renderer || device_->WindowLost() || !frame.input) return;
  const State& s = *state_;
  const TQLiveLayout& l = layout_;
  const TQDeviceSnapshot& input = *frame.input;
  using namespace tq_view;
  // Later fills cover earlier ones, so the background comes first and the pointer last, just
  // before the present.
  s.Fill(TQViewRect{0, 0, l.width, l.height}, kBackground);

  // Status: frame, rate, focus, and the joysticks that the panel has no room for.
  std::string status = Printf("frame %.0f   %.1f Hz", frame.frame, frame.rateHz);
  const auto attached = std::count_if(input.joysticks.begin(), input.joysticks.end(),
                                      [](const TQJoystickSnapshot& j) { return j.attached; });
  if (attached > TQ_VIEW_JOYSTICKS) {
    status += Printf("   %.0f more joysticks attached, not shown", attached - TQ_VIEW_JOYSTICKS);
  }
  s.Text(s.font, status, l.status.x, l.status.y, kText);
  s.Fill(l.focus, frame.focus ? kFocus : kNoFocus);
  s.TextIn(s.font, frame.focus ? "focus" : "no focus", l.focus, kBackground);

  // Keyboard, by engine key code.
  for (size_t code = 0; code < l.keys.size(); ++code) {
    const TQViewRect& key = l.keys[code];
    if (key.Empty()) continue;
    s.Fill(key, input.keys[code] ? kHeld : kKey);
    // The label's lines, together centred in the cap.
    int heights[2] = {0, 0}, widths[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (SDL_Texture* line = s.labels[code][static_cast<size_t>(i)]) {
        SDL_QueryTexture(line, nullptr, nullptr, &widths[i], &heights[i]);
      }
    }
    // A missing line has height 0, so one formula centres one line or two. In a cap 24 high, two
    // lines of 10 start 2 below its top.
    int y = key.y + (key.h - heights[0] - heights[1]) / 2;
    for (int i = 0; i < 2; ++i) {
      SDL_Texture* line = s.labels[code][static_cast<size_t>(i)];
      if (!line) continue;
      const SDL_Rect to{key.x + (key.w - widths[i]) / 2, y, widths[i], heights[i]};
      SDL_RenderCopy(s.renderer, line, nullptr, &to);
      y += heights[i];
    }
  }

  DrawMouse(input.mouse);
  DrawJoysticks(input.joysticks);

  // The trace: its toggles, then the last lines shown, oldest first, cut to
  // the panel.
  s.Fill(l.trace, kPanel);
  DrawToggles(frame.toggles);
  const SDL_Rect clip = ToSdl(l.traceText);
  SDL_RenderSetClipRect(s.renderer, &clip);
  const size_t shown = std::min(frame.trace.size(), static_cast<size_t>(l.traceLines));
  for (size_t i = 0; i < shown; ++i) {
    // Skips to the newest lines: with 20 in the trace and 7 shown, drawing starts at index 13.
    s.Text(s.font, frame.trace[frame.trace.size() - shown + i], l.traceText.x + 4,
           l.traceText.y + static_cast<int>(i) * l.traceLineHeight, kDimText);
  }
  SDL_RenderSetClipRect(s.renderer, nullptr);

  DrawPointer(input.mouse.window);
  SDL_RenderPresent(s.renderer);
}

// A toggle shown is a key cap's colour with its name; one hidden is the
// panel's colour, its name dim and struck through.
void TQSdlView::DrawToggles(std::span<const TQTraceToggle> toggles) {
  const State& s = *state_;
  const TQLiveLayout& l = layout_;
  using namespace tq_view;
  for (int row = 0; row < 2; ++row) {
    const TQViewRect& area = l.traceToggles[static_cast<size_t>(row)];
    s.Text(s.small, row == 0 ? "events" : "instances", area.x, area.y, kDimText);
  }
  // Draws the list as given and does not compute it again, so what is seen matches hit tests made
  // on that same list.
  for (const TQTraceToggle& t : toggles) {
    s.Fill(t.rect, t.hidden ? kToggleHidden : kToggleShown);
    s.TextIn(s.small, t.name, t.rect, t.hidden ? kDimText : kText);
    if (t.hidden) {
      s.Fill(TQViewRect{t.rect.x + 1, t.rect.y + t.rect.h / 2, t.rect.w - 2, 1}, kDimText);
    }
  }
}

void TQSdlView::DrawMouse(const TQMouseSnapshot& mouse) {
  const State& s = *state_;
  const TQLiveLayout& l = layout_;
  using namespace tq_view;
  s.Fill(l.mouse, kPanel);
  // In the manager's button order; the layout already puts index 2 between the other two on
  // screen.
  static const char* const kNames[3] = {"L", "R", "M"};
  for (int b = 0; b < 3; ++b) {
    s.Fill(l.buttons[b], mouse.buttons[b] ? kHeld : kKey);
    s.TextIn(s.font, kNames[b], l.buttons[b], kText);
  }
  // The wheel's motion for this frame only, so the box lights up just in frames where the wheel
  // turned.
  const float wheel = mouse.relative.z;
  s.Fill(l.wheel, wheel != 0 ? kHeld : kKey);
  s.TextIn(s.font, wheel > 0 ? "^" : wheel < 0 ? "v" : "wheel", l.wheel, kText);
  s.Text(s.font, Printf("pointer %.0f,%.0f", mouse.window.x, mouse.window.y), l.mouseLines[0].x,
         l.mouseLines[0].y, kText);
  s.Text(s.font, Printf("motion  %.0f,%.0f", mouse.relative.x, mouse.relative.y), l.mouseLines[1].x,
         l.mouseLines[1].y, kText);
  s.Text(s.font, Printf("wheel   %g", wheel), l.mouseLines[2].x, l.mouseLines[2].y, kText);
}

void TQSdlView::DrawJoysticks(const std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS>& sticks) {
  const State& s = *state_;
  const TQLiveLayout& l = layout_;
  using namespace tq_view;
  s.Fill(l.joystickPanel, kPanel);
  int slot = 0;
  for (int number = 0; number < TQ_MAX_JOYSTICKS && slot < TQ_VIEW_JOYSTICKS; ++number) {
    const TQJoystickSnapshot& stick = sticks[static_cast<size_t>(number)];
    if (!stick.attached) continue;
    // Attached joysticks are packed into slots in number order: with 0 and 2 attached, slots 0 and
    // 1 show J0 and J2. The label carries the real number because the slot can change when a lower
    // one is unplugged.
    DrawJoystick(l.joysticks[static_cast<size_t>(slot++)], number, stick);
  }
  if (slot == 0) s.TextIn(s.font, "no joystick attached", l.joystickPanel, kDimText);
}

// Bars from the middle to the reading; the hat as a dot towards its angle.
void TQSdlView::DrawJoystick(const TQJoystickView& view, int number,
                             const TQJoystickSnapshot& stick) {
  const State& s = *state_;
  using namespace tq_view;
  s.TextIn(s.font, "J" + std::to_string(number), view.label, kText);
  const float axes[TQ_VIEW_AXES] = {stick.position.x, stick.position.y, stick.position.z,
                                    stick.rotation.x, stick.rotation.y, stick.rotation.z,
                                    stick.sliders.x,  stick.sliders.y};
  for (int a = 0; a < TQ_VIEW_AXES; ++a) {
    const TQViewRect& bar = view.axes[static_cast<size_t>(a)];
    s.Fill(bar, kBar);
    // NaN and infinity are drawn as 0, since clamp lets NaN through and lround has no defined
    // result for it.
    const float value = std::isfinite(axes[a]) ? std::clamp(axes[a], -1.0f, 1.0f) : 0.0f;
    const int middle = bar.x + bar.w / 2;
    // For a bar 84 wide, -0.5 gives an end 21 pixels left of the middle. The fill below therefore
    // starts at the smaller of the two and takes the absolute width.
    const int end = middle + static_cast<int>(std::lround(value * static_cast<float>(bar.w) / 2));
    if (end != middle)
      s.Fill(TQViewRect{std::min(middle, end), bar.y, std::abs(end - middle), bar.h}, kAxis);
  }
  s.Fill(view.hat, kKey);
  // A centred hat reads -1 and gets no dot.
  if (stick.pointOfView >= 0 && std::isfinite(stick.pointOfView)) {
    const double radians = stick.pointOfView * 3.14159265358979 / 180.0;
    // For a hat 38 wide the radius is 19 - 6 = 13 and the dot 7, so the dot stays inside the
    // square. At 90 degrees it sits 13 to the right of the centre.
    const int radius = view.hat.w / 2 - view.hat.w / 6;
    const int dot = std::max(2, view.hat.w / 5);
    const int cx =
        view.hat.x + view.hat.w / 2 + static_cast<int>(std::lround(std::sin(radians) * radius));
    // Subtracted because screen y grows downwards while angle 0 means up.
    const int cy =
        view.hat.y + view.hat.h / 2 - static_cast<int>(std::lround(std::cos(radians) * radius));
    s.Fill(TQViewRect{cx - dot / 2, cy - dot / 2, dot, dot}, kHeld);
  }
  for (int b = 0; b < 32; ++b) {
    s.Fill(view.buttons[static_cast<size_t>(b)], (stick.buttons >> b) & 1u ? kHeld : kKey);
  }
}

// A cross of two-pixel lines through the pointer, over everything.
void TQSdlView::DrawPointer(const LuVector2& at) {
  // lround has no defined result for NaN or infinity, so such a position draws no cross.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
  const State& s = *state_;
  const int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
  // At font size 12 each line is 25 long; the minimum of 5 is a floor for the arm.
  const int arm = std::max(5, layout_.fontSize);
  s.Fill(TQViewRect{x - arm, y - 1, 2 * arm + 1, 2}, tq_view::kPointer);
  s.Fill(TQViewRect{x - 1, y - arm, 2, 2 * arm + 1}, tq_view::kPointer);
}
