// Engine objects and pins.
//
// Every object takes its id from its context when it is made and tells the
// context when it goes, so the context can forget it (messages, owners and
// targets of behaviors) and refuse a stale pointer to it. A pin's or a
// behavior's parameter's name and flags belong to its behavior's layout and
// storage; the object reads and writes them there. Links between pins are
// kept on both ends, an output listing its inputs and an input listing its
// outputs; whichever end is destroyed first unhooks itself from the other, so
// no pin ever holds a link to a pin that is gone.
#include <algorithm>
#include <cstring>

#include "engine/engine_internal.h"

namespace {

using A = TQEngineAccess;

void Erase(std::vector<TQBehaviorIO*>& pins, TQBehaviorIO* pin) {
  pins.erase(std::remove(pins.begin(), pins.end(), pin), pins.end());
}

char* Copy(const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

// The layout item behind a pin or a behavior's parameter, or null for an
// object that holds its name itself.
const TQLayout::Item* ItemOf(const TQObject& object) {
  switch (object.GetKind()) {
    case TQObjectKind::Input:
    case TQObjectKind::Output: {
      const auto& pin = static_cast<const TQBehaviorIO&>(object);
      TQItemKind kind = object.GetKind() == TQObjectKind::Input ? kInputPin : kOutputPin;
      return &A::Layout(*pin.GetOwnerBehavior())->At(kind, A::Index(pin));
    }
    case TQObjectKind::ParameterIn:
    case TQObjectKind::ParameterOut:
    case TQObjectKind::ParameterLocal: {
      const auto& p = static_cast<const TQParameter&>(object);
      if (!p.GetOwnerBehavior()) return nullptr;
      TQItemKind kind = object.GetKind() == TQObjectKind::ParameterIn    ? kInParam
                        : object.GetKind() == TQObjectKind::ParameterOut ? kOutParam
                                                                         : kLocalParam;
      return &A::Layout(*p.GetOwnerBehavior())->At(kind, A::Index(p));
    }
    default:
      return nullptr;
  }
}

}  // namespace

TQObject::TQObject(TQContext* context, const char* name, TQObjectKind kind)
    : context_(context), kind_(kind) {
  if (name) {
    name_ = Copy(name);
    ownsName_ = true;
  }
  id_ = context_ ? A::RegisterObject(*context_, this) : 0;
}

TQObject::~TQObject() {
  if (context_) A::UnregisterObject(*context_, this);
  if (ownsName_) delete[] name_;
}

const char* TQObject::GetName() const {
  if (const TQLayout::Item* item = ItemOf(*this))
    return item->hasName ? item->name.c_str() : nullptr;
  return name_;
}

void TQObject::SetName(const char* name, int /*shared*/) {
  if (ItemOf(*this)) {
    if (kind_ == TQObjectKind::Input || kind_ == TQObjectKind::Output) {
      auto& pin = static_cast<TQBehaviorIO&>(*this);
      TQBehavior* owner = pin.GetOwnerBehavior();
      kind_ == TQObjectKind::Input ? owner->RenameInput(A::Index(pin), name)
                                   : owner->RenameOutput(A::Index(pin), name);
      return;
    }
    auto& p = static_cast<TQParameter&>(*this);
    TQLayoutEdit edit;
    edit.op = TQLayoutEdit::Rename;
    edit.kind = kind_ == TQObjectKind::ParameterIn    ? kInParam
                : kind_ == TQObjectKind::ParameterOut ? kOutParam
                                                      : kLocalParam;
    edit.index = A::Index(p);
    edit.hasName = name != nullptr;
    edit.name = name ? name : "";
    const TQLayout::Item& item = *ItemOf(*this);
    if (item.hasName == edit.hasName && item.name == edit.name) return;
    A::Edit(*p.GetOwnerBehavior(), edit);
    return;
  }
  char* copy = name ? Copy(name) : nullptr;
  if (ownsName_) delete[] name_;
  name_ = copy;
  ownsName_ = copy != nullptr;
}

void TQEngineAccess::ShareName(TQObject& o, const char* name) {
  if (o.ownsName_) delete[] o.name_;
  o.name_ = name;
  o.ownsName_ = false;
}

// An output that becomes active goes on the frame's list of fired outputs,
// however it was set.
namespace {

// A pin's flags word in its behavior's storage, or null for another object.
uint32_t* PinWord(const TQObject& object) {
  if (object.GetKind() != TQObjectKind::Input && object.GetKind() != TQObjectKind::Output)
    return nullptr;
  const auto& pin = static_cast<const TQBehaviorIO&>(object);
  const TQBehavior& owner = *pin.GetOwnerBehavior();
  const int first = object.GetKind() == TQObjectKind::Input ? 0 : owner.GetInputCount();
  return &A::PinFlags(owner)[first + A::Index(pin)];
}

}  // namespace

uint32_t TQObject::GetObjectFlags() const {
  const uint32_t* pin = PinWord(*this);
  return pin ? *pin : ownFlags_;
}

void TQObject::SetObjectFlags(uint32_t flags) {
  uint32_t* word = PinWord(*this);
  if (!word) word = &ownFlags_;
  const uint32_t old = *word;
  *word = flags;
  if (kind_ == TQObjectKind::Output && !(old & TQ_PIN_ACTIVE) && (flags & TQ_PIN_ACTIVE)) {
    auto& pin = static_cast<TQBehaviorIO&>(*this);
    A::NoteOutputFired(*pin.GetOwnerBehavior(), A::Index(pin));
  }
}

TQBehaviorIO::TQBehaviorIO(TQBehavior* owner, int index, bool isOutput)
    : TQObject(owner->GetContext(), nullptr, isOutput ? TQObjectKind::Output : TQObjectKind::Input),
      owner_(owner),
      index_(index) {}

TQBehaviorIO::~TQBehaviorIO() {
  if (!links_.empty() || !linkedFrom_.empty()) {
    A::LinksChanged(GetContext());
    A::CountLinks(GetContext(), -static_cast<long>(links_.size() + linkedFrom_.size()));
  }
  for (TQBehaviorIO* input : links_) Erase(input->linkedFrom_, this);
  for (TQBehaviorIO* output : linkedFrom_) Erase(output->links_, this);
}

void TQBehaviorIO::Activate(bool active) {
  if (IsOutput()) {
    owner_->ActivateOutput(index_, active ? 1 : 0);
    return;
  }
  // Activating an input is an event for its behavior, whether or not the pin
  // was already active (as ActivateInput, without telling the observer).
  uint32_t& flags = A::PinFlags(*owner_)[index_];
  if (!active) {
    flags &= ~TQ_PIN_ACTIVE;
    return;
  }
  flags |= TQ_PIN_ACTIVE;
  A::NoteInputActivated(*owner_);
}

// Links stay within one context: an input of another one (or one already
// destroyed) is refused without being touched, since its frames, slots and
// destruction are that context's own.
void TQBehaviorIO::LinkTo(TQBehaviorIO* input) {
  if (!input || !IsOutput()) return;
  TQContext* context = GetContext();
  if (context && !A::IsLive(*context, input)) {
    context->OutputToConsoleEx("LinkTo: the input is not a pin of this context");
    return;
  }
  if (input->IsOutput()) return;
  if (std::find(links_.begin(), links_.end(), input) != links_.end()) return;
  links_.push_back(input);
  input->linkedFrom_.push_back(this);
  A::LinksChanged(context);
  A::CountLinks(context, 1);
}

void TQBehaviorIO::Unlink(TQBehaviorIO* input) {
  if (!input || std::find(links_.begin(), links_.end(), input) == links_.end()) return;
  Erase(links_, input);
  Erase(input->linkedFrom_, this);
  A::LinksChanged(GetContext());
  A::CountLinks(GetContext(), -1);
}
