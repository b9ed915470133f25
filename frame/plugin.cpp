// The plug-in frame: what the engine finds when it opens the module.
//
// The module exports exactly three undecorated entry points (the version
// script hides everything else): TQGetPluginInfoCount, TQGetPluginInfo and
// RegisterBehaviorDeclarations. The info record leads to the start-up and
// shut-down functions, which register and unregister the flags parameter types
// that the blocks' settings use. The start-up must have run for a context
// before blocks with such settings are made in it.
//
// The module holds one info record for its whole life. It starts zeroed (no
// identifier, empty extension and strings, no functions); TQGetPluginInfo
// fills it on every call with the same values and gives the same address.
// Its strings go when the module is unloaded.
#include <cstdint>
#include <string>

#include "blocks/flags_types.h"
#include "engine/block_interface.h"
#include "frame/registry.h"

namespace {

constexpr TQGUID TQ_PLUGIN_GUID{0x344366E3, 0x35F23B0A};
constexpr uint32_t TQ_PLUGIN_VERSION = 0x00000001;
constexpr int TQ_PLUGIN_TYPE = TQ_PLUGIN_TYPE_BEHAVIORS;
constexpr const char* TQ_PLUGIN_TEXT = "Controller Building Blocks";
constexpr const char* TQ_PLUGIN_AUTHOR = "Gallimar";
constexpr const char* TQ_PLUGIN_EXTENSION = "";

// Set in the type descriptions of the flags types that the engine is to treat
// specially; "Keyboard Section" does not carry it.
constexpr uint32_t TQ_FLAGS_TYPE_MARK = 4;

// The flags types, their flags written once in blocks/flags_types.h.
struct FlagsType {
  TQGUID guid;
  const char* name;
  std::string (*definition)();
};

constexpr FlagsType kMouseEvent{PTYPE_MOUSE_EVENT, "Mouse Event",
                                [] { return FlagsDefinition(MOUSE_EVENT_FLAGS); }};
constexpr FlagsType kJoyAxis{PTYPE_JOY_AXIS, "Joy Axis",
                             [] { return FlagsDefinition(JOY_AXIS_FLAGS); }};
constexpr FlagsType kKeyboardSection{PTYPE_KEYBOARD_SECTION, "Keyboard Section",
                                     [] { return FlagsDefinition(KEYBOARD_SECTION_FLAGS); }};

TQPluginInfo gPluginInfo;

// One leading "." dropped, then at most 3 characters and a terminating zero.
void BuildExtension(char (&extension)[4], const char* text) {
  if (*text == '.') ++text;
  int i = 0;
  for (; i < 3 && text[i] != '\0'; ++i) extension[i] = text[i];
  extension[i] = '\0';
}

void MarkFlagsType(TQParameterManager* parameters, TQGUID guid) {
  TQParameterTypeDesc* description = parameters->GetParameterTypeDescription(guid);
  if (description) description->dwFlags |= TQ_FLAGS_TYPE_MARK;
}

// Registration results are not looked at: a type that is already registered
// (a second start-up) stays as it is.
int PluginStartUp(TQContext* context) {
  TQParameterManager* parameters = context->GetParameterManager();
  for (const FlagsType& type : {kMouseEvent, kJoyAxis, kKeyboardSection}) {
    parameters->RegisterNewFlags(type.guid, type.name, type.definition().c_str());
  }
  MarkFlagsType(parameters, kMouseEvent.guid);
  MarkFlagsType(parameters, kJoyAxis.guid);
  return 0;
}

// "Keyboard Section" stays registered.
int PluginShutDown(TQContext* context) {
  TQParameterManager* parameters = context->GetParameterManager();
  parameters->UnRegisterParameterType(kMouseEvent.guid);
  parameters->UnRegisterParameterType(kJoyAxis.guid);
  return 0;
}

}  // namespace

extern "C" {

TQ_API int TQGetPluginInfoCount() { return 1; }

// With one plug-in in the module the index is not looked at.
TQ_API TQPluginInfo* TQGetPluginInfo(int /*index*/) {
  gPluginInfo.Author = TQ_PLUGIN_AUTHOR;
  gPluginInfo.Description = TQ_PLUGIN_TEXT;
  BuildExtension(gPluginInfo.Extension, TQ_PLUGIN_EXTENSION);
  gPluginInfo.Type = TQ_PLUGIN_TYPE;
  gPluginInfo.Version = TQ_PLUGIN_VERSION;
  gPluginInfo.Guid = TQ_PLUGIN_GUID;
  gPluginInfo.StartUpFunction = PluginStartUp;
  gPluginInfo.ShutDownFunction = PluginShutDown;
  gPluginInfo.Summary = TQ_PLUGIN_TEXT;
  return &gPluginInfo;
}

// Each declaration is stored as soon as it is built, before the next one. A
// declaration function that gets no declaration from the engine gives null;
// nothing is stored for it.
TQ_API void RegisterBehaviorDeclarations(XArray<TQObjectDeclaration*>* registry) {
  const TQDeclarationFunction* functions = DeclarationFunctions();
  const int count = DeclarationFunctionCount();
  for (int i = 0; i < count; ++i) {
    TQObjectDeclaration* declaration = functions[i]();
    if (declaration) TQStoreDeclaration(registry, declaration);
  }
}

}  // extern "C"
