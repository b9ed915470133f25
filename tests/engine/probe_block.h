// Probe, a tiny block for the engine's own tests, driven by its own
// parameters so a test sets what the next call does.
//
// Inputs "In", "Off"; outputs "Out", "Other"; input parameter "Value"
// (Vector, default 1,2,3); output parameter "Seen" (Vector). Each call clears
// "In", counts itself in local "Calls", copies "Value" to "Seen", fires the
// output named by local "Fire" (-1 for none), throws when local "Throw" says
// so (1: a standard exception "boom", 2: an int), and returns local "Result".
// CB_LOAD adds 1000 to "Calls", so a test sees that loading called it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/engine_interface.h"

namespace probe {

constexpr int IN = 0, OFF = 1;
constexpr int OUT = 0, OTHER = 1;
constexpr int VALUE = 0;
constexpr int SEEN = 0;
constexpr int RESULT = 0, FIRE = 1, THROW = 2, CALLS = 3, TEXT = 4, FLAG = 5;

constexpr TQGUID GUID{0x7E570001, 0x00000001};
constexpr uint32_t VERSION = 0x00020000;

inline int Get(TQBehavior* b, int local) {
  int value = 0;
  b->GetLocalParameterValue(local, &value);
  return value;
}

inline void Set(TQBehavior* b, int local, int value) { b->SetLocalParameterValue(local, &value); }

inline int Calls(TQBehavior* b) { return Get(b, CALLS); }

inline int Behave(const TQBehaviorContext& context) {
  TQBehavior* b = context.Behavior;
  b->ActivateInput(IN, 0);
  Set(b, CALLS, Get(b, CALLS) + 1);
  LuVector3 value;
  b->GetInputParameterValue(VALUE, &value);
  b->SetOutputParameterValue(SEEN, &value);
  int fire = Get(b, FIRE);
  if (fire >= 0) b->ActivateOutput(fire);
  switch (Get(b, THROW)) {
    case 1:
      throw std::runtime_error("boom");
    case 2:
      throw 42;
  }
  return Get(b, RESULT);
}

inline int Callback(const TQBehaviorContext& context) {
  if (context.CallbackMessage == CB_LOAD)
    Set(context.Behavior, CALLS, Calls(context.Behavior) + 1000);
  return 0;
}

inline int Create(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Probe");
  if (!proto) return TQ_ERR_CREATION_FAILED;
  proto->DeclareInput("In");
  proto->DeclareInput("Off");
  proto->DeclareOutput("Out");
  proto->DeclareOutput("Other");
  proto->DeclareInParameter("Value", PTYPE_VECTOR, "1,2,3");
  proto->DeclareOutParameter("Seen", PTYPE_VECTOR);
  proto->DeclareLocalParameter("Result", PTYPE_INT, "0");
  proto->DeclareLocalParameter("Fire", PTYPE_INT, "-1");
  proto->DeclareLocalParameter("Throw", PTYPE_INT, "0");
  proto->DeclareLocalParameter("Calls", PTYPE_INT);
  proto->DeclareLocalParameter("Text", PTYPE_STRING, "hello");
  proto->DeclareSetting("Flag", PTYPE_BOOL, "TRUE");
  proto->SetFunction(Behave);
  proto->SetBehaviorCallbackFct(Callback, 1u << CB_LOAD);
  *out = proto;
  return 0;
}

// The caller owns the declaration.
inline TQObjectDeclaration* Declare() {
  TQObjectDeclaration* d = CreateTQObjectDeclaration("Probe");
  d->SetGuid(GUID);
  d->SetVersion(VERSION);
  d->SetCreationFunction(Create);
  return d;
}

// Two probe instances, A and B, in a context of their own.
class TwoProbes : public ::testing::Test {
 protected:
  TwoProbes() : declaration(Declare()) {
    a = ctx.CreateBehavior(declaration.get(), "A");
    b = ctx.CreateBehavior(declaration.get(), "B");
  }

  std::unique_ptr<TQObjectDeclaration> declaration;
  TQContext ctx;
  TQBehavior* a = nullptr;
  TQBehavior* b = nullptr;
};

}  // namespace probe
