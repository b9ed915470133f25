// Reading single fields of a scenario file: scalars, numbers, lists, names,
// "instance.Name" references, single-key maps. Every helper checks the node's
// shape and throws ScenarioError with the node's line and what was expected,
// so the readers built on them (devices, host actions, expectations, the
// composition) state only what they expect.
//
// Nodes are views into one YamlDocument (yaml_document.h), copied freely;
// every helper costs what its node holds, never the whole document.
#pragma once

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/scenario/names.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"
#include "player/scenario/yaml_document.h"

int LineOf(const YamlNode& node);
[[noreturn]] void Fail(const YamlNode& node, const std::string& message);

std::string Scalar(const YamlNode& node, const std::string& what);
void RequireMap(const YamlNode& node, const std::string& what);
void RequireList(const YamlNode& node, const std::string& what);
// A map's fields, gathered in one pass: f["key"] is the key's value, or an
// undefined node (false in a test) when the map does not have it.
class Fields {
 public:
  Fields() = default;
  const YamlNode& operator[](const char* key) const;
  size_t size() const { return entries_.size(); }

 private:
  friend Fields CheckKeys(const YamlNode& map, const std::vector<std::string>& known,
                          const std::string& where, ErrorCollector* errors);
  std::vector<std::pair<std::string, YamlNode>> entries_;
};

// Checks that a map has only known keys, each once, and gives its fields.
// With errors, an unknown or repeated key is kept there and the known ones
// are still given.
Fields CheckKeys(const YamlNode& map, const std::vector<std::string>& known,
                 const std::string& where, ErrorCollector* errors = nullptr);

// A whole number (see ParseInteger) from min to max, checked in its full
// width before any narrowing, so that no value wraps into range: out of range
// is "expected WHAT from MIN to MAX, got 'TEXT'".
long long Integer(const YamlNode& node, const std::string& what, long long min, long long max);
float Number(const YamlNode& node, const std::string& what);
// Frame times and repetition timing: finite and not negative. (Device
// readings may be NaN or infinite on purpose, to test blocks on bad readings.)
float Duration(const YamlNode& node, const std::string& what);
bool Boolean(const YamlNode& node, const std::string& what);
std::vector<float> Numbers(const YamlNode& node, size_t count, const std::string& what);
LuVector2 Vector2(const YamlNode& node, const std::string& what);
LuVector3 Vector3(const YamlNode& node, const std::string& what);
LuRect Rect(const YamlNode& node);

// One name, or a list of names.
std::vector<std::string> Names(const YamlNode& node, const std::string& what);
MemberRef Member(const YamlNode& node, const std::string& what);
MemberRef MemberText(const YamlNode& node, const std::string& text, const std::string& what);
// A value text; an empty node is the empty text.
std::string ValueText(const YamlNode& node, const std::string& what);
void FailOnRepeat(std::set<std::string>& seen, const YamlNode& key);
std::vector<NamedText> NamedTexts(const YamlNode& node, const std::string& what);
std::vector<MemberValue> MemberValues(const YamlNode& node, const std::string& what);

// A one-entry map {key: value}; the key and value nodes.
std::pair<YamlNode, YamlNode> SingleEntry(const YamlNode& node, const std::string& what);

template <typename Table>
std::vector<std::string> Words(const Table& table) {
  std::vector<std::string> words;
  for (const auto& entry : table) words.emplace_back(entry.word);
  return words;
}

// The table entry of the one key of a single-key map, among the table's
// words; keys listed in extra are skipped (an item's own fields).
template <typename Table>
const auto& EntryOf(const YamlNode& item, const Table& table, const std::string& what,
                    const std::vector<std::string>& extra = {}) {
  RequireMap(item, what);
  const auto* found = static_cast<decltype(&*std::begin(table))>(nullptr);
  for (const auto& entry : item) {
    const std::string key = Scalar(entry.first, "a key");
    if (std::find(extra.begin(), extra.end(), key) != extra.end()) continue;
    auto it = std::find_if(std::begin(table), std::end(table),
                           [&](const auto& e) { return key == e.word; });
    if (it == std::end(table)) Fail(entry.first, UnknownNameMessage(what, key, Words(table)));
    if (found) Fail(entry.first, "expected one " + what + " per item");
    found = &*it;
  }
  if (!found) Fail(item, "expected one " + what + " in the item");
  return *found;
}
