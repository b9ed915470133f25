// The scenario runner (see runner.h). Order of a run: scene objects, then
// each instance as an editor builds it, then links; then, for every frame,
// the host actions and device changes of a frame entry that starts there, the
// frame itself, and the expectations of the entry that covers it.
#include "player/runner.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "blocks/joystick/mapping_table.h"
#include "engine/input_manager.h"
#include "player/names.h"
#include "player/scenario_error.h"

namespace {

// Plays one scenario against a plug-in module in an engine context and counts the expectations
// that hold and fail. Run builds objects, instances and links, then steps the frames; each frame
// clears the observer's record, performs host actions, runs the engine and judges expectations
// mainly from that record and the live instances. Names are looked up when used, through objects_
// and instances_, so members added or removed on the way are seen as they are then. Bad scenario
// content ends the run with the ScenarioError thrown here, while an expectation that does not hold
// is only counted and reported.
[[noreturn]] void Fail(int line, const std::string& message) { throw ScenarioError(line, message); }

// An unnamed member is shown by its position, so a null name at index 2 gives "#2". The lists of
// pins and parameters in HoldsLayout compare these labels too.
std::string Label(const char* name, int index) {
  return name ? std::string(name) : "#" + std::to_string(index);
}

// Null and unnamed members are left out, since the list only serves the error messages for unknown
// names.
template <typename Getter>
std::vector<std::string> NamesOf(int count, Getter get) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (const TQObject* o = get(i); o && o->GetName()) names.emplace_back(o->GetName());
  }
  return names;
}

// The index of the member named by ref among count members, or -1.
template <typename Getter>
int FindMember(const MemberRef& ref, int count, Getter get) {
  // An index at or past count gives -1, and a negative index comes back as it is, so callers test
  // for below 0. A MemberRef with an empty name and index -1 therefore counts as not found. With a
  // name, the index is ignored and the first member of that name wins.
  if (ref.name.empty()) return ref.index < count ? ref.index : -1;
  for (int i = 0; i < count; ++i) {
    const TQObject* o = get(i);
    if (o && o->GetName() && ref.name == o->GetName()) return i;
  }
  return -1;
}

std::string Describe(TQBehavior* b) {
  const std::string block = b->GetDeclaration() ? b->GetDeclaration()->GetName() : "?";
  return ObjectLabel(b) + " (" + block + ")";
}

// HoldsValue compares values of these types as a run of floats, with a tolerance, instead of by
// text.
bool IsFloatType(TQGUID type) {
  return type == PTYPE_FLOAT || type == PTYPE_ANGLE || type == PTYPE_VECTOR ||
         type == PTYPE_2DVECTOR;
}

// Copied with memcpy, since the source bytes need not be aligned for float. Bytes past the last
// whole float are dropped, so with 4-byte floats 10 bytes give 2 values.
std::vector<float> Floats(const void* data, size_t size) {
  std::vector<float> values(size / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), data, values.size() * sizeof(float));
  return values;
}

bool NearlyEqual(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text = "[";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + Quote(names[i]);
  return text + "]";
}

struct JoystickCommand {
  const char* name;
  int32_t code;
};
constexpr JoystickCommand kJoystickCommands[] = {
    {"up", 1008}, {"down", 1009}, {"left", 1010}, {"right", 1011}};
constexpr int32_t kJoystickButton1 = 1012;

}  // namespace

// With a live driver its backend feeds the input manager; without one scripted_ does. The device,
// the editing manager and the observer are all in place before Run builds anything, so instances
// meet them from their first callback. The driver is not owned and must live through Run.
ScenarioRunner::ScenarioRunner(const PluginModule& module, const Scenario& scenario,
                               TraceWriter& writer, LiveDriver* live)
    : scenario_(scenario),
      writer_(writer),
      session_(std::make_unique<PluginSession>(module)),
      ctx_(session_->Context()),
      live_(live),
      input_(live ? live->Input() : scripted_) {
  ctx_.GetInputManager()->SetDevice(&input_.Device());
  ctx_.RegisterManager(&editor_);
  observer_ = std::make_unique<TraceObserver>(ctx_, writer_);
  ctx_.SetObserver(observer_.get());
}

ScenarioRunner::~ScenarioRunner() {
  // The context points at the observer, the editing manager and the device,
  // which are members: detach them and end the session while they still live.
  ctx_.SetObserver(nullptr);
  ctx_.UnregisterManager(EDITOR_MANAGER_GUID);
  ctx_.GetInputManager()->SetDevice(nullptr);
  session_.reset();
}

// On the scripted timeline a frame's length comes from its entry or the scenario; a live driver
// gives both the length and the end of the run. A ScenarioError thrown on the way leaves before
// the summary is written.
RunOutcome ScenarioRunner::Run() {
  ctx_.RenderContext().SetWindowRect(live_ ? live_->Window() : scenario_.window);
  if (scenario_.repetition) {
    ctx_.GetInputManager()->SetRepetitionTiming(scenario_.repetition->delayMs,
                                                scenario_.repetition->intervalMs);
  }
  // Objects come first because instances may name them as owner or target, and links come last
  // because they may join any two instances.
  BuildObjects();
  for (const InstanceEntry& entry : scenario_.instances) BuildInstance(entry);
  BuildLinks();
  size_t next = 0;
  const FrameStep* current = nullptr;
  float ms = 0;
  for (int frame = 1; NextFrame(frame, ms); ++frame) {
    // An entry is taken only in the frame equal to its first, so entries must be sorted by first
    // without repeats: one whose frame has passed would hold back those after it. A new entry
    // replaces the current one even inside that one's range.
    if (next < scenario_.frames.size() && scenario_.frames[next].first == frame) {
      current = &scenario_.frames[next++];
    } else if (current && frame > current->last) {
      // An entry covering frames 3 to 5 is let go at frame 6, and frames without an entry run with
      // a null step.
      current = nullptr;
    }
    // An entry's ms holds for all the frames it covers, not just the first. In a live run
    // NextFrame has already set ms.
    if (!live_) ms = current && current->ms ? *current->ms : scenario_.frameMs;
    RunFrame(frame, current, ms);
    if (live_) live_->EndFrame(frame, current);
  }
  writer_.Summary(outcome_.passed, outcome_.failed);
  return outcome_;
}

// --- composition ------------------------------------------------------------

void ScenarioRunner::BuildObjects() {
  for (const NamedText& o : scenario_.objects) {
    if (objects_.count(o.name)) Fail(o.line, "expected each object once: '" + o.name + "' again");
    objects_[o.name] = ctx_.CreateSceneObject(o.name.c_str());
  }
}

// Makes the instance and applies the rest of the entry to it. The order matters: values may go
// into parameters that AddMembers has just made, and the saved form is taken from everything
// written before it.
void ScenarioRunner::BuildInstance(const InstanceEntry& entry) {
  if (instances_.count(entry.name)) {
    Fail(entry.line, "expected each instance name once: '" + entry.name + "' again");
  }
  TQObjectDeclaration* declaration = session_->FindDeclaration(entry.block);
  if (!declaration) {
    std::vector<std::string> blocks;
    for (int i = 0; i < session_->Declarations().Size(); ++i) {
      if (session_->Declarations()[i]) blocks.push_back(session_->Declarations()[i]->GetName());
    }
    Fail(entry.blockLine, UnknownNameMessage("block", entry.block, blocks));
  }
  TQBehavior* b = ctx_.CreateBehavior(declaration, entry.name.c_str());
  if (!b) Fail(entry.blockLine, "the engine could not make an instance of '" + entry.block + "'");
  // Registered before owner and target are looked up, so an entry can name itself there; apart
  // from that, only scene objects and instances built earlier are found.
  instances_[entry.name] = b;
  instanceOrder_.push_back(entry.name);
  if (entry.owner) b->SetOwner(Object(entry.owner->name, entry.owner->line));
  if (entry.target) b->SetTarget(Object(entry.target->name, entry.target->line));
  AddMembers(b, entry);
  WriteValues(b, entry);
  WriteBindings(b, entry);
  const bool added = !entry.addInputs.empty() || !entry.addOutputs.empty() ||
                     !entry.addInParams.empty() || !entry.addOutParams.empty();
  // One callback covers all added members and bindings, and the entry's edited flag asks for it
  // without either.
  if (added || entry.edited || !entry.bindings.empty()) b->CallCallback(CB_EDITED);
  // Written after CB_EDITED, so that nothing the block does in that callback replaces the raw
  // bytes.
  WriteRawTable(b, entry);
  if (entry.saved) LoadAsSaved(b, *entry.saved);
}

void ScenarioRunner::AddMembers(TQBehavior* b, const InstanceEntry& entry) {
  for (const NamedText& pin : entry.addInputs) b->AddInput(pin.name.c_str());
  for (const NamedText& pin : entry.addOutputs) b->AddOutput(pin.name.c_str());
  for (const TypedName& p : entry.addInParams) {
    b->CreateInputParameter(p.name.c_str(), Type(p.type, p.line));
  }
  for (const TypedName& p : entry.addOutParams) {
    b->CreateOutputParameter(p.name.c_str(), Type(p.type, p.line));
  }
}

// The index -1 in each MemberRef makes the lookup go by name alone. An unknown name or a text the
// parameter refuses throws with the value's own line.
void ScenarioRunner::WriteValues(TQBehavior* b, const InstanceEntry& entry) {
  for (const NamedText& v : entry.inputParams) {
    SetText(InputParameter(b, MemberRef{entry.name, v.name, -1}, v.line), v.text, v.line);
  }
  for (const NamedText& v : entry.outputParams) {
    const int index = OutputParameterIndex(b, MemberRef{entry.name, v.name, -1}, v.line);
    SetText(b->GetOutputParameter(index), v.text, v.line);
  }
  // Settings are all written before the single CB_SETTINGS_EDITED, so the block sees the complete
  // set; without settings there is no callback.
  for (const NamedText& v : entry.settings) SetText(Local(b, v.name, v.line), v.text, v.line);
  if (!entry.settings.empty()) b->CallCallback(CB_SETTINGS_EDITED);
}

// Names first (joystick commands for a Joystick Mapper, keys otherwise), then
// any 32-bit number, so that odd codes can be bound on purpose.
int32_t ScenarioRunner::Command(const InstanceEntry& entry, const Binding& binding) const {
  std::vector<std::string> names;
  if (entry.block == "Joystick Mapper") {
    // Joystick names match in any letter case: "Button3" becomes "button3" and gives 1012 + 3 - 1
    // = 1014.
    std::string lower = binding.command;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const JoystickCommand& c : kJoystickCommands) {
      if (lower == c.name) return c.code;
      names.emplace_back(c.name);
    }
    for (int n = 1; n <= 32; ++n) {
      names.push_back("button" + std::to_string(n));
      if (lower == names.back()) return kJoystickButton1 + n - 1;
    }
  } else {
    // Names are tried first, so a text that is both a key name and a number means the key. The
    // known names are collected only for the error message.
    uint32_t key = 0;
    if (TQKeyFromName(binding.command.c_str(), &key)) return static_cast<int32_t>(key);
    names = KnownKeyNames();
  }
  if (auto number = ParseInteger(binding.command)) {
    if (*number < INT32_MIN || *number > INT32_MAX) {
      Fail(binding.line, "expected a 32-bit command code, got '" + binding.command + "'");
    }
    return static_cast<int32_t>(*number);
  }
  const bool joystick = entry.block == "Joystick Mapper";
  Fail(binding.line,
       UnknownNameMessage(joystick ? "joystick command" : "key name", binding.command, names));
}

void ScenarioRunner::WriteBindings(TQBehavior* b, const InstanceEntry& entry) {
  if (entry.bindings.empty()) return;
  if (entry.block != "Joystick Mapper" && entry.block != "Keyboard Mapper") {
    Fail(entry.bindings.front().line,
         "expected bindings only for a Joystick Mapper or a Keyboard Mapper, not for '" +
             entry.block + "'");
  }
  std::vector<ResolvedBinding> resolved;
  // All commands are resolved before the editing manager gets any, so an unknown one throws with
  // no partial set handed over.
  for (const Binding& binding : entry.bindings) {
    resolved.push_back({Command(entry, binding), binding.message});
  }
  editor_.SetBindings(b, std::move(resolved));
}

void ScenarioRunner::WriteRawTable(TQBehavior* b, const InstanceEntry& entry) {
  if (!entry.tableHex && !entry.count) return;
  const int line = entry.tableHex ? entry.tableHex->line : entry.line;
  TQParameterLocal* table = b->GetLocalParameter(MAPPER_TABLE_LOCAL);
  TQParameterLocal* count = b->GetLocalParameter(MAPPER_COUNT_LOCAL);
  // The types are checked because the writes below are raw bytes: the table into a buffer, the
  // count as a 32-bit integer.
  if (!table || !count || !(table->GetGUID() == PTYPE_VOIDBUF) ||
      !(count->GetGUID() == PTYPE_INT)) {
    Fail(line,
         "expected a mapper block for table_hex and count (a raw table in local 0, a "
         "count in local 1), not '" +
             entry.block + "'");
  }
  if (entry.tableHex) {
    std::vector<uint8_t> bytes;
    const std::string& hex = entry.tableHex->text;
    // Two hex digits make one byte, so "0aff" becomes 10 and 255.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    // data() of an empty vector may be null, so an empty table passes the address of this byte
    // with size 0.
    static const uint8_t kNothing = 0;
    table->SetValue(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size()));
  }
  if (entry.count) {
    const int32_t n = static_cast<int32_t>(*entry.count);
    count->SetValue(&n, sizeof n);
  }
}

// The instance as an older version would have saved it: today's saved form,
// edited, then loaded (CB_LOAD) in place of the plain create.
void ScenarioRunner::LoadAsSaved(TQBehavior* b, const SavedOverride& saved) {
  TQSavedBehavior form = ctx_.SaveBehavior(b);
  if (saved.version) form.version = *saved.version;
  DropSavedLocals(b, saved, form);
  // A list that is given replaces all the saved pins of its side, each new pin with 0 as its
  // second field, and an empty list removes them all. Without a list the saved pins stay.
  auto replacePins = [](std::vector<TQSavedPin>& pins, const std::vector<std::string>& names) {
    std::vector<TQSavedPin> replaced;
    for (const std::string& name : names) replaced.push_back({name, 0});
    pins = replaced;
  };
  if (saved.outputs) replacePins(form.outputs, *saved.outputs);
  if (saved.inputs) replacePins(form.inputs, *saved.inputs);
  std::string error;
  if (ctx_.LoadBehavior(b, form, &error) != TQ_OK) {
    Fail(saved.line, "the engine refused the saved form of " + Describe(b) + ": " + error);
  }
}

void ScenarioRunner::DropSavedLocals(TQBehavior* b, const SavedOverride& saved,
                                     TQSavedBehavior& form) const {
  // Marks are made against the original positions and applied at the end, so dropping one local
  // never shifts the index of another. Naming one twice does no harm.
  std::vector<bool> drop(form.locals.size(), false);
  // With five locals and dropLocalsFrom 3, positions 3 and 4 are marked. A negative value starts
  // the loop at 0 but marks none, and a start past the end marks nothing.
  for (size_t i = static_cast<size_t>(std::max(saved.dropLocalsFrom, 0)); i < drop.size(); ++i) {
    drop[i] = saved.dropLocalsFrom >= 0;
  }
  for (const std::string& name : saved.dropLocals) {
    // "#2" means position 2. A lone "#", or one followed by text that is no integer, is looked up
    // as a name.
    const auto byIndex =
        name.size() > 1 && name[0] == '#' ? ParseInteger(name.substr(1)) : std::nullopt;
    size_t index = 0;
    while (index < form.locals.size() && !(byIndex ? static_cast<long long>(index) == *byIndex
                                                   : form.locals[index].name == name)) {
      ++index;
    }
    if (index == form.locals.size()) {
      std::vector<std::string> names;
      for (const auto& l : form.locals) names.push_back(l.name);
      Fail(saved.line, UnknownNameMessage("local parameter", name, names) + " of " + Describe(b));
    }
    drop[index] = true;
  }
  std::vector<TQSavedParameter> kept;
  for (size_t i = 0; i < form.locals.size(); ++i) {
    if (!drop[i]) kept.push_back(form.locals[i]);
  }
  form.locals = kept;
}

void ScenarioRunner::BuildLinks() {
  for (const LinkEntry& link : scenario_.links) {
    TQBehavior* from = Instance(link.from.instance, link.line);
    TQBehavior* to = Instance(link.to.instance, link.line);
    ctx_.LinkPins(from, OutputIndex(from, link.from, link.line), to,
                  InputIndex(to, link.to, link.line));
  }
  for (const LinkEntry& link : scenario_.parameterLinks) {
    TQBehavior* from = Instance(link.from.instance, link.line);
    TQBehavior* to = Instance(link.to.instance, link.line);
    // LinkParameter takes the receiving side first, the reverse of LinkPins above, so the two
    // argument lists must not be made alike.
    ctx_.LinkParameter(to, InputParameterIndex(to, link.to, link.line), from,
                       OutputParameterIndex(from, link.from, link.line));
  }
}

// --- timeline ---------------------------------------------------------------

// A scripted run has the timeline's frames; a live one as many as its
// driver allows.
bool ScenarioRunner::NextFrame(int frame, float& ms) {
  return live_ ? live_->BeginFrame(frame, ms) : frame <= scenario_.runFrames;
}

void ScenarioRunner::RunFrame(int frame, const FrameStep* step, float ms) {
  // The record is emptied before the host actions, so what expectations see covers this frame's
  // actions and its engine run, nothing older.
  observer_->Record().Clear();
  observer_->BeginHostStep(frame);
  // Actions, repetition timing and device changes happen once, in the entry's first frame; the
  // frames after it only run and are checked.
  if (step && step->first == frame) {
    for (const HostAction& action : step->actions) Perform(frame, action);
    if (step->window && !live_) ctx_.RenderContext().SetWindowRect(*step->window);
    if (step->repetition) {
      ctx_.GetInputManager()->SetRepetitionTiming(step->repetition->delayMs,
                                                  step->repetition->intervalMs);
    }
    input_.Apply(*step);
  }
  // Where a replay sets a recorded window: after the host actions.
  if (live_) ctx_.RenderContext().SetWindowRect(live_->Window());
  ctx_.RunFrame(ms);
  if (!step) return;
  // Every expectation is judged and counted in each frame the entry covers: two expectations over
  // frames 3 to 5 add six results.
  for (const Expectation& e : step->expectations) Check(frame, e);
}

void ScenarioRunner::HostEvent(int frame, TQBehavior* b, const std::string& what) {
  writer_.Event(frame, b ? ObjectLabel(b) : "", "host", {{"action", what}}, what);
}

void ScenarioRunner::Perform(int frame, const HostAction& a) {
  switch (a.kind) {
    case ActionKind::Activate:
    case ActionKind::Deactivate:
      return PerformActivation(frame, a);
    case ActionKind::Set:
    case ActionKind::EditSettings:
      return PerformValues(frame, a);
    case ActionKind::Edited:
    case ActionKind::Callback:
    case ActionKind::Reset:
    case ActionKind::SaveLoad:
      return PerformCallback(frame, a);
    case ActionKind::InputManager:
    case ActionKind::RenderContext:
    case ActionKind::EditorManager:
    case ActionKind::Destroy:
      return PerformHostState(frame, a);
    default:
      return PerformStructural(frame, a);
  }
}

void ScenarioRunner::PerformActivation(int frame, const HostAction& a) {
  TQBehavior* b = Instance(a.ref.instance, a.line);
  const int input = InputIndex(b, a.ref, a.line);
  if (a.kind == ActionKind::Activate) {
    b->ActivateInput(input, 1);
    // An activation is reported through the observer instead of HostEvent; HoldsPin looks for host
    // activations in the record apart from those made by a link. A deactivation is written as a
    // plain host event.
    observer_->HostActivated(frame, b, input);
  } else {
    b->ActivateInput(input, 0);
    HostEvent(frame, b, "deactivate " + Quote(Label(b->GetInput(input)->GetName(), input)));
  }
}

// Values by text; a settings edit then tells each instance once, as an editor
// does when its settings dialog closes.
void ScenarioRunner::PerformValues(int frame, const HostAction& a) {
  std::vector<TQBehavior*> edited;
  for (const MemberValue& v : a.values) {
    TQBehavior* b = Instance(v.ref.instance, v.line);
    // Set reaches any kind of parameter through Parameter, reports each value after writing it and
    // calls no callback itself.
    if (a.kind == ActionKind::Set) {
      SetText(Parameter(b, v.ref, v.line), v.text, v.line);
      HostEvent(frame, b,
                "set " + Quote(v.ref.name.empty() ? v.ref.Text() : v.ref.name) + " = " + v.text);
      continue;
    }
    TQParameterLocal* local =
        v.ref.name.empty() ? b->GetLocalParameter(v.ref.index) : Local(b, v.ref.name, v.line);
    if (!local) Fail(v.line, "unknown local parameter " + v.ref.Text() + " of " + Describe(b));
    SetText(local, v.text, v.line);
    // Keeps each instance once, in the order first met: values for A, B and A call back A and then
    // B, after all three texts are written.
    if (std::find(edited.begin(), edited.end(), b) == edited.end()) edited.push_back(b);
  }
  for (TQBehavior* b : edited) {
    // The host line goes out before the callback, so that in the trace the cause stands ahead of
    // whatever the block does in it.
    HostEvent(frame, b, "settings edited");
    b->CallCallback(CB_SETTINGS_EDITED);
  }
}

void ScenarioRunner::PerformCallback(int frame, const HostAction& a) {
  TQBehavior* b = Instance(a.instance, a.line);
  switch (a.kind) {
    case ActionKind::Edited:
      HostEvent(frame, b, "edited");
      b->CallCallback(CB_EDITED);
      break;
    case ActionKind::Callback:
      HostEvent(frame, b, "callback " + std::to_string(a.code));
      b->CallCallback(a.code);
      break;
    case ActionKind::Reset:
      HostEvent(frame, b, "reset");
      b->CallCallback(CB_PRERESET);
      b->CallCallback(CB_RESET);
      break;
    default:
      HostEvent(frame, b, "save and load");
      SaveAndLoad(b, a.line);
  }
}

// The full round trip through the saved text, as a file would take it.
void ScenarioRunner::SaveAndLoad(TQBehavior* b, int line) {
  const std::string text = TQSavedBehaviorToText(ctx_.SaveBehavior(b));
  TQSavedBehavior form;
  std::string error;
  // The text must parse before the load is tried, and both steps are given the same error string,
  // so one message serves either failure.
  if (!TQSavedBehaviorFromText(text, "saved " + ObjectLabel(b), form, error) ||
      ctx_.LoadBehavior(b, form, &error) != TQ_OK) {
    Fail(line, "saving and loading " + Describe(b) + " failed: " + error);
  }
}

void ScenarioRunner::PerformHostState(int frame, const HostAction& a) {
  const std::string state = a.present ? "present" : "absent";
  switch (a.kind) {
    case ActionKind::InputManager:
      HostEvent(frame, nullptr, "input manager " + state);
      ctx_.SetInputManagerPresent(a.present);
      break;
    case ActionKind::RenderContext:
      HostEvent(frame, nullptr, "render context " + state);
      ctx_.SetRenderContextPresent(a.present);
      break;
    case ActionKind::EditorManager:
      HostEvent(frame, nullptr, "editor manager " + state);
      if (a.present) {
        ctx_.RegisterManager(&editor_);
      } else {
        // Only the context's registration is taken away; editor_ itself stays with the runner, so
        // a later action can register it again.
        ctx_.UnregisterManager(EDITOR_MANAGER_GUID);
      }
      break;
    default: {
      // Scene objects only: instances stay, so every name keeps meaning one.
      auto it = objects_.find(a.name);
      if (it == objects_.end()) {
        std::vector<std::string> names;
        for (const auto& [n, o] : objects_) names.push_back(n);
        Fail(a.line, UnknownNameMessage("scene object", a.name, names));
      }
      HostEvent(frame, nullptr, "destroy " + a.name);
      // The pointer is copied out because erase ends the iterator's validity. The name goes before
      // the object, so no later lookup in objects_ can return a destroyed one.
      TQObject* object = it->second;
      objects_.erase(it);
      ctx_.DestroyObject(object);
    }
  }
}

// Adding and removing pins and parameters, each followed by CB_EDITED.
void ScenarioRunner::PerformStructural(int frame, const HostAction& a) {
  // An added member is given by instance and name, a removed one by ref, which is why the host
  // line below picks between them.
  const bool adds = a.kind == ActionKind::AddInputParameter ||
                    a.kind == ActionKind::AddOutputParameter || a.kind == ActionKind::AddInput ||
                    a.kind == ActionKind::AddOutput;
  TQBehavior* b = Instance(adds ? a.instance : a.ref.instance, a.line);
  switch (a.kind) {
    case ActionKind::AddInputParameter:
      b->CreateInputParameter(a.name.c_str(), Type(a.type, a.line));
      break;
    case ActionKind::AddOutputParameter:
      b->CreateOutputParameter(a.name.c_str(), Type(a.type, a.line));
      break;
    case ActionKind::AddInput:
      b->AddInput(a.name.c_str());
      break;
    case ActionKind::AddOutput:
      b->AddOutput(a.name.c_str());
      break;
    case ActionKind::RemoveInputParameter:
      // The index is looked up first and throws when unknown. The removed parameter is handed back
      // and is destroyed here, whereas DeleteInput and DeleteOutput below need no such second
      // step.
      TQDestroyObject(b->RemoveInputParameter(InputParameterIndex(b, a.ref, a.line)));
      break;
    case ActionKind::RemoveOutputParameter:
      TQDestroyObject(b->RemoveOutputParameter(OutputParameterIndex(b, a.ref, a.line)));
      break;
    case ActionKind::RemoveInput:
      b->DeleteInput(InputIndex(b, a.ref, a.line));
      break;
    case ActionKind::RemoveOutput:
      b->DeleteOutput(OutputIndex(b, a.ref, a.line));
      break;
    default:
      return;
  }
  // Written after the change, so an unknown member or type, which throws above, leaves no host
  // line. The text comes from the action and not from the member, which may be gone by now.
  HostEvent(frame, b,
            a.keyword + " " +
                Quote(adds                 ? a.name
                      : a.ref.name.empty() ? a.ref.Text()
                                           : a.ref.name));
  b->CallCallback(CB_EDITED);
}

// --- expectations -----------------------------------------------------------

void ScenarioRunner::Check(int frame, const Expectation& e) {
  std::string expected, came;
  // Both texts are used only when the expectation fails. A name that cannot be resolved throws out
  // of Holds instead of counting as a failure.
  if (Holds(e, expected, came)) {
    ++outcome_.passed;
    return;
  }
  ++outcome_.failed;
  std::string instance = e.ref.instance.empty() ? e.instance : e.ref.instance;
  writer_.Event(
      frame, instance, "FAILED",
      {{"expectation", e.name}, {"line", e.ReportedLine()}, {"expected", expected}, {"came", came}},
      Quote(e.name) + " (line " + std::to_string(e.ReportedLine()) + "): expected " + expected +
          ", came " + came);
}

bool ScenarioRunner::Holds(const Expectation& e, std::string& expected, std::string& came) {
  switch (e.kind) {
    case ExpectKind::Fired:
    case ExpectKind::NotFired:
    case ExpectKind::Activated:
      return HoldsPin(e, expected, came);
    case ExpectKind::Value:
      return HoldsValue(e, expected, came);
    case ExpectKind::Message:
    case ExpectKind::NoMessage:
      return HoldsMessage(e, expected, came);
    case ExpectKind::Console:
    case ExpectKind::NoConsole:
      return HoldsConsole(e, expected, came);
    case ExpectKind::Result:
    case ExpectKind::Ran:
    case ExpectKind::NotRun:
    case ExpectKind::Exception:
      return HoldsCall(e, expected, came);
    case ExpectKind::ScratchOut: {
      const int out = LuAllocator::Instance().ScratchBuffersOut();
      expected = std::to_string(e.count) + " scratch buffers out";
      came = std::to_string(out);
      return out == e.count;
    }
    default:
      return HoldsLayout(e, expected, came);
  }
}

bool ScenarioRunner::HoldsPin(const Expectation& e, std::string& expected, std::string& came) {
  const FrameRecord& record = observer_->Record();
  auto seen = [](const std::vector<FrameRecord::Pin>& pins, TQBehavior* b, int index) {
    return std::any_of(pins.begin(), pins.end(), [&](const FrameRecord::Pin& p) {
      return p.behavior == b && p.index == index;
    });
  };
  // The pin is resolved before the record is searched, so a misspelt pin in a NotFired expectation
  // throws instead of passing because nothing fired.
  TQBehavior* b = Instance(e.ref.instance, e.line);
  if (e.kind == ExpectKind::Activated) {
    const int input = InputIndex(b, e.ref, e.line);
    expected = "activated " + Quote(Label(b->GetInput(input)->GetName(), input));
    const bool active =
        seen(record.activatedByLink, b, input) || seen(record.activatedByHost, b, input);
    came = active ? "activated" : "not activated";
    return active;
  }
  const int output = OutputIndex(b, e.ref, e.line);
  const bool fired = seen(record.fired, b, output);
  const std::string name = Quote(Label(b->GetOutput(output)->GetName(), output));
  expected = (e.kind == ExpectKind::Fired ? "fired " : "not fired ") + name;
  came = fired ? "fired" : "not fired";
  return fired == (e.kind == ExpectKind::Fired);
}

bool ScenarioRunner::HoldsCall(const Expectation& e, std::string& expected, std::string& came) {
  const FrameRecord& record = observer_->Record();
  TQBehavior* b = Instance(e.instance, e.line);
  const bool ran = record.Ran(b);
  switch (e.kind) {
    case ExpectKind::Ran:
    case ExpectKind::NotRun:
      expected = e.kind == ExpectKind::Ran ? "ran" : "not run";
      came = ran ? "ran" : "not run";
      return ran == (e.kind == ExpectKind::Ran);
    case ExpectKind::Result: {
      const int want = *ParseResult(e.text);
      expected = "result " + ResultText(want);
      came = ran ? "result " + ResultText(record.LastResult(b)) : "not run";
      // ran is tested too, so a behavior that did not run fails the expectation whatever result is
      // wanted.
      return ran && record.LastResult(b) == want;
    }
    default:
      expected = "exception " + Quote(e.text);
      came = "no exception";
      // One exception of this behavior that contains the text is enough. When none does, came
      // shows the last one met, or "no exception".
      for (const auto& x : record.exceptions) {
        if (x.behavior != b) continue;
        came = "exception " + Quote(x.text);
        if (x.text.find(e.text) != std::string::npos) return true;
      }
      return false;
  }
}

// Pins and parameters as the instance has them now: names, counts, types.
bool ScenarioRunner::HoldsLayout(const Expectation& e, std::string& expected, std::string& came) {
  TQBehavior* b = Instance(e.ref.instance.empty() ? e.instance : e.ref.instance, e.line);
  switch (e.kind) {
    case ExpectKind::Outputs:
    case ExpectKind::Inputs:
    case ExpectKind::InputParameters: {
      std::vector<std::string> names;
      if (e.kind == ExpectKind::Outputs) {
        for (int i = 0; i < b->GetOutputCount(); ++i)
          names.push_back(Label(b->GetOutput(i)->GetName(), i));
      } else if (e.kind == ExpectKind::Inputs) {
        for (int i = 0; i < b->GetInputCount(); ++i)
          names.push_back(Label(b->GetInput(i)->GetName(), i));
      } else {
        for (int i = 0; i < b->GetInputParameterCount(); ++i) {
          names.push_back(Label(b->GetInputParameter(i)->GetName(), i));
        }
      }
      expected = JoinNames(e.names);
      came = JoinNames(names);
      // Names must agree in number and order. An unnamed member counts by its label, so an unnamed
      // second output is expected as "#1".
      return names == e.names;
    }
    case ExpectKind::Output: {
      if (!e.ref.name.empty()) Fail(e.line, "expected an output by index (instance.#N) for output");
      expected = "output #" + std::to_string(e.ref.index) + " named " + Quote(e.text);
      TQBehaviorIO* pin = b->GetOutput(e.ref.index);
      came = pin ? "named " + Quote(Label(pin->GetName(), e.ref.index))
                 : "no output #" + std::to_string(e.ref.index) + " (" +
                       std::to_string(b->GetOutputCount()) + " outputs)";
      return pin && pin->GetName() && e.text == pin->GetName();
    }
    case ExpectKind::ParameterType: {
      TQParameter* p = Parameter(b, e.ref, e.line);
      const TQGUID want = Type(e.text, e.line);
      TQParameterManager& types = *ctx_.GetParameterManager();
      expected = "type " + types.TypeName(want);
      came = "type " + types.TypeName(p->GetGUID());
      return p->GetGUID() == want;
    }
    default: {
      const int count = e.kind == ExpectKind::InputParameterCount    ? b->GetInputParameterCount()
                        : e.kind == ExpectKind::OutputParameterCount ? b->GetOutputParameterCount()
                                                                     : b->GetLocalParameterCount();
      expected = std::to_string(e.count);
      came = std::to_string(count);
      return count == e.count;
    }
  }
}

bool ScenarioRunner::HoldsValue(const Expectation& e, std::string& expected, std::string& came) {
  TQBehavior* b = Instance(e.ref.instance, e.line);
  TQParameter* p = Parameter(b, e.ref, e.line);
  std::vector<uint8_t> want;
  std::string error;
  TQParameterManager& types = *ctx_.GetParameterManager();
  // The expected text is read with the type the parameter has now; a text that does not fit it is
  // a scenario error, not a failed expectation.
  if (!types.TextToValue(p->GetGUID(), e.text.c_str(), want, error)) {
    Fail(e.line, "bad expected value '" + e.text + "' for " + e.ref.Text() + " (" +
                     types.TypeName(p->GetGUID()) + "): " + error);
  }
  // Turning the value back into text puts the expected side in the engine's own form, so another
  // spelling of the same value can still compare equal.
  const std::string wantText =
      types.ValueToText(p->GetGUID(), want.data(), static_cast<int>(want.size()));
  const std::string have = p->GetValueText();
  expected = e.ref.Text() + " = " + wantText;
  came = have;
  // Text decides for the other types; float types go on to compare the stored numbers, because
  // equal text would leave no tolerance.
  if (!IsFloatType(p->GetGUID())) return have == wantText;
  std::vector<uint8_t> data(static_cast<size_t>(std::max(0, p->GetDataSize())));
  if (!data.empty()) p->GetValue(data.data());
  const auto a = Floats(want.data(), want.size());
  const auto c = Floats(data.data(), data.size());
  if (a.size() != c.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!NearlyEqual(a[i], c[i])) return false;
  }
  return true;
}

bool ScenarioRunner::HoldsMessage(const Expectation& e, std::string& expected, std::string& came) {
  // Names are resolved first, so an unknown receiver or sender throws even when no message was
  // sent; a null pointer means that any will do.
  const TQObject* to = e.to ? Object(*e.to, e.line) : nullptr;
  const TQObject* from = e.from ? Object(*e.from, e.line) : nullptr;
  expected = e.kind == ExpectKind::Message ? "message" : "no message";
  if (e.hasText) expected += " " + Quote(e.text);
  if (to) expected += " to " + *e.to;
  if (from) expected += " from " + *e.from;
  std::vector<std::string> seen;
  bool found = false;
  TQMessageManager& messages = *ctx_.GetMessageManager();
  for (const TQMessage& m : observer_->Record().messages) {
    const char* type = messages.GetMessageTypeName(m.type);
    // A type without a name goes by its number, so the text "#7" in an expectation matches an
    // unnamed type 7.
    const std::string name = type ? type : "#" + std::to_string(m.type);
    seen.push_back(name + " to " + ObjectLabel(m.receiver) + " from " + ObjectLabel(m.sender));
    // One and the same message must meet all the given conditions; each message is listed in seen
    // either way, to fill came.
    if ((!e.hasText || name == e.text) && (!to || m.receiver == to) &&
        (!from || m.sender == from)) {
      found = true;
    }
  }
  came = seen.empty() ? "no messages" : JoinNames(seen);
  return found == (e.kind == ExpectKind::Message);
}

bool ScenarioRunner::HoldsConsole(const Expectation& e, std::string& expected, std::string& came) {
  const TQBehavior* writer = e.instance.empty() ? nullptr : Instance(e.instance, e.line);
  expected = e.kind == ExpectKind::Console ? "console line" : "no console line";
  if (e.hasText) expected += " " + Quote(e.text);
  if (writer) expected += " from " + e.instance;
  std::vector<std::string> seen;
  bool found = false;
  for (const TQConsoleLine& line : observer_->Record().console) {
    seen.push_back(line.text);
    // The whole line must equal the text, unlike an exception, where a part is enough. Lines are
    // tied to their writer by its id.
    if ((!e.hasText || line.text == e.text) && (!writer || line.behaviorId == writer->GetID())) {
      found = true;
    }
  }
  came = seen.empty() ? "no console lines" : JoinNames(seen);
  return found == (e.kind == ExpectKind::Console);
}

// --- lookups ----------------------------------------------------------------

TQBehavior* ScenarioRunner::Instance(const std::string& name, int line) const {
  auto it = instances_.find(name);
  // While instances are being built only those made so far are known. The message is given the
  // names in the order they were made.
  if (it == instances_.end()) Fail(line, UnknownNameMessage("instance", name, instanceOrder_));
  return it->second;
}

TQObject* ScenarioRunner::Object(const std::string& name, int line) const {
  // Scene objects are searched first, so a name shared with an instance means the object.
  auto it = objects_.find(name);
  if (it != objects_.end()) return it->second;
  auto instance = instances_.find(name);  // instances are objects too (receivers, senders)
  if (instance != instances_.end()) return instance->second;
  std::vector<std::string> names;
  for (const auto& [n, o] : objects_) names.push_back(n);
  Fail(line, UnknownNameMessage("object", name, names));
}

// Gives an index within the current count or throws, so callers need not test it. The message uses
// ref.Text() for a ref by index, whose name is empty. The other index lookups below work the same
// way.
int ScenarioRunner::InputIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  auto get = [b](int i) { return b->GetInput(i); };
  const int index = FindMember(ref, b->GetInputCount(), get);
  if (index < 0) {
    Fail(line, UnknownNameMessage("input", ref.name.empty() ? ref.Text() : ref.name,
                                  NamesOf(b->GetInputCount(), get)) +
                   " of " + Describe(b));
  }
  return index;
}

int ScenarioRunner::OutputIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  auto get = [b](int i) { return b->GetOutput(i); };
  const int index = FindMember(ref, b->GetOutputCount(), get);
  if (index < 0) {
    Fail(line, UnknownNameMessage("output", ref.name.empty() ? ref.Text() : ref.name,
                                  NamesOf(b->GetOutputCount(), get)) +
                   " of " + Describe(b));
  }
  return index;
}

int ScenarioRunner::InputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  auto get = [b](int i) { return b->GetInputParameter(i); };
  const int index = FindMember(ref, b->GetInputParameterCount(), get);
  if (index < 0) {
    Fail(line, UnknownNameMessage("input parameter", ref.name.empty() ? ref.Text() : ref.name,
                                  NamesOf(b->GetInputParameterCount(), get)) +
                   " of " + Describe(b));
  }
  return index;
}

TQParameterIn* ScenarioRunner::InputParameter(TQBehavior* b, const MemberRef& ref, int line) const {
  return b->GetInputParameter(InputParameterIndex(b, ref, line));
}

int ScenarioRunner::OutputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  auto get = [b](int i) { return b->GetOutputParameter(i); };
  const int index = FindMember(ref, b->GetOutputParameterCount(), get);
  if (index < 0) {
    Fail(line, UnknownNameMessage("output parameter", ref.name.empty() ? ref.Text() : ref.name,
                                  NamesOf(b->GetOutputParameterCount(), get)) +
                   " of " + Describe(b));
  }
  return index;
}

TQParameterLocal* ScenarioRunner::Local(TQBehavior* b, const std::string& name, int line) const {
  auto get = [b](int i) { return b->GetLocalParameter(i); };
  const int index = FindMember(MemberRef{"", name, -1}, b->GetLocalParameterCount(), get);
  if (index < 0) {
    Fail(line, UnknownNameMessage("setting or local parameter", name,
                                  NamesOf(b->GetLocalParameterCount(), get)) +
                   " of " + Describe(b));
  }
  return b->GetLocalParameter(index);
}

TQParameter* ScenarioRunner::Parameter(TQBehavior* b, const MemberRef& ref, int line) const {
  if (!ref.name.empty()) {
    auto out = [b](int i) { return b->GetOutputParameter(i); };
    auto in = [b](int i) { return b->GetInputParameter(i); };
    auto local = [b](int i) { return b->GetLocalParameter(i); };
    // A name is searched among outputs, then inputs, then locals, so one shared by an output and
    // an input means the output. ref.kind plays no part when there is a name.
    if (int i = FindMember(ref, b->GetOutputParameterCount(), out); i >= 0) return out(i);
    if (int i = FindMember(ref, b->GetInputParameterCount(), in); i >= 0) return in(i);
    if (int i = FindMember(ref, b->GetLocalParameterCount(), local); i >= 0) return local(i);
    std::vector<std::string> names = NamesOf(b->GetOutputParameterCount(), out);
    for (auto& n : NamesOf(b->GetInputParameterCount(), in)) names.push_back(n);
    for (auto& n : NamesOf(b->GetLocalParameterCount(), local)) names.push_back(n);
    Fail(line, UnknownNameMessage("parameter", ref.name, names) + " of " + Describe(b));
  }
  TQParameter* p = nullptr;
  int count = 0;
  const char* kind = "local parameter";
  // By index, ref.kind picks the list, since one position may exist in each; a kind other than
  // Input and Output means the locals. A null result is taken as out of range.
  switch (ref.kind) {
    case MemberKind::Input:
      p = b->GetInputParameter(ref.index);
      count = b->GetInputParameterCount();
      kind = "input parameter";
      break;
    case MemberKind::Output:
      p = b->GetOutputParameter(ref.index);
      count = b->GetOutputParameterCount();
      kind = "output parameter";
      break;
    default:
      p = b->GetLocalParameter(ref.index);
      count = b->GetLocalParameterCount();
  }
  if (!p) {
    Fail(line, "no " + std::string(kind) + " " + ref.Text() + " (" + Describe(b) + " has " +
                   std::to_string(count) + ")");
  }
  return p;
}

TQGUID ScenarioRunner::Type(const std::string& text, int line) {
  TQParameterManager& types = *ctx_.GetParameterManager();
  if (auto guid = ParseTypeName(text, types)) return *guid;
  Fail(line, UnknownNameMessage("type", text, ShortTypeNames()));
}

// The parameter's own type decides which texts it accepts. A refusal becomes a ScenarioError that
// carries the scenario line, the type's name and the engine's reason.
void ScenarioRunner::SetText(TQParameter* p, const std::string& text, int line) {
  std::string error;
  if (p->SetValueFromText(text.c_str(), &error) != TQ_OK) {
    const std::string name = p->GetName() ? p->GetName() : "(unnamed)";
    Fail(line, "bad value '" + text + "' for " + Quote(name) + " (" +
                   ctx_.GetParameterManager()->TypeName(p->GetGUID()) + "): " + error);
  }
}
