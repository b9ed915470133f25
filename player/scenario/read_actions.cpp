// Reading a frame entry's host actions (see reader_parts.h): one keyword
// per item, each with the fields its kind takes.
#include "player/scenario/reader_parts.h"
#include "player/scenario/yaml_fields.h"

namespace {

struct ActionWord {
  const char* word;
  ActionKind kind;
};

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

bool Presence(const YamlNode& node) {
  if (node.IsScalar() && (node.Scalar() == "present" || node.Scalar() == "absent")) {
    return node.Scalar() == "present";
  }
  return Boolean(node, "present or absent");
}

void ReadNewMember(const YamlNode& body, HostAction& a, bool typed) {
  RequireMap(body, a.keyword + " {instance, name" + (typed ? ", type}" : "}"));
  const Fields fields = CheckKeys(body,
                                  typed ? std::vector<std::string>{"instance", "name", "type"}
                                        : std::vector<std::string>{"instance", "name"},
                                  a.keyword);
  if (!fields["instance"] || !fields["name"] || (typed && !fields["type"])) {
    Fail(body, "expected " + a.keyword + " {instance, name" + (typed ? ", type}" : "}"));
  }
  a.instance = Scalar(fields["instance"], "an instance name");
  a.name = Scalar(fields["name"], "a name");
  if (typed) a.type = Scalar(fields["type"], "a type name");
}

}  // namespace

HostAction ReadAction(const YamlNode& item) {
  HostAction a;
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
      a.values = MemberValues(body, a.keyword);
      break;
    case ActionKind::Edited:
    case ActionKind::Reset:
    case ActionKind::SaveLoad:
      a.instance = Scalar(body, "an instance name");
      break;
    case ActionKind::Callback: {
      RequireMap(body, "callback {instance, code}");
      const Fields fields = CheckKeys(body, {"instance", "code"}, "callback");
      if (!fields["instance"] || !fields["code"]) Fail(body, "expected callback {instance, code}");
      a.instance = Scalar(fields["instance"], "an instance name");
      a.code = static_cast<uint32_t>(Integer(fields["code"], "a callback code", 0, 31));
      break;
    }
    case ActionKind::AddInputParameter:
    case ActionKind::AddOutputParameter:
      ReadNewMember(body, a, true);
      break;
    case ActionKind::AddInput:
    case ActionKind::AddOutput:
      ReadNewMember(body, a, false);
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
