// A block written over a view runs its steps directly on the instance's
// storage when the engine finds the layout to be the block's shape, and
// through the checked calls otherwise; an observer that hears what calls
// write changes no path, the direct view tells it of each write. All must do
// the same: each case runs a script of calls on three instances from the
// same state, one called direct with no observer, one direct and observed,
// and one checked and observed (the context asked for checked calls), and
// compares after every call what each gave back and left (its result, every
// pin, every value) and what the two observers heard, each write with the
// value it left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "blocks/block_view.h"
#include "blocks/blocks.h"
#include "blocks/flags_types.h"
#include "blocks/joystick/joystick_controller.h"
#include "blocks/joystick/joystick_mapper.h"
#include "blocks/joystick/joystick_waiter.h"
#include "blocks/keyboard/input_string.h"
#include "blocks/keyboard/key_event.h"
#include "blocks/keyboard/key_waiter.h"
#include "blocks/keyboard/keyboard_controller.h"
#include "blocks/keyboard/keyboard_mapper.h"
#include "blocks/keyboard/switch_on_key.h"
#include "blocks/mouse/mouse_common.h"
#include "blocks/mouse/mouse_waiter.h"
#include "engine/key_codes.h"
#include "support/block_harness.h"
#include "support/mapper_rig.h"

namespace {

// Everything an observer hears, as lines: each write with the bytes the
// parameter holds as it is heard.
class HeardLog : public TQObserver {
 public:
  void OnFrameStart(int frame) override { Add("frame " + std::to_string(frame)); }
  void OnInputActivated(TQBehavior* b, int input, bool byLink) override {
    Add(Name(b) + " activated " + std::to_string(input) + (byLink ? " by link" : " by host"));
  }
  void OnOutputFired(TQBehavior* b, int output) override {
    Add(Name(b) + " fired " + std::to_string(output));
  }
  void OnOutputParameterWritten(TQBehavior* b, int index) override {
    std::string line = Name(b) + " wrote " + std::to_string(index) + " =";
    TQParameterOut* p = b->GetOutputParameter(index);
    const auto* data = static_cast<const uint8_t*>(p->GetReadDataPtr());
    for (int n = 0; n < p->GetDataSize(); ++n) line += " " + std::to_string(data[n]);
    Add(line);
  }
  void OnMessage(const TQMessage& m) override {
    Add("message " + std::to_string(m.type) + " to " + Name(m.receiver) + " from " +
        Name(m.sender));
  }
  void OnConsoleLine(const TQConsoleLine& line) override { Add("console " + line.text); }
  void OnResult(TQBehavior* b, int result) override {
    Add(Name(b) + " result " + std::to_string(result));
  }
  void OnException(TQBehavior* b, const char* what) override {
    Add(Name(b) + " exception " + what);
  }
  void OnFrameEnd(int frame) override { Add("end " + std::to_string(frame)); }

  // What was heard since the last Take, one line each.
  std::string Take() {
    std::string lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  static std::string Name(const TQObject* o) {
    if (!o) return "(none)";
    return o->GetName() ? o->GetName() : "#" + std::to_string(o->GetID());
  }
  void Add(const std::string& line) { lines_ += line + "\n"; }
  std::string lines_;
};

// An instance's pins and the bytes of its output and local values.
std::string PinsAndValues(TQBehavior* b) {
  std::string text = "in";
  for (int i = 0; i < b->GetInputCount(); ++i) text += b->IsInputActive(i) ? " 1" : " 0";
  text += " | out";
  for (int i = 0; i < b->GetOutputCount(); ++i) text += b->IsOutputActive(i) ? " 1" : " 0";
  auto bytes = [&text](TQParameter* p) {
    text += " |";
    const auto* data = static_cast<const uint8_t*>(p->GetReadDataPtr());
    for (int n = 0; n < p->GetDataSize(); ++n) text += " " + std::to_string(data[n]);
  };
  for (int i = 0; i < b->GetOutputParameterCount(); ++i) bytes(b->GetOutputParameter(i));
  for (int i = 0; i < b->GetLocalParameterCount(); ++i) bytes(b->GetLocalParameter(i));
  return text;
}

// How a side's instance is called.
enum class Path { kDirect, kHeard, kChecked };

// A context set to call its instances the path's way, log listening when
// they are observed.
void Take(TQContext& context, Path path, HeardLog& log) {
  context.SetObserver(path == Path::kDirect ? nullptr : &log);
  context.SetCheckedCalls(path == Path::kChecked);
}

// One side of the triplet: a harness whose instance is called straight,
// outside frames, so that what the call fired is still there to be read.
struct Side {
  Side(TQDeclarationFunction declaration, Path path) : h(declaration) { Take(h.ctx, path, log); }
  HeardLog log;
  BlockHarness h;

  TQBehaviorContext Call() {
    TQBehaviorContext call;
    call.Behavior = h.behavior;
    call.Context = &h.ctx;
    call.DeltaTime = 16.0f;
    call.MessageManager = h.ctx.GetMessageManager();
    return call;
  }
  // The device's state taken into the input manager, as a frame opens.
  void Sample() { h.ctx.GetInputManager()->Update(16.0f, LuRect{0, 0, 640, 480}); }

  // Everything a call may change, in a form a failure prints.
  std::string State() {
    std::string text = PinsAndValues(h.behavior);
    const auto& console = h.ctx.GetConsole();
    text += " | console " + std::to_string(console.size());
    if (!console.empty()) text += ": " + console.back().text;
    // Messages by type, receiver and sender (the owner, the target or other).
    auto role = [this](const TQObject* o) {
      return o == h.owner ? "owner" : o == h.target ? "target" : o ? "other" : "none";
    };
    for (const TQMessage& m : h.ctx.GetMessageManager()->Queue())
      text += std::string(" | message ") + std::to_string(m.type) + " " + role(m.receiver) + " " +
              role(m.sender);
    return text;
  }
};

// What one step does to an instance before its call: device input, pins,
// settings. Run on both sides alike.
using Step = std::function<void(TQScriptedDevice&, TQBehavior*)>;

struct TwinCase {
  std::string name;
  TQDeclarationFunction declaration;
  TQBehaviorFunction function;
  const TQBlockShape* shape;
  bool (*direct)(const TQBehaviorContext&);  // the block's TQDirectView<shape>::Applies
  std::vector<Step> steps;
  Step setup = nullptr;  // before the first call, on both sides: another form's layout
};

void PrintTo(const TwinCase& c, std::ostream* os) { *os << c.name; }

class DirectAndChecked : public testing::TestWithParam<TwinCase> {};

TEST_P(DirectAndChecked, DoTheSame) {
  const TwinCase& c = GetParam();
  Side direct(c.declaration, Path::kDirect), heard(c.declaration, Path::kHeard),
      checked(c.declaration, Path::kChecked);
  Side* const sides[] = {&direct, &heard, &checked};
  if (c.setup) {
    for (Side* side : sides) c.setup(side->h.device, side->h.behavior);
  }
  // The default instance's layout (or the setup's) is the block's shape, so
  // calls go direct, observed or not; the checked side's context refuses it.
  ASSERT_TRUE(TQAdoptBlockShape(direct.h.behavior, c.shape));
  ASSERT_TRUE(TQAdoptBlockShape(heard.h.behavior, c.shape));
  ASSERT_FALSE(TQAdoptBlockShape(checked.h.behavior, c.shape));
  ASSERT_TRUE(c.direct(direct.Call()));
  EXPECT_EQ(TQDirectAccess::Layout(*heard.h.behavior).heardShape, c.shape);
  ASSERT_FALSE(c.direct(heard.Call()));  // the heard view's mark, not the unheard one's
  ASSERT_FALSE(c.direct(checked.Call()));
  for (Side* side : sides) side->log.Take();
  for (size_t n = 0; n < c.steps.size(); ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    for (Side* side : sides) {
      c.steps[n](side->h.device, side->h.behavior);
      side->Sample();
    }
    const bool wentDirect = c.direct(direct.Call());
    const int directResult = c.function(direct.Call());
    const int heardResult = c.function(heard.Call());
    const int checkedResult = c.function(checked.Call());
    EXPECT_EQ(directResult, checkedResult);
    EXPECT_EQ(heardResult, checkedResult);
    const std::string state = checked.State();
    EXPECT_EQ(direct.State(), state);
    EXPECT_EQ(heard.State(), state);
    EXPECT_EQ(heard.log.Take(), checked.log.Take());
    // What a frame would do with the fired outputs: carry them and empty the
    // list, so that a long script keeps room on it for a direct call.
    for (Side* side : sides) {
      for (int i = 0; i < side->h.behavior->GetOutputCount(); ++i)
        side->h.behavior->ActivateOutput(i, 0);
      TQDirectAccess::Fired(side->h.ctx).clear();
      side->h.ctx.GetMessageManager()->Queue().clear();
    }
    // A call leaves the layout as it found it, so a direct one leaves the
    // next direct too: the block and this test name one shape object.
    if (wentDirect) {
      EXPECT_TRUE(c.direct(direct.Call()));
    }
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = 3.0e9f;

Step Mouse(float x, float y, float dx, float dy) {
  return [=](TQScriptedDevice& device, TQBehavior* b) {
    device.SetMousePosition(x, y);
    device.SetMouseMotion(dx, dy);
    b->ActivateInput(MOUSE_READER_IN_IN, 1);
  };
}

Step Windowed(bool on) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    const int32_t value = on ? 1 : 0;
    b->SetLocalParameterValue(MOUSE_POSITION_SET_WINDOWED_MODE, &value);
  };
}

const std::vector<Step> kMouseScript = {
    Mouse(300, 200, 4, -2),
    Mouse(-5.75f, 1e6f, -0.5f, 0.99f),
    Mouse(kNaN, 10, kNaN, 1),
    Mouse(kHuge, -kHuge, -kHuge, kHuge),
    Windowed(true),
    Mouse(12.5f, 7.25f, 0, 0),
    [](TQScriptedDevice&, TQBehavior*) {},  // "In" not active: the block runs anyway
};

// Keys: set the key parameters, press and release keys, activate pins.
Step Keys(const std::vector<uint32_t>& keys) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    for (size_t i = 0; i < keys.size(); ++i)
      b->SetInputParameterValue(static_cast<int>(i), &keys[i]);
  };
}
Step Press(uint32_t key) {
  return [=](TQScriptedDevice& device, TQBehavior*) { device.PressKey(key); };
}
Step Release(uint32_t key) {
  return [=](TQScriptedDevice& device, TQBehavior*) { device.ReleaseKey(key); };
}
Step Pin(int input) {
  return [=](TQScriptedDevice&, TQBehavior* b) { b->ActivateInput(input, 1); };
}
Step Then(const Step& first, const Step& second) {
  return [=](TQScriptedDevice& device, TQBehavior* b) {
    first(device, b);
    second(device, b);
  };
}
Step KeyState(int32_t value) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    b->SetOutputParameterValue(KE_PARAM_KEY_STATE, &value);
  };
}
const Step kNothing = [](TQScriptedDevice&, TQBehavior*) {};

// Pressed and released, "On" while held (a new press), "Key State" written
// from outside, "Off", a key code past the key state.
const std::vector<Step> kKeyEventScript = {Then(Keys({KEY_SPACE}), Pin(KE_IN_ON)),
                                           Press(KEY_SPACE),
                                           kNothing,
                                           Release(KEY_SPACE),
                                           Press(KEY_SPACE),
                                           Pin(KE_IN_ON),
                                           KeyState(0),
                                           KeyState(7),
                                           Release(KEY_SPACE),
                                           Then(Press(KEY_SPACE), Pin(KE_IN_OFF)),
                                           Keys({0xFFFFFFFF}),
                                           Then(Pin(KE_IN_ON), Pin(KE_IN_OFF))};

// One key, the other, both, none, the same key on both outputs, "Off".
const std::vector<Step> kSwitchScript = {Then(Keys({KEY_SPACE, KEY_ENTER}), Pin(SK_IN_ON)),
                                         Press(KEY_SPACE),
                                         Press(KEY_ENTER),
                                         Release(KEY_SPACE),
                                         Release(KEY_ENTER),
                                         Then(Keys({KEY_Q, KEY_Q}), Press(KEY_Q)),
                                         Keys({0x100, KEY_Q}),
                                         Pin(SK_IN_OFF),
                                         kNothing};

// The Joystick Waiter's steps. The settings written here are not followed by
// the callback, so the outputs stay the default four while the walk may reach
// past them; an edit with the callback moves the instance to a layout of its
// own.
Step Stick(LuVector3 position, uint32_t buttons, LuVector3 rotation = {0, 0, 0},
           LuVector2 sliders = {0, 0}, float pointOfView = -1.0f) {
  return [=](TQScriptedDevice& device, TQBehavior*) {
    TQJoystickSnapshot& stick = *device.Joystick(0);
    stick.attached = true;
    stick.position = position;
    stick.rotation = rotation;
    stick.sliders = sliders;
    stick.pointOfView = pointOfView;
    stick.buttons = buttons;
  };
}

template <typename T>
Step Setting(int index, T value) {
  return [=](TQScriptedDevice&, TQBehavior* b) { b->SetLocalParameterValue(index, &value); };
}

const std::vector<Step> kJoystickWaiterScript = {
    Stick({0, 0, 0}, 0),               // at rest: "Joystick Idle"
    Stick({-0.8f, 0.1f, 0}, 1),        // x past the threshold, button 1
    Stick({0.5f, -0.51f, 0.9f}, 0x2),  // y only; z and button 2 not enabled
    Stick({kNaN, kNaN, 0}, 0, {0, 0, 0}, {kNaN, 0.3f}, kNaN),
    Setting(JW_SET_AXIS_OUTPUTS, uint32_t{0x1FF}),  // every axis, outputs unchanged
    Stick({0.2f, 0.9f, -0.7f}, 1, {0.6f, -0.6f, 0}, {0.25f, 0.5f}, 90.0f),
    Stick({0.2f, 0.9f, -0.7f}, 1, {0.6f, -0.6f, 0}, {0.3f, 0.5f}, 90.0f),  // sliders relative
    Stick({0, 0, 0}, 0, {0, 0, 0}, {0.3f, 0.5f}, -1.0f),                   // point of view centered
    Setting(JW_SET_RELATIVE_MOVES, uint32_t{0x3}),
    Setting(JW_SET_SENSITIVITY, LuVector3{0.25f, 0.05f, 0.5f}),
    Stick({0.3f, 0.1f, 0}, 0),
    Stick({0.3f, 0.2f, 0}, 0),
    Setting(JW_SET_SENSITIVITY, LuVector3{kNaN, kNaN, kNaN}),
    Stick({0.9f, -0.9f, 0}, 0),
    Setting(JW_SET_AXIS_OUTPUTS, uint32_t{JOY_AXIS_X | JOY_POV}),
    Setting(JW_SET_BUTTON_OUTPUTS, uint32_t{0x80000005}),  // the walk passes the outputs
    Stick({0, 0, 0}, 0xFFFFFFFF, {0, 0, 0}, {0, 0}, 180.0f),
    Stick({0, 0, 0}, 0x4, {0, 0, 0}, {0, 0}, 180.0f),  // only past the outputs: no "Idle"
    Setting(JW_SET_AXIS_OUTPUTS, uint32_t{0}),
    Stick({0, 0, 0}, 0x4),
    Pin(JW_IN_OFF),
    [](TQScriptedDevice& device, TQBehavior*) { device.Joystick(0)->attached = false; },
    [](TQScriptedDevice& device, TQBehavior* b) {  // joystick 1, not attached
      device.Joystick(0)->attached = true;
      const int32_t joystick = 1;
      b->GetInputParameter(JW_PIN_JOYSTICK)->SetValue(&joystick);
    },
    [](TQScriptedDevice& device, TQBehavior*) { device.Joystick(1)->attached = true; },
    [](TQScriptedDevice&, TQBehavior* b) {  // rebuilt to five outputs: checked from now on
      const uint32_t axes = JOY_AXIS_X | JOY_AXIS_Y | JOY_AXIS_Z;
      b->SetLocalParameterValue(JW_SET_AXIS_OUTPUTS, &axes);
      const uint32_t buttons = 1;
      b->SetLocalParameterValue(JW_SET_BUTTON_OUTPUTS, &buttons);
      b->CallCallback(CB_SETTINGS_EDITED);
    },
    Stick({0, 0, 0.9f}, 1),
    [](TQScriptedDevice&, TQBehavior* b) { b->SetOwner(nullptr); },
};

// The Mouse Waiter: a frame of the pointer at (x, y), the buttons held as
// given and the wheel turned; settings set without the callback keep the
// layout, so the direct side stays direct until the last steps rebuild it.
Step Pointer(float x, float y, bool left, bool right, bool middle, float wheel = 0) {
  return [=](TQScriptedDevice& device, TQBehavior*) {
    device.SetMousePosition(x, y);
    device.SetMouseButton(0, left);
    device.SetMouseButton(1, right);
    device.SetMouseButton(2, middle);
    device.TurnWheel(wheel);
  };
}

Step Present(bool render, bool input) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    b->GetContext()->SetRenderContextPresent(render);
    b->GetContext()->SetInputManagerPresent(input);
  };
}

const std::vector<Step> kMouseWaiterScript = {
    Pin(MW_IN_ON),
    Pointer(10, 10, false, false, false),  // moved from where the block starts
    Pointer(10, 10, false, false, false),  // nothing happens
    Pointer(20, 30, true, false, false),
    Pointer(20, 30, false, true, true, 1.5f),
    Pointer(20, 30, false, false, false, -0.0f),  // ups; a wheel of -0 is no turn
    Pointer(kNaN, 5, false, false, false, kNaN),  // NaN moves and turns
    Pointer(kNaN, 5, true, false, false),
    // The window option: outside the view only the move fires; a press made
    // outside is remembered and its release inside reported.
    Setting(MW_LOCAL_INSIDE_WINDOW_ONLY, 1),
    Pointer(700, 10, false, true, false, 2),
    Pointer(100, 100, false, false, false),
    Pointer(kNaN, 100, true, false, false),  // a NaN pointer is inside no view
    Present(false, true),                    // no render context: nothing is blocked
    Pointer(700, 10, false, true, true, 1),
    Present(true, true),
    Setting(MW_LOCAL_INSIDE_WINDOW_ONLY, 0),
    // Other "Outputs" on the default outputs: events find the pins by bits.
    Setting(MW_LOCAL_OUTPUTS, MOUSE_EVENT_MOVE | MOUSE_EVENT_RIGHT_UP | MOUSE_EVENT_ROLL),
    Pointer(1, 2, false, false, false, 3),
    Setting(MW_LOCAL_OUTPUTS, MW_OUTPUTS_UNREAD),
    Pointer(3, 4, true, true, true, 1),
    Pin(MW_IN_OFF),  // stops: the readings stay as they are
    Pin(MW_IN_ON),
    // One-shot: done on the first frame an event fires; "Off" is not read.
    Setting(MW_LOCAL_STAY_ACTIVE, 0),
    Pointer(3, 4, true, true, true, 0),
    Pin(MW_IN_OFF),
    Pointer(5, 4, false, true, true, 0),
    Present(true, false),  // no input manager: an error, both run checked
    Present(true, true),
    // A settings edit rebuilds the outputs: another layout, run checked.
    [](TQScriptedDevice& device, TQBehavior* b) {
      const uint32_t outputs = MOUSE_EVENT_MOVE | MOUSE_EVENT_ROLL;
      b->SetLocalParameterValue(MW_LOCAL_OUTPUTS, &outputs);
      b->CallCallback(CB_SETTINGS_EDITED);
      device.SetMousePosition(8, 9);
      device.TurnWheel(1);
    },
};
// The mappers' steps: bindings written as the editing component writes them
// (names registered in the same order on both sides, so the identifiers
// agree), count possibly past the table, owner or target taken away.
Step Bind(const std::vector<std::pair<int32_t, const char*>>& bindings, int extraCount = 0) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    std::vector<uint8_t> table(bindings.size() * MAPPING_ENTRY_SIZE, 0);
    for (size_t i = 0; i < bindings.size(); ++i) {
      const int id = b->GetContext()->GetMessageManager()->AddMessageType(bindings[i].second);
      WriteMappingEntry(table.data(), static_cast<int>(i), bindings[i].first, id,
                        bindings[i].second);
    }
    const int count = static_cast<int>(bindings.size()) + extraCount;
    b->SetLocalParameterValue(MAPPER_TABLE_LOCAL, table.data(), static_cast<int>(table.size()));
    b->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count);
    b->ActivateInput(0, 1);  // "On"
  };
}
Step NoTarget() {
  return [](TQScriptedDevice&, TQBehavior* b) { b->SetTarget(nullptr); };
}

const std::vector<Step> kKeyboardMapperScript = {
    Bind({{KEY_SPACE, "Jump"}, {KEY_Q, "Quit"}, {KEY_SPACE, "Also"}, {300, "Past"}, {-1, "Neg"}}),
    Press(KEY_SPACE),
    Press(KEY_Q),
    Release(KEY_SPACE),
    kNothing,
    Bind({{KEY_Q, "Quit"}}, 5),  // a count past the table: only the whole entry
    Pin(KM_IN_OFF),
    Then(Pin(KM_IN_ON), Press(KEY_SPACE)),
    NoTarget(),
    kNothing};

const std::vector<Step> kJoystickMapperScript = {
    Then(Stick({0, 0, 0}, 0), Bind({{JOYSTICK_COMMAND_UP, "Up"},
                                    {JOYSTICK_COMMAND_LEFT, "Left"},
                                    {JOYSTICK_COMMAND_BUTTON1, "Fire"},
                                    {JOYSTICK_COMMAND_BUTTON1 + 1, "Jump"}})),
    Stick({-0.8f, -0.9f, 0}, 1),
    Stick({kNaN, 0.7f, 0}, 0x2),
    Setting(JM_SET_SENSITIVITY, LuVector3{0.9f, 0.1f, 0.5f}),
    Stick({-0.5f, -0.5f, 0}, 3),
    [](TQScriptedDevice& device, TQBehavior*) { device.Joystick(0)->attached = false; },
    [](TQScriptedDevice&, TQBehavior* b) {
      const int32_t joystick = 3;  // another number, not attached
      b->SetInputParameterValue(JM_PIN_JOYSTICK, &joystick);
    },
    Pin(JM_IN_OFF),
    NoTarget(),
    Then(Pin(JM_IN_ON), Stick({0, -1, 0}, 0))};

// Input String's steps: keys typed (pressed and released in one frame), the
// text and settings written with and without the settings edit.
Step Type(const std::vector<uint32_t>& keys) {
  return [=](TQScriptedDevice& device, TQBehavior*) {
    for (uint32_t key : keys) {
      device.PressKey(key);
      device.ReleaseKey(key);
    }
  };
}
// "Reset String" as its characters, with its zero or (raw bytes) without.
Step ResetText(const std::string& text, bool zero = true) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    b->SetInputParameterValue(IS_PIN_RESET_STRING, text.c_str(),
                              static_cast<int>(text.size() + (zero ? 1 : 0)));
  };
}
Step EndKey(uint32_t key) {
  return [=](TQScriptedDevice&, TQBehavior* b) { b->SetInputParameterValue(IS_PIN_END_KEY, &key); };
}
Step Edited(int index, int32_t value) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    b->SetLocalParameterValue(index, &value);
    b->CallCallback(CB_SETTINGS_EDITED);
  };
}
// The text's bytes written from outside: a caret index its marker does not
// follow.
Step DamagedText() {
  return [](TQScriptedDevice&, TQBehavior* b) {
    const int32_t caret = 3;
    b->SetLocalParameterValue(IS_LOCAL_CARET, &caret);
  };
}

// Typing, erasing, caret moves, the caret published, Max Size written without
// its edit (the text is remade on the checked calls) and reached, Max Size
// below 1, multiline with Enter and the end key, a disabled section, "Off"
// twice, a text over 1 KB (made off the stack, the output grown), "On" and
// "Off" at once, a damaged text, a raw "Reset String".
const std::vector<Step> kInputStringScript = {
    Type({KEY_A}),  // no capture: the keys are read all the same
    Then(ResetText("ab"), Pin(IS_IN_ON)),
    Type({KEY_C, KEY_D}),
    Type({KEY_BACKSPACE}),
    Type({KEY_LEFT, KEY_LEFT, KEY_DELETE}),
    Then(Setting(IS_LOCAL_USE_CARET, int32_t{1}), Type({KEY_HOME, KEY_1})),
    kNothing,
    Then(Setting(IS_LOCAL_MAX_SIZE, int32_t{3}), Type({KEY_END, KEY_A, KEY_A})),
    Then(Edited(IS_LOCAL_MAX_SIZE, 0), Type({KEY_BACKSPACE, KEY_A})),
    Then(Then(Edited(IS_LOCAL_MAX_SIZE, 8), Edited(IS_LOCAL_MULTILINE, 1)),
         Then(EndKey(KEY_F1), Type({KEY_ENTER, KEY_A}))),
    Type({KEY_F1, KEY_A}),
    Then(Setting(IS_LOCAL_DISABLED_SECTIONS, KEYBOARD_SECTION_ARROWS), Type({KEY_LEFT, KEY_B})),
    Pin(IS_IN_OFF),
    Pin(IS_IN_OFF),
    Then(Then(Edited(IS_LOCAL_MAX_SIZE, 3000), Setting(IS_LOCAL_USE_CARET, int32_t{0})),
         Then(ResetText(std::string(1500, 'x')), Pin(IS_IN_ON))),
    Type({KEY_A, KEY_B}),
    Then(Setting(IS_LOCAL_USE_CARET, int32_t{1}), Type({KEY_C})),
    Then(Pin(IS_IN_ON), Pin(IS_IN_OFF)),
    Then(DamagedText(), Type({KEY_A})),
    Then(ResetText("raw", false), Pin(IS_IN_ON)),
    Type({KEY_ENTER, KEY_A}),  // multiline still: Enter is a new line
};

// The controllers' steps: the identifier table cut short (an instance
// restored without it) and filled again by the callback.
Step ShortTable() {
  return [](TQScriptedDevice&, TQBehavior* b) {
    const uint8_t bytes[JOYSTICK_MESSAGE_TABLE_SIZE - 4] = {};
    b->SetLocalParameterValue(JOYSTICK_MESSAGE_TABLE_LOCAL, bytes, static_cast<int>(sizeof bytes));
  };
}
Step Callback(uint32_t message) {
  return [=](TQScriptedDevice&, TQBehavior* b) { b->CallCallback(message); };
}
Step NoOwner() {
  return [](TQScriptedDevice&, TQBehavior* b) { b->SetOwner(nullptr); };
}
// A parameter the host adds moves the instance to a layout of its own.
Step ExtraParameter() {
  return [](TQScriptedDevice&, TQBehavior* b) { b->CreateOutputParameter("Extra", PTYPE_INT); };
}

// At rest, a direction and a button, every button, NaNs, the sensitivity
// negative, NaN and back, no owner, the table cut short and refilled, the
// joystick gone, another joystick number, no input manager, "Off", another
// layout, no target.
const std::vector<Step> kJoystickControllerScript = {
    Then(Stick({0.25f, -0.25f, 0.75f}, 0), Pin(JC_IN_ON)),
    Stick({-0.8f, 0.1f, 0}, 1),
    Stick({0.9f, -0.9f, 0}, 0xFFFFFFFF),  // buttons past the sixth have no message
    Stick({kNaN, kNaN, 0}, 0x24),
    Then(Setting(JC_SET_SENSITIVITY, LuVector3{-0.2f, 0.9f, 0.5f}), Stick({0, 0.5f, 0}, 0)),
    Then(Setting(JC_SET_SENSITIVITY, LuVector3{kNaN, kNaN, kNaN}), Stick({0.9f, 0.9f, 0}, 0)),
    Then(Setting(JC_SET_SENSITIVITY, LuVector3{0.5f, 0.5f, 0.5f}), Stick({0, 0.8f, 0}, 0x2)),
    NoOwner(),
    ShortTable(),
    Callback(CB_LOAD),
    [](TQScriptedDevice& device, TQBehavior*) { device.Joystick(0)->attached = false; },
    [](TQScriptedDevice& device, TQBehavior* b) {
      TQJoystickSnapshot& stick = *device.Joystick(1);
      stick.attached = true;
      stick.position = {0.7f, 0, 0};
      const int32_t joystick = 1;
      b->SetInputParameterValue(JC_PIN_JOYSTICK, &joystick);
    },
    Present(true, false),
    Present(true, true),
    Pin(JC_IN_OFF),
    ExtraParameter(),
    NoTarget(),
    Pin(JC_IN_OFF)};

Step Hold(const std::vector<uint32_t>& keys) {
  return [=](TQScriptedDevice& device, TQBehavior*) {
    for (uint32_t key : keys) device.PressKey(key);
  };
}

// Nothing held, a button, opposite directions together, every key of the
// table, keys outside it, the table cut short and refilled, no input
// manager, no owner (which plays no part), "Off", another layout, no target.
const std::vector<Step> kKeyboardControllerScript = {
    Pin(KC_IN_ON),
    Press(KEY_INSERT),
    Hold({KEY_NUMPAD_8, KEY_NUMPAD_2}),
    Hold({KEY_HOME, KEY_PAGE_UP, KEY_DELETE, KEY_END, KEY_PAGE_DOWN, KEY_NUMPAD_4, KEY_NUMPAD_6}),
    Then(Release(KEY_INSERT), Hold({KEY_UP, KEY_8, KEY_A})),
    ShortTable(),
    Callback(CB_POSTCREATE),
    Present(true, false),
    Present(true, true),
    NoOwner(),
    Pin(KC_IN_OFF),
    ExtraParameter(),
    NoTarget(),
    Pin(KC_IN_OFF)};

// Another Key Waiter, in the any-key form, publishing key and feeding this
// one's "Key": a linked input, so checked from then on.
Step LinkedKey(uint32_t key) {
  return [=](TQScriptedDevice&, TQBehavior* b) {
    TQContext* context = b->GetContext();
    TQBehavior* source = context->CreateBehavior(b->GetDeclaration(), "Source");
    const int32_t anyKey = 1;
    source->SetLocalParameterValue(KW_SETTING_ANY_KEY, &anyKey);
    source->CallCallback(CB_SETTINGS_EDITED);
    source->SetOutputParameterValue(KW_PARAM_KEY, &key);
    context->LinkParameter(b, KW_PARAM_KEY, source, KW_PARAM_KEY);
  };
}

// Another key, the key (and still down on the next call), a key code past
// the key state, a key already held, no input manager, a linked "Key".
const std::vector<Step> kKeyWaiterScript = {Then(Keys({KEY_SPACE}), Pin(KW_IN_IN)),
                                            Press(KEY_A),
                                            Press(KEY_SPACE),
                                            kNothing,
                                            Then(Release(KEY_SPACE), Pin(KW_IN_IN)),
                                            Keys({0xFFFFFFFF}),
                                            Then(Keys({KEY_ENTER}), Press(KEY_ENTER)),
                                            Then(Present(true, false), Pin(KW_IN_IN)),
                                            Present(true, true),
                                            kNothing,
                                            LinkedKey(KEY_B),
                                            Press(KEY_B)};

// The any-key form's output "Key" made wider by a load (a save in another
// layout): checked, the key's 4 bytes written and the rest kept.
Step WiderKey() {
  return [](TQScriptedDevice&, TQBehavior* b) {
    TQContext* context = b->GetContext();
    TQSavedBehavior saved = context->SaveBehavior(b);
    saved.outParams.at(0).type = PTYPE_VECTOR;
    saved.outParams.at(0).data.assign(12, 0xAA);
    std::string error;
    context->LoadBehavior(b, saved, &error);
  };
}

// No event, a press, a release first, a press and its release, a release
// then a press (passed over), no input manager, a wider "Key".
const std::vector<Step> kKeyWaiterAnyKeyScript = {Pin(KW_IN_IN),
                                                  Press(KEY_A),
                                                  Then(Release(KEY_A), Pin(KW_IN_IN)),
                                                  Type({KEY_B}),
                                                  Press(KEY_C),
                                                  Then(Release(KEY_C), Press(KEY_D)),
                                                  kNothing,
                                                  Then(Present(true, false), Press(KEY_E)),
                                                  Present(true, true),
                                                  Press(KEY_G),
                                                  WiderKey(),
                                                  Then(Pin(KW_IN_IN), Press(KEY_F))};

INSTANTIATE_TEST_SUITE_P(
    Blocks, DirectAndChecked,
    testing::Values(
        TwinCase{"MousePosition", CreateMousePositionDeclaration, MousePosition,
                 &MOUSE_POSITION_SHAPE, TQDirectView<MOUSE_POSITION_SHAPE>::Applies, kMouseScript},
        TwinCase{"MouseDisplacement", CreateMouseDisplacementDeclaration, MouseDisplacement,
                 &MOUSE_DISPLACEMENT_SHAPE, TQDirectView<MOUSE_DISPLACEMENT_SHAPE>::Applies,
                 kMouseScript},
        TwinCase{"KeyEvent", CreateKeyEventDeclaration, KeyEvent, &KE_SHAPE,
                 TQDirectView<KE_SHAPE>::Applies, kKeyEventScript},
        TwinCase{"SwitchOnKey", CreateSwitchOnKeyDeclaration, SwitchOnKey, &SK_SHAPE,
                 TQDirectView<SK_SHAPE>::Applies, kSwitchScript},
        TwinCase{"JoystickWaiter", CreateJoystickWaiterDeclaration, JoystickWaiter,
                 &JOYSTICK_WAITER_SHAPE, TQDirectView<JOYSTICK_WAITER_SHAPE>::Applies,
                 kJoystickWaiterScript},
        TwinCase{"MouseWaiter", CreateMouseWaiterDeclaration, MouseWaiter, &MOUSE_WAITER_SHAPE,
                 TQDirectView<MOUSE_WAITER_SHAPE>::Applies, kMouseWaiterScript},
        TwinCase{"KeyboardMapper", CreateKeyboardMapperDeclaration, KeyboardMapper, &KM_SHAPE,
                 TQDirectView<KM_SHAPE>::Applies, kKeyboardMapperScript},
        TwinCase{"JoystickMapper", CreateJoystickMapperDeclaration, JoystickMapper, &JM_SHAPE,
                 TQDirectView<JM_SHAPE>::Applies, kJoystickMapperScript},
        TwinCase{"InputString", CreateInputStringDeclaration, InputString, &IS_SHAPE,
                 TQDirectView<IS_SHAPE>::Applies, kInputStringScript},
        TwinCase{"JoystickController", CreateJoystickControllerDeclaration, JoystickController,
                 &JC_SHAPE, TQDirectView<JC_SHAPE>::Applies, kJoystickControllerScript},
        TwinCase{"KeyboardController", CreateKeyboardControllerDeclaration, KeyboardController,
                 &KC_SHAPE, TQDirectView<KC_SHAPE>::Applies, kKeyboardControllerScript},
        TwinCase{"KeyWaiter", CreateKeyWaiterDeclaration, KeyWaiter, &KW_SHAPE,
                 TQDirectView<KW_SHAPE>::Applies, kKeyWaiterScript},
        TwinCase{"KeyWaiterAnyKey", CreateKeyWaiterDeclaration, KeyWaiterAnyKey, &KW_ANY_KEY_SHAPE,
                 TQDirectView<KW_ANY_KEY_SHAPE>::Applies, kKeyWaiterAnyKeyScript,
                 Edited(KW_SETTING_ANY_KEY, 1)}),
    [](const testing::TestParamInfo<TwinCase>& info) { return info.param.name; });

// --- In frames

// All twelve blocks in one composition, run in three contexts alike: with no
// observer (calls direct), with an observer that hears everything (calls
// direct, heard) and with one whose context asks for checked calls. Outputs
// are linked across blocks (a Key Event starts the mouse readers, a Switch
// On Key and a Key Waiter start them too, a Mouse Waiter restarts a Joystick
// Waiter), the controllers and mappers send to the target every frame they
// are held, and the device does a little of everything. After every frame
// each instance's pins, values, result and activation, the messages
// delivered and the console agree, and so does all the two observers heard.
struct Composition {
  explicit Composition(Path path) : h(CreateKeyEventDeclaration) {
    Take(h.ctx, path, log);
    TQContext& ctx = h.ctx;
    const TQDeclarationFunction kinds[] = {
        CreateMousePositionDeclaration,  CreateMouseDisplacementDeclaration,
        CreateSwitchOnKeyDeclaration,    CreateMouseWaiterDeclaration,
        CreateJoystickWaiterDeclaration, CreateJoystickControllerDeclaration,
        CreateJoystickMapperDeclaration, CreateKeyboardControllerDeclaration,
        CreateKeyboardMapperDeclaration, CreateInputStringDeclaration,
        CreateKeyWaiterDeclaration};
    instances.push_back(h.behavior);
    for (TQDeclarationFunction kind : kinds) {
      declarations.emplace_back(kind());
      TQBehavior* b = ctx.CreateBehavior(declarations.back().get());
      b->SetOwner(h.owner);
      b->SetTarget(h.target);
      instances.push_back(b);
    }
    TQBehavior* keyEvent = instances[0];
    TQBehavior* position = instances[1];
    TQBehavior* motion = instances[2];
    TQBehavior* router = instances[3];
    TQBehavior* mouseWaiter = instances[4];
    TQBehavior* joystickWaiter = instances[5];
    TQBehavior* keyWaiter = instances[11];
    const uint32_t space = KEY_SPACE, q = KEY_Q, enter = KEY_ENTER;
    keyEvent->SetInputParameterValue(0, &space);
    router->SetInputParameterValue(0, &q);
    router->SetInputParameterValue(1, &enter);
    keyWaiter->SetInputParameterValue(0, &enter);
    Bind({{JOYSTICK_COMMAND_UP, "Up"}, {JOYSTICK_COMMAND_BUTTON1, "Fire"}})(h.device, instances[7]);
    Bind({{KEY_SPACE, "Jump"}, {KEY_Q, "Quit"}})(h.device, instances[9]);
    ctx.LinkPins(keyEvent, KE_OUT_PRESSED, position, MOUSE_READER_IN_IN);
    ctx.LinkPins(keyEvent, KE_OUT_RELEASED, motion, MOUSE_READER_IN_IN);
    ctx.LinkPins(router, 1, position, MOUSE_READER_IN_IN);
    ctx.LinkPins(router, 0, motion, MOUSE_READER_IN_IN);
    ctx.LinkPins(keyWaiter, 0, position, MOUSE_READER_IN_IN);
    for (int o = 0; o < mouseWaiter->GetOutputCount(); ++o)
      ctx.LinkPins(mouseWaiter, o, joystickWaiter, 0);
    // Every block's first input is "On" (or "In").
    for (TQBehavior* b : instances) b->ActivateInput(0, 1);
  }

  // Everything the frame may have changed, in a form a failure prints.
  std::string State() {
    std::string text;
    for (TQBehavior* b : instances) {
      text += "\n" + std::string(b->GetName() ? b->GetName() : "?") + " " +
              std::to_string(b->GetLastResult()) + (b->WasActivated() ? " a " : " - ") +
              PinsAndValues(b);
    }
    for (const TQMessage& m : h.ctx.GetDeliveredMessages())
      text += "\nmessage " + std::to_string(m.type) + (m.receiver == h.target ? " target" : " ?") +
              (m.sender == h.owner ? " owner" : " ?");
    std::vector<TQConsoleLine> console;
    h.ctx.TakeConsole(console);
    for (const TQConsoleLine& line : console) text += "\nconsole " + line.text;
    return text;
  }

  HeardLog log;
  BlockHarness h;
  std::vector<std::unique_ptr<TQObjectDeclaration>> declarations;
  std::vector<TQBehavior*> instances;
};

TEST(DirectInFrames, AllTwelveBlocksDoTheSameObservedOrNot) {
  Composition direct(Path::kDirect), heard(Path::kHeard), checked(Path::kChecked);
  using Frame = std::function<void(TQScriptedDevice&)>;
  auto stick = [](TQScriptedDevice& d, LuVector3 position, uint32_t buttons) {
    TQJoystickSnapshot& s = *d.Joystick(0);
    s.attached = true;
    s.position = position;
    s.buttons = buttons;
  };
  const std::vector<Frame> frames = {
      [](TQScriptedDevice& d) { d.SetMousePosition(10, 20); },
      [](TQScriptedDevice& d) { d.PressKey(KEY_SPACE); },  // "Pressed": the position
      [&](TQScriptedDevice& d) {
        d.MoveMouse(5, -3);
        stick(d, {-0.8f, -0.9f, 0}, 1);
      },
      [](TQScriptedDevice& d) { d.ReleaseKey(KEY_SPACE); },  // "Released": the motion
      [](TQScriptedDevice& d) { d.PressKey(KEY_Q); },        // "Out 0" every frame held
      [&](TQScriptedDevice& d) {
        d.MoveMouse(-1.5f, 2.25f);
        d.SetMouseButton(0, true);
        stick(d, {0.9f, 0.2f, 0}, 0x3);
      },
      [](TQScriptedDevice& d) {
        d.ReleaseKey(KEY_Q);
        d.PressKey(KEY_ENTER);
        d.MoveMouse(7, 7);
        d.SetMouseButton(0, false);
      },
      [](TQScriptedDevice& d) {
        d.ReleaseKey(KEY_ENTER);
        for (uint32_t key : {KEY_H, KEY_I, KEY_BACKSPACE, KEY_A}) {
          d.PressKey(key);
          d.ReleaseKey(key);
        }
        d.TurnWheel(1);
      },
      [&](TQScriptedDevice& d) {
        d.PressKey(KEY_SPACE);
        d.MoveMouse(-2, 0);
        stick(d, {0, 0, 0}, 0);
      },
      [](TQScriptedDevice& d) { d.ReleaseKey(KEY_SPACE); },
      [](TQScriptedDevice&) {},
  };
  std::string everything;
  for (size_t n = 0; n < frames.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    for (Composition* side : {&direct, &heard, &checked}) {
      frames[n](side->h.device);
      side->h.Step();
    }
    const std::string state = checked.State();
    EXPECT_EQ(direct.State(), state);
    EXPECT_EQ(heard.State(), state);
    const std::string lines = checked.log.Take();
    EXPECT_EQ(heard.log.Take(), lines);
    everything += lines;
  }
  // The frames make every kind of event a frame has.
  for (const char* kind : {" activated ", " by link", " fired ", " wrote ", "message ", " result "})
    EXPECT_NE(everything.find(kind), std::string::npos) << kind;
  // The unobserved side ran direct, the heard side direct and heard, the
  // checked side never direct: each block's layout carries its mark.
  for (size_t i = 0; i < direct.instances.size(); ++i) {
    SCOPED_TRACE(direct.instances[i]->GetName());
    EXPECT_NE(TQDirectAccess::Layout(*direct.instances[i]).directShape, nullptr);
    EXPECT_NE(TQDirectAccess::Layout(*heard.instances[i]).heardShape, nullptr);
    EXPECT_EQ(TQDirectAccess::Layout(*checked.instances[i]).heardShape, nullptr);
  }
}

// --- The engine's answer about a layout

TEST(BlockShape, TheDefaultLayoutIsTheShapeAndAnEditedOneIsNot) {
  BlockHarness h(CreateMousePositionDeclaration);
  h.ctx.SetObserver(nullptr);
  EXPECT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  EXPECT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));  // kept: asked again
  // Another block's shape: one value fewer.
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_DISPLACEMENT_SHAPE));
  EXPECT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  // A parameter the host adds moves the instance to a layout of its own.
  ASSERT_NE(h.behavior->CreateOutputParameter("Extra", PTYPE_INT), nullptr);
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  EXPECT_FALSE(TQAdoptBlockShape(nullptr, &MOUSE_POSITION_SHAPE));
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, nullptr));
}

TEST(BlockShape, AValueOfAnotherSizeIsNotTheShape) {
  BlockHarness h(CreateMouseDisplacementDeclaration);
  h.ctx.SetObserver(nullptr);
  // "Displacement Vector" retyped to a 3D vector: the same count, a wider value.
  TQParameterOut* vector = h.behavior->GetOutputParameter(MOUSE_READER_POUT_VECTOR);
  ASSERT_NE(vector, nullptr);
  vector->SetGUID(PTYPE_VECTOR, 0, nullptr);
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_DISPLACEMENT_SHAPE));
}

// Hears only results: what calls write goes unheard, so they run the unheard
// direct view.
class ResultsOnly : public TQObserver {
 public:
  void OnResult(TQBehavior* /*b*/, int /*result*/) override { ++results; }
  int results = 0;
};

// A layout is marked only while its calls may go direct: the built-in input
// manager absent or replaced, or checked calls asked for, clears the marks
// of the context and refuses new ones; a manager of another kind changes
// nothing. An observer that hears what calls write moves the mark to the
// heard one; one that does not leaves it.
TEST(BlockShape, TheMarkLastsWhileCallsMayGoDirect) {
  BlockHarness h(CreateMousePositionDeclaration);
  const TQLayoutHead& layout = TQDirectAccess::Layout(*h.behavior);
  EXPECT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));  // observed: heard
  EXPECT_EQ(layout.heardShape, &MOUSE_POSITION_SHAPE);
  EXPECT_EQ(layout.directShape, nullptr);
  h.ctx.SetObserver(nullptr);
  EXPECT_EQ(layout.heardShape, nullptr);
  ASSERT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  EXPECT_EQ(layout.directShape, &MOUSE_POSITION_SHAPE);
  ResultsOnly results;
  h.ctx.SetObserver(&results);
  EXPECT_EQ(h.ctx.GetObserverHearing(), TQ_HEAR_RESULTS);
  EXPECT_EQ(layout.directShape, &MOUSE_POSITION_SHAPE);
  h.ctx.SetObserver(static_cast<TQObserver*>(&results));  // as a TQObserver: every event
  EXPECT_EQ(h.ctx.GetObserverHearing(), TQ_HEAR_ALL);
  EXPECT_EQ(layout.directShape, nullptr);
  h.ctx.SetObserver(nullptr);
  EXPECT_EQ(h.ctx.GetObserverHearing(), 0u);
  ASSERT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));

  h.ctx.SetCheckedCalls(true);
  EXPECT_EQ(layout.directShape, nullptr);
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  h.ctx.SetCheckedCalls(false);
  ASSERT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));

  RecordingEditor editor;
  h.ctx.RegisterManager(&editor);
  EXPECT_EQ(layout.directShape, &MOUSE_POSITION_SHAPE);
  h.ctx.UnregisterManager(EDITOR_MANAGER_GUID);

  TQInputManager replacement;
  h.ctx.RegisterManager(&replacement);
  EXPECT_EQ(layout.directShape, nullptr);
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  h.ctx.UnregisterManager(INPUT_MANAGER_GUID);
  ASSERT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));

  h.ctx.SetInputManagerPresent(false);
  EXPECT_EQ(layout.directShape, nullptr);
  EXPECT_FALSE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
  h.ctx.SetInputManagerPresent(true);
  EXPECT_TRUE(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE));
}

// An observer that edits the instance while it hears the call's first write
// ("X" removed: the instance moves to another layout, its values elsewhere).
// The direct call finds out after the write and does the rest through the
// checked calls, as a checked call would: nothing is written where a value
// was, and both end alike.
class EditsOnWrite : public HeardLog {
 public:
  void OnOutputParameterWritten(TQBehavior* b, int index) override {
    HeardLog::OnOutputParameterWritten(b, index);
    if (edits++ == 0) TQDestroyObject(b->RemoveOutputParameter(MOUSE_READER_POUT_X));
  }
  int edits = 0;
};

TEST(BlockShape, AnObserverThatEditsTheInstanceAsItHearsLeavesTheRestChecked) {
  std::string heard[2], values[2];
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "direct, heard");
    BlockHarness h(CreateMousePositionDeclaration);
    EditsOnWrite observer;
    h.ctx.SetObserver(&observer);
    h.ctx.SetCheckedCalls(checked);
    EXPECT_EQ(TQAdoptBlockShape(h.behavior, &MOUSE_POSITION_SHAPE), !checked);
    h.device.SetMousePosition(120, 45);
    h.Activate(MOUSE_READER_IN_IN);
    h.Step();
    EXPECT_EQ(h.behavior->GetOutputParameterCount(), 2);
    for (int i = 0; i < 2; ++i) values[checked] += h.OutputText(i) + "; ";
    heard[checked] = observer.Take();
  }
  EXPECT_EQ(values[0], values[1]);
  EXPECT_EQ(heard[0], heard[1]);
}

// The same when what reaches the observer is a console line: a message of a
// type the manager does not know is refused with one, and the observer,
// hearing console lines alone (the heard run, its writes unheard), makes the
// Joystick Controller's "Analog Position" anew as it hears it, with one more
// output parameter after it, which moves the instance's values to storage of
// another size. The messages after it and the position's write go through
// the checked calls, as a checked call's do, so the position lands in the
// new parameter.
class EditsOnConsoleLine : public HeardLog {
 public:
  void OnConsoleLine(const TQConsoleLine& line) override {
    HeardLog::OnConsoleLine(line);
    if (edits++ != 0 || !behavior) return;
    TQDestroyObject(behavior->RemoveOutputParameter(JC_POUT_POSITION));
    behavior->CreateOutputParameter("Analog Position", PTYPE_VECTOR);
    behavior->CreateOutputParameter("Spare", PTYPE_VECTOR);
  }
  TQBehavior* behavior = nullptr;
  int edits = 0;
};

TEST(BlockShape, AnObserverThatEditsTheInstanceAsItHearsAConsoleLineLeavesTheRestChecked) {
  std::string heard[2], sent[2];
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "direct, heard");
    BlockHarness h(CreateJoystickControllerDeclaration);
    EditsOnConsoleLine observer;
    observer.behavior = h.behavior;
    h.ctx.SetObserverHearing(&observer, TQ_HEAR_CONSOLE);
    h.ctx.SetCheckedCalls(checked);
    EXPECT_EQ(TQAdoptBlockShape(h.behavior, &JC_SHAPE), !checked);
    // Button 1's message made one the manager does not know.
    int32_t table[JOYSTICK_MESSAGE_TABLE_SIZE / sizeof(int32_t)];
    std::memcpy(table, h.behavior->GetLocalParameterReadDataPtr(JC_LOCAL_MESSAGES), sizeof table);
    table[JOY_BUTTON1] = 0x7FFF;
    h.behavior->SetLocalParameterValue(JC_LOCAL_MESSAGES, table, sizeof table);
    TQJoystickSnapshot& stick = *h.device.Joystick(0);
    stick.attached = true;
    stick.buttons = 0x3;  // buttons 1 and 2
    stick.position = LuVector3{0.9f, 0.0f, 0.0f};
    h.Activate(JC_IN_ON);
    h.Step();
    EXPECT_EQ(observer.edits, 1);
    EXPECT_EQ(h.behavior->GetOutputParameterCount(), 2);
    EXPECT_EQ(h.Output<LuVector3>(JC_POUT_POSITION).x, 0.9f);
    for (const std::string& name : h.MessageNames()) sent[checked] += name + "; ";
    heard[checked] = observer.Take();
  }
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_FALSE(sent[0].empty());
  EXPECT_EQ(heard[0], heard[1]);
}

// An instance whose layout is not the shape is run checked, and stays exact:
// here the wider vector still gets the reading's two floats.
TEST(BlockShape, AnInstanceOffTheShapeRunsChecked) {
  Side side(CreateMouseDisplacementDeclaration, Path::kDirect);
  TQBehavior* b = side.h.behavior;
  b->GetOutputParameter(MOUSE_READER_POUT_VECTOR)->SetGUID(PTYPE_VECTOR, 0, nullptr);
  const LuVector3 before{1, 2, 9};
  b->SetOutputParameterValue(MOUSE_READER_POUT_VECTOR, &before);
  side.h.device.SetMouseMotion(4, -2);
  side.Sample();
  EXPECT_EQ(MouseDisplacement(side.Call()), BR_DONE);
  EXPECT_FALSE(TQDirectView<MOUSE_DISPLACEMENT_SHAPE>::Applies(side.Call()));
  const auto after = side.h.Output<LuVector3>(MOUSE_READER_POUT_VECTOR);
  EXPECT_EQ(after.x, 4.0f);
  EXPECT_EQ(after.y, -2.0f);
}

}  // namespace
