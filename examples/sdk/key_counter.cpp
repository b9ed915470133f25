// A plug-in of one block, built outside the project against the installed
// SDK: "Key Counter" counts the presses of one key.
//
//   inputs             "On" (starts counting from 0), "Off" (stops)
//   outputs            "Pressed", in each frame the key was pressed
//   input parameter    "Key" (Keyboard Key, default "Space")
//   output parameter   "Count" (Integer): presses since "On"
//
// It reads the key events of the frame from the input manager, so a press
// and release within one frame still counts. A module offers the engine three
// entry points (TQGetPluginInfoCount, TQGetPluginInfo,
// RegisterBehaviorDeclarations); everything else stays hidden.
#include <cstdint>

#include "engine/block_interface.h"
#include "engine/input_manager.h"

namespace {

constexpr TQGUID KEY_COUNTER_PLUGIN_GUID{0x6B43A001, 0x00000001};
constexpr TQGUID KEY_COUNTER_GUID{0x6B43A001, 0x00000002};
constexpr TQGUID KEY_COUNTER_AUTHOR_GUID{0x6B43A001, 0x00000003};
constexpr uint32_t KEY_COUNTER_VERSION = 0x00010000;

// Layout.
constexpr int KC_IN_ON = 0;
constexpr int KC_IN_OFF = 1;
constexpr int KC_OUT_PRESSED = 0;
constexpr int KC_PARAM_KEY = 0;    // input parameter
constexpr int KC_PARAM_COUNT = 0;  // output parameter

// The presses of key among the key events of this frame.
int PressesThisFrame(const TQInputManager& input, uint32_t key) {
  int presses = 0;
  for (int i = 0; i < input.GetNumberOfKeysInBuffer(); ++i) {
    uint32_t code = 0;
    if (input.GetKeyFromBuffer(i, code) == TQ_KEY_PRESSED && code == key) ++presses;
  }
  return presses;
}

int KeyCounter(const TQBehaviorContext& context) {
  TQBehavior* behavior = context.Behavior;
  if (behavior->IsInputActive(KC_IN_OFF)) {
    behavior->ActivateInput(KC_IN_OFF, 0);
    return BR_DONE;
  }
  int count = 0;
  if (behavior->IsInputActive(KC_IN_ON)) {
    behavior->ActivateInput(KC_IN_ON, 0);
    behavior->SetOutputParameterValue(KC_PARAM_COUNT, &count);
  }
  behavior->GetOutputParameterValue(KC_PARAM_COUNT, &count);

  auto* input = static_cast<TQInputManager*>(context.Context->GetManagerByGuid(INPUT_MANAGER_GUID));
  if (!input) {
    context.Context->OutputToConsoleEx("Can't get the Input Manager");
    return BR_GENERIC_ERROR;
  }
  uint32_t key = 0;
  behavior->GetInputParameterValue(KC_PARAM_KEY, &key);
  const int presses = PressesThisFrame(*input, key);
  if (presses > 0) {
    count += presses;
    behavior->SetOutputParameterValue(KC_PARAM_COUNT, &count);
    behavior->ActivateOutput(KC_OUT_PRESSED, 1);
  }
  return BR_AGAIN;
}

int CreateKeyCounterPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Key Counter");
  if (!proto) return TQ_PROTOTYPE_NOT_MADE;
  proto->DeclareInput("On");
  proto->DeclareInput("Off");
  proto->DeclareOutput("Pressed");
  proto->DeclareInParameter("Key", PTYPE_KEY, "Space");
  proto->DeclareOutParameter("Count", PTYPE_INT, "0");
  proto->SetFlags(TQ_PROTOTYPE_FLAGS_BEHAVIOR);
  proto->SetFunction(KeyCounter);
  *out = proto;
  return 0;
}

TQObjectDeclaration* CreateKeyCounterDeclaration() {
  TQObjectDeclaration* declaration = CreateTQObjectDeclaration("Key Counter");
  if (!declaration) return nullptr;
  declaration->SetDescription("Counts the presses of one key.");
  declaration->SetCategory("Examples/Keyboard");
  declaration->SetType(TQ_DECLARATION_TYPE_BEHAVIOR);
  declaration->SetGuid(KEY_COUNTER_GUID);
  declaration->SetAuthorGuid(KEY_COUNTER_AUTHOR_GUID);
  declaration->SetAuthorName("SDK example");
  declaration->SetVersion(KEY_COUNTER_VERSION);
  declaration->SetCreationFunction(CreateKeyCounterPrototype);
  declaration->SetCompatibleClassId(TQ_COMPATIBLE_CLASS_BEHAVIOR);
  declaration->NeedManager(INPUT_MANAGER_GUID);
  return declaration;
}

TQPluginInfo gPluginInfo;

}  // namespace

extern "C" {

TQ_API int TQGetPluginInfoCount() { return 1; }

TQ_API TQPluginInfo* TQGetPluginInfo(int /*index*/) {
  gPluginInfo.Guid = KEY_COUNTER_PLUGIN_GUID;
  gPluginInfo.Description = "Key Counter example";
  gPluginInfo.Author = "SDK example";
  gPluginInfo.Summary = "One block that counts the presses of a key";
  gPluginInfo.Version = 1;
  gPluginInfo.Type = TQ_PLUGIN_TYPE_BEHAVIORS;
  return &gPluginInfo;
}

TQ_API void RegisterBehaviorDeclarations(XArray<TQObjectDeclaration*>* registry) {
  if (TQObjectDeclaration* declaration = CreateKeyCounterDeclaration()) {
    TQStoreDeclaration(registry, declaration);
  }
}

}  // extern "C"
