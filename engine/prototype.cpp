// Prototypes, declarations and the engine's object factory functions.
//
// A declaration is a plain record; the prototype is built from it once, on
// first request, by the block's creation function. Building checks every
// default text against the requesting context's parameter types, so a
// default that cannot be read is a console line at build time that names the
// block, the parameter, the text and what was expected.
#include <atomic>
#include <string>

#include "engine/engine_interface.h"

namespace {

// Read by both factory functions below: while it is on, they return null before allocating
// anything. It is atomic, so one thread can flip it while another creates objects.
std::atomic<bool> creationFails{false};

// Null and empty text are kept apart: both leave an empty string in the record, but only a
// non-null default sets hasDefault. CheckDefaults therefore skips a null default, while "" is
// parsed and, for an Int, reported.
TQBehaviorPrototype::Parameter MakeParameter(const char* name, TQGUID type, const char* defaultText,
                                             bool isSetting) {
  TQBehaviorPrototype::Parameter p;
  p.hasName = name != nullptr;
  p.name = name ? name : "";
  p.type = type;
  p.hasDefault = defaultText != nullptr;
  p.defaultText = defaultText ? defaultText : "";
  p.isSetting = isSetting;
  return p;
}

// Returns the new item's position, so the first declaration in each list gets 0.
template <typename T>
int Append(std::vector<T>& list, T item) {
  list.push_back(std::move(item));
  return static_cast<int>(list.size()) - 1;
}

// Only reports: the parsed bytes are dropped, and a default that fails to parse leaves the
// prototype usable. Settings are stored among the locals, so the record's isSetting flag overrides
// the kind passed in when the line is worded.
void CheckDefaults(TQContext* context, const std::string& block, const char* kind,
                   const std::vector<TQBehaviorPrototype::Parameter>& parameters) {
  TQParameterManager* types = context->GetParameterManager();
  for (const auto& p : parameters) {
    if (!p.hasDefault) continue;
    std::vector<uint8_t> bytes;
    std::string error;
    if (types->TextToValue(p.type, p.defaultText.c_str(), bytes, error)) continue;
    std::string line = block + ": " + (p.isSetting ? "setting" : kind) + " '" +
                       (p.hasName ? p.name : "(unnamed)") + "': default '" + p.defaultText +
                       "': " + error;
    context->OutputToConsoleEx(line.c_str());
  }
}

}  // namespace

namespace {
// Gives each prototype its own number, starting at 1. Unlike an address, a serial is not reused
// when one prototype is freed and another is allocated in its place.
std::atomic<uint64_t> nextSerial{1};
}  // namespace

TQBehaviorPrototype::TQBehaviorPrototype(const char* name)
    : name_(name ? name : ""), serial_(nextSerial++) {}

int TQBehaviorPrototype::DeclareInput(const char* name) {
  return Append(inputs_, std::string(name ? name : ""));
}
int TQBehaviorPrototype::DeclareOutput(const char* name) {
  return Append(outputs_, std::string(name ? name : ""));
}

int TQBehaviorPrototype::DeclareInParameter(const char* name, TQGUID type,
                                            const char* defaultText) {
  return Append(inParams_, MakeParameter(name, type, defaultText, false));
}

int TQBehaviorPrototype::DeclareOutParameter(const char* name, TQGUID type,
                                             const char* defaultText) {
  return Append(outParams_, MakeParameter(name, type, defaultText, false));
}

int TQBehaviorPrototype::DeclareLocalParameter(const char* name, TQGUID type,
                                               const char* defaultText) {
  return Append(locals_, MakeParameter(name, type, defaultText, false));
}

// Settings share the list and the numbering of local parameters: one local followed by one setting
// gives indices 0 and 1.
int TQBehaviorPrototype::DeclareSetting(const char* name, TQGUID type, const char* defaultText) {
  return Append(locals_, MakeParameter(name, type, defaultText, true));
}

void TQBehaviorPrototype::SetBehaviorCallbackFct(TQBehaviorCallback callback, uint32_t codeMask,
                                                 void* argument) {
  callback_ = callback;
  callbackMask_ = codeMask;
  callbackArg_ = argument;
}

TQBehaviorPrototype* CreateTQBehaviorPrototype(const char* name) {
  if (!name || creationFails) return nullptr;
  return new TQBehaviorPrototype(name);
}

TQObjectDeclaration::TQObjectDeclaration(const char* name) : name_(name ? name : "") {}

// The declaration owns its prototype, so pointers handed out by GetPrototype end with it.
TQObjectDeclaration::~TQObjectDeclaration() { delete prototype_; }

TQBehaviorPrototype* TQObjectDeclaration::GetPrototype(TQContext* context) {
  if (built_) return prototype_;
  // Set before the creation function runs, so a failed build is neither retried nor reported
  // again, and a nested request during creation returns at once instead of recursing. Defaults are
  // checked only if this first call brings a context.
  built_ = true;
  TQBehaviorPrototype* made = nullptr;
  int result = creation_ ? creation_(&made) : TQ_ERR_CREATION_FAILED;
  // Success needs both a zero result and a stored prototype; returning 0 without storing one is
  // reported as "creation function gave 0".
  if (result != 0 || !made) {
    // A creation function that fails after storing a prototype still gave it
    // to us; it is ours to free.
    delete made;
    if (context) {
      std::string line = name_ + ": the prototype could not be created (" +
                         (creation_ ? "creation function gave " + std::to_string(result)
                                    : std::string("no creation function")) +
                         ")";
      context->OutputToConsoleEx(line.c_str());
    }
    return nullptr;
  }
  prototype_ = made;
  if (context) {
    CheckDefaults(context, name_, "input parameter", made->GetInParameters());
    CheckDefaults(context, name_, "output parameter", made->GetOutParameters());
    CheckDefaults(context, name_, "local parameter", made->GetLocalParameters());
  }
  return prototype_;
}

TQObjectDeclaration* CreateTQObjectDeclaration(const char* name) {
  if (!name || creationFails) return nullptr;
  return new TQObjectDeclaration(name);
}

// A null declaration is ignored, so the result of CreateTQObjectDeclaration can be passed straight
// in.
void TQStoreDeclaration(XArray<TQObjectDeclaration*>* registry, TQObjectDeclaration* declaration) {
  if (registry && declaration) registry->PushBack(declaration);
}

void TQSetCreationFailure(bool on) { creationFails = on; }

// An object without a context is deleted directly, and flags and dependencies go unused. Otherwise
// its context destroys it and supplies the result.
int TQDestroyObject(TQObject* object, uint32_t flags, void* dependencies) {
  if (!object) return TQ_OK;
  if (!object->GetContext()) {
    delete object;
    return TQ_OK;
  }
  return object->GetContext()->DestroyObject(object, flags, dependencies);
}
