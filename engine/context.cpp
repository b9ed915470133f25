// The context: one engine. It owns the objects made in it, runs frames, keeps
// the console and the message queue, and holds the managers.
//
// A frame, in order: the frame number advances; the observer hears the start;
// the input manager takes the device's snapshot; every instance that had an
// input activated since it last ran (by the host or a link) or is scheduled
// (its last result was not BR_DONE) is called once, in creation order, and its active outputs are
// reported; then every active output activates its linked inputs for the next frame and is cleared;
// then the queued messages are delivered; the observer hears the end.
//
// Activation is an event, not a state: a block that leaves "On" set and
// returns BR_DONE on "Off" is not called again until an input is activated
// anew, so "Off" stops blocks that never clear "On".
//
// After warm-up a frame allocates nothing: the lists it walks are the
// context's own vectors, cleared with their capacity kept, and no step looks
// anything up by name.
#include <algorithm>
#include <cstdio>

#include "engine/engine_internal.h"

namespace {

template <typename T>
bool EraseValue(std::vector<T*>& list, const void* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

template <typename T>
int IndexOf(const std::vector<T*>& list, const void* item) {
  auto it = std::find(list.begin(), list.end(), item);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Drops messages to a receiver that is going away; a sender going away is
// forgotten, the message still arrives.
void ForgetInMessages(std::vector<TQMessage>& messages, const TQObject* object) {
  messages.erase(std::remove_if(messages.begin(), messages.end(),
                                [object](const TQMessage& m) { return m.receiver == object; }),
                 messages.end());
  for (TQMessage& m : messages) {
    if (m.sender == object) m.sender = nullptr;
  }
}

}  // namespace

// --- Render context

void TQRenderContext::GetWindowRect(LuRect& rect, int screenRelative) const {
  if (screenRelative) {
    rect = rect_;
    return;
  }
  rect = LuRect{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
}

// --- Messages

TQMessageManager::TQMessageManager(TQContext* context) : context_(context) {}

int TQMessageManager::AddMessageType(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return static_cast<int>(i);
  }
  names_.emplace_back(name);
  return static_cast<int>(names_.size()) - 1;
}

const char* TQMessageManager::GetMessageTypeName(int type) const {
  if (type < 0 || type >= static_cast<int>(names_.size())) return nullptr;
  return names_[static_cast<size_t>(type)].c_str();
}

int TQMessageManager::SendMessageSingle(int type, TQObject* receiver, TQObject* sender) {
  if (type < 0 || type >= static_cast<int>(names_.size())) {
    char line[96];
    std::snprintf(line, sizeof(line), "SendMessageSingle: unknown message type %d", type);
    if (context_) context_->OutputToConsoleEx(line);
    return TQ_ERR_INVALID_ARGUMENT;
  }
  queue_.push_back(TQMessage{type, receiver, sender, context_ ? context_->GetFrameNumber() : 0});
  return TQ_OK;
}

// --- Context: life

TQContext::TQContext() : state_(new State(this)), inputBase_(&state_->input) {}

TQContext::~TQContext() {
  state_->closing = true;
  std::vector<TQObject*> objects;
  objects.swap(state_->objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) delete *it;
  state_->behaviors.clear();
  delete state_;
}

int TQEngineAccess::RegisterObject(TQContext& context) { return context.state_->nextId++; }

void TQEngineAccess::UnregisterObject(TQContext& context, TQObject* object) {
  TQContext::State& s = *context.state_;
  if (s.closing) return;
  EraseValue(s.objects, object);
  if (EraseValue(s.behaviors, object) && context.current_ == object) context.current_ = nullptr;
  if (object->GetKind() == TQObjectKind::Object) {
    for (TQBehavior* b : s.behaviors) b->ForgetObject(object);
  }
  ForgetInMessages(s.messages.Queue(), object);
  ForgetInMessages(s.delivered, object);
}

void TQEngineAccess::AdoptObject(TQContext& context, TQObject* object) {
  TQContext::State& s = *context.state_;
  if (object && IndexOf(s.objects, object) < 0) s.objects.push_back(object);
}

TQObject* TQContext::CreateSceneObject(const char* name) {
  auto* object = new TQObject(this, name, TQObjectKind::Object);
  state_->objects.push_back(object);
  return object;
}

TQBehavior* TQContext::CreateBehavior(TQObjectDeclaration* declaration, const char* name) {
  if (!declaration) {
    OutputToConsoleEx("CreateBehavior: no declaration given");
    return nullptr;
  }
  TQBehaviorPrototype* prototype = declaration->GetPrototype(this);
  if (!prototype) {
    std::string line =
        declaration->GetName() + ": no instance can be made, the block has no prototype";
    OutputToConsoleEx(line.c_str());
    return nullptr;
  }
  auto* behavior = new TQBehavior(this, name ? name : declaration->GetName().c_str());
  state_->objects.push_back(behavior);
  state_->behaviors.push_back(behavior);
  behavior->SetupFromPrototype(declaration, prototype);
  behavior->CallCallback(CB_CREATE);
  return behavior;
}

int TQContext::DestroyObject(TQObject* object, uint32_t /*flags*/, void* /*dependencies*/) {
  if (!object) return TQ_OK;
  if (EraseValue(state_->objects, object)) {
    delete object;
    return TQ_OK;
  }
  // A pin or parameter still held by its behavior: compare addresses first,
  // so a stale pointer is refused without being touched.
  for (TQBehavior* b : state_->behaviors) {
    int i = -1;
    if ((i = IndexOf(b->Inputs(), object)) >= 0) return b->DeleteInput(i);
    if ((i = IndexOf(b->Outputs(), object)) >= 0) return b->DeleteOutput(i);
    if ((i = IndexOf(b->InParams(), object)) >= 0) {
      TQDestroyObject(b->RemoveInputParameter(i));
      return TQ_OK;
    }
    if ((i = IndexOf(b->OutParams(), object)) >= 0) {
      TQDestroyObject(b->RemoveOutputParameter(i));
      return TQ_OK;
    }
    if ((i = IndexOf(b->Locals(), object)) >= 0) {
      TQParameterLocal* local = b->Locals()[static_cast<size_t>(i)];
      b->Locals().erase(b->Locals().begin() + i);
      delete local;
      return TQ_OK;
    }
  }
  return TQ_ERR_NOT_FOUND;
}

// --- Managers

TQBaseManager* TQContext::FindManager(TQGUID guid) {
  if (guid == INPUT_MANAGER_GUID && !inputPresent_) return nullptr;
  for (TQBaseManager* manager : state_->managers) {
    if (manager->GetGuid() == guid) return manager;
  }
  if (guid == INPUT_MANAGER_GUID) return &state_->input;
  return nullptr;
}

void TQContext::SetInputManagerPresent(bool present) { inputPresent_ = present; }

void TQContext::RegisterManager(TQBaseManager* manager) {
  if (!manager) return;
  UnregisterManager(manager->GetGuid());
  state_->managers.push_back(manager);
  managersRegistered_ = true;
}

void TQContext::UnregisterManager(TQGUID guid) {
  state_->managers.erase(std::remove_if(state_->managers.begin(), state_->managers.end(),
                                        [guid](TQBaseManager* m) { return m->GetGuid() == guid; }),
                         state_->managers.end());
  managersRegistered_ = !state_->managers.empty();
}

void TQContext::SetRenderContextPresent(bool present) { state_->hasRender = present; }

// --- Accessors of the state

TQMessageManager* TQContext::GetMessageManager() { return &state_->messages; }
TQParameterManager* TQContext::GetParameterManager() { return &state_->parameters; }
TQRenderContext* TQContext::GetPlayerRenderContext() {
  return state_->hasRender ? &state_->render : nullptr;
}
TQInputManager* TQContext::GetInputManager() { return &state_->input; }
TQRenderContext& TQContext::RenderContext() { return state_->render; }
int TQContext::GetFrameNumber() const { return state_->frame; }
const std::vector<TQConsoleLine>& TQContext::GetConsole() const { return state_->console; }
const std::vector<TQMessage>& TQContext::GetDeliveredMessages() const { return state_->delivered; }
const std::vector<TQBehavior*>& TQContext::GetBehaviors() const { return state_->behaviors; }

// --- Console

void TQContext::OutputToConsoleEx(const char* text, int /*beep*/) {
  state_->console.push_back(
      TQConsoleLine{state_->frame, current_ ? current_->GetID() : 0, text ? text : ""});
  if (observer_) observer_->OnConsoleLine(state_->console.back());
}

void TQEngineAccess::ReportException(TQContext& context, TQBehavior* behavior, const char* what) {
  const char* text = what ? what : "";
  const char* name = behavior && behavior->GetName() ? behavior->GetName() : "?";
  std::string line = std::string(name) + ": exception: " + text;
  context.OutputToConsoleEx(line.c_str());
  if (context.observer_) context.observer_->OnException(behavior, text);
}

// --- Links

int TQContext::LinkPins(TQBehavior* from, int output, TQBehavior* to, int input) {
  if (!from || !to) return TQ_ERR_INVALID_ARGUMENT;
  TQBehaviorIO* out = from->GetOutput(output);
  TQBehaviorIO* in = to->GetInput(input);
  if (!out || !in) return TQ_ERR_INVALID_INDEX;
  out->LinkTo(in);
  return TQ_OK;
}

int TQContext::LinkParameter(TQBehavior* to, int inParam, TQBehavior* from, int outParam) {
  if (!from || !to) return TQ_ERR_INVALID_ARGUMENT;
  TQParameterIn* in = to->GetInputParameter(inParam);
  TQParameterOut* out = from->GetOutputParameter(outParam);
  if (!in || !out) return TQ_ERR_INVALID_INDEX;
  in->SetDirectSource(out);
  return in->GetDirectSource() == out ? TQ_OK : TQ_ERR_INVALID_ARGUMENT;
}

// --- Frames

namespace {

// Every output active after the calls activates its linked inputs for the next
// frame and is cleared.
void PropagateOutputs(TQContext::State& s, TQObserver* observer) {
  for (TQBehavior* b : s.behaviors) {
    for (TQBehaviorIO* output : b->Outputs()) {
      if (!output->IsActive()) continue;
      for (TQBehaviorIO* input : output->GetLinks()) {
        input->Activate(true);
        TQBehavior* owner = input->GetOwnerBehavior();
        if (observer && owner)
          observer->OnInputActivated(owner, IndexOf(owner->Inputs(), input), true);
      }
      output->Activate(false);
    }
  }
}

void DeliverMessages(TQContext::State& s, TQObserver* observer) {
  std::vector<TQMessage>& queue = s.messages.Queue();
  // Messages sent while these are delivered wait for the next frame.
  // The observer may send or destroy while it hears one, so each message is
  // copied out before it is handed on.
  size_t count = queue.size();
  size_t i = 0;
  for (; i < count && i < queue.size(); ++i) {
    TQMessage message = queue[i];
    s.delivered.push_back(message);
    if (observer) observer->OnMessage(message);
  }
  queue.erase(queue.begin(),
              queue.begin() + static_cast<std::ptrdiff_t>(std::min(i, queue.size())));
}

}  // namespace

void TQContext::RunFrame(float deltaMs) {
  State& s = *state_;
  ++s.frame;
  s.delivered.clear();
  if (observer_) observer_->OnFrameStart(s.frame);
  LuRect window;
  s.render.GetWindowRect(window, 1);
  s.input.Update(deltaMs, window);
  // Indexing, not iterators: a block's call may make or destroy instances.
  for (size_t i = 0; i < s.behaviors.size(); ++i) {
    TQBehavior* b = s.behaviors[i];
    if (!b->WasActivated() && !b->IsScheduled()) continue;
    b->ClearActivated();  // an activation during the call counts for the next frame
    b->Execute(deltaMs);
    if (i >= s.behaviors.size() || s.behaviors[i] != b || !observer_) continue;
    for (int o = 0; o < b->GetOutputCount(); ++o) {
      if (b->IsOutputActive(o)) observer_->OnOutputFired(b, o);
    }
  }
  PropagateOutputs(s, observer_);
  DeliverMessages(s, observer_);
  if (observer_) observer_->OnFrameEnd(s.frame);
}
