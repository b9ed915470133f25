// Building the composition (see runner.h): scene objects, then each instance
// as an editor builds it (members, values, bindings, the CB_EDITED that an
// edit ends with, a raw table, a saved form), then links.
#include <algorithm>
#include <cctype>

#include "formats/mapping_entry.h"
#include "player/run/runner.h"
#include "player/scenario/scenario_error.h"

namespace {

// Builds a scenario in the engine: scene objects, instances with their contents, then links, with
// errors thrown as ScenarioError carrying the scenario line. Objects must exist before
// BuildInstance looks up owners and targets by name, and instances must be registered in names_
// before BuildLinks joins them. Within an instance, members come before the values that may name
// them, and the raw table and saved form come last because they replace what earlier steps wrote.
// Bindings are turned into codes here and handed to editor_.
[[noreturn]] void Fail(int line, const std::string& message) { throw ScenarioError(line, message); }

// The names are in lower case because Command lowers the given text before comparing. Buttons are
// not listed, since Command counts through them.
struct JoystickCommand {
  const char* name;
  int32_t code;
};
constexpr JoystickCommand kJoystickCommands[] = {{"up", JOYSTICK_COMMAND_UP},
                                                 {"down", JOYSTICK_COMMAND_DOWN},
                                                 {"left", JOYSTICK_COMMAND_LEFT},
                                                 {"right", JOYSTICK_COMMAND_RIGHT}};

}  // namespace

void ScenarioRunner::BuildObjects() {
  for (const NamedText& o : scenario_.objects) {
    Attempt(o.line,
            [&] { names_.AddObject(o.name, ctx_.CreateSceneObject(o.name.c_str()), o.line); });
  }
}

void ScenarioRunner::BuildInstance(const InstanceEntry& entry) {
  names_.CheckNewInstance(entry.name, entry.line);
  TQObjectDeclaration* declaration = session_->FindDeclaration(entry.block);
  if (!declaration) {
    std::vector<std::string> blocks;
    for (int i = 0; i < session_->Declarations().Size(); ++i) {
      // A slot in the declarations can be null and is skipped; the names collected serve only the
      // error message.
      if (session_->Declarations()[i]) blocks.push_back(session_->Declarations()[i]->GetName());
    }
    // The name is recorded as broken before Fail, because Fail throws and nothing after it would
    // run.
    names_.AddBroken(entry.name);
    Fail(entry.blockLine, UnknownNameMessage("block", entry.block, blocks));
  }
  TQBehavior* b = ctx_.CreateBehavior(declaration, entry.name.c_str());
  if (!b) {
    names_.AddBroken(entry.name);
    Fail(entry.blockLine, "the engine could not make an instance of " + QuotedText(entry.block));
  }
  // Registration comes before the members and values, whose lookups go through names_.
  names_.AddInstance(entry.name, b, entry.line);
  if (entry.membersUnread) names_.AddMembersUnread(entry.name, "");
  if (entry.owner) {
    Attempt(entry.owner->line,
            [&] { b->SetOwner(names_.Object(entry.owner->name, entry.owner->line)); });
  }
  if (entry.target) {
    Attempt(entry.target->line,
            [&] { b->SetTarget(names_.Object(entry.target->name, entry.target->line)); });
  }
  AddMembers(b, entry);
  WriteValues(b, entry);
  WriteBindings(b, entry);
  const bool added = !entry.addInputs.empty() || !entry.addOutputs.empty() ||
                     !entry.addInParams.empty() || !entry.addOutParams.empty();
  // One callback covers the whole edit: two added inputs and three bindings still make a single
  // call. The edited flag asks for it even when nothing was added or bound.
  if (added || entry.edited || !entry.bindings.empty()) b->CallCallback(CB_EDITED);
  // Written after the callback, so that the raw bytes and count replace whatever the edit left in
  // the mapper's locals.
  WriteRawTable(b, entry);
  // Last, because the saved form is taken from the instance as all the steps above have left it.
  if (entry.saved) LoadAsSaved(b, *entry.saved);
}

void ScenarioRunner::AddMembers(TQBehavior* b, const InstanceEntry& entry) {
  // Nothing here runs inside Attempt, unlike in WriteValues, so an exception from the type lookup
  // leaves BuildInstance before any value is written.
  for (const NamedText& pin : entry.addInputs) b->AddInput(pin.name.c_str());
  for (const NamedText& pin : entry.addOutputs) b->AddOutput(pin.name.c_str());
  for (const TypedName& p : entry.addInParams) {
    b->CreateInputParameter(p.name.c_str(), names_.Type(p.type, p.line));
  }
  for (const TypedName& p : entry.addOutParams) {
    b->CreateOutputParameter(p.name.c_str(), names_.Type(p.type, p.line));
  }
}

void ScenarioRunner::WriteValues(TQBehavior* b, const InstanceEntry& entry) {
  for (const NamedText& v : entry.inputParams) {
    Attempt(v.line, [&] {
      names_.SetText(names_.InputParameter(b, MemberRef{entry.name, v.name, -1}, v.line), v.text,
                     v.line);
    });
  }
  for (const NamedText& v : entry.outputParams) {
    Attempt(v.line, [&] {
      const int index = names_.OutputParameterIndex(b, MemberRef{entry.name, v.name, -1}, v.line);
      names_.SetText(b->GetOutputParameter(index), v.text, v.line);
    });
  }
  for (const NamedText& v : entry.settings) {
    Attempt(v.line, [&] { names_.SetText(names_.Local(b, v.name, v.line), v.text, v.line); });
  }
  // Called once after all settings are written, so the block sees them together, and before the
  // bindings are handled.
  if (!entry.settings.empty()) b->CallCallback(CB_SETTINGS_EDITED);
}

// Names first (joystick commands for a Joystick Mapper, keys otherwise), then
// any 32-bit number, so that odd codes can be bound on purpose.
int32_t ScenarioRunner::Command(const InstanceEntry& entry, const Binding& binding) const {
  // Gathers the names that were tried, for the message if nothing matches.
  std::vector<std::string> names;
  if (entry.block == "Joystick Mapper") {
    std::string lower = binding.command;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const JoystickCommand& c : kJoystickCommands) {
      if (lower == c.name) return c.code;
      names.emplace_back(c.name);
    }
    for (int n = 1; n <= 32; ++n) {
      names.push_back("button" + std::to_string(n));
      // "button3" gives JOYSTICK_COMMAND_BUTTON1 + 2. "button33" matches nothing here, is no
      // number either, and ends in the error below.
      if (lower == names.back()) return JOYSTICK_COMMAND_BUTTON1 + n - 1;
    }
  } else {
    uint32_t key = 0;
    // A name goes before a number: text that the key table knows is taken as that key even if it
    // could be read as digits.
    if (TQKeyFromName(binding.command.c_str(), &key)) return static_cast<int32_t>(key);
    names = KnownKeyNames();
  }
  // A number has the range of a key value, whichever mapper it is for; the
  // table holds its 32 bits.
  bool outOfRange = false;
  const auto number = ParseInteger(binding.command, &outOfRange);
  // Too large a number is reported through the flag, so it gets the range message instead of being
  // called an unknown name. 0 and kMaxKeyValue are both accepted.
  if (outOfRange || (number && (*number < 0 || *number > kMaxKeyValue))) {
    Fail(binding.line, "expected a command code from 0 to " + std::to_string(kMaxKeyValue) +
                           ", as a key value, got " + QuotedText(binding.command));
  }
  // A value above 2147483647 comes out negative with the same 32 bits.
  if (number) return static_cast<int32_t>(static_cast<uint32_t>(*number));
  const bool joystick = entry.block == "Joystick Mapper";
  Fail(binding.line,
       UnknownNameMessage(joystick ? "joystick command" : "key name", binding.command, names));
}

void ScenarioRunner::WriteBindings(TQBehavior* b, const InstanceEntry& entry) {
  if (entry.bindings.empty()) return;
  if (entry.block != "Joystick Mapper" && entry.block != "Keyboard Mapper") {
    Fail(entry.bindings.front().line,
         "expected bindings only for a Joystick Mapper or a Keyboard Mapper, not for " +
             QuotedText(entry.block));
  }
  // All commands are resolved before any is stored, so one bad command leaves the editor without
  // bindings from this entry.
  std::vector<ResolvedBinding> resolved;
  for (const Binding& binding : entry.bindings) {
    resolved.push_back({Command(entry, binding), binding.message});
  }
  editor_.SetBindings(b, std::move(resolved));
}

void ScenarioRunner::WriteRawTable(TQBehavior* b, const InstanceEntry& entry) {
  // Most blocks give neither, and must return before the check for mapper locals, which they would
  // fail.
  if (!entry.tableHex && !entry.count) return;
  const int line = entry.tableHex ? entry.tableHex->line : entry.line;
  TQParameterLocal* table = b->GetLocalParameter(MAPPER_TABLE_LOCAL);
  TQParameterLocal* count = b->GetLocalParameter(MAPPER_COUNT_LOCAL);
  // Both locals must exist and have the expected types before either is written, so a wrong block
  // is left untouched.
  if (!table || !count || !(table->GetGUID() == PTYPE_VOIDBUF) ||
      !(count->GetGUID() == PTYPE_INT)) {
    Fail(line,
         "expected a mapper block for table_hex and count (a raw table in local 0, a "
         "count in local 1), not " +
             QuotedText(entry.block));
  }
  if (entry.tableHex) {
    std::vector<uint8_t> bytes;
    const std::string& hex = entry.tableHex->text;
    // Two digits make a byte: "0A1F" gives 10 and 31. The i + 1 in the condition keeps a pair from
    // reaching past the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    // An empty vector may give a null data pointer; this byte provides a real address for a value
    // of size 0.
    static const uint8_t kNothing = 0;
    table->SetValue(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size()));
  }
  // The count is written as given, not worked out from the bytes, so a scenario can make the two
  // disagree.
  if (entry.count) {
    const auto n = static_cast<int32_t>(*entry.count);
    count->SetValue(&n, sizeof n);
  }
}

// The instance as an older version would have saved it: today's saved form,
// edited, then loaded (CB_LOAD) in place of the plain create.
void ScenarioRunner::LoadAsSaved(TQBehavior* b, const SavedOverride& saved) {
  TQSavedBehavior form = ctx_.SaveBehavior(b);
  if (saved.version) form.version = *saved.version;
  DropSavedLocals(b, saved, form);
  // The whole list is replaced: an empty list removes all pins, while an absent one leaves the
  // saved pins alone.
  auto replacePins = [](std::vector<TQSavedPin>& pins, const std::vector<std::string>& names) {
    std::vector<TQSavedPin> replaced;
    replaced.reserve(names.size());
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
  // Locals are only marked at first and removed at the end, so "#2" means the third saved local
  // even when "#0" is dropped too.
  std::vector<bool> drop(form.locals.size(), false);
  // With 4 locals, a start of 2 marks 2 and 3. A negative start means no such range; it is raised
  // to 0 before the cast, and the loop then writes only false.
  for (size_t i = static_cast<size_t>(std::max(saved.dropLocalsFrom, 0)); i < drop.size(); ++i) {
    drop[i] = saved.dropLocalsFrom >= 0;
  }
  for (const std::string& name : saved.dropLocals) {
    // "#3" is a position; a lone "#", or "#" with no number after it, is compared as a name.
    const auto byIndex =
        name.size() > 1 && name[0] == '#' ? ParseInteger(name.substr(1)) : std::nullopt;
    size_t index = 0;
    // Stops at the first match, so of two locals with the same name the earlier one is dropped. A
    // position outside the list matches none and is reported as unknown.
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
    Attempt(link.line, [&] {
      TQBehavior* from = names_.Instance(link.from.instance, link.line);
      TQBehavior* to = names_.Instance(link.to.instance, link.line);
      ctx_.LinkPins(from, names_.OutputIndex(from, link.from, link.line), to,
                    names_.InputIndex(to, link.to, link.line));
    });
  }
  for (const LinkEntry& link : scenario_.parameterLinks) {
    Attempt(link.line, [&] {
      TQBehavior* from = names_.Instance(link.from.instance, link.line);
      TQBehavior* to = names_.Instance(link.to.instance, link.line);
      // The receiving side comes first here, while LinkPins takes the source first. Both sides
      // have the same types, so the compiler would not notice a swap.
      ctx_.LinkParameter(to, names_.InputParameterIndex(to, link.to, link.line), from,
                         names_.OutputParameterIndex(from, link.from, link.line));
    });
  }
}
