// Engine objects and pins.
//
// Every object takes its id from its context when it is made and tells the
// context when it goes, so the context can forget it (messages, owners and
// targets of behaviors). Links between pins are kept on both ends, an output
// listing its inputs and an input listing its outputs; whichever end is
// destroyed first unhooks itself from the other, so no pin ever holds a link
// to a pin that is gone.
#include <algorithm>

#include "engine/engine_internal.h"

namespace {

void Erase(std::vector<TQBehaviorIO*>& pins, TQBehaviorIO* pin) {
  pins.erase(std::remove(pins.begin(), pins.end(), pin), pins.end());
}

}  // namespace

TQObject::TQObject(TQContext* context, const char* name, TQObjectKind kind)
    : context_(context), name_(name ? name : ""), hasName_(name != nullptr), kind_(kind) {
  id_ = context_ ? TQEngineAccess::RegisterObject(*context_) : 0;
}

TQObject::~TQObject() {
  if (context_) TQEngineAccess::UnregisterObject(*context_, this);
}

const char* TQObject::GetName() const { return hasName_ ? name_.c_str() : nullptr; }

void TQObject::SetName(const char* name, int /*shared*/) {
  hasName_ = name != nullptr;
  name_ = name ? name : "";
}

TQBehaviorIO::TQBehaviorIO(TQContext* context, TQBehavior* owner, const char* name, bool isOutput)
    : TQObject(context, name, isOutput ? TQObjectKind::Output : TQObjectKind::Input),
      owner_(owner),
      isOutput_(isOutput) {}

TQBehaviorIO::~TQBehaviorIO() {
  for (TQBehaviorIO* input : links_) Erase(input->linkedFrom_, this);
  for (TQBehaviorIO* output : linkedFrom_) Erase(output->links_, this);
}

void TQBehaviorIO::LinkTo(TQBehaviorIO* input) {
  if (!input || !isOutput_ || input->isOutput_) return;
  if (std::find(links_.begin(), links_.end(), input) != links_.end()) return;
  links_.push_back(input);
  input->linkedFrom_.push_back(this);
}

void TQBehaviorIO::Unlink(TQBehaviorIO* input) {
  if (!input) return;
  Erase(links_, input);
  Erase(input->linkedFrom_, this);
}
