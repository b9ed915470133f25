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
#include <algorithm>
#include <cstring>

#include "engine/engine_interface.h"

namespace {

int TypeSizeIn(TQContext* context, TQGUID type) {
  if (!context) return 0;
  const TQParameterTypeDesc* desc =
      context->GetParameterManager()->GetParameterTypeDescription(type);
  return desc ? desc->DefaultSize : 0;
}

}  // namespace

TQParameter::TQParameter(TQContext* context, const char* name, TQGUID type, TQObjectKind kind)
    : TQObject(context, name, kind), type_(type), typeSize_(TypeSizeIn(context, type)) {
  ResetToZero();
}

TQParameter::~TQParameter() {
  while (!dependents_.empty()) dependents_.back()->SetDirectSource(nullptr);
}

// The type's zero: zero bytes of a fixed size, an empty string, an empty buffer.
void TQParameter::ResetToZero() {
  data_.assign(static_cast<size_t>(typeSize_), 0);
  if (type_ == PTYPE_STRING) data_.assign(1, 0);
}

void TQParameter::SetGUID(TQGUID type, int /*updateDependents*/, void* /*reserved*/) {
  type_ = type;
  typeSize_ = TypeSizeIn(GetContext(), type);
  if (typeSize_ > 0) data_.resize(static_cast<size_t>(typeSize_), 0);
}

int TQParameter::SetValue(const void* data, int size) {
  if (!data || size < 0) return TQ_ERR_INVALID_ARGUMENT;
  if (typeSize_ > 0) {
    size_t n = static_cast<size_t>(size == 0 || size > typeSize_ ? typeSize_ : size);
    std::memmove(data_.data(), data, n);
    return TQ_OK;
  }
  // A string written without a size is taken up to and with its terminator.
  if (size == 0 && type_ == PTYPE_STRING) {
    size = static_cast<int>(std::strlen(static_cast<const char*>(data))) + 1;
  }
  if (data >= static_cast<const void*>(data_.data()) &&
      data < static_cast<const void*>(data_.data() + data_.size())) {
    // Writing part of itself: move within the buffer before it shrinks or grows.
    size_t offset = static_cast<size_t>(static_cast<const uint8_t*>(data) - data_.data());
    size_t n = std::min(static_cast<size_t>(size), data_.size() - offset);
    std::memmove(data_.data(), data_.data() + offset, n);
    data_.resize(static_cast<size_t>(size), 0);
    return TQ_OK;
  }
  data_.resize(static_cast<size_t>(size));
  if (size > 0) std::memcpy(data_.data(), data, static_cast<size_t>(size));
  return TQ_OK;
}

void TQParameter::AssignData(const uint8_t* data, int size) {
  if (size < 0) size = 0;
  if (typeSize_ > 0) {
    std::fill(data_.begin(), data_.end(), 0);
    if (data) std::memcpy(data_.data(), data, static_cast<size_t>(std::min(size, typeSize_)));
    return;
  }
  if (data) {
    data_.assign(data, data + size);
  } else {
    data_.clear();
  }
}

// The parameter whose bytes a read gives: the end of the source chain.
static const TQParameter* ReadSource(const TQParameter* p) {
  while (p->GetKind() == TQObjectKind::ParameterIn) {
    const TQParameter* source = static_cast<const TQParameterIn*>(p)->GetDirectSource();
    if (!source) break;
    p = source;
  }
  return p;
}

int TQParameter::LinkedDataSize() {
  const TQParameter* source = ReadSource(this);
  int size = source->GetOwnDataSize();
  return typeSize_ > 0 ? std::min(size, typeSize_) : size;
}

void* TQParameter::LinkedReadDataPtr() {
  const TQParameter* source = ReadSource(this);
  if (source == this) return data_.data();
  return const_cast<TQParameter*>(source)->data_.data();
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
    AssignData(bytes.data(), static_cast<int>(bytes.size()));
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
  for (const TQParameter* p = source; p;) {
    if (p == this) return;  // would read through itself
    p = p->GetKind() == TQObjectKind::ParameterIn
            ? static_cast<const TQParameterIn*>(p)->GetDirectSource()
            : nullptr;
  }
  if (source_) {
    auto& list = source_->Dependents();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  source_ = source;
  if (source_) source_->Dependents().push_back(this);
}

TQParameterOut::TQParameterOut(TQContext* context, const char* name, TQGUID type)
    : TQParameter(context, name, type, TQObjectKind::ParameterOut) {}

TQParameterLocal::TQParameterLocal(TQContext* context, const char* name, TQGUID type,
                                   bool isSetting)
    : TQParameter(context, name, type, TQObjectKind::ParameterLocal), isSetting_(isSetting) {}
