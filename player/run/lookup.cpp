// The composition's names (see lookup.h).
#include "player/run/lookup.h"

#include "player/output/trace.h"
#include "player/scenario/names.h"
#include "player/scenario/scenario_error.h"

namespace {

// Turns the names of a scenario into engine pointers and indices. Instances and scene objects are
// found in maps filled while the composition is built; pins and parameters are searched in the
// instance at each call, so a lookup sees members added or removed since the last one. Failures
// are of two sorts: a plain ScenarioError for a name that is wrong, and a FollowOnError for one
// that may be missing only because an earlier part was not read or made. The follow-on test
// therefore comes before the plain error wherever both are possible.
[[noreturn]] void Fail(int line, const std::string& message) { throw ScenarioError(line, message); }

// Null and unnamed members are left out, so a position in the result is no member index; the list
// serves only the suggestions in messages.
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
  // Only the upper bound is tested: with three members, index 2 is returned and index 3 gives -1.
  // A reference made with index -1 stays not found.
  if (ref.name.empty()) return ref.index < count ? ref.index : -1;
  // The first match wins, so a later member with the same name can be reached only by index.
  for (int i = 0; i < count; ++i) {
    const TQObject* o = get(i);
    if (o && o->GetName() && ref.name == o->GetName()) return i;
  }
  return -1;
}

// One kind of member behind plain function pointers. The getters return the common base, so lists
// of different element types fit one table; count and get of an entry must read the same list.
struct MemberKindOf {
  const char* kind;
  int (*count)(TQBehavior*);
  TQObject* (*get)(TQBehavior*, int);
};

const MemberKindOf kMemberKinds[] = {
    {"input", [](TQBehavior* b) { return b->GetInputCount(); },
     [](TQBehavior* b, int i) -> TQObject* { return b->GetInput(i); }},
    {"output", [](TQBehavior* b) { return b->GetOutputCount(); },
     [](TQBehavior* b, int i) -> TQObject* { return b->GetOutput(i); }},
    {"input parameter", [](TQBehavior* b) { return b->GetInputParameterCount(); },
     [](TQBehavior* b, int i) -> TQObject* { return b->GetInputParameter(i); }},
    {"output parameter", [](TQBehavior* b) { return b->GetOutputParameterCount(); },
     [](TQBehavior* b, int i) -> TQObject* { return b->GetOutputParameter(i); }},
    {"setting or local parameter", [](TQBehavior* b) { return b->GetLocalParameterCount(); },
     [](TQBehavior* b, int i) -> TQObject* { return b->GetLocalParameter(i); }},
};

// "'Out' is an output of look, not an input", when the name is a member of
// another kind; empty otherwise.
std::string OtherKindHint(TQBehavior* b, const std::string& name, const char* kind) {
  for (const MemberKindOf& other : kMemberKinds) {
    // The comparison is by text, so a kind passed in by a caller must be spelled as in the table
    // to be skipped.
    if (std::string(other.kind) == kind) continue;
    // The index of -1 is never used as one, because a reference with a name is searched by name.
    const int index =
        FindMember(MemberRef{"", name, -1}, other.count(b), [&](int i) { return other.get(b, i); });
    if (index >= 0) {
      // Gives "an output" but "a setting or local parameter".
      const std::string article = other.kind[0] == 'i' || other.kind[0] == 'o' ? "an " : "a ";
      const std::string asked = kind[0] == 'i' || kind[0] == 'o' ? "an " : "a ";
      return QuotedText(name) + " is " + article + other.kind + " of " + ShownText(ObjectLabel(b)) +
             ", not " + asked + kind;
    }
  }
  return "";
}

// The index of ref among an instance's members of one kind; an unknown one
// is an error naming the kind and the members the instance has, or the kind
// the name has when it is another member's (a follow-on when not all that
// makes the instance's members was read: unread).
template <typename Getter>
int MemberIndex(TQBehavior* b, const MemberRef& ref, int line, const char* kind, int count,
                Getter get, bool unread) {
  const int index = FindMember(ref, count, get);
  // Comes before the hint and the suggestions, which would be misleading while part of the member
  // list is unknown.
  if (index < 0 && unread) {
    throw FollowOnError(line, "no " + std::string(kind) + " " + ShownText(ref.Text()));
  }
  // Only a name can belong to another kind; an index goes straight to the general message.
  if (index < 0 && !ref.name.empty()) {
    const std::string hint = OtherKindHint(b, ref.name, kind);
    if (!hint.empty()) Fail(line, hint);
  }
  if (index < 0) {
    Fail(line,
         UnknownNameMessage(kind, ref.name.empty() ? ref.Text() : ref.name, NamesOf(count, get)) +
             " of " + Describe(b));
  }
  return index;
}

}  // namespace

// Only a null name falls back to the index: null with index 2 gives "#2", while an empty string
// stays empty.
std::string Label(const char* name, int index) {
  return name ? std::string(name) : "#" + std::to_string(index);
}

std::string Describe(TQBehavior* b) {
  // An instance without a declaration is shown with "?" as its block.
  const std::string block = b->GetDeclaration() ? b->GetDeclaration()->GetName() : "?";
  return ShownText(ObjectLabel(b)) + " (" + block + ")";
}

void SceneLookup::AddObject(const std::string& name, TQObject* object, int line) {
  // Looks at living scene objects only, so the name of a destroyed one may be used again;
  // ObjectOrGone then finds the new object.
  if (objects_.contains(name)) {
    Fail(line, "expected each object once: " + QuotedText(name) + " again");
  }
  objects_[name] = object;
}

void SceneLookup::CheckNewInstance(const std::string& name, int line) const {
  if (instances_.contains(name))
    Fail(line, "expected each instance name once: " + QuotedText(name) + " again");
}

void SceneLookup::AddMembersUnread(const std::string& instance, const std::string& member) {
  // An instance that is not registered is passed over, since there is no pointer to file the
  // member under; its own name already fails in Instance.
  if (auto it = instances_.find(instance); it != instances_.end()) {
    membersUnread_[it->second].insert(member);
  }
}

// With only "Speed" recorded as unread, a reference to "Speed" gives true and one to "Mode" false,
// but any index gives true, because a missing member may have shifted the positions. An empty
// recorded name covers every name.
bool SceneLookup::MembersUnread(const TQBehavior* b, const MemberRef& ref) const {
  auto it = membersUnread_.find(b);
  return it != membersUnread_.end() &&
         (ref.name.empty() || it->second.contains("") || it->second.contains(ref.name));
}

void SceneLookup::AddInstance(const std::string& name, TQBehavior* behavior, int line) {
  CheckNewInstance(name, line);
  instances_[name] = behavior;
  // The map sorts by name, so the order of adding is kept apart for the suggestions.
  instanceOrder_.push_back(name);
}

TQObject* SceneLookup::TakeObject(const std::string& name, int line) {
  // Scene objects only: instances stay, so every name keeps meaning one.
  auto it = objects_.find(name);
  if (it == objects_.end()) {
    std::vector<std::string> names;
    for (const auto& [n, o] : objects_) names.push_back(n);
    Fail(line, UnknownNameMessage("scene object", name, names));
  }
  TQObject* object = it->second;
  // The pointer was copied out first, because erasing makes the iterator invalid.
  objects_.erase(it);
  destroyed_.insert(name);
  return object;
}

TQBehavior* SceneLookup::Instance(const std::string& name, int line) const {
  auto it = instances_.find(name);
  // Consulted only when no instance was found, so a name that does exist is never reported as
  // broken.
  if (it == instances_.end() && broken_.contains(name)) {
    throw FollowOnError(line, "instance " + QuotedText(name) + " could not be made");
  }
  if (it == instances_.end()) Fail(line, UnknownNameMessage("instance", name, instanceOrder_));
  return it->second;
}

// Scene objects come first, so they win over an instance of the same name. The suggestions on
// failure list scene objects only.
TQObject* SceneLookup::Object(const std::string& name, int line) const {
  auto it = objects_.find(name);
  if (it != objects_.end()) return it->second;
  auto instance = instances_.find(name);
  if (instance != instances_.end()) return instance->second;
  std::vector<std::string> names;
  for (const auto& [n, o] : objects_) names.push_back(n);
  Fail(line, UnknownNameMessage("object", name, names));
}

TQObject* SceneLookup::ObjectOrGone(const std::string& name, int line, bool& gone) const {
  // A name counts as gone only if nothing living has it. A name that was never known is not gone
  // and goes on to Object, which throws.
  gone = !objects_.contains(name) && !instances_.contains(name) && destroyed_.contains(name);
  return gone ? nullptr : Object(name, line);
}

// The index holds only until the instance's pins change, so it should be looked up again after an
// addition or removal.
int SceneLookup::InputIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  return MemberIndex(
      b, ref, line, "input", b->GetInputCount(), [b](int i) { return b->GetInput(i); },
      MembersUnread(b, ref));
}

int SceneLookup::OutputIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  return MemberIndex(
      b, ref, line, "output", b->GetOutputCount(), [b](int i) { return b->GetOutput(i); },
      MembersUnread(b, ref));
}

int SceneLookup::InputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  return MemberIndex(
      b, ref, line, "input parameter", b->GetInputParameterCount(),
      [b](int i) { return b->GetInputParameter(i); }, MembersUnread(b, ref));
}

int SceneLookup::OutputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const {
  return MemberIndex(
      b, ref, line, "output parameter", b->GetOutputParameterCount(),
      [b](int i) { return b->GetOutputParameter(i); }, MembersUnread(b, ref));
}

TQParameterIn* SceneLookup::InputParameter(TQBehavior* b, const MemberRef& ref, int line) const {
  // The lookup throws when nothing matches, so the getter is not reached with -1.
  return b->GetInputParameter(InputParameterIndex(b, ref, line));
}

TQParameterLocal* SceneLookup::Local(TQBehavior* b, const std::string& name, int line) const {
  const int index = MemberIndex(
      b, MemberRef{"", name, -1}, line, "setting or local parameter", b->GetLocalParameterCount(),
      [b](int i) { return b->GetLocalParameter(i); }, MembersUnread(b, MemberRef{"", name, -1}));
  return b->GetLocalParameter(index);
}

TQParameter* SceneLookup::Parameter(TQBehavior* b, const MemberRef& ref, int line) const {
  // Searches with FindMember instead of MemberIndex, because a miss in one list is no error until
  // all three have been tried.
  if (!ref.name.empty()) {
    auto out = [b](int i) { return b->GetOutputParameter(i); };
    auto in = [b](int i) { return b->GetInputParameter(i); };
    auto local = [b](int i) { return b->GetLocalParameter(i); };
    // Tests for >= 0 because index 0 is a valid match.
    if (int i = FindMember(ref, b->GetOutputParameterCount(), out); i >= 0) return out(i);
    if (int i = FindMember(ref, b->GetInputParameterCount(), in); i >= 0) return in(i);
    if (int i = FindMember(ref, b->GetLocalParameterCount(), local); i >= 0) return local(i);
    std::vector<std::string> names = NamesOf(b->GetOutputParameterCount(), out);
    for (auto& n : NamesOf(b->GetInputParameterCount(), in)) names.push_back(n);
    for (auto& n : NamesOf(b->GetLocalParameterCount(), local)) names.push_back(n);
    if (MembersUnread(b, ref)) throw FollowOnError(line, "no parameter " + QuotedText(ref.name));
    Fail(line, UnknownNameMessage("parameter", ref.name, names) + " of " + Describe(b));
  }
  // By index, the getter's null marks a missing member; count and kind are gathered only for the
  // messages.
  TQParameter* p = nullptr;
  int count = 0;
  const char* kind = "local parameter";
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
  // As with names, unread members make the missing index a follow-on.
  if (!p && MembersUnread(b, ref)) throw FollowOnError(line, "no " + std::string(kind));
  if (!p) {
    Fail(line, "no " + std::string(kind) + " " + ShownText(ref.Text()) + " (" + Describe(b) +
                   " has " + std::to_string(count) + ")");
  }
  return p;
}

TQGUID SceneLookup::Type(const std::string& text, int line) const {
  TQParameterManager& types = *context_.GetParameterManager();
  if (auto guid = ParseTypeName(text, types)) return *guid;
  Fail(line, UnknownNameMessage("type", text, ShortTypeNames()));
}

// The parameter's type does the parsing; when it refuses the text, its reason is added to the
// message along with the type's name.
void SceneLookup::SetText(TQParameter* p, const std::string& text, int line) const {
  std::string error;
  if (p->SetValueFromText(text.c_str(), &error) != TQ_OK) {
    const std::string name = p->GetName() ? p->GetName() : "(unnamed)";
    Fail(line, "bad value " + QuotedText(text) + " for " + Quote(ShownText(name)) + " (" +
                   context_.GetParameterManager()->TypeName(p->GetGUID()) + "): " + error);
  }
}
