// Behavior instances: pins, parameters, and the calls of a block's functions.
//
// Every call that takes an index checks it before touching anything, so a
// block that trusts a layout it does not have gets null, nothing done, or its
// destination left as it was. Pins and parameters are owned here and reached
// by index in constant time; nothing on the per-frame path looks anything up
// by name or allocates.
//
// An exception leaving a block's function is caught at the call, reported
// with its text, and counted as BR_GENERIC_ERROR, so one faulty block cannot
// stop a frame.
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/engine_internal.h"

namespace {

template <typename T>
T* At(const std::vector<T*>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<size_t>(index)];
}

template <typename T>
T* TakeOut(std::vector<T*>& list, int index) {
  T* item = At(list, index);
  if (item) list.erase(list.begin() + index);
  return item;
}

template <typename T>
void DeleteAll(std::vector<T*>& list) {
  for (T* item : list) delete item;
  list.clear();
}

// Drops every link through which a parameter reads or is read.
void Unhook(TQParameter* p) {
  while (!p->Dependents().empty()) p->Dependents().back()->SetDirectSource(nullptr);
  if (p->GetKind() == TQObjectKind::ParameterIn)
    static_cast<TQParameterIn*>(p)->SetDirectSource(nullptr);
}

}  // namespace

TQBehavior::TQBehavior(TQContext* context, const char* name)
    : TQObject(context, name, TQObjectKind::Behavior) {}

TQBehavior::~TQBehavior() {
  DeleteAll(inputs_);
  DeleteAll(outputs_);
  DeleteAll(inParams_);
  DeleteAll(outParams_);
  DeleteAll(locals_);
}

// --- Pins

void TQBehavior::NotifyInputActivated(int index) {
  GetContext()->GetObserver()->OnInputActivated(this, index, false);
}

TQBehaviorIO* TQBehavior::AddInput(const char* name) {
  inputs_.push_back(new TQBehaviorIO(GetContext(), this, name, false));
  return inputs_.back();
}

TQBehaviorIO* TQBehavior::AddOutput(const char* name) {
  outputs_.push_back(new TQBehaviorIO(GetContext(), this, name, true));
  return outputs_.back();
}

int TQBehavior::DeleteInput(int index) {
  TQBehaviorIO* pin = TakeOut(inputs_, index);
  if (!pin) return TQ_ERR_INVALID_INDEX;
  delete pin;
  return TQ_OK;
}

int TQBehavior::DeleteOutput(int index) {
  TQBehaviorIO* pin = TakeOut(outputs_, index);
  if (!pin) return TQ_ERR_INVALID_INDEX;
  delete pin;
  return TQ_OK;
}

// --- Parameters

TQParameterIn* TQBehavior::CreateInputParameter(const char* name, TQGUID type) {
  auto* p = new TQParameterIn(GetContext(), name, type);
  p->SetOwnerBehavior(this);
  inParams_.push_back(p);
  return p;
}

TQParameterOut* TQBehavior::CreateOutputParameter(const char* name, TQGUID type) {
  auto* p = new TQParameterOut(GetContext(), name, type);
  p->SetOwnerBehavior(this);
  outParams_.push_back(p);
  return p;
}

TQParameterLocal* TQBehavior::CreateLocalParameter(const char* name, TQGUID type, bool isSetting) {
  auto* p = new TQParameterLocal(GetContext(), name, type, isSetting);
  p->SetOwnerBehavior(this);
  locals_.push_back(p);
  return p;
}

TQParameterIn* TQBehavior::RemoveInputParameter(int index) {
  TQParameterIn* p = TakeOut(inParams_, index);
  if (!p) return nullptr;
  Unhook(p);
  p->SetOwnerBehavior(nullptr);
  if (GetContext()) TQEngineAccess::AdoptObject(*GetContext(), p);
  return p;
}

TQParameterOut* TQBehavior::RemoveOutputParameter(int index) {
  TQParameterOut* p = TakeOut(outParams_, index);
  if (!p) return nullptr;
  Unhook(p);
  p->SetOwnerBehavior(nullptr);
  if (GetContext()) TQEngineAccess::AdoptObject(*GetContext(), p);
  return p;
}

// A block sizes its destination by the type it declared at the index; an
// instance loaded from an older layout may hold a larger type there.
int TQBehavior::CopyOut(TQParameter* p, const std::vector<int>& declared, int index, void* dest) {
  if (!p) return TQ_ERR_INVALID_INDEX;
  if (!dest) return TQ_ERR_INVALID_ARGUMENT;
  int size = p->GetDataSize();
  if (index < static_cast<int>(declared.size()) && declared[static_cast<size_t>(index)] > 0) {
    size = std::min(size, declared[static_cast<size_t>(index)]);
  }
  if (size > 0) std::memcpy(dest, p->GetReadDataPtr(), static_cast<size_t>(size));
  return TQ_OK;
}

namespace {

// A write of "the type's size" (0, or more than it) means the type the block
// declared at the index: the block's source holds no more than that.
int WriteSize(const std::vector<int>& declared, int index, int size) {
  if (index >= static_cast<int>(declared.size())) return size;
  int fixed = declared[static_cast<size_t>(index)];
  return fixed > 0 && (size == 0 || size > fixed) ? fixed : size;
}

}  // namespace

// The general write, for what the inline fixed-size path leaves: variable
// sizes, short writes, other layouts, and every error.
int TQBehavior::WriteValue(TQParameter* p, const std::vector<int>& declared, int index,
                           const void* data, int size) {
  return p ? p->SetValue(data, WriteSize(declared, index, size)) : TQ_ERR_INVALID_INDEX;
}

void TQBehavior::NotifyOutputParameterWritten(int index) {
  GetContext()->GetObserver()->OnOutputParameterWritten(this, index);
}

void* TQBehavior::GetInputParameterReadDataPtr(int index) {
  TQParameter* p = GetInputParameter(index);
  return p ? p->GetReadDataPtr() : nullptr;
}

void* TQBehavior::GetLocalParameterReadDataPtr(int index) {
  TQParameter* p = GetLocalParameter(index);
  return p ? p->GetReadDataPtr() : nullptr;
}

// --- Calls

TQBehaviorContext TQBehavior::MakeContext(float deltaMs) const {
  TQBehaviorContext context;
  context.Behavior = const_cast<TQBehavior*>(this);
  context.DeltaTime = deltaMs;
  context.Context = GetContext();
  context.FrameNumber = GetContext() ? GetContext()->GetFrameNumber() : 0;
  context.MessageManager = GetContext() ? GetContext()->GetMessageManager() : nullptr;
  context.CallbackArg = callbackArg_;
  return context;
}

namespace {

// Calls f with the context's current behavior set to b, so that console lines
// written during the call carry b's id; exceptions are reported and become
// BR_GENERIC_ERROR.
int CallGuarded(TQBehavior* b, int (*f)(const TQBehaviorContext&), const TQBehaviorContext& call) {
  TQContext* context = b->GetContext();
  TQBehavior* previous = context ? context->GetCurrentBehavior() : nullptr;
  if (context) TQEngineAccess::SetCurrentBehavior(*context, b);
  int result = BR_GENERIC_ERROR;
  try {
    result = f(call);
  } catch (const std::exception& e) {
    if (context) TQEngineAccess::ReportException(*context, b, e.what());
  } catch (...) {
    if (context) TQEngineAccess::ReportException(*context, b, "unknown exception");
  }
  if (context) TQEngineAccess::SetCurrentBehavior(*context, previous);
  return result;
}

}  // namespace

int TQBehavior::CallCallback(uint32_t code) {
  if (!callback_ || code >= 32 || (callbackMask_ & (1u << code)) == 0) return 0;
  TQBehaviorContext call = MakeContext(0);
  call.CallbackMessage = code;
  return CallGuarded(this, callback_, call);
}

int TQBehavior::Execute(float deltaMs) {
  int result = function_ ? CallGuarded(this, function_, MakeContext(deltaMs)) : BR_DONE;
  lastResult_ = result;
  scheduled_ = result != BR_DONE;
  TQContext* context = GetContext();
  if (context && context->GetObserver()) context->GetObserver()->OnResult(this, result);
  return result;
}

void TQBehavior::ForgetObject(TQObject* object) {
  if (owner_ == object) owner_ = nullptr;
  if (target_ == object) target_ = nullptr;
}

namespace {

// Parses a declared default text into a new parameter; a text that does not
// parse leaves the type's zero and says so on the console.
void ApplyDefault(TQBehavior* b, const TQBehaviorPrototype::Parameter& declared, TQParameter* p) {
  if (!declared.hasDefault) return;
  std::string error;
  if (p->SetValueFromText(declared.defaultText.c_str(), &error) == TQ_OK) return;
  std::string line = std::string(b->GetName() ? b->GetName() : "?") + ": parameter '" +
                     (declared.hasName ? declared.name : std::string("(unnamed)")) +
                     "': default '" + declared.defaultText + "': " + error;
  if (b->GetContext()) b->GetContext()->OutputToConsoleEx(line.c_str());
}

}  // namespace

void TQBehavior::SetupFromPrototype(TQObjectDeclaration* declaration,
                                    TQBehaviorPrototype* prototype) {
  declaration_ = declaration;
  version_ = declaration ? declaration->GetVersion() : 0;
  if (!prototype) return;
  for (const std::string& name : prototype->GetInputs()) AddInput(name.c_str());
  for (const std::string& name : prototype->GetOutputs()) AddOutput(name.c_str());
  auto nameOf = [](const TQBehaviorPrototype::Parameter& p) {
    return p.hasName ? p.name.c_str() : nullptr;
  };
  for (const auto& p : prototype->GetInParameters()) {
    TQParameter* made = CreateInputParameter(nameOf(p), p.type);
    declaredIn_.push_back(made->GetTypeSize());
    ApplyDefault(this, p, made);
  }
  for (const auto& p : prototype->GetOutParameters()) {
    TQParameter* made = CreateOutputParameter(nameOf(p), p.type);
    declaredOut_.push_back(made->GetTypeSize());
    ApplyDefault(this, p, made);
  }
  for (const auto& p : prototype->GetLocalParameters()) {
    TQParameter* made = CreateLocalParameter(nameOf(p), p.type, p.isSetting);
    declaredLocal_.push_back(made->GetTypeSize());
    ApplyDefault(this, p, made);
  }
  behaviorFlags_ = prototype->GetBehaviorFlags();
  function_ = prototype->GetFunction();
  callback_ = prototype->GetCallback();
  callbackMask_ = prototype->GetCallbackMask();
  callbackArg_ = prototype->GetCallbackArgument();
}
