// Reading single fields of a scenario file: scalars, numbers, lists, names,
// "instance.Name" references, single-key maps. Every helper checks the node's
// shape and throws ScenarioError with the node's line and what was expected,
// so the readers built on them (devices, host actions, expectations, the
// composition) state only what they expect.
//
// An item of the file is read part by part (a map's fields, a list's items),
// each part on its own through an ErrorCollector: a bad part is reported and
// left out, and the parts after it are still read, so that one mistake hides
// nothing after it. An item with a bad part is not used (WholeItem).
//
// Nodes are views into one YamlDocument (yaml_document.h), copied freely;
// every helper costs what its node holds, never the whole document.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/scenario/names.h"
#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"
#include "player/scenario/yaml_document.h"

int LineOf(const YamlNode& node);
// A problem at the node. About a node the document refused (a NUL in its
// text), which the document has reported already, it is a follow-on.
[[noreturn]] void Fail(const YamlNode& node, const std::string& message);

std::string Scalar(const YamlNode& node, const std::string& what);
void RequireMap(const YamlNode& node, const std::string& what);
void RequireList(const YamlNode& node, const std::string& what);

// Reads one part with read(), its problems kept in errors; false when it,
// or a part that it read in turn, failed.
template <typename Read>
bool ReadPart(ErrorCollector& errors, int line, Read&& read) {
  const size_t before = errors.Failures();
  return errors.Try(line, read) && errors.Failures() == before;
}

// Reads each item of a list with read(item), each a part; false when any
// failed.
template <typename Read>
bool EachItem(const YamlNode& list, ErrorCollector& errors, Read&& read) {
  bool all = true;
  for (const YamlEntry& item : list) {
    all = ReadPart(errors, LineOf(item), [&] { read(item); }) && all;
  }
  return all;
}

// An item read part by part by read(item): the item when every part was
// read, nothing otherwise (its problems are in errors either way).
template <typename Item, typename Read>
std::optional<Item> WholeItem(ErrorCollector& errors, int line, Read&& read) {
  Item item;
  if (!ReadPart(errors, line, [&] { read(item); })) return std::nullopt;
  return item;
}

// A map's fields, gathered in one pass: f["key"] is the key's value, or an
// undefined node (false in a test) when the map does not have it.
class Fields {
 public:
  const YamlNode& operator[](const char* key) const;
  size_t size() const { return entries_.size(); }

  // Reads the field, when the map has it, with read(node) as a part of its
  // own. False when it was there and failed.
  template <typename Reader>
  bool Read(const char* key, Reader&& read) const {
    const YamlNode& node = (*this)[key];
    if (!node) return true;
    const bool ok = ReadPart(*errors_, LineOf(node), [&] { read(node); });
    failed_ = failed_ || !ok;
    return ok;
  }
  // Fields the map cannot go without: when one is missing, the problem
  // "expected WHAT" at the map, once (a follow-on when the map has an
  // unknown key, which is likely the field misspelt). False then.
  bool Require(std::initializer_list<const char*> keys, const std::string& what) const;
  // Require({key}, what), then Read(key, read).
  template <typename Reader>
  bool Need(const char* key, const std::string& what, Reader&& read) const {
    return Require({key}, what) && Read(key, read);
  }
  // Whether a key was unknown or repeated, or a field read failed.
  bool AnyFailed() const { return failed_; }
  bool AnyUnknown() const { return unknownKeys_; }
  ErrorCollector& Errors() const { return *errors_; }

 private:
  friend Fields CheckKeys(const YamlNode& map, const std::vector<std::string>& known,
                          const std::string& where, ErrorCollector& errors);
  Fields(const YamlNode& map, ErrorCollector& errors) : map_(map), errors_(&errors) {}

  YamlNode map_;
  ErrorCollector* errors_;
  bool unknownKeys_ = false;
  mutable bool failed_ = false;
  std::vector<std::pair<std::string, YamlNode>> entries_;
};

// Checks that a map has only known keys, each once, and gives its fields;
// an unknown or repeated key is kept in errors, and the known ones are
// still given.
Fields CheckKeys(const YamlNode& map, const std::vector<std::string>& known,
                 const std::string& where, ErrorCollector& errors);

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

// One name, or a list of names, each a part.
std::vector<std::string> Names(const YamlNode& node, const std::string& what,
                               ErrorCollector& errors);
MemberRef Member(const YamlNode& node, const std::string& what);
MemberRef MemberText(const YamlNode& node, const std::string& text, const std::string& what);
// A value text; an empty node is the empty text.
std::string ValueText(const YamlNode& node, const std::string& what);
void FailOnRepeat(std::set<std::string>& seen, const YamlNode& key);
// Maps of names or instance.Name to value texts, each entry a part.
std::vector<NamedText> NamedTexts(const YamlNode& node, const std::string& what,
                                  ErrorCollector& errors);
std::vector<MemberValue> MemberValues(const YamlNode& node, const std::string& what,
                                      ErrorCollector& errors);

// A one-entry map {key: value}; the key and value nodes.
std::pair<YamlNode, YamlNode> SingleEntry(const YamlNode& node, const std::string& what);
// The same, its key and its value each read as a part of its own.
template <typename ReadKey, typename ReadValue>
void SingleEntryParts(const YamlNode& node, const std::string& what, ErrorCollector& errors,
                      ReadKey&& readKey, ReadValue&& readValue) {
  const auto entry = SingleEntry(node, what);
  ReadPart(errors, LineOf(entry.first), [&] { readKey(entry.first); });
  ReadPart(errors, LineOf(entry.second), [&] { readValue(entry.second); });
}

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
