// The context: one engine. It owns the objects made in it, runs frames, keeps
// the console and the message queue, and holds the managers.
//
// A frame, in order: the frame number advances; the observer hears the start;
// the input manager takes the device's snapshot; every instance that had an
// input activated since it last ran (by the host or a link) or is scheduled
// (its last result was not BR_DONE) is called once, in creation order, and its
// active outputs are reported; then every output that fired activates its
// linked inputs for the next frame and is cleared; then the queued messages
// are delivered; the observer hears the end.
//
// Activation is an event, not a state: a block that leaves "On" set and
// returns BR_DONE on "Off" is not called again until an input is activated
// anew, so "Off" stops blocks that never clear "On".
//
// What a frame costs grows with what it runs, not with the whole context:
// the schedule is a dense list of the instances whose last result asked for
// another call (slots in creation order), merged with the list of instances
// activated since; carrying outputs along links visits only the outputs that
// fired, from the list their activation made. Destroying an instance leaves a
// hole in the list of instances, closed when holes are half of it.
// Destroying a scene object visits only the instances that came to name it
// as owner or target, from the list the context keeps for it. After
// warm-up a frame allocates nothing: the lists are the context's own vectors,
// cleared with their capacity kept, and no step looks anything up by name.
#include <algorithm>
#include <cstdio>

#include "engine/engine_internal.h"

namespace {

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
  typeCount_ = static_cast<unsigned>(names_.size());
  return static_cast<int>(names_.size()) - 1;
}

const char* TQMessageManager::GetMessageTypeName(int type) const {
  if (type < 0 || type >= static_cast<int>(names_.size())) return nullptr;
  return names_[static_cast<size_t>(type)].c_str();
}

// What the inline send leaves: an unknown type, and a queue that must grow.
int TQMessageManager::SendMessageSlow(int type, TQObject* receiver, TQObject* sender) {
  if (type < 0 || type >= static_cast<int>(names_.size())) {
    char line[96];
    std::snprintf(line, sizeof(line), "SendMessageSingle: unknown message type %d", type);
    if (context_) context_->OutputToConsoleEx(line);
    return TQ_ERR_INVALID_ARGUMENT;
  }
  // Asked of the context's live set: an object of another context, or one
  // destroyed, is refused untouched.
  auto here = [this](const TQObject* object) {
    return !object || !context_ || TQEngineAccess::IsLive(*context_, object);
  };
  if (!here(receiver) || !here(sender)) {
    context_->OutputToConsoleEx(
        !here(receiver) ? "SendMessageSingle: the receiver is not an object of this context"
                        : "SendMessageSingle: the sender is not an object of this context");
    return TQ_ERR_INVALID_ARGUMENT;
  }
  return QueueChecked(type, receiver, sender);
}

int TQMessageManager::QueueChecked(int type, TQObject* receiver, TQObject* sender) {
  checked_[0] = reinterpret_cast<uintptr_t>(receiver);
  checked_[1] = reinterpret_cast<uintptr_t>(sender);
  queue_.push_back(TQMessage{type, receiver, sender, frame_});
  return TQ_OK;
}

int TQMessageManager::SendFromInstance(const TQBehavior& b, int type, TQObject* receiver,
                                       TQObject* sender) {
  auto own = [&b](const TQObject* end) {
    return !end || end == b.GetOwner() || end == b.GetTarget();
  };
  if (!context_ || b.GetContext() != context_ || static_cast<unsigned>(type) >= typeCount_ ||
      !own(receiver) || !own(sender))
    return SendMessageSlow(type, receiver, sender);
  return QueueChecked(type, receiver, sender);
}

// --- Context: life

// Room on the list of fired outputs from the start: a block's direct call
// (blocks/block_view.h) runs only when the list has room for every output
// the block has.
constexpr size_t kFiredRoom = 64;

TQContext::TQContext() : state_(new State(this)), inputBase_(&state_->input) {
  firedOutputs_.reserve(kFiredRoom);
}

TQContext::~TQContext() {
  State& s = *state_;
  s.closing = true;
  std::vector<TQBehavior*> behaviors;
  behaviors.swap(s.behaviors);
  for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it) {
    if (*it) TQEngineAccess::DeleteBehavior(*it);
  }
  std::vector<TQObject*> objects;
  objects.swap(s.objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) delete *it;
  delete state_;
}

int TQEngineAccess::RegisterObject(TQContext& context, TQObject* object) {
  context.state_->live.Insert(object);
  return context.state_->nextId++;
}

void TQEngineAccess::UnregisterObject(TQContext& context, TQObject* object) {
  TQContext::State& s = *context.state_;
  if (s.closing) return;
  s.live.Erase(object);
  if (object->slot_ >= 0) {
    s.objects[static_cast<size_t>(object->slot_)] = nullptr;
    ++s.objectHoles;
    object->slot_ = -1;
  }
  if (context.current_ == object) context.current_ = nullptr;
  if (object->named_) {
    auto named = s.namedBy.find(object);
    if (named != s.namedBy.end()) {
      named->second.slots.ForEach([&s, object](uint32_t slot) {
        if (TQBehavior* b = s.behaviors[slot]) ForgetObject(*b, object);
      });
      s.namedBy.erase(named);
    }
  }
  s.messages.Forget(object);
  ForgetInMessages(s.messages.Queue(), object);
  ForgetInMessages(s.delivered, object);
}

namespace {

// Keeps, once each, the slots of instances that still name object.
void CompactNamers(TQContext::State& s, const TQObject* object, TQNamers& namers) {
  auto names = [&s, object](uint32_t slot) {
    const TQBehavior* b = s.behaviors[slot];
    return b && TQEngineAccess::Names(*b, object);
  };
  // Slots added in creation order hold no repeats and need no sorting.
  bool ascending = true;
  uint32_t next = 0;
  namers.slots.ForEachRun([&ascending, &next](uint32_t first, uint32_t count) {
    ascending = ascending && first >= next;
    next = first + count;
  });
  TQSlotList kept;
  if (ascending) {
    namers.slots.ForEach([&kept, &names](uint32_t slot) {
      if (names(slot)) kept.Append(slot);
    });
  } else {
    std::vector<uint32_t> slots;
    namers.slots.ForEach([&slots, &names](uint32_t slot) {
      if (names(slot)) slots.push_back(slot);
    });
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (uint32_t slot : slots) kept.Append(slot);
  }
  namers.slots.Swap(kept);
  namers.compacted = namers.slots.Count();
}

}  // namespace

void TQEngineAccess::NoteNamed(TQBehavior& b, TQObject* object) {
  TQContext* context = b.GetContext();
  if (!object || !context || b.slot_ < 0) return;
  TQContext::State& s = *context->state_;
  // Asked of the live set first: SetOwner and SetTarget refuse what it lacks.
  if (s.closing || !s.live.Contains(object)) return;
  object->named_ = true;
  constexpr size_t kCompactFrom = 8;
  TQNamers& namers = s.namedBy[object];
  namers.slots.Append(static_cast<uint32_t>(b.slot_));
  if (namers.slots.Count() >= std::max(kCompactFrom, 2 * namers.compacted))
    CompactNamers(s, object, namers);
}

void TQEngineAccess::CountLinks(TQContext* context, long n) {
  if (!context) return;
  TQContext::State& s = *context->state_;
  s.linkCount = static_cast<size_t>(static_cast<long>(s.linkCount) + n);
  RoomForLinks(*context);
  // The cache's entries by slot, needed once an instance has links.
  if (s.linkCount > 0 && s.links.runs.capacity() < s.behaviors.capacity()) {
    s.links.runs.reserve(s.behaviors.capacity());
    s.links.read.reserve(s.behaviors.capacity());
  }
}

// Each link is noted at most once a frame, and read into the cache at most
// once while the links stay as they are; heard, each activation it makes is
// listed once more.
void TQEngineAccess::RoomForLinks(TQContext& context) {
  TQContext::State& s = *context.state_;
  auto room = [&s](auto& list) {
    if (list.capacity() < s.linkCount) list.reserve(std::max(s.linkCount, 2 * list.capacity()));
  };
  room(s.linked);
  room(s.links.targets);
  if (context.hearing_ & TQ_HEAR_INPUT_ACTIVATIONS) {
    room(s.linkedFrom);
    room(s.heardLinks);
  }
}

// A behavior going away leaves a hole in the list of instances.
void TQEngineAccess::Unlist(TQBehavior& b) {
  TQContext* context = b.GetContext();
  if (b.slot_ < 0 || !context) return;
  TQContext::State& s = *context->state_;
  if (s.closing) return;
  s.behaviors[static_cast<size_t>(b.slot_)] = nullptr;
  ++s.behaviorHoles;
  s.listedValid = false;
  b.slot_ = -1;
}

namespace {

// Closes the holes of the list of objects once they are half of it.
void CompactObjects(TQContext::State& s) {
  if (s.objectHoles < 64 || s.objectHoles * 2 < s.objects.size()) return;
  size_t kept = 0;
  for (TQObject* o : s.objects) {
    if (!o) continue;
    TQEngineAccess::Slot(*o) = static_cast<int>(kept);
    s.objects[kept++] = o;
  }
  s.objects.resize(kept);
  s.objectHoles = 0;
}

}  // namespace

void TQEngineAccess::AdoptObject(TQContext& context, TQObject* object) {
  TQContext::State& s = *context.state_;
  if (!object || object->slot_ >= 0) return;
  CompactObjects(s);
  object->slot_ = static_cast<int>(s.objects.size());
  s.objects.push_back(object);
}

TQObject* TQContext::CreateSceneObject(const char* name) {
  auto* object = new TQObject(this, name, TQObjectKind::Object);
  TQEngineAccess::AdoptObject(*this, object);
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
  // One block holds the instance and its first storage. An instance named as
  // its declaration shares the declaration's name.
  TQLayout* root = TQEngineAccess::RootLayout(this, declaration, prototype);
  TQBehavior* behavior = TQEngineAccess::NewBehavior(this, name, root->size);
  if (!name) TQEngineAccess::ShareName(*behavior, declaration->GetName().c_str());
  State& s = *state_;
  TQEngineAccess::Slot(*behavior) = static_cast<int>(s.behaviors.size());
  s.behaviors.push_back(behavior);
  s.listedValid = false;
  // The lists a frame fills by slot never hold more than there are
  // instances: room for them is made here, never in a frame. The run has one
  // more, as it holds the compaction's ranks before the frame's run.
  if (s.run.capacity() < s.behaviors.capacity() + 1) {
    const size_t room = s.behaviors.capacity();
    s.run.reserve(room + 1);
    s.scheduled.reserve(room);
    activatedSlots_.reserve(room);
    if (s.linkCount > 0) TQEngineAccess::CountLinks(this, 0);  // the link cache's
  }
  TQEngineAccess::SetupFromPrototype(*behavior, declaration, prototype,
                                     TQEngineAccess::Room(*behavior), root->size);
  behavior->CallCallback(CB_CREATE);
  return behavior;
}

// Every object of the context is in its live set, so a stale pointer is
// refused without being touched; a live one is found where it sits.
int TQContext::DestroyObject(TQObject* object, uint32_t /*flags*/, void* /*dependencies*/) {
  if (!object) return TQ_OK;
  if (!state_->live.Contains(object)) return TQ_ERR_NOT_FOUND;
  using A = TQEngineAccess;
  switch (object->GetKind()) {
    case TQObjectKind::Behavior: {
      auto* b = static_cast<TQBehavior*>(object);
      if (A::Slot(*b) < 0) return TQ_ERR_NOT_FOUND;  // not made by this context
      A::DeleteBehavior(b);
      return TQ_OK;
    }
    case TQObjectKind::Input:
    case TQObjectKind::Output: {
      auto* pin = static_cast<TQBehaviorIO*>(object);
      TQBehavior* owner = pin->GetOwnerBehavior();
      return pin->IsOutput() ? owner->DeleteOutput(A::Index(*pin))
                             : owner->DeleteInput(A::Index(*pin));
    }
    case TQObjectKind::ParameterIn:
    case TQObjectKind::ParameterOut:
    case TQObjectKind::ParameterLocal: {
      auto* p = static_cast<TQParameter*>(object);
      if (TQBehavior* owner = p->GetOwnerBehavior()) {
        const int index = A::Index(*p);
        if (object->GetKind() == TQObjectKind::ParameterIn) {
          TQDestroyObject(owner->RemoveInputParameter(index));
        } else if (object->GetKind() == TQObjectKind::ParameterOut) {
          TQDestroyObject(owner->RemoveOutputParameter(index));
        } else {
          A::DestroyLocal(*owner, index);
        }
        return TQ_OK;
      }
      break;
    }
    default:
      break;
  }
  if (A::Slot(*object) < 0) return TQ_ERR_NOT_FOUND;
  delete object;
  return TQ_OK;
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

// The built-in input manager answers inline unless it is absent or a manager
// of its guid is registered over it; a manager of another kind changes
// nothing about it.
void TQContext::AnswerInput() {
  const bool replaced =
      std::any_of(state_->managers.begin(), state_->managers.end(),
                  [](const TQBaseManager* m) { return m->GetGuid() == INPUT_MANAGER_GUID; });
  inputBase_ = inputPresent_ && !replaced ? &state_->input : nullptr;
  if (!inputBase_) TQEngineAccess::ForgetDirectShapes(*this);
}

void TQEngineAccess::ForgetDirectShapes(TQContext& context) {
  context.state_->layouts.ForEach([](TQLayout& layout) {
    layout.directShape = nullptr;
    layout.heardShape = nullptr;
  });
}

void TQContext::SetCheckedCalls(bool checked) {
  state_->checkedCalls = checked;
  if (checked) TQEngineAccess::ForgetDirectShapes(*this);
}

bool TQContext::GetCheckedCalls() const { return state_->checkedCalls; }

void TQContext::SetInputManagerPresent(bool present) {
  inputPresent_ = present;
  AnswerInput();
}

void TQContext::RegisterManager(TQBaseManager* manager) {
  if (!manager) return;
  UnregisterManager(manager->GetGuid());
  state_->managers.push_back(manager);
  managersRegistered_ = true;
  AnswerInput();
}

void TQContext::UnregisterManager(TQGUID guid) {
  state_->managers.erase(std::remove_if(state_->managers.begin(), state_->managers.end(),
                                        [guid](TQBaseManager* m) { return m->GetGuid() == guid; }),
                         state_->managers.end());
  managersRegistered_ = !state_->managers.empty();
  AnswerInput();
}

void TQContext::SetRenderContextPresent(bool present) { state_->hasRender = present; }

void TQContext::SetObserver(TQObserver* observer) {
  SetObserverHearing(observer, observer ? TQ_HEAR_ALL : 0);
}

// Each instance knows whether the observer hears what its calls write, so a
// write asks nothing else; a layout's mark is kept for the one path or the
// other, so the marks go when that changes.
void TQContext::SetObserverHearing(TQObserver* observer, uint32_t hearing) {
  State& s = *state_;
  const bool heardBefore = TQEngineAccess::HearsCalls(*this);
  observer_ = observer;
  hearing_ = static_cast<uint16_t>(observer ? hearing & TQ_HEAR_ALL : 0);
  const bool heard = TQEngineAccess::HearsCalls(*this);
  if (heard != heardBefore) {
    for (TQBehavior* b : s.behaviors) {
      if (b) TQEngineAccess::SetObserved(*b, heard);
    }
    TQEngineAccess::ForgetDirectShapes(*this);
  }
  // Heard activations take no room in a frame.
  TQEngineAccess::RoomForLinks(*this);
}

// --- Accessors of the state

TQMessageManager* TQContext::GetMessageManager() { return &state_->messages; }
TQParameterManager* TQContext::GetParameterManager() { return &state_->parameters; }
TQRenderContext* TQContext::GetPlayerRenderContext() {
  return state_->hasRender ? &state_->render : nullptr;
}
TQInputManager* TQContext::GetInputManager() { return &state_->input; }
TQRenderContext& TQContext::RenderContext() { return state_->render; }
int TQContext::GetFrameNumber() const { return state_->frame; }
const std::vector<TQMessage>& TQContext::GetDeliveredMessages() const { return state_->delivered; }
const std::vector<TQBehavior*>& TQContext::GetBehaviors() const {
  State& s = *state_;
  if (!s.listedValid) {
    s.listed.clear();
    for (TQBehavior* b : s.behaviors) {
      if (b) s.listed.push_back(b);
    }
    s.listedValid = true;
  }
  return s.listed;
}

// --- Console

void TQContext::OutputToConsoleEx(const char* text, int /*beep*/) {
  const TQConsoleLine& line =
      state_->console.Write(state_->frame, current_ ? current_->GetID() : 0, text);
  if (hearing_ & TQ_HEAR_CONSOLE) observer_->OnConsoleLine(line);
}

TQConsoleView TQContext::GetConsole() const { return state_->console.View(); }
size_t TQContext::TakeConsole(std::vector<TQConsoleLine>& out) { return state_->console.Take(out); }
void TQContext::SetConsoleLimit(size_t lines) { state_->console.SetLimit(lines); }
size_t TQContext::GetConsoleLimit() const { return state_->console.Limit(); }
uint64_t TQContext::GetConsoleDropped() const { return state_->console.Dropped(); }

// GetConsole as hosts built against the 1.0.0 headers call it, under the name
// it had then: a vector of the kept lines, copied when asked.
TQ_API const std::vector<TQConsoleLine>& TQConsoleOfEarlierHosts(const TQContext& context) __asm__(
    "_ZNK9TQContext10GetConsoleEv");
const std::vector<TQConsoleLine>& TQConsoleOfEarlierHosts(const TQContext& context) {
  return TQEngineAccess::State(const_cast<TQContext&>(context)).console.Copied();
}

void TQEngineAccess::ReportException(TQContext& context, TQBehavior* behavior, const char* what) {
  const char* text = what ? what : "";
  const char* name = behavior && behavior->GetName() ? behavior->GetName() : "?";
  std::string line = std::string(name) + ": exception: " + text;
  context.OutputToConsoleEx(line.c_str());
  if (context.hearing_ & TQ_HEAR_EXCEPTIONS) context.observer_->OnException(behavior, text);
}

// --- Links

namespace {

// Both ends of a link are instances of context: an instance of another one
// (or one destroyed) is refused without being touched, with a line.
bool BothHere(TQContext& context, const char* call, const TQBehavior* from, const TQBehavior* to) {
  if (!from || !to) return false;
  if (TQEngineAccess::IsLive(context, from) && TQEngineAccess::IsLive(context, to)) return true;
  const std::string line =
      std::string(call) + ": an instance given is not an instance of this context";
  context.OutputToConsoleEx(line.c_str());
  return false;
}

}  // namespace

int TQContext::LinkPins(TQBehavior* from, int output, TQBehavior* to, int input) {
  if (!BothHere(*this, "LinkPins", from, to)) return TQ_ERR_INVALID_ARGUMENT;
  TQBehaviorIO* out = from->GetOutput(output);
  TQBehaviorIO* in = to->GetInput(input);
  if (!out || !in) return TQ_ERR_INVALID_INDEX;
  out->LinkTo(in);
  return TQ_OK;
}

int TQContext::LinkParameter(TQBehavior* to, int inParam, TQBehavior* from, int outParam) {
  if (!BothHere(*this, "LinkParameter", from, to)) return TQ_ERR_INVALID_ARGUMENT;
  TQParameterIn* in = to->GetInputParameter(inParam);
  TQParameterOut* out = from->GetOutputParameter(outParam);
  if (!in || !out) return TQ_ERR_INVALID_INDEX;
  in->SetDirectSource(out);
  return in->GetDirectSource() == out ? TQ_OK : TQ_ERR_INVALID_ARGUMENT;
}

// --- Frames

namespace {

using A = TQEngineAccess;

// A frame of many instances waits on memory: what a call or an activation
// touches is asked for a few turns ahead, so its lines are on their way when
// its turn comes. Sixteen turns: at a million instances a turn takes about
// 20 ns, and eight turns ahead the lines came late (26 ns a turn against 21;
// 24 and 32 turns gained nothing more).
constexpr size_t kPrefetchAhead = 16;

// Closes the holes of the list of instances once they are half of it, and
// renumbers every list that names instances by slot. The instances kept keep
// their order, so a run of slots stays one run.
void CompactBehaviors(TQContext& context) {
  TQContext::State& s = A::State(context);
  if (s.behaviorHoles < 64 || s.behaviorHoles * 2 < s.behaviors.size()) return;
  // rank[i]: the instances kept before slot i; slot i is kept when
  // rank[i + 1] > rank[i], and becomes rank[i].
  // Held in the run's room, which this frame's run fills only later.
  std::vector<uint32_t>& rank = s.run;
  rank.resize(s.behaviors.size() + 1);
  uint32_t kept = 0;
  for (size_t i = 0; i < s.behaviors.size(); ++i) {
    rank[i] = kept;
    TQBehavior* b = s.behaviors[i];
    if (!b) continue;
    A::Slot(*b) = static_cast<int>(kept);
    s.behaviors[kept++] = b;
  }
  rank[s.behaviors.size()] = kept;
  s.behaviors.resize(kept);
  s.behaviorHoles = 0;
  A::LinksChanged(&context);
  auto isKept = [&rank](uint32_t slot) { return rank[slot + 1] > rank[slot]; };
  auto renumber = [&rank, &isKept](std::vector<uint32_t>& slots) {
    size_t n = 0;
    for (uint32_t slot : slots) {
      if (isKept(slot)) slots[n++] = rank[slot];
    }
    slots.resize(n);
  };
  renumber(s.scheduled);
  renumber(A::ActivatedSlots(context));
  std::vector<TQFiredOutput>& fired = A::FiredOutputs(context);
  size_t n = 0;
  for (TQFiredOutput f : fired) {
    if (isKept(f.slot)) fired[n++] = TQFiredOutput{rank[f.slot], f.index};
  }
  fired.resize(n);
  for (auto named = s.namedBy.begin(); named != s.namedBy.end();) {
    TQSlotList& slots = named->second.slots;
    slots.Renumber([&rank](uint32_t slot) { return rank[slot]; });
    if (slots.Empty()) {
      named = s.namedBy.erase(named);
      continue;
    }
    named->second.compacted = std::min(named->second.compacted, slots.Count());
    ++named;
  }
}

// This frame's run: the instances scheduled by their last result (already in
// creation order) merged with those activated since they last ran.
void BuildRun(TQContext& context) {
  TQContext::State& s = A::State(context);
  std::vector<uint32_t>& activated = A::ActivatedSlots(context);
  if (!std::is_sorted(activated.begin(), activated.end()))
    std::sort(activated.begin(), activated.end());
  activated.erase(std::unique(activated.begin(), activated.end()), activated.end());
  // A merge that keeps each slot once, so the run never needs more room than
  // there are instances (kept reserved as instances are made).
  s.run.clear();
  size_t a = 0, b = 0;
  while (a < s.scheduled.size() || b < activated.size()) {
    uint32_t next;
    if (b == activated.size() || (a < s.scheduled.size() && s.scheduled[a] <= activated[b])) {
      next = s.scheduled[a++];
    } else {
      next = activated[b++];
    }
    if (s.run.empty() || s.run.back() != next) s.run.push_back(next);
  }
  s.scheduled.clear();
  activated.clear();
}

// Instances activated during the calls after their place in creation order
// still run in this frame, as they would in a walk over every instance.
void AdmitActivated(TQContext& context, size_t done, size_t& seen) {
  TQContext::State& s = A::State(context);
  std::vector<uint32_t>& activated = A::ActivatedSlots(context);
  for (; seen < activated.size(); ++seen) {
    const uint32_t slot = activated[seen];
    auto begin = s.run.begin() + static_cast<std::ptrdiff_t>(done);
    if (begin != s.run.begin() && slot <= *(begin - 1)) continue;
    auto at = std::lower_bound(begin, s.run.end(), slot);
    if (at == s.run.end() || *at != slot) s.run.insert(at, slot);
  }
}

// The instance in slot, or null (a hole, or a slot past the list).
TQBehavior* BehaviorAt(const TQContext::State& s, uint32_t slot) {
  return slot < s.behaviors.size() ? s.behaviors[slot] : nullptr;
}

// Creation order of the instances, index order of outputs.
bool FiredBefore(const TQFiredOutput& a, const TQFiredOutput& b) {
  return a.slot != b.slot ? a.slot < b.slot : a.index < b.index;
}

// Every output that fired activates its linked inputs for the next frame and
// is cleared, in creation order of the instances and index order of outputs;
// heard, each activation is listed to be heard (HearLinks).
void PropagateOutputs(TQContext& context, bool heard) {
  TQContext::State& s = A::State(context);
  std::vector<TQFiredOutput>& fired = A::FiredOutputs(context);
  // Outputs fired by the calls are listed in the order the calls ran.
  if (!std::is_sorted(fired.begin(), fired.end(), FiredBefore))
    std::sort(fired.begin(), fired.end(), FiredBefore);
  // Activating a linked input may list nothing here: inputs never fire.
  for (const TQFiredOutput f : fired) {
    TQBehavior* b = BehaviorAt(s, f.slot);
    if (!b || f.index >= b->GetOutputCount() || !b->IsOutputActive(f.index)) continue;
    const int item = A::Layout(*b)->First(kOutputPin) + f.index;
    if (auto* output = static_cast<TQBehaviorIO*>(A::Member(*b, item))) {
      for (TQBehaviorIO* input : output->GetLinks()) {
        input->Activate(true);
        const int owner = A::Slot(*input->GetOwnerBehavior());
        if (heard && owner >= 0)
          s.heardLinks.push_back(
              {f, TQFiredOutput{static_cast<uint32_t>(owner), A::Index(*input)}});
      }
    }
    A::PinFlags(*b)[item] &= ~TQ_PIN_ACTIVE;
  }
  fired.clear();
}

// The frame's activations through links, heard in the order of the outputs
// they came from (creation order of the instances, index order of outputs,
// the order of each output's links), as carrying them along in call order
// may list an instance's outputs in the order they fired. The observer may
// do anything as it hears: each target is looked up by its place.
void HearLinks(TQContext::State& s, TQObserver& observer) {
  std::vector<TQContext::State::HeardLink>& heard = s.heardLinks;
  auto before = [](const TQContext::State::HeardLink& a, const TQContext::State::HeardLink& b) {
    return FiredBefore(a.from, b.from);
  };
  if (!std::is_sorted(heard.begin(), heard.end(), before))
    std::stable_sort(heard.begin(), heard.end(), before);
  for (size_t i = 0; i < heard.size(); ++i) {  // NOLINT(modernize-loop-convert)
    const TQFiredOutput to = heard[i].to;
    if (TQBehavior* b = BehaviorAt(s, to.slot)) observer.OnInputActivated(b, to.index, true);
  }
  heard.clear();
}

bool TargetBefore(const TQLinkCache::Target& target, int output) { return target.output < output; }

// The targets of b's outputs, read from its pin objects when the cache has
// none for its slot (or none since the links last changed).
TQLinkCache::Run LinksOf(TQContext::State& s, const TQBehavior& b, uint32_t slot) {
  TQLinkCache& cache = s.links;
  if (cache.epoch != s.linkEpoch) {
    for (uint32_t read : cache.read) cache.runs[read] = TQLinkCache::Run{};
    cache.read.clear();
    cache.targets.clear();
    cache.epoch = s.linkEpoch;
  }
  if (slot >= cache.runs.size()) cache.runs.resize(s.behaviors.size());
  TQLinkCache::Run& run = cache.runs[slot];
  if (run.count != TQLinkCache::kUnread) return run;
  run.first = static_cast<uint32_t>(cache.targets.size());
  const int firstOutput = A::Layout(b)->First(kOutputPin);
  for (int o = 0; o < b.GetOutputCount(); ++o) {
    const auto* output = static_cast<const TQBehaviorIO*>(A::Member(b, firstOutput + o));
    if (!output) continue;
    for (TQBehaviorIO* input : output->GetLinks()) {
      const int owner = A::Slot(*input->GetOwnerBehavior());
      if (owner >= 0)
        cache.targets.push_back({o, TQFiredOutput{static_cast<uint32_t>(owner), A::Index(*input)}});
    }
  }
  run.count = static_cast<uint32_t>(cache.targets.size()) - run.first;
  cache.read.push_back(slot);
  return run;
}

// The outputs an instance fired are carried along while its memory is at
// hand, right after its call: each is cleared, and the inputs it links to
// (from the link cache) are noted, to be activated when the calls are over,
// as they would be by PropagateOutputs; heard, with the output each came
// from.
void CarryAlongNow(TQContext& context, TQBehavior& b, uint32_t slot, size_t from, bool heard) {
  TQContext::State& s = A::State(context);
  std::vector<TQFiredOutput>& fired = A::FiredOutputs(context);
  const TQLayout* layout = A::Layout(b);
  const int firstOutput = layout->First(kOutputPin);
  // A context without links has nothing to read into the cache.
  const TQLinkCache::Run links = s.linkCount > 0 ? LinksOf(s, b, slot) : TQLinkCache::Run{0, 0};
  size_t kept = from;
  for (size_t i = from; i < fired.size(); ++i) {
    const TQFiredOutput f = fired[i];
    if (f.slot != slot) {
      fired[kept++] = f;  // another instance's: at the end of the frame
      continue;
    }
    if (f.index >= b.GetOutputCount() || !b.IsOutputActive(f.index)) continue;
    A::PinFlags(b)[firstOutput + f.index] &= ~TQ_PIN_ACTIVE;
    if (links.count == 0) continue;
    // The run is in output order: the fired output's targets are together.
    const TQLinkCache::Target* begin = s.links.targets.data() + links.first;
    const TQLinkCache::Target* end = begin + links.count;
    for (const TQLinkCache::Target* t = std::lower_bound(begin, end, f.index, TargetBefore);
         t != end && t->output == f.index; ++t) {
      s.linked.push_back(t->input);
      if (heard) s.linkedFrom.push_back(f);
    }
  }
  fired.resize(kept);
}

// The inputs noted by CarryAlongNow, activated for the next frame. Their
// instances' objects, then their pins, are asked for ahead of their turn: after
// a frame of many instances they come from memory.
void ActivateLinked(TQContext::State& s, bool heard) {
  auto target = [&s](size_t j) { return BehaviorAt(s, s.linked[j].slot); };
  const size_t n = s.linked.size();
  // Heard only when every entry was (the observer may have come or gone
  // during the calls).
  heard = heard && s.linkedFrom.size() == n;
  for (size_t j = 0; j < n; ++j) {
    if (j + 2 * kPrefetchAhead < n) {
      if (TQBehavior* t = target(j + 2 * kPrefetchAhead)) __builtin_prefetch(t, 1);
    }
    if (j + kPrefetchAhead < n) {
      if (TQBehavior* t = target(j + kPrefetchAhead)) __builtin_prefetch(A::PinFlags(*t), 1);
    }
    const TQFiredOutput input = s.linked[j];
    TQBehavior* b = target(j);
    if (!b || input.index >= b->GetInputCount()) continue;
    A::PinFlags(*b)[input.index] |= TQ_PIN_ACTIVE;
    A::NoteInputActivated(*b);
    if (heard) s.heardLinks.push_back({s.linkedFrom[j], input});
  }
  s.linked.clear();
  s.linkedFrom.clear();
}

void DeliverMessages(TQContext::State& s, TQObserver* observer) {  // null: unheard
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

// The outputs of b active after its call, heard in index order. When the
// frame's list of fired outputs was empty before the call (as it is unless
// the host fired outputs between frames, or a call fired another instance's),
// they are the outputs the call put on it that are still active; otherwise
// each of b's outputs is asked. False when the observer destroyed b.
bool HearFired(TQContext& context, TQBehavior& b, uint32_t slot, size_t from) {
  TQContext::State& s = A::State(context);
  const std::vector<TQFiredOutput>& fired = A::FiredOutputs(context);
  TQObserver& observer = *context.GetObserver();
  // Output o heard when active; false once the observer has destroyed b.
  auto hear = [&](int o) {
    if (b.IsOutputActive(o)) observer.OnOutputFired(&b, o);
    return BehaviorAt(s, slot) == &b;
  };
  uint64_t listed = 0;
  bool all = from != 0;
  for (size_t i = from; i < fired.size() && !all; ++i) {
    if (fired[i].slot != slot) continue;
    if (fired[i].index < 0 || fired[i].index >= 64) all = true;
    listed |= uint64_t{1} << (fired[i].index & 63);
  }
  if (all) {
    for (int o = 0; o < b.GetOutputCount(); ++o) {
      if (!hear(o)) return false;
    }
    return true;
  }
  for (; listed != 0; listed &= listed - 1) {
    if (!hear(__builtin_ctzll(listed))) return false;
  }
  return true;
}

}  // namespace

void TQEngineAccess::Schedule(TQBehavior& b) {
  TQContext* context = b.GetContext();
  if (!context || b.slot_ < 0 || !b.scheduled_) return;
  context->activatedSlots_.push_back(static_cast<uint32_t>(b.slot_));
}

namespace {

void Prefetch(const TQContext::State& s, uint32_t slot) {
  if (slot >= s.behaviors.size()) return;
  const auto* b = reinterpret_cast<const char*>(s.behaviors[slot]);
  if (!b) return;
  // The object and the storage beside it, as the root layouts of the blocks
  // size it: four lines.
  for (size_t offset = 0; offset < 256; offset += 64) __builtin_prefetch(b + offset);
}

}  // namespace

void TQContext::RunFrame(float deltaMs) {
  State& s = *state_;
  CompactBehaviors(*this);
  ++s.frame;
  s.messages.frame_ = s.frame;
  s.delivered.clear();
  if (hearing_ & TQ_HEAR_FRAMES) observer_->OnFrameStart(s.frame);
  LuRect window;
  s.render.GetWindowRect(window, 1);
  s.input.Update(deltaMs, window);
  BuildRun(*this);
  s.running = true;
  size_t seen = 0;
  TQBehaviorContext call;
  call.DeltaTime = deltaMs;
  call.Context = this;
  call.FrameNumber = s.frame;
  call.MessageManager = &s.messages;
  // Indexing, not iterators: a block's call may make or destroy instances.
  for (size_t i = 0; i < s.run.size(); ++i) {
    if (i + kPrefetchAhead < s.run.size()) Prefetch(s, s.run[i + kPrefetchAhead]);
    const uint32_t slot = s.run[i];
    TQBehavior* b = s.behaviors[slot];
    if (!b || (!b->WasActivated() && !b->IsScheduled())) continue;
    // An activation during the call counts for the next frame.
    if (b->WasActivated()) A::ClearActivated(*b);
    const size_t firedBefore = firedOutputs_.size();
    A::RunInFrame(*b, call);
    if (BehaviorAt(s, slot) != b) continue;
    if (b->IsScheduled()) s.scheduled.push_back(slot);
    if (activatedSlots_.size() > seen) AdmitActivated(*this, i + 1, seen);
    // The outputs active after the call, heard before they are carried along.
    // A call that fired nothing, on an empty list, has nothing active.
    if ((hearing_ & TQ_HEAR_OUTPUTS_FIRED) && (firedBefore != 0 || !firedOutputs_.empty()))
        [[unlikely]] {
      if (!HearFired(*this, *b, slot, firedBefore)) continue;
    }
    if (firedOutputs_.size() > firedBefore)
      CarryAlongNow(*this, *b, slot, firedBefore, (hearing_ & TQ_HEAR_INPUT_ACTIVATIONS) != 0);
  }
  s.running = false;
  const bool hearLinks = (hearing_ & TQ_HEAR_INPUT_ACTIVATIONS) != 0;
  ActivateLinked(s, hearLinks);
  PropagateOutputs(*this, hearLinks);
  if (hearLinks && !s.heardLinks.empty()) HearLinks(s, *observer_);
  DeliverMessages(s, hearing_ & TQ_HEAR_MESSAGES ? observer_ : nullptr);
  if (hearing_ & TQ_HEAR_FRAMES) observer_->OnFrameEnd(s.frame);
}
