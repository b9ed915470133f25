// A second plug-in module for the player's tests of several modules: one
// block, "Hold Timer", beside the twelve of libcontroller_blocks.so.
//
//   inputs             "On" (starts from 0), "Off" (stops)
//   outputs            "Held Long", in the frame the key has been held for
//                      "Frames" frames
//   input parameter    "Key" (Keyboard Key, default "Space")
//   output parameter   "Held Frames" (Int): the frames the key has been held
//   setting            "Frames" (Int, default 3)
//
// Its start-up writes "Hold Timer: started" to the context's console, so a
// test sees that it ran for the session's context. Built three ways
// (tests/CMakeLists.txt): as it is, with its block named as one of the twelve
// (HOLD_TIMER_NAME), and with the declaration identifier of one of the twelve
// (HOLD_TIMER_GUID_D1, HOLD_TIMER_GUID_D2).
#include <cstdint>

#include "engine/block_interface.h"
#include "engine/input_manager.h"

#ifndef HOLD_TIMER_NAME
#define HOLD_TIMER_NAME "Hold Timer"
#endif
#ifndef HOLD_TIMER_GUID_D1
#define HOLD_TIMER_GUID_D1 0x48544D01
#define HOLD_TIMER_GUID_D2 0x00000002
#endif

namespace {

constexpr TQGUID kPluginGuid{0x48544D01, 0x00000001};
constexpr TQGUID kBlockGuid{HOLD_TIMER_GUID_D1, HOLD_TIMER_GUID_D2};
constexpr TQGUID kAuthorGuid{0x48544D01, 0x00000003};

constexpr int kInOn = 0;
constexpr int kInOff = 1;
constexpr int kOutHeldLong = 0;
constexpr int kParamKey = 0;     // input parameter
constexpr int kParamHeld = 0;    // output parameter
constexpr int kLocalFrames = 0;  // setting

int HoldTimer(const TQBehaviorContext& context) {
  TQBehavior* behavior = context.Behavior;
  if (behavior->IsInputActive(kInOff)) {
    behavior->ActivateInput(kInOff, 0);
    return BR_DONE;
  }
  int held = 0;
  if (behavior->IsInputActive(kInOn)) {
    behavior->ActivateInput(kInOn, 0);
  } else {
    behavior->GetOutputParameterValue(kParamHeld, &held);
  }
  auto* input = static_cast<TQInputManager*>(context.Context->GetManagerByGuid(INPUT_MANAGER_GUID));
  if (!input) {
    context.Context->OutputToConsoleEx("Can't get the Input Manager");
    return BR_GENERIC_ERROR;
  }
  uint32_t key = 0;
  int frames = 0;
  behavior->GetInputParameterValue(kParamKey, &key);
  behavior->GetLocalParameterValue(kLocalFrames, &frames);
  held = input->IsKeyDown(key) ? held + 1 : 0;
  behavior->SetOutputParameterValue(kParamHeld, &held);
  if (held == frames) behavior->ActivateOutput(kOutHeldLong, 1);
  return BR_AGAIN;
}

int CreateHoldTimerPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype(HOLD_TIMER_NAME);
  if (!proto) return -6;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareOutput("Held Long");
  proto->DeclareInParameter("Key", PTYPE_KEY, "Space");
  proto->DeclareOutParameter("Held Frames", PTYPE_INT, "0");
  proto->DeclareSetting("Frames", PTYPE_INT, "3");
  proto->SetFlags(1);
  proto->SetFunction(HoldTimer);
  *out = proto;
  return 0;
}

TQObjectDeclaration* CreateHoldTimerDeclaration() {
  TQObjectDeclaration* declaration = CreateTQObjectDeclaration(HOLD_TIMER_NAME);
  if (!declaration) return nullptr;
  declaration->SetDescription("Fires when a key has been held for some frames.");
  declaration->SetCategory("Tests/Keyboard");
  declaration->SetType(4);
  declaration->SetGuid(kBlockGuid);
  declaration->SetAuthorGuid(kAuthorGuid);
  declaration->SetAuthorName("Player tests");
  declaration->SetVersion(0x00010000);
  declaration->SetCreationFunction(CreateHoldTimerPrototype);
  declaration->SetCompatibleClassId(19);
  declaration->NeedManager(INPUT_MANAGER_GUID);
  return declaration;
}

int StartUp(TQContext* context) {
  context->OutputToConsoleEx("Hold Timer: started");
  return 0;
}

TQPluginInfo gPluginInfo;

}  // namespace

extern "C" {

TQ_API int TQGetPluginInfoCount() { return 1; }

TQ_API TQPluginInfo* TQGetPluginInfo(int /*index*/) {
  gPluginInfo.Guid = kPluginGuid;
  gPluginInfo.Description = "Hold Timer";
  gPluginInfo.Author = "Player tests";
  gPluginInfo.Summary = "One block that times a held key";
  gPluginInfo.Version = 1;
  gPluginInfo.Type = 4;
  gPluginInfo.StartUpFunction = StartUp;
  return &gPluginInfo;
}

TQ_API void RegisterBehaviorDeclarations(XArray<TQObjectDeclaration*>* registry) {
  if (TQObjectDeclaration* declaration = CreateHoldTimerDeclaration()) {
    TQStoreDeclaration(registry, declaration);
  }
}

}  // extern "C"
