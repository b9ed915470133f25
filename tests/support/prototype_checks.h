// Checks of a declared parameter list against the expected names, types and
// defaults, shared by the tests of blocks with long parameter lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_interface.h"

struct ExpectedParameter {
  const char* name;
  TQGUID type;
  const char* defaultText;  // null: none
};

// Every parameter of the list, in order; all of them settings or none.
inline void ExpectParameters(const std::vector<TQBehaviorPrototype::Parameter>& got,
                             const std::vector<ExpectedParameter>& want, bool isSetting) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].hasDefault, want[i].defaultText != nullptr);
    if (want[i].defaultText) {
      EXPECT_EQ(got[i].defaultText, want[i].defaultText);
    }
    EXPECT_EQ(got[i].isSetting, isSetting);
  }
}

// "Joystick Number", the one input parameter of every joystick block.
inline void ExpectJoystickNumberInput(const TQBehaviorPrototype& p) {
  ASSERT_EQ(p.GetInParameters().size(), 1u);
  EXPECT_EQ(p.GetInParameters()[0].name, "Joystick Number");
  EXPECT_EQ(p.GetInParameters()[0].type, PTYPE_INT);
  EXPECT_EQ(p.GetInParameters()[0].defaultText, "0");
}

// The pins of the joystick blocks that send messages: "On" and "Off" in, no
// outputs, the joystick's number in and its "Analog Position" out.
inline void ExpectJoystickSenderPins(const TQBehaviorPrototype& p) {
  EXPECT_EQ(p.GetInputs(), (std::vector<std::string>{"On", "Off"}));
  EXPECT_TRUE(p.GetOutputs().empty());
  ASSERT_NO_FATAL_FAILURE(ExpectJoystickNumberInput(p));
  ASSERT_EQ(p.GetOutParameters().size(), 1u);
  EXPECT_EQ(p.GetOutParameters()[0].name, "Analog Position");
  EXPECT_EQ(p.GetOutParameters()[0].type, PTYPE_VECTOR);
  EXPECT_EQ(p.GetOutParameters()[0].defaultText, "0,0,0");
}

// The "Axis Sensitivity" setting of the joystick blocks that send messages.
inline void ExpectAxisSensitivitySetting(const TQBehaviorPrototype::Parameter& sensitivity) {
  EXPECT_EQ(sensitivity.name, "Axis Sensitivity");
  EXPECT_EQ(sensitivity.type, PTYPE_VECTOR);
  EXPECT_EQ(sensitivity.defaultText, "0.5,0.5,0.5");
  EXPECT_TRUE(sensitivity.isSetting);
}

// When the engine refuses to make the prototype, the creation function gives
// -6 and leaves the caller's pointer as it was.
inline void ExpectRefusedPrototypeStoresNothing(TQPrototypeCreationFunction create) {
  auto* const untouched = reinterpret_cast<TQBehaviorPrototype*>(0x1);
  TQBehaviorPrototype* out = untouched;
  TQSetCreationFailure(true);
  const int result = create(&out);
  TQSetCreationFailure(false);
  EXPECT_EQ(result, -6);
  EXPECT_EQ(out, untouched);
}
