// Input String: captures text typed by the player.
//
// "On" starts a capture from the text of "Reset String"; each later frame the
// block walks the key events the input manager buffered, once and in order,
// turns each pressed key into one edit of its TextEntryBuffer, and when
// anything changed publishes "String" and fires "Updated String". The end key
// (Enter, or "End Key" in multiline mode) or "Off" finishes: the text goes out
// without its caret and "Off" fires.
//
// Everything the block remembers lives in its own local parameters: the text
// with its caret marker (local 6, edited in place), the caret index (local 5)
// and whether a capture runs (local 7). The callback keeps local 6 sized to
// "Max Size" + 2 bytes; the behavior function checks that size before it
// builds its view, so no edit can reach past the parameter's storage even if a
// host wrote "Max Size" or the text without the callback.
//
// Instances saved by version 1.0 lack locals 5 to 7. The first call creates
// them, sizes the text at once, and adds local 8, the instance's legacy mark:
// an upgraded instance reports its updates on output "Off", as version 1.0
// did; every other one on "Updated String". Keeping the mark in the instance
// makes it survive saving and loading and leaves other instances alone.
#include "blocks/keyboard/input_string.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/flags_types.h"
#include "blocks/keyboard/text_entry_buffer.h"
#include "blocks/keyboard/text_entry_keys.h"
#include "engine/key_codes.h"

namespace {

// --- Layout (input_string.h) ------------------------------------------------

constexpr const char* MSG_VERSION_1 =
    "The behavior Input String is not compatible with the version 1.0";
constexpr const char* MSG_MAX_SIZE_CLAMPED = "Input String: Max Size below 1, taken as 1";

// What a version-1.0 instance may lack, created in index order.
struct UpgradeLocal {
  const char* name;
  TQGUID type;
  int32_t value;
  bool isSetting;
};
constexpr UpgradeLocal UPGRADE_LOCALS[] = {
    {"Max Size", PTYPE_INT, IS_DEFAULT_MAX_SIZE, true},
    {"Keyboard Repetition", PTYPE_BOOL, 1, true},
    {"Multiline", PTYPE_BOOL, 0, true},
    {"Disable Keyboard Section", PTYPE_KEYBOARD_SECTION, 0, true},
    {"Use Caret", PTYPE_BOOL, 0, true},
    {nullptr, PTYPE_INT, 0, false},
    {nullptr, PTYPE_STRING, 0, false},  // sized at once by the upgrade
    {nullptr, PTYPE_BOOL, 0, false},
};

}  // namespace

// --- Declaration ------------------------------------------------------------

TQObjectDeclaration* CreateInputStringDeclaration() {
  return CreateBlockDeclaration({"Input String", "Captures text entered by user.",
                                 "Controllers/Keyboard", TQGUID(0x693E7E4B, 0x100104C4), 0x00010000,
                                 CreateInputStringPrototype});
}

// --- Prototype --------------------------------------------------------------

int CreateInputStringPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Input String");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;

  proto->DeclareInput("On");
  proto->DeclareInput("Off");

  proto->DeclareOutput("On");
  proto->DeclareOutput("Off");
  proto->DeclareOutput("Updated String");

  proto->DeclareInParameter("Reset String", PTYPE_STRING);
  proto->DeclareInParameter("End Key", PTYPE_KEY);

  proto->DeclareOutParameter("String", PTYPE_STRING);
  proto->DeclareOutParameter("Key", PTYPE_KEY);

  proto->DeclareSetting("Max Size", PTYPE_INT, "512");
  proto->DeclareSetting("Keyboard Repetition", PTYPE_BOOL, "TRUE");
  proto->DeclareSetting("Multiline", PTYPE_BOOL, "FALSE");
  proto->DeclareSetting("Disable Keyboard Section", PTYPE_KEYBOARD_SECTION, "0");
  proto->DeclareSetting("Use Caret", PTYPE_BOOL, "FALSE");

  proto->DeclareLocalParameter(nullptr, PTYPE_INT, "0");
  proto->DeclareLocalParameter(nullptr, PTYPE_STRING);
  proto->DeclareLocalParameter(nullptr, PTYPE_BOOL, "FALSE");

  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(InputString);
  proto->SetBehaviorCallbackFct(InputStringCallback, 0xFFFFFFFF, nullptr);
  *out = proto;
  return 0;
}

// --- Behavior ---------------------------------------------------------------

// The steps are InputStringSteps (input_string.h); what they hand over is
// here, on the instance's own calls.

namespace {

using input_string::ClampMaxSize;

void WriteLocalInt(TQBehavior* beh, int index, int32_t value) {
  beh->SetLocalParameterValue(index, &value, sizeof(value));
}

// The Max Size the text has, as the behavior function sees it.
int32_t MaxSizeOf(TQBehavior* beh) {
  return ClampMaxSize(ReadLocal<int32_t>(beh, IS_LOCAL_MAX_SIZE, IS_DEFAULT_MAX_SIZE));
}

// The Max Size to size the text with; says so on the console when it is below 1.
int32_t MaxSizeForSizing(const TQBehaviorContext& context) {
  const auto maxSize = ReadLocal<int32_t>(context.Behavior, IS_LOCAL_MAX_SIZE, IS_DEFAULT_MAX_SIZE);
  if (maxSize < 1) context.Context->OutputToConsoleEx(MSG_MAX_SIZE_CLAMPED);
  return ClampMaxSize(maxSize);
}

// A local 6 restored from a damaged save may have another type; one of fixed
// size would keep its few bytes and leave the text no room, so it is made a
// text again first. The caret index is written even when local 6 is missing (a
// version-1.0 instance before its first call), as create, reset and load want
// it at 0.
void StoreText(TQBehavior* beh, const TextEntryStorage& storage) {
  TQParameterLocal* text = beh->GetLocalParameter(IS_LOCAL_TEXT);
  if (text) {
    if (!(text->GetGUID() == PTYPE_STRING)) text->SetGUID(PTYPE_STRING, 0, nullptr);
    text->SetValue(storage.bytes.data(), static_cast<int>(storage.bytes.size()));
  }
  WriteLocalInt(beh, IS_LOCAL_CARET, storage.caret);
}

// A new, empty text of Max Size + 2 bytes, the caret at 0.
void SizeEmptyText(const TQBehaviorContext& context) {
  StoreText(context.Behavior, TextEntryBuffer::MakeCleared(MaxSizeForSizing(context)));
}

// The text as it lies in local 6, viewed at the Max Size its storage was made
// for (2 bytes of every storage are the marker and the zero).
TextEntryBuffer ViewStoredText(TQBehavior* beh, TQParameterLocal* param, void* data) {
  return TextEntryBuffer{static_cast<char*>(data), param->GetOwnDataSize() - 2,
                         ReadLocal<int32_t>(beh, IS_LOCAL_CARET, 0)};
}

// The view over local 6. Storage that does not match Max Size was written
// around the callback (a host setting "Max Size" without the settings edit):
// the text is resized to Max Size as that edit would have done, rather than
// edited past its end. Storage whose caret and marker disagree cannot be read
// as a text and is replaced by an empty one.
TextEntryBuffer OpenText(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  const int32_t maxSize = MaxSizeOf(beh);
  TQParameterLocal* param = beh->GetLocalParameter(IS_LOCAL_TEXT);
  const TextEntryBuffer stored = ViewStoredText(beh, param, param->GetWriteDataPtr());
  if (stored.IsWellFormed()) {
    if (stored.maxSize == maxSize) return stored;
    StoreText(beh, stored.Resize(maxSize));
  } else {
    SizeEmptyText(context);
  }
  return TextEntryBuffer{static_cast<char*>(param->GetWriteDataPtr()), MaxSizeOf(beh),
                         ReadLocal<int32_t>(beh, IS_LOCAL_CARET, 0)};
}

// Brings a version-1.0 instance up to date: the missing locals, the text
// sized as a reset sizes it, and the instance's own legacy mark.
void UpgradeVersion1(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  context.Context->OutputToConsoleEx(MSG_VERSION_1);
  for (int index = 0; index <= IS_LOCAL_ACTIVE; ++index) {
    if (beh->GetLocalParameter(index)) continue;
    const UpgradeLocal& local = UPGRADE_LOCALS[index];
    TQParameterLocal* created = beh->CreateLocalParameter(local.name, local.type, local.isSetting);
    if (created && index != IS_LOCAL_TEXT) created->SetValue(&local.value, sizeof(local.value));
  }
  SizeEmptyText(context);
  if (!beh->GetLocalParameter(IS_LOCAL_LEGACY)) {
    const int32_t legacy = 1;
    TQParameterLocal* mark = beh->CreateLocalParameter(nullptr, PTYPE_BOOL);
    if (mark) mark->SetValue(&legacy, sizeof(legacy));
  }
}

}  // namespace

int InputStringPreparedCall(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  if (!beh->GetLocalParameter(IS_LOCAL_TEXT)) UpgradeVersion1(context);
  TextEntryBuffer text = OpenText(context);
  TQCheckedView view(context);
  return input_string::Frame(view, text);
}

// The steps call the text's edits and the input manager, so their registers
// are saved in any case: the lambda stays out of line, and the checked run is
// reached before any is.
int InputString(const TQBehaviorContext& context) {
  return TQRunBlock<IS_SHAPE>(context, [](auto& view) { return InputStringSteps(view); });
}

// --- Callback ---------------------------------------------------------------

namespace {

// "End Key" is read only in multiline mode; the host shows it disabled
// otherwise.
void EnableEndKey(TQBehavior* beh) {
  TQParameterIn* endKey = beh->GetInputParameter(IS_PIN_END_KEY);
  if (!endKey) return;
  if (ReadLocalBool(beh, IS_LOCAL_MULTILINE, false)) {
    endKey->ModifyObjectFlags(0, TQ_PARAMETER_DISABLED);
  } else {
    endKey->ModifyObjectFlags(TQ_PARAMETER_DISABLED, 0);
  }
}

void ResetCapture(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  WriteLocalInt(beh, IS_LOCAL_ACTIVE, 0);
  EnableEndKey(beh);
  SizeEmptyText(context);
}

// A new Max Size keeps the text, cut to fit; the active mark stays.
void ApplySettings(const TQBehaviorContext& context) {
  TQBehavior* beh = context.Behavior;
  EnableEndKey(beh);
  const int32_t maxSize = MaxSizeForSizing(context);
  TQParameterLocal* param = beh->GetLocalParameter(IS_LOCAL_TEXT);
  if (!param) return;
  // The storage still has the size of the Max Size before the edit.
  const TextEntryBuffer old = ViewStoredText(beh, param, param->GetReadDataPtr());
  StoreText(beh, old.IsWellFormed() ? old.Resize(maxSize) : TextEntryBuffer::MakeCleared(maxSize));
}

}  // namespace

int InputStringCallback(const TQBehaviorContext& context) {
  switch (context.CallbackMessage) {
    case CB_CREATE:
    case CB_RESET:
    case CB_LOAD:
      ResetCapture(context);
      break;
    case CB_SETTINGS_EDITED:
      ApplySettings(context);
      break;
    default:
      break;
  }
  return 0;
}
