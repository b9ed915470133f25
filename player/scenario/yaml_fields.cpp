// Reading single fields of a scenario file (see yaml_fields.h).
#include "player/scenario/yaml_fields.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "player/scenario/scenario_error.h"

// Turns parsed YAML nodes into checked C++ values, throwing an error that carries the node's line
// when the shape or range is wrong. The number and boolean readers fetch their text through Scalar
// and then parse it; vectors and rectangles are built on Numbers, which is all or nothing. Names,
// NamedTexts and MemberValues instead take an ErrorCollector, so a bad entry is recorded there and
// left out while its neighbours are still read. Their returned list may thus be incomplete, which
// shows in the collector and not in the list itself.
int LineOf(const YamlNode& node) { return node.Line(); }

// Since this never returns, callers use the checked value straight after it without an else
// branch, and Boolean can end on it without a return statement.
[[noreturn]] void Fail(const YamlNode& node, const std::string& message) {
  if (node.IsRefused()) throw FollowOnError(LineOf(node), message);
  throw ScenarioError(LineOf(node), message, node.Column());
}

std::string Scalar(const YamlNode& node, const std::string& what) {
  if (!node.IsScalar()) Fail(node, "expected " + what);
  return node.Scalar();
}

void RequireMap(const YamlNode& node, const std::string& what) {
  if (!node.IsMap()) Fail(node, "expected " + what + " (a map)");
}

void RequireList(const YamlNode& node, const std::string& what) {
  if (!node.IsSequence()) Fail(node, "expected " + what + " (a list)");
}

// Handles each key inside its own errors.Try, so a bad key loses only its own entry. A key is
// stored after both tests have passed, which keeps the names in entries_ known and distinct. Of a
// repeated key the first value stays, but the map counts as failed.
Fields CheckKeys(const YamlNode& map, const std::vector<std::string>& known,
                 const std::string& where, ErrorCollector& errors) {
  // A YAML reader keeps the first of two equal keys; a scenario treats the
  // second as the typo it usually is.
  Fields fields(map, errors);
  for (const auto& item : map) {
    const bool ok = errors.Try(LineOf(item.first), [&] {
      // A key refused by the document may be any field.
      fields.unknownKeys_ = fields.unknownKeys_ || item.first.IsRefused();
      // Throws on a key that is not a scalar, so the refused flag has to be set before this call
      // for Require to see it later.
      std::string key = Scalar(item.first, "a key");
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        fields.unknownKeys_ = true;
        Fail(item.first, UnknownNameMessage("field", key, known) + " in " + where);
      }
      // This scan stays short even in a map full of unknown keys, as those have thrown above and
      // never enter entries_.
      for (const auto& [seen, value] : fields.entries_) {
        if (seen == key)
          Fail(item.first, "expected each field once: " + QuotedText(key) + " again");
      }
      fields.entries_.emplace_back(std::move(key), item.second);
    });
    fields.failed_ = fields.failed_ || !ok;
  }
  return fields;
}

// Returns a reference in both cases, so the node for a missing key must outlive the call; one
// static undefined node serves all lookups. A reference to a found value lives only as long as
// this Fields.
const YamlNode& Fields::operator[](const char* key) const {
  static const YamlNode absent;
  for (const auto& [name, value] : entries_) {
    if (name == key) return value;
  }
  return absent;
}

// Reports one problem at the map however many of the keys are missing. It works inside Try and
// returns false, so the caller can go on to the other fields.
bool Fields::Require(std::initializer_list<const char*> keys, const std::string& what) const {
  const bool all =
      std::all_of(keys.begin(), keys.end(), [&](const char* key) { return (*this)[key]; });
  if (all) return true;
  failed_ = true;
  errors_->Try(LineOf(map_), [&] {
    if (unknownKeys_) throw FollowOnError(LineOf(map_), "expected " + what);
    Fail(map_, "expected " + what);
  });
  return false;
}

// Tells two failures of ParseInteger apart: text that is no integer gets the plain message, while
// a number too large to hold sets outOfRange and gets the message with the limits. With limits 1
// to 10, "0" parses but is below 1, so it ends in the range message too.
long long Integer(const YamlNode& node, const std::string& what, long long min, long long max) {
  const std::string& text = Scalar(node, what);
  bool outOfRange = false;
  const auto value = ParseInteger(text, &outOfRange);
  if (!value && !outOfRange) Fail(node, "expected " + what + ", got " + QuotedText(text));
  if (!value || *value < min || *value > max) {
    Fail(node, "expected " + what + " from " + std::to_string(min) + " to " + std::to_string(max) +
                   ", got " + QuotedText(text));
  }
  return *value;
}

// YAML's own words for NaN and the infinities (".nan", ".inf", "-.inf", in
// their three spellings each).
std::optional<float> YamlNonFinite(const std::string& text) {
  static const char* const kNaN[] = {".nan", ".NaN", ".NAN"};
  static const char* const kInf[] = {".inf", ".Inf", ".INF"};
  for (const char* word : kNaN) {
    if (text == word) return std::numeric_limits<float>::quiet_NaN();
  }
  // The sign is looked at only after the NaN words, so "-.nan" matches nothing here. One sign is
  // removed at most: "+.inf" leaves ".inf" and gives positive infinity, while "--.inf" leaves
  // "-.inf" and does not match.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string rest =
      !text.empty() && (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  for (const char* word : kInf) {
    if (rest == word) {
      return negative ? -std::numeric_limits<float>::infinity()
                      : std::numeric_limits<float>::infinity();
    }
  }
  return std::nullopt;
}

// A float: NaN and the infinities only when written as such, never a finite
// number too large for a float turned silently into an infinity.
float Number(const YamlNode& node, const std::string& what) {
  const std::string& text = Scalar(node, what);
  if (auto special = YamlNonFinite(text)) return *special;
  auto value = ParseNumber(text);
  if (!value) Fail(node, "expected " + what + ", got " + QuotedText(text));
  // The test comes before the narrowing cast: a parsed 1e39 is finite but above the largest float,
  // so it is refused here.
  if (std::isfinite(*value) && std::fabs(*value) > std::numeric_limits<float>::max()) {
    Fail(node,
         "expected " + what + " within a float's range (about 3.4e38), got " + QuotedText(text));
  }
  return static_cast<float>(*value);
}

float Duration(const YamlNode& node, const std::string& what) {
  const float value = Number(node, what);
  // NaN compares false with 0, so the sign test alone would let it through; isfinite catches it
  // along with both infinities.
  if (!std::isfinite(value) || value < 0) {
    Fail(node,
         "expected " + what + " (a finite number, 0 or more), got " + QuotedText(node.Scalar()));
  }
  return value;
}

bool Boolean(const YamlNode& node, const std::string& what) {
  std::string text = Scalar(node, what);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char may hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text == "true" || text == "yes" || text == "on") return true;
  if (text == "false" || text == "no" || text == "off") return false;
  // Quotes the node's own text, as the local copy has been lowercased by now.
  Fail(node, "expected " + what + " (true or false), got " + QuotedText(node.Scalar()));
}

// The exact count is a promise to Vector2, Vector3 and Rect, which index the result without
// checking its size. One bad number throws and gives up the whole list.
std::vector<float> Numbers(const YamlNode& node, size_t count, const std::string& what) {
  if (!node.IsSequence() || node.size() != count) {
    Fail(node, "expected " + what + " (a list of " + std::to_string(count) + " numbers)");
  }
  std::vector<float> values;
  for (const auto& item : node) values.push_back(Number(item, "a number in " + what));
  return values;
}

LuVector2 Vector2(const YamlNode& node, const std::string& what) {
  auto v = Numbers(node, 2, what);
  return {v[0], v[1]};
}

LuVector3 Vector3(const YamlNode& node, const std::string& what) {
  auto v = Numbers(node, 3, what);
  return {v[0], v[1], v[2]};
}

LuRect Rect(const YamlNode& node) {
  auto v = Numbers(node, 4, "a window rectangle [left, top, right, bottom]");
  return {v[0], v[1], v[2], v[3]};
}

std::vector<std::string> Names(const YamlNode& node, const std::string& what,
                               ErrorCollector& errors) {
  std::vector<std::string> names;
  if (node.IsScalar()) {
    names.push_back(node.Scalar());
    return names;
  }
  RequireList(node, what);
  // The result of EachItem can be dropped because an enclosing ReadPart compares the collector's
  // failure count and notices a bad item itself.
  EachItem(node, errors,
           [&](const YamlNode& item) { names.push_back(Scalar(item, "a name in " + what)); });
  return names;
}

MemberRef Member(const YamlNode& node, const std::string& what) {
  const std::string text = Scalar(node, what + " as instance.Name");
  auto ref = ParseMemberRef(text);
  if (!ref) Fail(node, "expected " + what + " as instance.Name, got " + QuotedText(text));
  return *ref;
}

// Takes the text apart from the node, so that a caller can parse a piece of a scalar, such as one
// side of a link, and still have errors point at the node.
MemberRef MemberText(const YamlNode& node, const std::string& text, const std::string& what) {
  auto ref = ParseMemberRef(text);
  if (!ref) Fail(node, "expected " + what + " as instance.Name, got " + QuotedText(text));
  return *ref;
}

std::string ValueText(const YamlNode& node, const std::string& what) {
  if (node.IsNull()) return "";
  return Scalar(node, what);
}

// Expects a key already known to be a scalar; both callers run Scalar on it first.
void FailOnRepeat(std::set<std::string>& seen, const YamlNode& key) {
  if (!seen.insert(key.Scalar()).second) {
    Fail(key, "expected each name once: " + QuotedText(key.Scalar()) + " again");
  }
}

namespace {

// Each entry of a map as a part: read(key, value).
template <typename Read>
void EachEntry(const YamlNode& map, ErrorCollector& errors, Read&& read) {
  for (const auto& entry : map) {
    ReadPart(errors, LineOf(entry.first), [&] { read(entry.first, entry.second); });
  }
}

}  // namespace

std::vector<NamedText> NamedTexts(const YamlNode& node, const std::string& what,
                                  ErrorCollector& errors) {
  RequireMap(node, what);
  std::vector<NamedText> list;
  std::set<std::string> seen;
  EachEntry(node, errors, [&](const YamlNode& key, const YamlNode& value) {
    const std::string name = Scalar(key, "a name");
    // The name is recorded before its value is read, so a second use is reported as a repeat even
    // when the first one had a bad value.
    FailOnRepeat(seen, key);
    list.push_back({name, ValueText(value, "a value text"), LineOf(key)});
  });
  return list;
}

std::vector<MemberValue> MemberValues(const YamlNode& node, const std::string& what,
                                      ErrorCollector& errors) {
  RequireMap(node, what + " (instance.Name: value)");
  std::vector<MemberValue> list;
  std::set<std::string> seen;
  EachEntry(node, errors, [&](const YamlNode& key, const YamlNode& value) {
    const std::string text = Scalar(key, "instance.Name");
    FailOnRepeat(seen, key);
    list.push_back(
        {MemberText(key, text, "a parameter"), ValueText(value, "a value text"), LineOf(key)});
  });
  return list;
}

std::pair<YamlNode, YamlNode> SingleEntry(const YamlNode& node, const std::string& what) {
  RequireMap(node, what);
  // Also guards the return below, which dereferences begin() and would be invalid for an empty
  // map.
  if (node.size() != 1) Fail(node, "expected one entry in " + what);
  return {node.begin()->first, node.begin()->second};
}
