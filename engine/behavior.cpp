// Behavior instances: pins, parameters, and the calls of a block's functions.
//
// Every call that takes an index checks it before touching anything, so a
// block that trusts a layout it does not have gets null, nothing done, or its
// destination left as it was. An instance's pins and values sit in its
// storage (layout.cpp); what the inline paths of the header leave comes here:
// variable-size values, linked inputs, other layouts, errors, and every edit.
// Nothing on the per-frame path looks anything up by name or allocates.
//
// An exception leaving a block's function is caught at the call, reported
// with its text, and counted as BR_GENERIC_ERROR, so one faulty block cannot
// stop a frame.
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/block_storage.h"
#include "engine/engine_internal.h"

namespace {

using A = TQEngineAccess;

int ValueIndex(const TQBehavior& b, int kind, int index) {
  return A::Layout(b)->ValueFirst(static_cast<TQItemKind>(kind)) + index;
}

bool InRange(int index, int count) {
  return static_cast<unsigned>(index) < static_cast<unsigned>(count);
}

// Drops every link through which a parameter reads or is read.
void Unhook(TQParameter* p) {
  while (!A::Dependents(*p).empty()) A::Dependents(*p).back()->SetDirectSource(nullptr);
  if (p->GetKind() == TQObjectKind::ParameterIn)
    static_cast<TQParameterIn*>(p)->SetDirectSource(nullptr);
}

TQLayoutEdit MakeEdit(TQLayoutEdit::Op op, TQItemKind kind, int index) {
  TQLayoutEdit edit;
  edit.op = op;
  edit.kind = kind;
  edit.index = index;
  return edit;
}

TQLayoutEdit Named(TQLayoutEdit edit, const char* name) {
  edit.hasName = name != nullptr;
  edit.name = name ? name : "";
  return edit;
}

// The linked input whose read goes through its source, or null.
TQParameter* LinkedMember(const TQBehavior& b, int kind, int index) {
  if (kind != kInParam) return nullptr;
  const TQLayout* layout = A::Layout(b);
  if (!layout->At(kInParam, index).linked) return nullptr;
  return static_cast<TQParameter*>(A::Member(b, layout->First(kInParam) + index));
}

}  // namespace

TQBehavior::TQBehavior(TQContext* context, const char* name)
    : TQObject(context, name, TQObjectKind::Behavior) {
  // No pins or values yet, so no storage: nothing reads it before an edit.
  layout_ = A::EmptyLayout(context);
  TQLayoutStore::Use(layout_);
  fast_ = layout_->fast.data();
  observed_ = context && A::HearsCalls(*context);
}

TQBehavior::~TQBehavior() {
  A::Unlist(*this);
  if (members_) {
    const int items = static_cast<int>(layout_->items.size());
    // Objects first, as parameters that no longer belong here: their going
    // unhooks links but edits nothing.
    for (int i = 0; i < items; ++i) {
      TQObject* member = members_[i];
      if (!member) continue;
      if (member->GetKind() != TQObjectKind::Input && member->GetKind() != TQObjectKind::Output) {
        auto* p = static_cast<TQParameter*>(member);
        Unhook(p);
        A::Orphan(*p);
      }
    }
    for (int i = 0; i < items; ++i) delete members_[i];
    delete[] members_;
    members_ = nullptr;
  }
  A::FreeStorage(*this);
}

// --- Pins

TQBehaviorIO* TQBehavior::GetInput(int index) const {
  if (!InRange(index, nIn_)) return nullptr;
  return static_cast<TQBehaviorIO*>(A::MakeMember(*this, kInputPin, index));
}

TQBehaviorIO* TQBehavior::GetOutput(int index) const {
  if (!InRange(index, nOut_)) return nullptr;
  return static_cast<TQBehaviorIO*>(A::MakeMember(*this, kOutputPin, index));
}

void TQBehavior::NotifyInputActivated(int index) {
  GetContext()->GetObserver()->OnInputActivated(this, index, false);
}

int TQBehavior::AppendInput(const char* name) {
  A::Edit(*this, Named(MakeEdit(TQLayoutEdit::Append, kInputPin, 0), name));
  return nIn_ - 1;
}

int TQBehavior::AppendOutput(const char* name) {
  A::Edit(*this, Named(MakeEdit(TQLayoutEdit::Append, kOutputPin, 0), name));
  return nOut_ - 1;
}

TQBehaviorIO* TQBehavior::AddInput(const char* name) { return GetInput(AppendInput(name)); }

TQBehaviorIO* TQBehavior::AddOutput(const char* name) { return GetOutput(AppendOutput(name)); }

namespace {

int DeletePin(TQBehavior& b, TQItemKind kind, int index, int count) {
  if (!InRange(index, count)) return TQ_ERR_INVALID_INDEX;
  const int item = A::Layout(b)->First(kind) + index;
  delete A::Member(b, item);
  A::Edit(b, MakeEdit(TQLayoutEdit::Remove, kind, index));
  return TQ_OK;
}

int RenameItem(TQBehavior& b, TQItemKind kind, int index, const char* name) {
  const TQLayout::Item& item = A::Layout(b)->At(kind, index);
  if (item.hasName == (name != nullptr) && (!name || item.name == name)) return TQ_OK;
  A::Edit(b, Named(MakeEdit(TQLayoutEdit::Rename, kind, index), name));
  return TQ_OK;
}

}  // namespace

int TQBehavior::DeleteInput(int index) { return DeletePin(*this, kInputPin, index, nIn_); }

int TQBehavior::DeleteOutput(int index) { return DeletePin(*this, kOutputPin, index, nOut_); }

int TQBehavior::RenameInput(int index, const char* name) {
  if (!InRange(index, nIn_)) return TQ_ERR_INVALID_INDEX;
  return RenameItem(*this, kInputPin, index, name);
}

int TQBehavior::RenameOutput(int index, const char* name) {
  if (!InRange(index, nOut_)) return TQ_ERR_INVALID_INDEX;
  return RenameItem(*this, kOutputPin, index, name);
}

// --- Parameters

TQParameterIn* TQBehavior::GetInputParameter(int index) const {
  if (!InRange(index, nInP_)) return nullptr;
  return static_cast<TQParameterIn*>(A::MakeMember(*this, kInParam, index));
}

TQParameterOut* TQBehavior::GetOutputParameter(int index) const {
  if (!InRange(index, nOutP_)) return nullptr;
  return static_cast<TQParameterOut*>(A::MakeMember(*this, kOutParam, index));
}

TQParameterLocal* TQBehavior::GetLocalParameter(int index) const {
  if (!InRange(index, nLoc_)) return nullptr;
  return static_cast<TQParameterLocal*>(A::MakeMember(*this, kLocalParam, index));
}

namespace {

TQLayoutEdit AppendValue(TQItemKind kind, const char* name, TQGUID type, bool isSetting) {
  TQLayoutEdit edit = Named(MakeEdit(TQLayoutEdit::Append, kind, 0), name);
  edit.type = type;
  edit.flag = isSetting;
  return edit;
}

}  // namespace

TQParameterIn* TQBehavior::CreateInputParameter(const char* name, TQGUID type) {
  A::Edit(*this, AppendValue(kInParam, name, type, false));
  return GetInputParameter(nInP_ - 1);
}

TQParameterOut* TQBehavior::CreateOutputParameter(const char* name, TQGUID type) {
  A::Edit(*this, AppendValue(kOutParam, name, type, false));
  return GetOutputParameter(nOutP_ - 1);
}

TQParameterLocal* TQBehavior::CreateLocalParameter(const char* name, TQGUID type, bool isSetting) {
  A::Edit(*this, AppendValue(kLocalParam, name, type, isSetting));
  return GetLocalParameter(nLoc_ - 1);
}

namespace {

// The parameter at index taken out: links dropped, its name and value its own
// from now on, owned by the context until the caller destroys it.
TQParameter* TakeOut(TQBehavior& b, TQItemKind kind, int index) {
  auto* p = static_cast<TQParameter*>(A::MakeMember(b, kind, index));
  Unhook(p);  // may move b to an unlinked layout
  const TQLayout* layout = A::Layout(b);
  const TQLayout::Item& item = layout->At(kind, index);
  const int value = layout->ValueFirst(kind) + index;
  const uint8_t* data = A::ValueData(b, value);
  const int size = A::ValueSize(b, value);
  A::Detach(*p, std::vector<uint8_t>(data, data + size),
            item.hasName ? item.name.c_str() : nullptr);
  A::ForgetMember(b, layout->First(kind) + index);
  A::Edit(b, MakeEdit(TQLayoutEdit::Remove, kind, index));
  if (b.GetContext()) A::AdoptObject(*b.GetContext(), p);
  return p;
}

}  // namespace

TQParameterIn* TQBehavior::RemoveInputParameter(int index) {
  if (!InRange(index, nInP_)) return nullptr;
  return static_cast<TQParameterIn*>(TakeOut(*this, kInParam, index));
}

TQParameterOut* TQBehavior::RemoveOutputParameter(int index) {
  if (!InRange(index, nOutP_)) return nullptr;
  return static_cast<TQParameterOut*>(TakeOut(*this, kOutParam, index));
}

void TQEngineAccess::DestroyLocal(TQBehavior& b, int index) {
  if (!InRange(index, b.nLoc_)) return;
  const int item = b.layout_->First(kLocalParam) + index;
  if (TQObject* member = Member(b, item)) {
    auto* p = static_cast<TQParameter*>(member);
    Unhook(p);
    p->owner_ = nullptr;
    ForgetMember(b, item);
    delete p;
  }
  Edit(b, MakeEdit(TQLayoutEdit::Remove, kLocalParam, index));
}

void TQEngineAccess::ReplaceLocal(TQBehavior& b, int index, const char* name, TQGUID type,
                                  bool isSetting) {
  if (!InRange(index, b.nLoc_)) return;
  const int item = b.layout_->First(kLocalParam) + index;
  if (TQObject* member = Member(b, item)) {
    auto* p = static_cast<TQParameter*>(member);
    Unhook(p);
    p->owner_ = nullptr;
    ForgetMember(b, item);
    delete p;
  }
  TQLayoutEdit edit = Named(MakeEdit(TQLayoutEdit::Replace, kLocalParam, index), name);
  edit.type = type;
  edit.flag = isSetting;
  Edit(b, edit);
}

// --- Values

namespace {

// The bytes a read of value index of kind gives, through the link for a
// linked input, and how many there are.
const void* ReadData(TQBehavior& b, int kind, int index, int* size) {
  if (TQParameter* linked = LinkedMember(b, kind, index)) {
    *size = linked->GetDataSize();
    return linked->GetReadDataPtr();
  }
  const int value = ValueIndex(b, kind, index);
  *size = A::ValueSize(b, value);
  return A::ValueData(b, value);
}

}  // namespace

// A block sizes its destination by the type it declared at the index; an
// instance loaded from an older layout may hold a larger type there.
int TQBehavior::CopyOut(int kind, int /*first*/, int count, int index, void* dest) {
  if (!InRange(index, count)) return TQ_ERR_INVALID_INDEX;
  if (!dest) return TQ_ERR_INVALID_ARGUMENT;
  int size = 0;
  const void* data = ReadData(*this, kind, index, &size);
  const int declared = A::DeclaredSize(*this, kind, index);
  if (declared > 0) size = std::min(size, declared);
  if (size > 0) std::memcpy(dest, data, static_cast<size_t>(size));
  return TQ_OK;
}

// The general write, for what the inline fixed-size path leaves: variable
// sizes, short writes, other layouts, and every error. A write of "the type's
// size" (0, or more than it) means the type the block declared at the index:
// the block's source holds no more than that.
int TQBehavior::WriteValue(int kind, int /*first*/, int count, int index, const void* data,
                           int size) {
  if (!InRange(index, count)) return TQ_ERR_INVALID_INDEX;
  const int declared = A::DeclaredSize(*this, kind, index);
  if (declared > 0 && (size == 0 || size > declared)) size = declared;
  return A::SetValue(*this, ValueIndex(*this, kind, index), data, size);
}

int TQBehavior::ReadBoundedSlow(int kind, int /*first*/, int count, int index, void* dest,
                                int capacity) {
  if (!InRange(index, count) || !dest || capacity <= 0) return 0;
  int size = 0;
  const void* data = ReadData(*this, kind, index, &size);
  if (!data || size <= 0) return 0;
  const int n = std::min(size, capacity);
  std::memcpy(dest, data, static_cast<size_t>(n));
  return n;
}

namespace {

// The number of values of a parameter kind, as the instance's layout has it.
int KindCount(const TQBehavior& b, int kind) {
  return A::Layout(b)->Count(static_cast<TQItemKind>(kind));
}

}  // namespace

int TQBehavior::CopyOutCold(int kind, int index, void* dest) {
  return CopyOut(kind, 0, KindCount(*this, kind), index, dest);
}

int TQBehavior::WriteValueCold(int kind, int index, const void* data, int size) {
  return WriteValue(kind, 0, KindCount(*this, kind), index, data, size);
}

int TQBehavior::ReadBoundedCold(int kind, int index, void* dest, int capacity) {
  return ReadBoundedSlow(kind, 0, KindCount(*this, kind), index, dest, capacity);
}

// As the direct view tells it of its writes.
void TQBehavior::NotifyOutputParameterWritten(int index) {
  TQDirectAccess::HearWrite(*GetContext(), *this, index);
}

// Reads in place that the inline path leaves: linked inputs, indices past
// its slots, and every error.
void* TQBehavior::ReadPointerCold(int kind, int index) {
  if (!InRange(index, KindCount(*this, kind))) return nullptr;
  if (kind == kIn) {
    int size = 0;
    return const_cast<void*>(ReadData(*this, kInParam, index, &size));
  }
  return A::ValueData(*this, ValueIndex(*this, kLocalParam, index));
}

void* TQBehavior::WritePointerCold(int kind, int index) {
  if (kind == kIn || !InRange(index, KindCount(*this, kind))) return nullptr;
  return A::WritableValueData(*this, ValueIndex(*this, kind, index));
}

int TQBehavior::ReadSizeCold(int kind, int index) {
  if (!InRange(index, KindCount(*this, kind))) return 0;
  if (kind == kIn) {
    int size = 0;
    ReadData(*this, kInParam, index, &size);
    const int typeSize = layout_->At(kInParam, index).typeSize;
    return typeSize > 0 && typeSize < size ? typeSize : size;
  }
  return A::ValueSize(*this, ValueIndex(*this, kLocalParam, index));
}

TQObjectDeclaration* TQBehavior::GetDeclaration() const { return layout_->declaration; }

uint32_t TQBehavior::GetBehaviorFlags() const {
  return layout_->prototype ? layout_->prototype->GetBehaviorFlags() : 0;
}

// An owner or target is any object of the instance's context (a scene
// object, an instance, a pin, a parameter), forgotten when it goes. An object
// of another context, or one already destroyed, is refused untouched and the
// instance keeps what it named. An object already named either way is
// already among those the instance names.
namespace {

bool CanName(TQBehavior& b, const TQObject* object, const char* call) {
  TQContext* context = b.GetContext();
  if (!object || !context || A::IsLive(*context, object)) return true;
  const std::string line = std::string(call) + ": '" + (b.GetName() ? b.GetName() : "?") +
                           "': the object is not an object of this instance's context";
  context->OutputToConsoleEx(line.c_str());
  return false;
}

}  // namespace

void TQBehavior::SetOwner(TQObject* owner) {
  if (!CanName(*this, owner, "SetOwner")) return;
  const bool named = owner == owner_ || owner == target_;
  owner_ = owner;
  if (!named) A::NoteNamed(*this, owner);
}

void TQBehavior::SetTarget(TQObject* target) {
  if (!CanName(*this, target, "SetTarget")) return;
  const bool named = target == owner_ || target == target_;
  target_ = target;
  if (!named) A::NoteNamed(*this, target);
}

// --- Calls

namespace {

TQBehaviorContext MakeContext(TQBehavior* b, float deltaMs, const TQBehaviorPrototype* prototype) {
  TQBehaviorContext context;
  context.Behavior = b;
  context.DeltaTime = deltaMs;
  TQContext* engine = b->GetContext();
  context.Context = engine;
  if (engine) {
    TQContext::State& s = A::State(*engine);
    context.FrameNumber = s.frame;
    context.MessageManager = &s.messages;
  }
  context.CallbackArg = prototype ? prototype->GetCallbackArgument() : nullptr;
  return context;
}

// Calls f with the context's current behavior set to b, so that console lines
// written during the call carry b's id; exceptions are reported and become
// BR_GENERIC_ERROR.
int CallGuarded(TQBehavior* b, int (*f)(const TQBehaviorContext&), const TQBehaviorContext& call) {
  TQContext* context = b->GetContext();
  TQBehavior* previous = context ? context->GetCurrentBehavior() : nullptr;
  if (context) A::SetCurrentBehavior(*context, b);
  int result = BR_GENERIC_ERROR;
  try {
    result = f(call);
  } catch (const std::exception& e) {
    if (context) A::ReportException(*context, b, e.what());
  } catch (...) {
    if (context) A::ReportException(*context, b, "unknown exception");
  }
  if (context) A::SetCurrentBehavior(*context, previous);
  return result;
}

}  // namespace

int TQBehavior::CallCallback(uint32_t code) {
  const TQBehaviorPrototype* prototype = layout_->prototype;
  if (!prototype || !prototype->GetCallback() || code >= 32 ||
      (prototype->GetCallbackMask() & (1u << code)) == 0)
    return 0;
  TQBehaviorContext call = MakeContext(this, 0, prototype);
  call.CallbackMessage = code;
  return CallGuarded(this, prototype->GetCallback(), call);
}

int TQBehavior::Execute(float deltaMs) {
  int result = function_
                   ? CallGuarded(this, function_, MakeContext(this, deltaMs, layout_->prototype))
                   : BR_DONE;
  lastResult_ = result;
  scheduled_ = result != BR_DONE;
  TQContext* context = GetContext();
  if (scheduled_ && context && !A::State(*context).running) A::Schedule(*this);
  if (context && (context->GetObserverHearing() & TQ_HEAR_RESULTS))
    context->GetObserver()->OnResult(this, result);
  return result;
}

// Execute, for the frame loop: the call's context made once per frame.
void TQEngineAccess::RunInFrame(TQBehavior& b, TQBehaviorContext& call) {
  const TQBehaviorPrototype* prototype = b.layout_->prototype;
  call.Behavior = &b;
  call.CallbackArg = prototype ? prototype->GetCallbackArgument() : nullptr;
  const int result = b.function_ ? CallGuarded(&b, b.function_, call) : BR_DONE;
  // Written only when they change: an instance that gives the same result
  // frame after frame leaves its object's lines clean, so a frame of many
  // instances writes back only what the calls changed.
  const bool scheduled = result != BR_DONE;
  if (b.lastResult_ != result) b.lastResult_ = result;
  if (b.scheduled_ != scheduled) b.scheduled_ = scheduled;
  TQContext* context = b.GetContext();
  if (context->GetObserverHearing() & TQ_HEAR_RESULTS) context->GetObserver()->OnResult(&b, result);
}

void TQEngineAccess::ForgetObject(TQBehavior& b, TQObject* object) {
  if (b.owner_ == object) b.owner_ = nullptr;
  if (b.target_ == object) b.target_ = nullptr;
}

void TQEngineAccess::SetupFromPrototype(TQBehavior& b, TQObjectDeclaration* declaration,
                                        TQBehaviorPrototype* prototype, unsigned char* room,
                                        uint32_t roomSize) {
  b.version_ = declaration ? declaration->GetVersion() : 0;
  if (!prototype) return;
  TQContext* context = b.GetContext();
  if (b.members_) LinksChanged(context);  // its pins may be renumbered
  FreeStorage(b);
  TQLayout* root = RootLayout(context, declaration, prototype);
  UseLayout(b, root, root->size <= roomSize ? room : nullptr);
  b.function_ = prototype->GetFunction();
  // A default that does not parse leaves the type's zero and says so.
  const TQLayout& layout = *b.layout_;
  const int pins = layout.counts[kInputPin] + layout.counts[kOutputPin];
  for (size_t v = 0; v < layout.defaultErrors.size(); ++v) {
    if (layout.defaultErrors[v].empty() || !context) continue;
    const TQLayout::Item& item = layout.items[static_cast<size_t>(pins) + v];
    int kind = kInParam;
    int index = static_cast<int>(v);
    while (index >= layout.counts[kind]) index -= layout.counts[kind++];
    const auto& declared = kind == kInParam    ? prototype->GetInParameters()
                           : kind == kOutParam ? prototype->GetOutParameters()
                                               : prototype->GetLocalParameters();
    std::string line = std::string(b.GetName() ? b.GetName() : "?") + ": parameter '" +
                       (item.hasName ? item.name : std::string("(unnamed)")) + "': default '" +
                       declared[static_cast<size_t>(index)].defaultText +
                       "': " + layout.defaultErrors[v];
    context->OutputToConsoleEx(line.c_str());
  }
}
