// Parameters: a typed data buffer, and for inputs an optional source.
//
// Invariants kept here:
// - A parameter of a fixed-size type always holds exactly its type's size;
//   writes copy at most that many bytes into the buffer in place.
// - A variable-size parameter (string, raw buffer) holds what the last write
//   gave; the buffer keeps its capacity, so a write no larger than an earlier
//   one allocates nothing.
// - A linked input reads its source's data, but never more than its own
//   type's size: a 4-byte key reading a 12-byte vector yields 4 bytes, so a
//   caller sizing its destination by the reading parameter's type is safe.
// - A source lists the inputs reading through it; either end going away
//   unlinks them, and links never form a cycle.
//
// A parameter of a behavior keeps its bytes in the behavior's storage; one
// taken out (or made alone) keeps them in its own buffer. Both go through the
// same few operations below.
#include <algorithm>
#include <cstring>

#include "engine/engine_internal.h"

namespace {

using A = TQEngineAccess;

TQItemKind KindOf(TQObjectKind kind) {
  if (kind == TQObjectKind::ParameterIn) return kInParam;
  if (kind == TQObjectKind::ParameterOut) return kOutParam;
  return kLocalParam;
}

// The own bytes of a parameter, or of a value of a behavior's storage.
struct Bytes {
  TQBehavior* owner;
  int value;
  std::vector<uint8_t>* own;

  const uint8_t* Read() const { return owner ? A::ValueData(*owner, value) : own->data(); }
  uint8_t* Write() const { return owner ? A::WritableValueData(*owner, value) : own->data(); }
  int Size() const { return owner ? A::ValueSize(*owner, value) : static_cast<int>(own->size()); }
  void Resize(int n) const {
    if (owner) {
      A::SetValueSize(*owner, value, n);
    } else {
      own->resize(static_cast<size_t>(n), 0);
    }
  }
};

int SetBytes(const Bytes& bytes, TQGUID type, int typeSize, const void* data, int size) {
  if (!data || size < 0) return TQ_ERR_INVALID_ARGUMENT;
  if (typeSize > 0) {
    auto n = static_cast<size_t>(size == 0 || size > typeSize ? typeSize : size);
    std::memmove(bytes.Write(), data, n);
    return TQ_OK;
  }
  // A string written without a size is taken up to and with its terminator.
  if (size == 0 && type == PTYPE_STRING) {
    size = static_cast<int>(std::strlen(static_cast<const char*>(data))) + 1;
  }
  const uint8_t* current = bytes.Read();
  const int currentSize = bytes.Size();
  if (current && data >= static_cast<const void*>(current) &&
      data < static_cast<const void*>(current + currentSize)) {
    // Writing part of itself: move within the buffer before it shrinks or grows.
    auto offset = static_cast<size_t>(static_cast<const uint8_t*>(data) - current);
    size_t n = std::min(static_cast<size_t>(size), static_cast<size_t>(currentSize) - offset);
    uint8_t* writable = bytes.Write();
    std::memmove(writable, writable + offset, n);
    bytes.Resize(size);
    return TQ_OK;
  }
  bytes.Resize(size);
  if (size > 0) std::memcpy(bytes.Write(), data, static_cast<size_t>(size));
  return TQ_OK;
}

}  // namespace

int TQEngineAccess::SetValue(TQBehavior& b, int value, const void* data, int size) {
  const TQLayout* layout = b.layout_;
  const int at = layout->counts[kInputPin] + layout->counts[kOutputPin] + value;
  const TQLayout::Item& item = layout->items[static_cast<size_t>(at)];
  return SetBytes(Bytes{&b, value, nullptr}, item.type, item.typeSize, data, size);
}

int TQEngineAccess::DeclaredSize(const TQBehavior& b, int kind, int index) {
  const std::vector<int>& declared = b.layout_->declared[kind];
  return index < static_cast<int>(declared.size()) ? declared[static_cast<size_t>(index)] : 0;
}

void TQEngineAccess::Detach(TQParameter& p, std::vector<uint8_t> data, const char* name) {
  p.owner_ = nullptr;
  p.index_ = -1;
  p.data_ = std::move(data);
  p.SetName(name);
}

namespace {

Bytes OwnBytes(TQParameter& p, std::vector<uint8_t>& own, int index) {
  TQBehavior* owner = p.GetOwnerBehavior();
  if (!owner) return Bytes{nullptr, 0, &own};
  return Bytes{owner, A::Layout(*owner)->ValueFirst(KindOf(p.GetKind())) + index, nullptr};
}

}  // namespace

TQParameter::TQParameter(TQContext* context, const char* name, TQGUID type, TQObjectKind kind)
    : TQObject(context, name, kind), type_(type), typeSize_(TQTypeSize(context, type)) {
  // The type's zero: zero bytes of a fixed size, an empty string, an empty buffer.
  data_.assign(static_cast<size_t>(typeSize_), 0);
  if (type_ == PTYPE_STRING) data_.assign(1, 0);
}

TQParameter::~TQParameter() {
  while (!dependents_.empty()) dependents_.back()->SetDirectSource(nullptr);
}

void TQParameter::SetGUID(TQGUID type, int /*updateDependents*/, void* /*reserved*/) {
  if (owner_) {
    if (type == type_) return;
    TQLayoutEdit edit;
    edit.op = TQLayoutEdit::Retype;
    edit.kind = KindOf(GetKind());
    edit.index = index_;
    edit.type = type;
    A::Edit(*owner_, edit);  // brings type_ and typeSize_ along
    return;
  }
  type_ = type;
  typeSize_ = TQTypeSize(GetContext(), type);
  if (typeSize_ > 0) data_.resize(static_cast<size_t>(typeSize_), 0);
}

int TQParameter::SetValue(const void* data, int size) {
  return SetBytes(OwnBytes(*this, data_, index_), type_, typeSize_, data, size);
}

void TQEngineAccess::AssignData(TQParameter& p, const uint8_t* data, int size) {
  if (size < 0) size = 0;
  Bytes bytes = OwnBytes(p, p.data_, p.index_);
  if (p.typeSize_ > 0) {
    uint8_t* own = bytes.Write();
    std::memset(own, 0, static_cast<size_t>(p.typeSize_));
    if (data) std::memcpy(own, data, static_cast<size_t>(std::min(size, p.typeSize_)));
    return;
  }
  if (!data) size = 0;
  bytes.Resize(size);
  if (size > 0) std::memcpy(bytes.Write(), data, static_cast<size_t>(size));
}

int TQParameter::GetOwnDataSize() const {
  auto& self = const_cast<TQParameter&>(*this);
  return OwnBytes(self, self.data_, index_).Size();
}

void* TQParameter::GetWriteDataPtr() { return OwnBytes(*this, data_, index_).Write(); }

// The parameter whose bytes a read gives: the end of the source chain.
static TQParameter* ReadSource(TQParameter* p) {
  while (p->GetKind() == TQObjectKind::ParameterIn) {
    TQParameter* source = static_cast<TQParameterIn*>(p)->GetDirectSource();
    if (!source) break;
    p = source;
  }
  return p;
}

void* TQParameter::GetReadDataPtr(int /*update*/) {
  TQParameter* source = ReadSource(this);
  return const_cast<uint8_t*>(OwnBytes(*source, source->data_, source->index_).Read());
}

int TQParameter::GetDataSize() {
  TQParameter* source = ReadSource(this);
  int size = source->GetOwnDataSize();
  return typeSize_ > 0 && typeSize_ < size ? typeSize_ : size;
}

int TQParameter::GetValue(void* dest, int update) {
  if (!dest) return TQ_ERR_INVALID_ARGUMENT;
  int size = GetDataSize();
  if (size > 0) std::memcpy(dest, GetReadDataPtr(update), static_cast<size_t>(size));
  return TQ_OK;
}

std::string TQParameter::GetValueText() {
  TQContext* context = GetContext();
  if (!context) return "";
  return context->GetParameterManager()->ValueToText(type_, GetReadDataPtr(), GetDataSize());
}

int TQParameter::SetValueFromText(const char* text, std::string* error) {
  TQContext* context = GetContext();
  std::vector<uint8_t> bytes;
  std::string why;
  if (!context) {
    why = "a parameter without a context has no text form";
  } else if (context->GetParameterManager()->TextToValue(type_, text, bytes, why)) {
    A::AssignData(*this, bytes.data(), static_cast<int>(bytes.size()));
    return TQ_OK;
  }
  if (error) *error = why;
  return TQ_ERR_PARSE;
}

TQParameterIn::TQParameterIn(TQContext* context, const char* name, TQGUID type)
    : TQParameter(context, name, type, TQObjectKind::ParameterIn) {}

TQParameterIn::~TQParameterIn() { SetDirectSource(nullptr); }

void TQParameterIn::SetDirectSource(TQParameter* source) {
  if (source == source_) return;
  // A source of another context (or one destroyed) is refused untouched.
  TQContext* context = GetContext();
  if (source && context && !A::IsLive(*context, source)) {
    context->OutputToConsoleEx("SetDirectSource: the source is not a parameter of this context");
    return;
  }
  for (const TQParameter* p = source; p;) {
    if (p == this) return;  // would read through itself
    p = p->GetKind() == TQObjectKind::ParameterIn
            ? static_cast<const TQParameterIn*>(p)->GetDirectSource()
            : nullptr;
  }
  const bool wasLinked = source_ != nullptr;
  if (source_) {
    auto& list = A::Dependents(*source_);
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  source_ = source;
  if (source_) A::Dependents(*source_).push_back(this);
  // A linked input's reads go the general way, through its source.
  TQBehavior* owner = GetOwnerBehavior();
  if (owner && wasLinked != (source_ != nullptr)) {
    TQLayoutEdit edit;
    edit.op = TQLayoutEdit::Link;
    edit.kind = kInParam;
    edit.index = A::Index(*this);
    edit.flag = source_ != nullptr;
    A::Edit(*owner, edit);
  }
}

TQParameterOut::TQParameterOut(TQContext* context, const char* name, TQGUID type)
    : TQParameter(context, name, type, TQObjectKind::ParameterOut) {}

TQParameterLocal::TQParameterLocal(TQContext* context, const char* name, TQGUID type,
                                   bool isSetting)
    : TQParameter(context, name, type, TQObjectKind::ParameterLocal), isSetting_(isSetting) {}
