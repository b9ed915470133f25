// The twelve declarations and prototypes, one table: each block's declaration
// values and the layout its prototype declares (pins, parameters and settings
// with types and default texts, in order), and what each gives when the
// engine refuses to make its declaration or its prototype.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "engine/engine_interface.h"
#include "support/case_table.h"

namespace {

using Names = std::vector<std::string>;

// One expected parameter. A null name or default text means the prototype must report that it has
// none, which is not the same as an empty text. The setting mark defaults to false, so rows spell
// it out just for settings.
struct DeclaredParameter {
  const char* name;  // null: declared without a name
  TQGUID type;
  const char* defaultText;  // null: none
  bool isSetting = false;
};

// One row of the table, holding what the three tests below need for one block. The rows are filled
// by position, so a field added or moved here must be added or moved in every row.
struct BlockLayout {
  // GoogleTest accepts letters, digits and underscores in a test's name and refuses duplicates, so
  // this is kept apart from the block name, which has spaces.
  const char* name;  // the test's name
  TQDeclarationFunction makeDeclaration;
  const char* blockName;
  const char* description;
  const char* category;
  TQGUID guid;
  uint32_t version;
  TQPrototypeCreationFunction createPrototype;
  Names inputs;
  Names outputs;
  std::vector<DeclaredParameter> inParameters;
  std::vector<DeclaredParameter> outParameters;
  // Locals and settings share one list and one numbering, so a setting's index counts the plain
  // locals before it. In the Joystick Mapper's row the sensitivity setting has index 2, after the
  // entries and their count.
  std::vector<DeclaredParameter> locals;  // settings among them
  uint32_t behaviorFlags;
  TQBehaviorFunction function;
  TQBehaviorCallback callback;  // null: none
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of BlockLayout. Without it a failure would show the row as raw bytes.
void PrintTo(const BlockLayout& c, std::ostream* os) {
  *os << "\"" << c.blockName << "\": " << c.inputs.size() << " inputs, " << c.outputs.size()
      << " outputs, " << c.inParameters.size() << " in, " << c.outParameters.size() << " out, "
      << c.locals.size() << " locals";
}

constexpr const char* kJoystick = "Controllers/Joystick";
constexpr const char* kKeyboard = "Controllers/Keyboard";
constexpr const char* kMouse = "Controllers/Mouse";
// Shared by eleven rows; the Joystick Waiter states its own, 0x00020000.
constexpr uint32_t kVersion1 = 0x00010000;

// These shared parameters are copied into the table, so they must stay defined above it: objects
// in one source file are initialised in the order of their definitions.
const DeclaredParameter kJoystickNumber{"Joystick Number", PTYPE_INT, "0"};
const DeclaredParameter kAnalogPosition{"Analog Position", PTYPE_VECTOR, "0,0,0"};
// The two joystick blocks that send messages use this one. The Joystick Waiter's setting has the
// same name but a middle value of 0.1, so its row writes it out.
const DeclaredParameter kAxisSensitivity{"Axis Sensitivity", PTYPE_VECTOR, "0.5,0.5,0.5", true};
// Both mappers declare their entry buffer and its count without names, so position and type are
// what identify them.
const DeclaredParameter kMappingEntries{nullptr, PTYPE_VOIDBUF, nullptr};
const DeclaredParameter kMappingCount{nullptr, PTYPE_INT, "0"};
// The two mouse readers share these. Their third output differs in name, so each row gives its
// own.
const DeclaredParameter kReaderX{"X", PTYPE_INT, "0"};
const DeclaredParameter kReaderY{"Y", PTYPE_INT, "0"};

// In registry order.
const BlockLayout kLayouts[] = {
    {"JoystickController",
     CreateJoystickControllerDeclaration,
     "Joystick Controller",
     "Sends standard joystick messages to the building block owner.",
     kJoystick,
     TQGUID(0x0085EBC1, 0x21935422),
     kVersion1,
     CreateJoystickControllerPrototype,
     Names{"On", "Off"},
     Names{},
     {kJoystickNumber},
     {kAnalogPosition},
     {{nullptr, PTYPE_VOIDBUF, nullptr}, kAxisSensitivity},
     0x00050000,
     JoystickController,
     JoystickControllerCallback},
    {"JoystickMapper",
     CreateJoystickMapperDeclaration,
     "Joystick Mapper",
     "Binds specific messages to joystick commands.",
     kJoystick,
     TQGUID(0x03ED1BEA, 0x25692ECC),
     kVersion1,
     CreateJoystickMapperPrototype,
     Names{"On", "Off"},
     Names{},
     {kJoystickNumber},
     {kAnalogPosition},
     {kMappingEntries, kMappingCount, kAxisSensitivity},
     0x000D0000,
     JoystickMapper,
     MessageMapperCallback},
    {"JoystickWaiter",
     CreateJoystickWaiterDeclaration,
     "Joystick Waiter",
     "Activates different outputs according to Joystick commands.",
     kJoystick,
     TQGUID(0x012D010B, 0x013D010B),
     0x00020000,
     CreateJoystickWaiterPrototype,
     Names{"On", "Off"},
     Names{"Joystick Idle", "Axis X Moved", "Axis Y Moved"},
     {kJoystickNumber},
     {kAnalogPosition,
      {"Rotation", PTYPE_VECTOR, "0,0,0"},
      {"Sliders", PTYPE_2DVECTOR, "0,0"},
      {"Point Of View", PTYPE_ANGLE, nullptr}},
     {{"Axis Sensitivity", PTYPE_VECTOR, "0.5,0.1,0.5", true},
      {"Axis Outputs", PTYPE_JOY_AXIS, "Axis X,Axis Y", true},
      {"Button Outputs", PTYPE_BITMASK, "1", true},
      {"Relative Moves", PTYPE_JOY_AXIS, "Slider 1,Slider 2,POV", true}},
     0x02000000,
     JoystickWaiter,
     JoystickWaiterCallback},
    {"KeyEvent",
     CreateKeyEventDeclaration,
     "Key Event",
     "Activates one output when a specific key is pressed and a different output when the "
     "released.",
     kKeyboard,
     TQGUID(0x1AF2274B, 0x6B8C1524),
     kVersion1,
     CreateKeyEventPrototype,
     Names{"On", "Off"},
     Names{"Pressed", "Released"},
     {{"Key Waited", PTYPE_KEY, nullptr}},
     {{"Key State", PTYPE_BOOL, nullptr}},
     {},
     0x00000200,
     KeyEvent,
     KeyEventCallback},
    {"KeyWaiter",
     CreateKeyWaiterDeclaration,
     "Key Waiter",
     "Waits for a key to be pressed.",
     kKeyboard,
     TQGUID(0x016D010B, 0x017D010B),
     kVersion1,
     CreateKeyWaiterPrototype,
     Names{"In"},
     Names{"Out"},
     {{"Key", PTYPE_KEY, nullptr}},
     {},
     {{"Wait For Any Key", PTYPE_BOOL, "FALSE", true}},
     0x0C000000,
     KeyWaiter,
     KeyWaiterCallback},
    {"KeyboardController",
     CreateKeyboardControllerDeclaration,
     "Keyboard Controller",
     "Emulates joystick messages using the keyboard.",
     kKeyboard,
     TQGUID(0x43F1D000, 0x1A2B3C4D),
     kVersion1,
     CreateKeyboardControllerPrototype,
     Names{"On", "Off"},
     Names{},
     {},
     {},
     {{"Messages", PTYPE_VOIDBUF, nullptr}},
     0x00050000,
     KeyboardController,
     KeyboardControllerCallback},
    {"KeyboardMapper",
     CreateKeyboardMapperDeclaration,
     "Keyboard Mapper",
     "Binds specific messages to keyboard keys.",
     kKeyboard,
     TQGUID(0x053B2BDE, 0x2F8F1D74),
     kVersion1,
     CreateKeyboardMapperPrototype,
     Names{"On", "Off"},
     Names{},
     {},
     {},
     {kMappingEntries, kMappingCount},
     0x000D0000,
     KeyboardMapper,
     MessageMapperCallback},
    {"SwitchOnKey",
     CreateSwitchOnKeyDeclaration,
     "Switch On Key",
     "Activates the appropriate output when receiving a Key.",
     kKeyboard,
     TQGUID(0x1F49612E, 0x6CD63DE0),
     kVersion1,
     CreateSwitchOnKeyPrototype,
     Names{"On", "Off"},
     Names{"Out 0", "Out 1"},
     {{"Key 0", PTYPE_KEY, nullptr}, {"Key 1", PTYPE_KEY, nullptr}},
     {},
     {},
     0x04000100,
     SwitchOnKey,
     SwitchOnKeyCallback},
    {"InputString",
     CreateInputStringDeclaration,
     "Input String",
     "Captures text entered by user.",
     kKeyboard,
     TQGUID(0x693E7E4B, 0x100104C4),
     kVersion1,
     CreateInputStringPrototype,
     Names{"On", "Off"},
     Names{"On", "Off", "Updated String"},
     {{"Reset String", PTYPE_STRING, nullptr}, {"End Key", PTYPE_KEY, nullptr}},
     {{"String", PTYPE_STRING, nullptr}, {"Key", PTYPE_KEY, nullptr}},
     {{"Max Size", PTYPE_INT, "512", true},
      {"Keyboard Repetition", PTYPE_BOOL, "TRUE", true},
      {"Multiline", PTYPE_BOOL, "FALSE", true},
      {"Disable Keyboard Section", PTYPE_KEYBOARD_SECTION, "0", true},
      {"Use Caret", PTYPE_BOOL, "FALSE", true},
      {nullptr, PTYPE_INT, "0"},
      {nullptr, PTYPE_STRING, nullptr},
      {nullptr, PTYPE_BOOL, "FALSE"}},
     0,
     InputString,
     InputStringCallback},
    {"MousePosition",
     CreateMousePositionDeclaration,
     "Get Mouse Position",
     "Gets the position of the mouse.",
     kMouse,
     TQGUID(0x5B1F1381, 0x5C640372),
     kVersion1,
     CreateMousePositionPrototype,
     Names{"In"},
     Names{"Out"},
     {},
     {kReaderX, kReaderY, {"Position", PTYPE_2DVECTOR, nullptr}},
     {{"Windowed Mode", PTYPE_BOOL, "FALSE", true}},
     0,
     MousePosition,
     nullptr},
    {"MouseDisplacement",
     CreateMouseDisplacementDeclaration,
     "Get Mouse Displacement",
     "Gets the mouse relative movement.",
     kMouse,
     TQGUID(0x32D26C84, 0x3C741F89),
     kVersion1,
     CreateMouseDisplacementPrototype,
     Names{"In"},
     Names{"Out"},
     {},
     {kReaderX, kReaderY, {"Displacement Vector", PTYPE_2DVECTOR, nullptr}},
     {},
     0,
     MouseDisplacement,
     nullptr},
    {"MouseWaiter",
     CreateMouseWaiterDeclaration,
     "Mouse Waiter",
     "Activates different outputs according to mouse actions.",
     kMouse,
     TQGUID(0x014D010B, 0x015D010B),
     kVersion1,
     CreateMouseWaiterPrototype,
     Names{"On", "Off"},
     Names{"Move", "Left Button Down", "Left Button Up", "Right Button Down", "Right Button Up",
           "Middle Button Down", "Middle Button Up", "Roll Received"},
     {},
     {{"Mouse Position", PTYPE_2DVECTOR, nullptr},
      {"Wheel Direction", PTYPE_FLOAT, "0"},
      {"Left Button", PTYPE_BOOL, "FALSE"},
      {"Middle Button", PTYPE_BOOL, "FALSE"},
      {"Right Button", PTYPE_BOOL, "FALSE"}},
     {{"Stay Active", PTYPE_BOOL, "TRUE", true},
      {"Outputs", PTYPE_MOUSE_EVENT,
       "Move,Left Button Down,Left Button Up,Right Button Down,Right Button Up,"
       "Middle Button Down,Middle Button Up,Roll Received",
       true},
      {"Notify Only if Action Inside 3D Window", PTYPE_BOOL, "FALSE", true}},
     0x0B000000,
     MouseWaiter,
     MouseWaiterCallback},
};

// Every parameter of a list, in order.
void ExpectDeclared(const std::vector<TQBehaviorPrototype::Parameter>& got,
                    const std::vector<DeclaredParameter>& want, const char* list) {
  // Three lists go through this one function, so the trace tells which of them a failure came
  // from.
  SCOPED_TRACE(list);
  // A fatal check, because the loop indexes the declared list by the expected size and would read
  // past a shorter one. It leaves just this function; the caller still goes on to compare the
  // other lists.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("parameter " + std::to_string(i));
    // Whether a name exists is compared first, and its text only when one is expected, since a
    // null pointer cannot be compared as text. The default text below is handled the same way.
    EXPECT_EQ(got[i].hasName, want[i].name != nullptr);
    if (want[i].name) {
      EXPECT_EQ(got[i].name, want[i].name);
    }
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].hasDefault, want[i].defaultText != nullptr);
    if (want[i].defaultText) {
      EXPECT_EQ(got[i].defaultText, want[i].defaultText);
    }
    EXPECT_EQ(got[i].isSetting, want[i].isSetting);
  }
}

// Each test body runs once per table row, so three bodies over twelve rows give 36 tests.
class BlockDeclarations : public testing::TestWithParam<BlockLayout> {};

TEST_P(BlockDeclarations, CarryTheBlockValues) {
  const BlockLayout& c = GetParam();
  // The caller owns the new declaration, and the pointer frees it even when a fatal check leaves
  // the test early.
  std::unique_ptr<TQObjectDeclaration> d(c.makeDeclaration());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetName(), c.blockName);
  EXPECT_EQ(d->GetDescription(), c.description);
  EXPECT_EQ(d->GetCategory(), c.category);
  EXPECT_EQ(d->GetGuid(), c.guid);
  EXPECT_EQ(d->GetVersion(), c.version);
  // Compares function pointers: this link is how a declaration leads to the prototype checked in
  // the next test.
  EXPECT_EQ(d->GetCreationFunction(), c.createPrototype);
}

TEST_P(BlockDeclarations, PrototypeDeclaresTheLayoutInOrder) {
  const BlockLayout& c = GetParam();
  TQBehaviorPrototype* made = nullptr;
  // Zero means success. The pointer starts as null, so the next check catches a function that
  // reports success without storing a prototype.
  ASSERT_EQ(c.createPrototype(&made), 0);
  ASSERT_TRUE(made);
  const std::unique_ptr<TQBehaviorPrototype> p(made);
  EXPECT_EQ(p->GetName(), c.blockName);
  // Whole lists are compared, so a pin that is missing, extra or out of order fails. Order matters
  // because blocks address their pins by index.
  EXPECT_EQ(p->GetInputs(), c.inputs);
  EXPECT_EQ(p->GetOutputs(), c.outputs);
  ExpectDeclared(p->GetInParameters(), c.inParameters, "input parameters");
  ExpectDeclared(p->GetOutParameters(), c.outParameters, "output parameters");
  ExpectDeclared(p->GetLocalParameters(), c.locals, "locals and settings");
  // The same for all blocks, so it is written here and not kept in the table.
  EXPECT_EQ(p->GetFlags(), 1u);
  EXPECT_EQ(p->GetBehaviorFlags(), c.behaviorFlags);
  EXPECT_EQ(p->GetFunction(), c.function);
  EXPECT_EQ(p->GetCallback(), c.callback);
  // The two mouse readers have no callback, so no mask is expected of them. Where there is one,
  // the mask must have all 32 bits set.
  if (c.callback) {
    EXPECT_EQ(p->GetCallbackMask(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(p->GetCallbackArgument(), nullptr);
}

// When the engine refuses, the declaration function gives null, and the
// creation function gives -6 and leaves the caller's pointer as it was.
TEST_P(BlockDeclarations, RefusedByTheEngineGiveNothingAndStoreNothing) {
  const BlockLayout& c = GetParam();
  // A marker that is compared and never dereferenced. Starting from null would not do, because a
  // function that wrongly stored null would then look as if it had stored nothing.
  auto* const untouched = reinterpret_cast<TQBehaviorPrototype*>(0x1);
  TQBehaviorPrototype* out = untouched;
  // Both calls run under the one switch, and their results are kept until it is off again, so a
  // failing check cannot leave creation refused for the tests that follow.
  TQSetCreationFailure(true);
  TQObjectDeclaration* declaration = c.makeDeclaration();
  const int result = c.createPrototype(&out);
  TQSetCreationFailure(false);
  EXPECT_EQ(declaration, nullptr);
  EXPECT_EQ(result, -6);
  EXPECT_EQ(out, untouched);
}

// Makes the tests from the table, so a new block needs only a new row. The last argument supplies
// the name of each row's tests in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Blocks, BlockDeclarations, testing::ValuesIn(kLayouts), CaseName());

}  // namespace
