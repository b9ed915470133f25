// Reading a frame entry's host actions (see reader_parts.h): one keyword
// per item, each with the fields its kind takes.
#include <algorithm>
#include <iterator>

#include "player/scenario/reader_parts.h"
#include "player/scenario/yaml_fields.h"

namespace {

// Reads one host action of a frame entry and tells which members an action may create, even when
// the action itself could not be read. ReadAction finds the keyword in kActions and fills the
// fields of HostAction that its kind takes. MembersMadeBy answers from a finished HostAction,
// while MembersMadeByUnread works on the raw node and assumes nothing about its shape. Both rest
// on MakesMembers and AddsOne, so a new kind must be placed in the table, in the switch of
// ReadAction and, where it applies, in those two.
struct ActionWord {
  const char* word;
  ActionKind kind;
};

// MembersMadeByUnread searches this table too, comparing the words exactly, case included.
constexpr ActionWord kActions[] = {
    {"activate", ActionKind::Activate},
    {"deactivate", ActionKind::Deactivate},
    {"set", ActionKind::Set},
    {"edit_settings", ActionKind::EditSettings},
    {"edited", ActionKind::Edited},
    {"callback", ActionKind::Callback},
    {"reset", ActionKind::Reset},
    {"save_load", ActionKind::SaveLoad},
    {"add_input_parameter", ActionKind::AddInputParameter},
    {"remove_input_parameter", ActionKind::RemoveInputParameter},
    {"add_output_parameter", ActionKind::AddOutputParameter},
    {"remove_output_parameter", ActionKind::RemoveOutputParameter},
    {"add_input", ActionKind::AddInput},
    {"remove_input", ActionKind::RemoveInput},
    {"add_output", ActionKind::AddOutput},
    {"remove_output", ActionKind::RemoveOutput},
    {"input_manager", ActionKind::InputManager},
    {"render_context", ActionKind::RenderContext},
    {"editor_manager", ActionKind::EditorManager},
    {"destroy", ActionKind::Destroy},
};

// The two words are tried first; any other value is left to Boolean, where true stands for
// present.
bool Presence(const YamlNode& node) {
  if (node.IsScalar() && (node.Scalar() == "present" || node.Scalar() == "absent")) {
    return node.Scalar() == "present";
  }
  return Boolean(node, "present or absent");
}

// Fills instance, name and, when typed, type. The text in what serves both as the expected shape
// in messages and as the label for missing fields.
void ReadNewMember(const YamlNode& body, HostAction& a, bool typed, ErrorCollector& errors) {
  const std::string what = a.keyword + " {instance, name" + (typed ? ", type}" : "}");
  RequireMap(body, what);
  const Fields fields = CheckKeys(body,
                                  typed ? std::vector<std::string>{"instance", "name", "type"}
                                        : std::vector<std::string>{"instance", "name"},
                                  a.keyword, errors);
  // With a field missing, the action goes back with instance, name and type as they were, not half
  // filled.
  if (typed ? !fields.Require({"instance", "name", "type"}, what)
            : !fields.Require({"instance", "name"}, what)) {
    return;
  }
  fields.Read("instance", [&](const YamlNode& n) { a.instance = Scalar(n, "an instance name"); });
  fields.Read("name", [&](const YamlNode& n) { a.name = Scalar(n, "a name"); });
  if (typed) fields.Read("type", [&](const YamlNode& n) { a.type = Scalar(n, "a type name"); });
}

// The kinds listed are known to create no member. A kind that is not listed counts as creating
// some, so one added later is covered until someone decides otherwise.
bool MakesMembers(ActionKind kind) {
  switch (kind) {
    case ActionKind::Activate:
    case ActionKind::Deactivate:
    case ActionKind::Set:
    case ActionKind::RemoveInputParameter:
    case ActionKind::RemoveOutputParameter:
    case ActionKind::RemoveInput:
    case ActionKind::RemoveOutput:
    case ActionKind::InputManager:
    case ActionKind::RenderContext:
    case ActionKind::EditorManager:
    case ActionKind::Destroy:
      return false;
    default:
      return true;
  }
}

// These kinds name the single member they add, so the answer can be narrowed to it; the others
// that make members can give just the instance.
bool AddsOne(ActionKind kind) {
  return kind == ActionKind::AddInputParameter || kind == ActionKind::AddOutputParameter ||
         kind == ActionKind::AddInput || kind == ActionKind::AddOutput;
}

// Every text in node and the part of each before a dot, up to a bound: an
// alias may name a large tree.
void NamesIn(const YamlNode& node, std::vector<std::string>& names) {
  constexpr size_t kMaxNames = 64;
  // Checked on entry, while a text with a dot adds two names, so the list can end at 65.
  if (names.size() >= kMaxNames) return;
  if (node.IsScalar()) {
    const std::string& text = node.Scalar();
    names.push_back(text);
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
      // "Gate.In" adds "Gate.In" and "Gate", since the text may be an instance name or a reference
      // to a member.
      names.push_back(text.substr(0, dot));
    }
    return;
  }
  for (const YamlEntry& entry : node) {
    if (node.IsMap()) {
      NamesIn(entry.first, names);
      NamesIn(entry.second, names);
    } else {
      NamesIn(entry, names);
    }
  }
}

}  // namespace

HostAction ReadAction(const YamlNode& item, ErrorCollector& errors) {
  HostAction a;
  // The keyword is looked up before the body is opened, so the switch below works from a kind
  // found in kActions.
  a.kind = EntryOf(item, kActions, "host action").kind;
  a.line = LineOf(item);
  const YamlNode body = item.begin()->second;
  a.keyword = item.begin()->first.Scalar();
  switch (a.kind) {
    case ActionKind::Activate:
    case ActionKind::Deactivate:
    case ActionKind::RemoveInputParameter:
    case ActionKind::RemoveOutputParameter:
    case ActionKind::RemoveInput:
    case ActionKind::RemoveOutput:
      a.ref = Member(body, "a pin or parameter");
      break;
    case ActionKind::Set:
    case ActionKind::EditSettings:
      a.values = MemberValues(body, a.keyword, errors);
      break;
    case ActionKind::Edited:
    case ActionKind::Reset:
    case ActionKind::SaveLoad:
      a.instance = Scalar(body, "an instance name");
      break;
    case ActionKind::Callback: {
      RequireMap(body, "callback {instance, code}");
      const Fields fields = CheckKeys(body, {"instance", "code"}, "callback", errors);
      // With a field missing, the action is still returned, its instance and code left at their
      // defaults.
      if (!fields.Require({"instance", "code"}, "callback {instance, code}")) break;
      fields.Read("instance",
                  [&](const YamlNode& n) { a.instance = Scalar(n, "an instance name"); });
      fields.Read("code", [&](const YamlNode& n) {
        // The range 0 to 31 is enforced by Integer, so the cast loses nothing.
        a.code = static_cast<uint32_t>(Integer(n, "a callback code", 0, 31));
      });
      break;
    }
    case ActionKind::AddInputParameter:
    case ActionKind::AddOutputParameter:
      ReadNewMember(body, a, true, errors);
      break;
    case ActionKind::AddInput:
    case ActionKind::AddOutput:
      ReadNewMember(body, a, false, errors);
      break;
    case ActionKind::InputManager:
    case ActionKind::RenderContext:
    case ActionKind::EditorManager:
      a.present = Presence(body);
      break;
    case ActionKind::Destroy:
      a.name = Scalar(body, "a scene object name");
      break;
  }
  return a;
}

std::vector<UnreadMembers> MembersMadeBy(const HostAction& action) {
  if (!MakesMembers(action.kind)) return {};
  if (AddsOne(action.kind)) return {{action.instance, action.name}};
  // The empty name stands for members that the action itself does not name.
  return {{action.instance, ""}};
}

std::vector<UnreadMembers> MembersMadeByUnread(const YamlNode& item) {
  // An item that is not a map of one entry gets an empty key here, so it matches no keyword and
  // ends in the search through all its texts.
  const YamlNode key = item.IsMap() && item.size() == 1 ? item.begin()->first : YamlNode();
  const auto* known = std::find_if(std::begin(kActions), std::end(kActions),
                                   [&](const ActionWord& w) { return key.Scalar() == w.word; });
  // A known keyword that makes no members settles the matter, however bad its body is.
  if (known != std::end(kActions) && !MakesMembers(known->kind)) return {};
  const YamlNode body = key ? item.begin()->second : YamlNode();
  if (known != std::end(kActions) && AddsOne(known->kind) && body.IsMap()) {
    std::string instance, name;
    for (const YamlEntry& field : body) {
      // The fields are searched by hand because the body may hold unknown, repeated or missing
      // keys; of a repeated one the last counts.
      if (field.first.Scalar() == "instance") instance = field.second.Scalar();
      if (field.first.Scalar() == "name") name = field.second.Scalar();
    }
    // A missing name stays empty, which widens the answer to the whole instance. Without an
    // instance, the search below takes over.
    if (!instance.empty()) return {{instance, name}};
  }
  // Nothing tells which text is the instance, so each one found is offered as a possible one. That
  // includes keywords and field names, which do no harm beyond a wider answer.
  std::vector<std::string> names;
  NamesIn(item, names);
  std::vector<UnreadMembers> members;
  members.reserve(names.size());
  for (std::string& name : names) members.push_back({std::move(name), ""});
  return members;
}
