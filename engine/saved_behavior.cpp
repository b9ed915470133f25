// Saving an instance and loading it back, and the saved form as text.
//
// A saved instance holds everything needed to rebuild it: its declaration,
// saved version, pins with their flags, and every parameter with its type and
// raw data byte for byte. Loading keeps the instance's existing pin objects by
// position, renamed, so links made to them survive; a saved layout that
// differs from today's prototype (fewer locals, other outputs) loads as saved,
// which is how older versions of a block are brought back and tested.
//
// The text form is a JSON document. Reading it checks every member before
// anything is built, and an error names the source, the line (or the member's
// path when no line is known) and what was expected.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine_internal.h"

using nlohmann::json;
// Written in a fixed member order, the order a reader of the file expects.
using ordered = nlohmann::ordered_json;

namespace {

// Written at the head of the text by TQSavedBehaviorToText and compared for exact equality by
// Reader::Behavior, so changing it makes texts already written unreadable.
constexpr const char* kFormat = "tq-saved-behavior";
// The reader accepts this number alone. Its error message spells out the 1 as text, so the two
// change together.
constexpr int kFormatVersion = 1;

// --- Saving

TQSavedPin SavePin(TQBehaviorIO* pin) {
  // A pin without a name is saved with an empty one. Unlike a parameter, a pin has no flag that
  // keeps the two cases apart.
  return TQSavedPin{pin->GetName() ? pin->GetName() : "", pin->GetObjectFlags()};
}

// Copies one parameter out of the instance. hasName keeps a null name apart from an empty one,
// which LoadValue and the text form rely on. The caller passes isSetting, since only locals are
// asked for it; SaveBehavior gives false for inputs and outputs.
TQSavedParameter SaveParameter(TQParameter* p, bool isSetting) {
  TQSavedParameter saved;
  saved.hasName = p->GetName() != nullptr;
  saved.name = saved.hasName ? p->GetName() : "";
  saved.type = p->GetGUID();
  saved.flags = p->GetObjectFlags();
  saved.isSetting = isSetting;
  const auto* data = static_cast<const uint8_t*>(p->GetWriteDataPtr());
  saved.data.assign(data, data + p->GetOwnDataSize());
  return saved;
}

// --- Loading

void LoadPins(TQBehavior* b, const std::vector<TQSavedPin>& saved, bool outputs) {
  // Counted afresh on each call, because the loops below append and delete pins as they go.
  auto count = [b, outputs] { return outputs ? b->GetOutputCount() : b->GetInputCount(); };
  for (size_t i = 0; i < saved.size(); ++i) {
    const int index = static_cast<int>(i);
    const char* name = saved[i].name.c_str();
    // Positions that exist are renamed in place and the rest appended. With 1 pin present and 3
    // saved, index 0 is renamed and 1 and 2 are appended.
    if (index >= count()) {
      outputs ? b->AppendOutput(name) : b->AppendInput(name);
    } else {
      outputs ? b->RenameOutput(index, name) : b->RenameInput(index, name);
    }
    // Fetched only after the append or rename, so new and kept pins both get their flags here.
    TQBehaviorIO* pin = outputs ? b->GetOutput(index) : b->GetInput(index);
    if (pin->GetObjectFlags() != saved[i].flags) pin->SetObjectFlags(saved[i].flags);
  }
  // Surplus pins go from the end, so the positions just filled do not shift. With 4 pins and 2
  // saved, index 3 is deleted, then index 2.
  while (count() > static_cast<int>(saved.size())) {
    int last = count() - 1;
    outputs ? b->DeleteOutput(last) : b->DeleteInput(last);
  }
}

// Makes an existing or newly created parameter equal to the saved one. The type is set before the
// data, because the saved bytes are laid out for the saved type.
void LoadValue(TQParameter* p, const TQSavedParameter& saved) {
  if (!(p->GetGUID() == saved.type)) p->SetGUID(saved.type);
  TQEngineAccess::AssignData(*p, saved.data.data(), static_cast<int>(saved.data.size()));
  p->SetName(saved.hasName ? saved.name.c_str() : nullptr);
  p->SetObjectFlags(saved.flags);
}

// Gives back the null name that hasName stands for. The pointer leads into saved, so it is good
// only while that record lives unchanged.
const char* NameOf(const TQSavedParameter& saved) {
  return saved.hasName ? saved.name.c_str() : nullptr;
}

// Reuses parameters by position and creates the ones beyond the present count. Both kinds pass
// through LoadValue, since creation is given the name and type but neither flags nor data.
void LoadInParameters(TQBehavior* b, const std::vector<TQSavedParameter>& saved) {
  for (size_t i = 0; i < saved.size(); ++i) {
    const int index = static_cast<int>(i);
    TQParameter* p = index < b->GetInputParameterCount()
                         ? b->GetInputParameter(index)
                         : b->CreateInputParameter(NameOf(saved[i]), saved[i].type);
    LoadValue(p, saved[i]);
  }
  while (b->GetInputParameterCount() > static_cast<int>(saved.size())) {
    // Removal hands back the detached parameter, which is destroyed here. Taking the last one each
    // time keeps the loaded indexes in place.
    TQDestroyObject(b->RemoveInputParameter(b->GetInputParameterCount() - 1));
  }
}

// Follows the same steps as LoadInParameters, on the output side: reuse by position, create what
// is lacking, then destroy the surplus from the end.
void LoadOutParameters(TQBehavior* b, const std::vector<TQSavedParameter>& saved) {
  for (size_t i = 0; i < saved.size(); ++i) {
    const int index = static_cast<int>(i);
    TQParameter* p = index < b->GetOutputParameterCount()
                         ? b->GetOutputParameter(index)
                         : b->CreateOutputParameter(NameOf(saved[i]), saved[i].type);
    LoadValue(p, saved[i]);
  }
  while (b->GetOutputParameterCount() > static_cast<int>(saved.size())) {
    TQDestroyObject(b->RemoveOutputParameter(b->GetOutputParameterCount() - 1));
  }
}

// Locals are never linked, so one whose setting flag differs from the saved
// one is replaced by a new one of the right kind at the same index.
void LoadLocals(TQBehavior* b, const std::vector<TQSavedParameter>& saved) {
  for (size_t i = 0; i < saved.size(); ++i) {
    const int index = static_cast<int>(i);
    // The count is checked first, so a local that does not exist yet is not asked for its setting
    // flag; it is created below with the right one.
    if (index < b->GetLocalParameterCount() &&
        b->GetLocalParameter(index)->IsSetting() != saved[i].isSetting) {
      TQEngineAccess::ReplaceLocal(*b, index, NameOf(saved[i]), saved[i].type, saved[i].isSetting);
    }
    // Looked up again after a possible replacement, so the value goes into the new local and not
    // into the one it replaced.
    TQParameter* p =
        index < b->GetLocalParameterCount()
            ? b->GetLocalParameter(index)
            : b->CreateLocalParameter(NameOf(saved[i]), saved[i].type, saved[i].isSetting);
    LoadValue(p, saved[i]);
  }
  while (b->GetLocalParameterCount() > static_cast<int>(saved.size())) {
    TQEngineAccess::DestroyLocal(*b, b->GetLocalParameterCount() - 1);
  }
}

}  // namespace

// Reads the instance through its getters into a self-contained record. A null instance gives a
// default record, and an instance without a declaration leaves the declaration's identifier and
// name at their defaults.
TQSavedBehavior TQContext::SaveBehavior(TQBehavior* behavior) {
  TQSavedBehavior saved;
  if (!behavior) return saved;
  if (TQObjectDeclaration* declaration = behavior->GetDeclaration()) {
    saved.declaration = declaration->GetGuid();
    saved.declarationName = declaration->GetName();
  }
  saved.version = behavior->GetVersion();
  saved.name = behavior->GetName() ? behavior->GetName() : "";
  // Two states are folded into one flag: an instance that was activated but not scheduled is also
  // saved as running, and LoadBehavior brings it back as scheduled.
  saved.running = behavior->IsScheduled() || behavior->WasActivated();
  for (int i = 0; i < behavior->GetInputCount(); ++i)
    saved.inputs.push_back(SavePin(behavior->GetInput(i)));
  for (int i = 0; i < behavior->GetOutputCount(); ++i)
    saved.outputs.push_back(SavePin(behavior->GetOutput(i)));
  for (int i = 0; i < behavior->GetInputParameterCount(); ++i)
    saved.inParams.push_back(SaveParameter(behavior->GetInputParameter(i), false));
  for (int i = 0; i < behavior->GetOutputParameterCount(); ++i)
    saved.outParams.push_back(SaveParameter(behavior->GetOutputParameter(i), false));
  for (int i = 0; i < behavior->GetLocalParameterCount(); ++i) {
    TQParameterLocal* p = behavior->GetLocalParameter(i);
    saved.locals.push_back(SaveParameter(p, p->IsSetting()));
  }
  return saved;
}

// Rebuilds the saved state inside an existing instance. All refusals come before the first change,
// so after an error the instance is as it was. The error pointer may be null; the return code then
// tells the outcome alone.
int TQContext::LoadBehavior(TQBehavior* behavior, const TQSavedBehavior& saved,
                            std::string* error) {
  if (!behavior) {
    if (error) *error = "no instance to load into";
    return TQ_ERR_INVALID_ARGUMENT;
  }
  TQObjectDeclaration* declaration = behavior->GetDeclaration();
  // Identifiers decide whether the state fits; the declaration names serve only the message. A
  // differing version or layout is no reason to refuse.
  if (!declaration || !(declaration->GetGuid() == saved.declaration)) {
    if (error) {
      *error = "the saved state is of '" + saved.declarationName + "' " +
               TQGuidText(saved.declaration) + ", expected one of '" +
               (declaration ? declaration->GetName() : std::string("?")) + "' " +
               TQGuidText(declaration ? declaration->GetGuid() : TQGUID{});
    }
    return TQ_ERR_INVALID_ARGUMENT;
  }
  behavior->SetVersion(saved.version);
  LoadPins(behavior, saved.inputs, false);
  LoadPins(behavior, saved.outputs, true);
  LoadInParameters(behavior, saved.inParams);
  LoadOutParameters(behavior, saved.outParams);
  LoadLocals(behavior, saved.locals);
  TQBehaviorPrototype* prototype = declaration->GetPrototype(this);
  // The function is not part of the saved state. It comes from today's prototype, so an older
  // layout runs with the current code.
  behavior->SetFunction(prototype ? prototype->GetFunction() : nullptr);
  // A running instance goes on running; a stopped one waits for an input.
  TQEngineAccess::SetScheduled(*behavior, saved.running);
  // The saved flag already covers activation and was applied as the scheduled state, so the
  // instance's earlier activation mark must not linger.
  TQEngineAccess::ClearActivated(*behavior);
  TQEngineAccess::Schedule(*behavior);
  // Called last, so that the block's callback finds pins, parameters, function and scheduling
  // already in their loaded state.
  behavior->CallCallback(CB_LOAD);
  return TQ_OK;
}

// ---------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------

namespace {

// Two lowercase digits for each byte, high half first: 0x1A becomes "1a". Reader::Data reverses
// this, and no bytes give an empty text.
std::string HexData(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(data.size() * 2);
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

ordered GuidJson(TQGUID guid) { return ordered::array({TQHexText(guid.d1), TQHexText(guid.d2)}); }

ordered PinsJson(const std::vector<TQSavedPin>& pins) {
  // Made an array explicitly, so that no pins are written as [] and not as null, which
  // Reader::Pins refuses.
  ordered list = ordered::array();
  for (const TQSavedPin& pin : pins) list.push_back({{"name", pin.name}, {"flags", pin.flags}});
  return list;
}

ordered ParametersJson(const std::vector<TQSavedParameter>& parameters) {
  ordered list = ordered::array();
  for (const TQSavedParameter& p : parameters) {
    ordered item;
    // A missing name is written as null, distinct from "", and Reader::Parameters turns null back
    // into hasName = false.
    item["name"] = p.hasName ? ordered(p.name) : ordered(nullptr);
    item["type"] = GuidJson(p.type);
    item["flags"] = p.flags;
    item["setting"] = p.isSetting;
    item["data"] = HexData(p.data);
    list.push_back(item);
  }
  return list;
}

// A check failed at a member; where names its JSON-pointer path.
struct ReadError {
  // Empty for the document's root, which TQSavedBehaviorFromText shows as "/".
  std::string where;
  std::string expected;
};

// Turns the parsed document into the saved form, throwing ReadError at the first member that
// fails. It keeps no state: each value travels with its path, to which callers add a name or index
// on the way down, giving for example "/inputs/0/flags".
class Reader {
 public:
  // The reference returned leads into the parsed document and is valid only as long as that is.
  const json& Member(const json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw ReadError{path, std::string("expected a member \"") + key + "\""};
    return *it;
  }

  // Refuses unknown members but does not ask for the listed ones to be present; that is left to
  // Member, which is how "running" can be optional.
  void OnlyMembers(const json& object, const std::string& path,
                   std::initializer_list<const char*> keys) {
    if (!object.is_object()) throw ReadError{path.empty() ? "/" : path, "expected an object"};
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool known = false;
      for (const char* key : keys) known = known || it.key() == key;
      if (!known) {
        std::string list;
        for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
        throw ReadError{path + "/" + it.key(), "unknown member, expected one of " + list};
      }
    }
  }

  std::string String(const json& value, const std::string& path) {
    if (!value.is_string()) throw ReadError{path, "expected a string"};
    return value.get<std::string>();
  }

  uint32_t Word(const json& value, const std::string& path) {
    // The parser stores non-negative integers as unsigned, so -1 and 1.0 fail here, as does
    // 4294967296, one above the limit.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= 0xFFFFFFFFull) {
      return static_cast<uint32_t>(value.get<uint64_t>());
    }
    if (value.is_string()) {
      std::string t = value.get<std::string>();
      // The size limits allow one to eight digits after the prefix, so the conversion below can
      // neither overflow nor meet an empty text. "0x1F" gives 31; "0x" alone is refused.
      if (t.size() > 2 && t.size() <= 10 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
          t.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
        return static_cast<uint32_t>(std::stoul(t.substr(2), nullptr, 16));
      }
    }
    throw ReadError{path, "expected a 32-bit unsigned number, or a text like \"0x0001A2B3\""};
  }

  TQGUID Guid(const json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 2) {
      throw ReadError{path,
                      "expected an identifier of two words like [\"0x1AF2274B\", \"0x6B8C1524\"]"};
    }
    return TQGUID{Word(value[0], path + "/0"), Word(value[1], path + "/1")};
  }

  std::vector<uint8_t> Data(const json& value, const std::string& path) {
    std::string t = String(value, path);
    // Checked before the loop, which reads digits in pairs and would otherwise drop the last one
    // unnoticed.
    if (t.size() % 2 != 0) throw ReadError{path, "expected an even number of hex digits"};
    std::vector<uint8_t> bytes(t.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
      int high = Digit(t[2 * i]), low = Digit(t[2 * i + 1]);
      if (high < 0 || low < 0) throw ReadError{path, "expected hex digits (0-9, a-f)"};
      bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return bytes;
  }

  std::vector<TQSavedPin> Pins(const json& value, const std::string& path) {
    if (!value.is_array()) throw ReadError{path, "expected a list of pins"};
    std::vector<TQSavedPin> pins;
    for (size_t i = 0; i < value.size(); ++i) {
      std::string at = path + "/" + std::to_string(i);
      OnlyMembers(value[i], at, {"name", "flags"});
      pins.push_back(TQSavedPin{String(Member(value[i], at, "name"), at + "/name"),
                                Word(Member(value[i], at, "flags"), at + "/flags")});
    }
    return pins;
  }

  std::vector<TQSavedParameter> Parameters(const json& value, const std::string& path) {
    if (!value.is_array()) throw ReadError{path, "expected a list of parameters"};
    std::vector<TQSavedParameter> parameters;
    for (size_t i = 0; i < value.size(); ++i) {
      std::string at = path + "/" + std::to_string(i);
      const json& item = value[i];
      OnlyMembers(item, at, {"name", "type", "flags", "setting", "data"});
      TQSavedParameter p;
      const json& name = Member(item, at, "name");
      p.hasName = !name.is_null();
      if (p.hasName) p.name = String(name, at + "/name");
      p.type = Guid(Member(item, at, "type"), at + "/type");
      p.flags = Word(Member(item, at, "flags"), at + "/flags");
      const json& setting = Member(item, at, "setting");
      if (!setting.is_boolean()) throw ReadError{at + "/setting", "expected true or false"};
      p.isSetting = setting.get<bool>();
      p.data = Data(Member(item, at, "data"), at + "/data");
      parameters.push_back(std::move(p));
    }
    return parameters;
  }

  // Checks the member names, then the format and its version, and only then reads the contents.
  TQSavedBehavior Behavior(const json& root) {
    OnlyMembers(root, "",
                {"format", "format_version", "declaration", "declaration_name", "version", "name",
                 "running", "inputs", "outputs", "input_parameters", "output_parameters",
                 "local_parameters"});
    const json& format = Member(root, "", "format");
    if (!format.is_string() || format.get<std::string>() != kFormat) {
      throw ReadError{"/format", std::string("expected \"") + kFormat + "\""};
    }
    const json& version = Member(root, "", "format_version");
    if (!version.is_number_integer() || version.get<int64_t>() != kFormatVersion) {
      throw ReadError{"/format_version", "expected 1"};
    }
    TQSavedBehavior saved;
    saved.declaration = Guid(Member(root, "", "declaration"), "/declaration");
    saved.declarationName = String(Member(root, "", "declaration_name"), "/declaration_name");
    saved.version = Word(Member(root, "", "version"), "/version");
    saved.name = String(Member(root, "", "name"), "/name");
    // The one optional member: when absent, the default of TQSavedBehavior stands. The test is
    // also needed because indexing a const document requires the key to exist.
    if (root.contains("running")) {
      if (!root["running"].is_boolean()) throw ReadError{"/running", "expected true or false"};
      saved.running = root["running"].get<bool>();
    }
    saved.inputs = Pins(Member(root, "", "inputs"), "/inputs");
    saved.outputs = Pins(Member(root, "", "outputs"), "/outputs");
    saved.inParams = Parameters(Member(root, "", "input_parameters"), "/input_parameters");
    saved.outParams = Parameters(Member(root, "", "output_parameters"), "/output_parameters");
    saved.locals = Parameters(Member(root, "", "local_parameters"), "/local_parameters");
    return saved;
  }

 private:
  static int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
};

int LineAt(const std::string& text, size_t byte) {
  size_t end = std::min(byte, text.size());
  int line = 1;
  for (size_t i = 0; i < end; ++i) line += text[i] == '\n';
  return line;
}

}  // namespace

std::string TQSavedBehaviorToText(const TQSavedBehavior& saved) {
  ordered root;
  root["format"] = kFormat;
  root["format_version"] = kFormatVersion;
  root["declaration"] = GuidJson(saved.declaration);
  root["declaration_name"] = saved.declarationName;
  // Written as text, unlike the flags, which are plain numbers; Reader::Word takes either form.
  root["version"] = TQHexText(saved.version);
  root["name"] = saved.name;
  root["running"] = saved.running;
  root["inputs"] = PinsJson(saved.inputs);
  root["outputs"] = PinsJson(saved.outputs);
  root["input_parameters"] = ParametersJson(saved.inParams);
  root["output_parameters"] = ParametersJson(saved.outParams);
  root["local_parameters"] = ParametersJson(saved.locals);
  // Names may hold any byte; invalid UTF-8 is replaced rather than refused.
  return root.dump(2, ' ', false, ordered::error_handler_t::replace) + "\n";
}

// Returns true with out filled, or false with error set. On failure out keeps its earlier value.
bool TQSavedBehaviorFromText(const std::string& text, const std::string& source,
                             TQSavedBehavior& out, std::string& error) {
  json root;
  try {
    // The handler for parse_error stands before the one for its base class json::exception, since
    // the first match is taken.
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser's own text starts with its exception name and position; the
    // position is given as the line, the reason is kept.
    std::string reason = e.what();
    // Skips past the position to the reason after "column N: ". If the wording has no such part,
    // the search finds nothing and the whole text is kept.
    size_t colon = reason.find(": ", reason.find("column"));
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
    // The parser counts bytes from 1 and LineAt from 0, hence the subtraction; a position of 0 is
    // kept from wrapping around.
    error = source + ":" + std::to_string(LineAt(text, e.byte > 0 ? e.byte - 1 : 0)) +
            ": expected a JSON document (" + reason + ")";
    return false;
  } catch (const json::exception& e) {
    // Any other refusal of the parser (a number out of range, say).
    error = source + ": expected a JSON document (" + e.what() + ")";
    return false;
  }
  try {
    Reader reader;
    TQSavedBehavior saved = reader.Behavior(root);
    // Handed over only once the whole document has passed its checks.
    out = std::move(saved);
    return true;
  } catch (const ReadError& e) {
    error = source + ": " + (e.where.empty() ? "/" : e.where) + ": " + e.expected;
    return false;
  } catch (const json::exception& e) {
    error = source + ": expected a saved behavior (" + e.what() + ")";
    return false;
  }
}
