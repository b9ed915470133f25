/*
 * Runs one block instance in its own context and collects what a frame did to it. The constructor
 * wires the device, plug-in, declaration and instance together, then Step runs frames, during
 * which the observer handlers record events for that instance. The accessors read those records,
 * or ask the context for messages and console lines. Records last until the next frame starts, so
 * read them after one Step and before the next.
 */
#include "support/block_harness.h"

#include <algorithm>
#include <stdexcept>

extern "C" TQPluginInfo* TQGetPluginInfo(int index);

// Throws when the declaration or the instance can't be made, so a constructed harness has a
// non-null behavior, which the other methods use unchecked. Without withOwnerAndTarget both
// pointers stay null and are passed on as null.
BlockHarness::BlockHarness(TQDeclarationFunction makeDeclaration, bool withOwnerAndTarget) {
  ctx.GetInputManager()->SetDevice(&device);
  TQGetPluginInfo(0)->StartUpFunction(&ctx);
  declaration.reset(makeDeclaration());
  if (!declaration) throw std::runtime_error("the declaration function gave no declaration");
  ctx.SetObserver(this);
  if (withOwnerAndTarget) {
    owner = ctx.CreateSceneObject("Owner");
    target = ctx.CreateSceneObject("Target");
  }
  behavior = ctx.CreateBehavior(declaration.get(), declaration->GetName().c_str());
  if (!behavior) throw std::runtime_error("no instance could be made of " + declaration->GetName());
  behavior->SetOwner(owner);
  behavior->SetTarget(target);
}

// Members are destroyed in reverse order, so ctx outlives fired_ and the other records; detaching
// first keeps it from calling into them during teardown.
BlockHarness::~BlockHarness() { ctx.SetObserver(nullptr); }

// The lines written before the frame are taken out: the console then holds
// this frame's only, whatever its bound has dropped before.
void BlockHarness::Step(float ms) {
  std::vector<TQConsoleLine> earlier;
  ctx.TakeConsole(earlier);
  ctx.RunFrame(ms);
}

bool BlockHarness::Fired(int output) const {
  return std::find(fired_.begin(), fired_.end(), output) != fired_.end();
}

std::vector<std::string> BlockHarness::MessageNames() const {
  std::vector<std::string> names;
  for (const TQMessage& m : ctx.GetDeliveredMessages()) {
    const char* name = const_cast<TQContext&>(ctx).GetMessageManager()->GetMessageTypeName(m.type);
    // A type without a name still takes a slot, so indexes here match those of Messages().
    names.emplace_back(name ? name : "?");
  }
  return names;
}

std::vector<std::string> BlockHarness::ConsoleLines() const {
  std::vector<std::string> lines;
  for (const TQConsoleLine& line : ctx.GetConsole()) lines.push_back(line.text);
  return lines;
}

// A missing parameter gives a marker text that shows up in a failed comparison, whereas the
// setters throw.
std::string BlockHarness::OutputText(int index) {
  TQParameter* p = behavior->GetOutputParameter(index);
  return p ? p->GetValueText() : "<no output parameter>";
}
std::string BlockHarness::LocalText(int index) {
  TQParameter* p = behavior->GetLocalParameter(index);
  return p ? p->GetValueText() : "<no local parameter>";
}
std::string BlockHarness::InputParameterText(int index) {
  TQParameter* p = behavior->GetInputParameter(index);
  return p ? p->GetValueText() : "<no input parameter>";
}

static void SetFromText(TQParameter* p, const char* text, const char* what) {
  if (!p) throw std::runtime_error(std::string("no such ") + what);
  std::string error;
  if (p->SetValueFromText(text, &error) != TQ_OK) throw std::runtime_error(error);
}

void BlockHarness::SetInputParameter(int index, const char* text) {
  SetFromText(behavior->GetInputParameter(index), text, "input parameter");
}
void BlockHarness::SetLocal(int index, const char* text) {
  SetFromText(behavior->GetLocalParameter(index), text, "local parameter");
}
// The value must be in place before the callback reads it; if the text is refused, SetLocal throws
// and no callback is sent.
void BlockHarness::EditSetting(int index, const char* text) {
  SetLocal(index, text);
  behavior->CallCallback(CB_SETTINGS_EDITED);
}

std::vector<std::string> BlockHarness::OutputNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < behavior->GetOutputCount(); ++i) {
    const char* n = behavior->GetOutput(i)->GetName();
    names.emplace_back(n ? n : "");
  }
  return names;
}
std::vector<std::string> BlockHarness::InputNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < behavior->GetInputCount(); ++i) {
    const char* n = behavior->GetInput(i)->GetName();
    names.emplace_back(n ? n : "");
  }
  return names;
}

void BlockHarness::OnFrameStart(int /*frame*/) {
  fired_.clear();
  written_.clear();
  result_ = -1;
  exception_.clear();
}
// Outputs are appended in firing order, repeats included. Other instances in ctx are ignored, as
// is anything reported before the constructor has assigned behavior.
void BlockHarness::OnOutputFired(TQBehavior* b, int output) {
  if (b == behavior) fired_.push_back(output);
}
void BlockHarness::OnOutputParameterWritten(TQBehavior* b, int index) {
  if (b == behavior) written_.push_back(index);
}
void BlockHarness::OnResult(TQBehavior* b, int result) {
  // A later call in the same frame overwrites this, so Result() gives the last one.
  if (b == behavior) result_ = result;
}
void BlockHarness::OnException(TQBehavior* b, const char* what) {
  if (b == behavior) exception_ = what ? what : "";
}
