// The module listing. JSON field names and shapes are fixed for tools: every
// guid is a list of two strings "0x%08X", numbers are JSON numbers, absent
// names and default texts are null; a parameter's type comes as its guid and
// as the engine's name for it ("type_name"). The text form shows the same content.
#include "player/listing.h"

#include <string>

#include "player/markdown_text.h"
#include "player/scenario/names.h"

// docs/blocks.md, embedded at build time.
extern const char kBlockReference[];

namespace {

using nlohmann::json;

// The flags types that the plug-in's start-up registers.
constexpr TQGUID kPluginFlagsTypes[] = {PTYPE_MOUSE_EVENT, PTYPE_JOY_AXIS, PTYPE_KEYBOARD_SECTION};

json GuidJson(TQGUID guid) { return json::array({TQHexText(guid.d1), TQHexText(guid.d2)}); }

// Gives "A=1,B=2" in the order of FlagNames, or an empty text for a type without flags. The JSON
// and the text listing share it, so both show the same definition.
std::string FlagsDefinition(const TQParameterTypeDesc& desc) {
  std::string text;
  for (const auto& [name, value] : desc.FlagNames) {
    if (!text.empty()) text += ",";
    text += name + "=" + std::to_string(value);
  }
  return text;
}

json ParameterJson(const TQBehaviorPrototype::Parameter& p, bool local, TQParameterManager& types) {
  json j;
  // A parameter without a name gives null, one whose name is empty gives "". Both arms are wrapped
  // in json because the conditional needs a single type.
  j["name"] = p.hasName ? json(p.name) : json(nullptr);
  j["type"] = GuidJson(p.type);
  j["type_name"] = types.TypeName(p.type);
  j["default"] = p.hasDefault ? json(p.defaultText) : json(nullptr);
  // The key exists for local parameters only. In the lists of input and output parameters it is
  // left out, not written as false.
  if (local) j["setting"] = p.isSetting;
  return j;
}

json ParametersJson(const std::vector<TQBehaviorPrototype::Parameter>& list, bool local,
                    TQParameterManager& types) {
  // It starts as an array because a default json value is null: a block without parameters must
  // list [] and not null.
  json array = json::array();
  for (const auto& p : list) array.push_back(ParameterJson(p, local, types));
  return array;
}

json PrototypeJson(const TQBehaviorPrototype* proto, TQParameterManager& types) {
  // A declaration without a prototype still appears in the listing, with null in this place. The
  // text form says that the creation failed.
  if (!proto) return nullptr;
  json j;
  j["flags"] = proto->GetFlags();
  j["behavior_flags"] = proto->GetBehaviorFlags();
  // Just the presence of a callback is given. Its address would mean nothing to a tool reading the
  // listing.
  j["has_callback"] = proto->GetCallback() != nullptr;
  j["callback_mask"] = proto->GetCallbackMask();
  j["inputs"] = proto->GetInputs();
  j["outputs"] = proto->GetOutputs();
  j["input_parameters"] = ParametersJson(proto->GetInParameters(), false, types);
  j["output_parameters"] = ParametersJson(proto->GetOutParameters(), false, types);
  j["local_parameters"] = ParametersJson(proto->GetLocalParameters(), true, types);
  return j;
}

json DeclarationJson(TQObjectDeclaration& d, TQContext& context) {
  json j;
  j["name"] = d.GetName();
  j["description"] = d.GetDescription();
  j["category"] = d.GetCategory();
  j["guid"] = GuidJson(d.GetGuid());
  j["version"] = d.GetVersion();
  j["type"] = d.GetType();
  j["author_guid"] = GuidJson(d.GetAuthorGuid());
  j["author"] = d.GetAuthorName();
  j["compatible_class"] = d.GetCompatibleClassId();
  // As with the parameters, this is an array from the start, so a block that needs no manager
  // gives an empty list.
  json managers = json::array();
  for (TQGUID m : d.GetNeededManagers()) managers.push_back(GuidJson(m));
  j["needed_managers"] = managers;
  // The prototype is asked for through the context, and the parameter manager goes along to turn
  // type guids into names. PrintDeclaration does the same for the text form.
  j["prototype"] = PrototypeJson(d.GetPrototype(&context), *context.GetParameterManager());
  return j;
}

// An extension of three characters and a zero gives three characters, and a field filled with four
// gives all four. Building a string from the bare pointer would need the terminating zero.
std::string ExtensionText(const TQPluginInfo& info) {
  // The field is 4 bytes; never read past it even without a terminating zero.
  size_t n = 0;
  while (n < sizeof info.Extension && info.Extension[n] != '\0') ++n;
  return {info.Extension, n};
}

}  // namespace

namespace {

// Version and type stay plain numbers here, while PrintPlugin shows the version in hexadecimal.
json PluginJson(const TQPluginInfo& info) {
  json plugin;
  plugin["guid"] = GuidJson(info.Guid);
  plugin["extension"] = ExtensionText(info);
  plugin["description"] = info.Description.CStr();
  plugin["author"] = info.Author.CStr();
  plugin["summary"] = info.Summary.CStr();
  plugin["version"] = info.Version;
  plugin["type"] = info.Type;
  return plugin;
}

}  // namespace

json ListingJson(PluginSession& session) {
  json flagsTypes = json::array();
  TQParameterManager& types = *session.Context().GetParameterManager();
  for (TQGUID guid : kPluginFlagsTypes) {
    const TQParameterTypeDesc* desc = types.GetParameterTypeDescription(guid);
    // A flags type that the parameter manager does not know is left out without an error, so the
    // list can be shorter than kPluginFlagsTypes.
    if (!desc) continue;
    flagsTypes.push_back({{"name", desc->TypeName.CStr()},
                          {"guid", GuidJson(desc->Guid)},
                          {"definition", FlagsDefinition(*desc)},
                          {"flags", desc->dwFlags}});
  }

  json declarations = json::array();
  json modules = json::array();
  // Every module gets its entry first, with an empty list of declarations, in the order of the
  // session. The loop below relies on this: modules[m] belongs to session.Modules()[m].
  for (const PluginModule* module : session.Modules()) {
    modules.push_back({{"path", module->Path()},
                       {"plugin", PluginJson(module->Info())},
                       {"declarations", json::array()}});
  }
  const auto& registry = session.Declarations();
  for (int i = 0; i < registry.Size(); ++i) {
    // Empty places in the registry are skipped, but i still counts them, since ModuleOf takes the
    // registry index and not the number of declarations listed so far.
    if (!registry[i]) continue;
    declarations.push_back(DeclarationJson(*registry[i], session.Context()));
    for (size_t m = 0; m < session.Modules().size(); ++m) {
      // The owner is found by address. The full declaration goes into the common list above, and
      // its module's entry gets just the name.
      if (session.Modules()[m] == &session.ModuleOf(i)) {
        modules[m]["declarations"].push_back(registry[i]->GetName());
      }
    }
  }
  // The "plugin" field takes the first module's record, so the session must hold at least one
  // module: front() on an empty list is undefined.
  return {{"tqplayer", {{"version", TQ_PROJECT_VERSION}}},
          {"plugin", PluginJson(session.Modules().front()->Info())},
          {"modules", modules},
          {"flags_types", flagsTypes},
          {"declarations", declarations}};
}

namespace {

void PrintParameters(std::ostream& out, const char* title,
                     const std::vector<TQBehaviorPrototype::Parameter>& list,
                     TQParameterManager& types) {
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& p = list[i];
    out << "      " << title << " " << i << ": "
        << (p.hasName ? "\"" + p.name + "\"" : std::string("(no name)")) << "  "
        << types.TypeName(p.type) << "  default "
        << (p.hasDefault ? "\"" + p.defaultText + "\"" : std::string("(none)"));
    if (p.isSetting) out << "  (setting)";
    out << "\n";
  }
}

// The number printed is the pin's position counted from 0, so pins with the same name can still be
// told apart.
void PrintPins(std::ostream& out, const char* title, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    out << "      " << title << " " << i << ": \"" << names[i] << "\"\n";
  }
}

void PrintPrototype(std::ostream& out, const TQBehaviorPrototype* proto,
                    TQParameterManager& types) {
  // The rest of the function reads through proto, so a missing one has to end here. The
  // declaration's own lines are already printed by then.
  if (!proto) {
    out << "    prototype: none (its creation failed)\n";
    return;
  }
  out << "    prototype  flags " << TQHexText(proto->GetFlags()) << "  behavior flags "
      << TQHexText(proto->GetBehaviorFlags()) << "  callback "
      << (proto->GetCallback() ? "yes" : "no") << " mask " << TQHexText(proto->GetCallbackMask())
      << "\n";
  PrintPins(out, "input", proto->GetInputs());
  PrintPins(out, "output", proto->GetOutputs());
  PrintParameters(out, "input parameter", proto->GetInParameters(), types);
  PrintParameters(out, "output parameter", proto->GetOutParameters(), types);
  PrintParameters(out, "local", proto->GetLocalParameters(), types);
}

void PrintDeclaration(std::ostream& out, TQObjectDeclaration& d, TQContext& context) {
  out << "  \"" << d.GetName() << "\" " << TQGuidText(d.GetGuid()) << "  version "
      << TQHexText(d.GetVersion()) << "\n"
      << "    category \"" << d.GetCategory() << "\"  type " << d.GetType() << "  compatible class "
      << d.GetCompatibleClassId() << "\n"
      << "    description \"" << d.GetDescription() << "\"\n"
      << "    author \"" << d.GetAuthorName() << "\" " << TQGuidText(d.GetAuthorGuid()) << "\n";
  for (TQGUID m : d.GetNeededManagers()) out << "    needs manager " << TQGuidText(m) << "\n";
  PrintPrototype(out, d.GetPrototype(&context), *context.GetParameterManager());
}

}  // namespace

namespace {

void PrintPlugin(std::ostream& out, const TQPluginInfo& info) {
  out << "plugin " << TQGuidText(info.Guid) << "\n"
      << "  description \"" << info.Description.CStr() << "\"\n"
      << "  author \"" << info.Author.CStr() << "\"\n"
      << "  summary \"" << info.Summary.CStr() << "\"\n"
      << "  extension \"" << ExtensionText(info) << "\"\n"
      << "  version " << TQHexText(info.Version) << "  type " << info.Type << "\n";
}

void PrintFlagsTypes(std::ostream& out, TQParameterManager& types) {
  out << "flags types\n";
  for (TQGUID guid : kPluginFlagsTypes) {
    const TQParameterTypeDesc* desc = types.GetParameterTypeDescription(guid);
    // Types that are not registered are passed over just as in ListingJson, which keeps the two
    // forms of the listing equal in content.
    if (!desc) continue;
    out << "  \"" << desc->TypeName.CStr() << "\" " << TQGuidText(desc->Guid) << "  flags "
        << desc->dwFlags << "\n    \"" << FlagsDefinition(*desc) << "\"\n";
  }
}

// The declarations that came from one module, in its order.
void PrintDeclarations(std::ostream& out, PluginSession& session, const PluginModule& module) {
  const auto& registry = session.Declarations();
  int count = 0;
  for (int i = 0; i < registry.Size(); ++i) count += &session.ModuleOf(i) == &module ? 1 : 0;
  out << "declarations (" << count << ")\n";
  for (int i = 0; i < registry.Size(); ++i) {
    // The module is recognized by its address, so the caller must pass the very object that the
    // session holds; a copy would match no declaration.
    if (registry[i] && &session.ModuleOf(i) == &module) {
      PrintDeclaration(out, *registry[i], session.Context());
    }
  }
}

}  // namespace

void PrintListingText(PluginSession& session, std::ostream& out) {
  TQParameterManager& types = *session.Context().GetParameterManager();
  const ModuleList& modules = session.Modules();
  // A single module gets no "module" line, and its flags types stand between the plug-in record
  // and the declarations. A change to the output has to be made in both branches.
  if (modules.size() == 1) {
    PrintPlugin(out, modules.front()->Info());
    PrintFlagsTypes(out, types);
    PrintDeclarations(out, session, *modules.front());
    return;
  }
  for (const PluginModule* module : modules) {
    out << "module '" << module->Path() << "'\n";
    PrintPlugin(out, module->Info());
    PrintDeclarations(out, session, *module);
  }
  // The flags types come from the parameter manager that all modules share, so they are printed
  // once and not under each module.
  PrintFlagsTypes(out, types);
}

bool PrintBlockReference(PluginSession& session, const std::string& name, size_t width,
                         std::ostream& out, std::string& error) {
  // The loaded modules decide whether a block exists, not the reference text. A block that the
  // reference describes but no module declares is still reported as unknown.
  TQObjectDeclaration* declaration = session.FindDeclaration(name);
  if (!declaration) {
    // The names of all declared blocks are gathered for the error message only, so a successful
    // lookup does not pay for them.
    std::vector<std::string> names;
    const auto& registry = session.Declarations();
    for (int i = 0; i < registry.Size(); ++i) {
      if (registry[i]) names.push_back(registry[i]->GetName());
    }
    // With one module the message ends with its path, with several it gives them all, so the
    // reader sees where the block was looked for. Nothing has been written to out in this case.
    error = UnknownNameMessage("block", name, names) + " in " +
            (session.Modules().size() == 1 ? session.Modules().front()->Path()
                                           : ModulePaths(session.Modules()));
    return false;
  }
  // The width applies to the reference section alone. The declaration printed in the other branch
  // keeps its own line breaks.
  if (const auto section = MarkdownSection(kBlockReference, name)) {
    out << MarkdownText(*section, width);
  } else {
    PrintDeclaration(out, *declaration, session.Context());
  }
  return true;
}
