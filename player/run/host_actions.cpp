// Host actions (see runner.h): what a host does to instances between frames
// (activations, values, callbacks, saving and loading, managers present or
// absent, destroying a scene object, adding and removing pins and
// parameters), each shown in the trace as a host event.
#include <algorithm>

#include "player/run/runner.h"
#include "player/scenario/scenario_error.h"

namespace {

// Carries out the host actions of a frame one at a time. Perform picks a handler by the action's
// kind; the handler resolves the scenario's names through names_, changes the engine or the
// instance, and leaves a trace of what it did. A name that does not resolve throws with the
// action's line before that item is changed. Where a callback follows, the event is written first,
// so that whatever the callback causes comes after it in the trace.
[[noreturn]] void Fail(int line, const std::string& message) { throw ScenarioError(line, message); }

}  // namespace

// A null b stands for an action on the host itself, traced with an empty label.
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
    // What is left adds or removes pins and parameters; a new kind without a case above also ends
    // up here.
    default:
      return PerformStructural(frame, a);
  }
}

// The input is resolved once for both kinds. A deactivation is traced here, while an activation is
// passed to the observer with its input index.
void ScenarioRunner::PerformActivation(int frame, const HostAction& a) {
  TQBehavior* b = names_.Instance(a.ref.instance, a.line);
  const int input = names_.InputIndex(b, a.ref, a.line);
  if (a.kind == ActionKind::Activate) {
    b->ActivateInput(input, 1);
    observer_->HostActivated(frame, b, input);
  } else {
    b->ActivateInput(input, 0);
    HostEvent(frame, b, "deactivate " + Quote(Label(b->GetInput(input)->GetName(), input)));
  }
}

// Values by text; a settings edit then tells each instance once, as an editor
// does when its settings dialog closes.
void ScenarioRunner::PerformValues(int frame, const HostAction& a) {
  // Holds each instance once, in the order of its first edit: values for a, b and a again leave a,
  // b, so two callbacks follow.
  std::vector<TQBehavior*> edited;
  for (const MemberValue& v : a.values) {
    TQBehavior* b = names_.Instance(v.ref.instance, v.line);
    if (a.kind == ActionKind::Set) {
      names_.SetText(names_.Parameter(b, v.ref, v.line), v.text, v.line);
      HostEvent(frame, b,
                "set " + Quote(v.ref.name.empty() ? v.ref.Text() : v.ref.name) + " = " + v.text);
      continue;
    }
    // Only the lookup by index can give null here, since Local throws for an unknown name.
    TQParameterLocal* local = v.ref.name.empty() ? b->GetLocalParameter(v.ref.index)
                                                 : names_.Local(b, v.ref.name, v.line);
    // Must come before the plain failure: when members of b could not be read, the missing one is
    // a consequence of that earlier problem.
    if (!local && names_.MembersUnread(b, v.ref))
      throw FollowOnError(v.line, "unknown local parameter");
    if (!local) {
      Fail(v.line, "unknown local parameter " + ShownText(v.ref.Text()) + " of " + Describe(b));
    }
    names_.SetText(local, v.text, v.line);
    if (std::find(edited.begin(), edited.end(), b) == edited.end()) edited.push_back(b);
  }
  // Runs after the last value is written, so a block reacts to the complete set of settings and
  // never to half of it.
  for (TQBehavior* b : edited) {
    HostEvent(frame, b, "settings edited");
    b->CallCallback(CB_SETTINGS_EDITED);
  }
}

void ScenarioRunner::PerformCallback(int frame, const HostAction& a) {
  TQBehavior* b = names_.Instance(a.instance, a.line);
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
      // The order matters to a block: it hears of the coming reset before the reset itself.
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
  // The load runs only when the text was parsed, so form is never used half read; either step
  // leaves its reason in error.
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
        // Registers the address of the runner's own editor_, so the context refers to that object;
        // removal goes by identifier instead.
        ctx_.RegisterManager(&editor_);
      } else {
        ctx_.UnregisterManager(EDITOR_MANAGER_GUID);
      }
      break;
    default: {
      // The name is taken out of the lookup before the object is destroyed, so no later action can
      // resolve it to a dead pointer.
      TQObject* object = names_.TakeObject(a.name, a.line);
      HostEvent(frame, nullptr, "destroy " + a.name);
      ctx_.DestroyObject(object);
    }
  }
}

// Adding and removing pins and parameters, each followed by CB_EDITED.
void ScenarioRunner::PerformStructural(int frame, const HostAction& a) {
  const bool adds = a.kind == ActionKind::AddInputParameter ||
                    a.kind == ActionKind::AddOutputParameter || a.kind == ActionKind::AddInput ||
                    a.kind == ActionKind::AddOutput;
  // An added member has no reference yet, so its instance stands in a.instance and its new name in
  // a.name; a removal finds both in a.ref.
  TQBehavior* b = names_.Instance(adds ? a.instance : a.ref.instance, a.line);
  switch (a.kind) {
    case ActionKind::AddInputParameter:
      b->CreateInputParameter(a.name.c_str(), names_.Type(a.type, a.line));
      break;
    case ActionKind::AddOutputParameter:
      b->CreateOutputParameter(a.name.c_str(), names_.Type(a.type, a.line));
      break;
    case ActionKind::AddInput:
      b->AddInput(a.name.c_str());
      break;
    case ActionKind::AddOutput:
      b->AddOutput(a.name.c_str());
      break;
    case ActionKind::RemoveInputParameter:
      // The instance only hands the parameter back, so it is destroyed here. Pins need no such
      // step, as DeleteInput and DeleteOutput do it in one call.
      TQDestroyObject(b->RemoveInputParameter(names_.InputParameterIndex(b, a.ref, a.line)));
      break;
    case ActionKind::RemoveOutputParameter:
      TQDestroyObject(b->RemoveOutputParameter(names_.OutputParameterIndex(b, a.ref, a.line)));
      break;
    case ActionKind::RemoveInput:
      b->DeleteInput(names_.InputIndex(b, a.ref, a.line));
      break;
    case ActionKind::RemoveOutput:
      b->DeleteOutput(names_.OutputIndex(b, a.ref, a.line));
      break;
    default:
      // Leaves before the event and the callback, so a kind without a case here shows nothing in
      // the trace.
      return;
  }
  // The label comes from the action and not from the member, which no longer exists after a
  // removal. A member removed by index is shown by its reference's text.
  HostEvent(frame, b,
            a.keyword + " " +
                Quote(adds                 ? a.name
                      : a.ref.name.empty() ? a.ref.Text()
                                           : a.ref.name));
  b->CallCallback(CB_EDITED);
}
