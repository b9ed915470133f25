// Reading a YAML document into a compact tree (see yaml_document.h).
#include "player/scenario/yaml_document.h"

#include <yaml.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "player/scenario/names.h"
#include "player/scenario/scenario_error.h"

namespace {

// YamlNode::Scalar returns a reference, so a node without text needs an empty string that outlives
// the call.
const std::string kNoText;

// Spellings are compared exactly, so "nULL" stays text. Reading uses this to choose a node's kind
// and PlainInFlow uses it to choose quotes, so a quoted "null" is written back with its quotes.
bool IsNullText(const std::string& text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

// libyaml counts lines and columns from 0, while messages and nodes count from 1, which leaves 0
// free to mean unknown.
int LineOfMark(const yaml_mark_t& mark) { return static_cast<int>(mark.line) + 1; }
int ColumnOfMark(const yaml_mark_t& mark) { return static_cast<int>(mark.column) + 1; }

// No scenario nests more than a few levels; past this a text is refused, so
// that what walks the tree (default expectation names among others) never
// runs out of stack.
constexpr size_t kMaxDepth = 64;

// Adds without wrapping: a sum too large for size_t stays at SIZE_MAX. Aliases of aliases multiply
// sizes quickly, and a wrapped total could fall back below the limit.
size_t Sum(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// Whole multiples of 1,048,576 read as MiB, anything else as bytes: 2097152 gives "2 MiB", 1500000
// gives "1500000 bytes".
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

std::string MalformedText(const yaml_parser_t& parser) {
  std::string message = "malformed YAML: ";
  // Either of the parser's two texts may be null, and building a std::string from a null pointer
  // is undefined, so both are tested first.
  if (parser.context) message += std::string(parser.context) + ": ";
  return message + (parser.problem ? parser.problem : "unreadable text");
}

}  // namespace

// --- building ----------------------------------------------------------------

// Collections are built on a stack: each open collection gathers its
// children's indices, which go into children_ side by side when it ends.
//
// Each node also has its size written out, aliases expanded: its text's
// bytes and one for the node, its children's sizes added for a collection.
// An alias adds the size of what it names to the text's own; past the limit
// the text is refused at that alias.
class YamlDocument::Builder {
 public:
  // The count starts at the text's own size, so the limit covers text and aliases together. It is
  // compared only in Alias, so a text without aliases is not measured against it here.
  Builder(YamlDocument& document, size_t textBytes, size_t limitBytes)
      : document_(document), expanded_(textBytes), limit_(limitBytes) {}

  void Scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    // Built from pointer and length, not as a C string, so that a NUL inside the scalar survives
    // to be found below.
    std::string text(reinterpret_cast<const char*>(s.value), s.length);
    // Only an unquoted scalar can be null: ~ is a null node, "~" in quotes is a text of one
    // character.
    const bool plain = s.style == YAML_PLAIN_SCALAR_STYLE || s.style == YAML_ANY_SCALAR_STYLE;
    Kind kind = plain && IsNullText(text) ? Kind::Null : Kind::Scalar;
    if (kind == Kind::Scalar && text.find('\0') != std::string::npos) {
      document_.problems_.push_back(
          {LineOfMark(event.start_mark),
           "expected a text without a NUL character (\\0), got " + QuotedText(text),
           ColumnOfMark(event.start_mark)});
      // The refused scalar still becomes a node and a child. Dropping it would leave a map with an
      // odd number of children and shift each later key and value.
      kind = Kind::Refused;
    }
    // Taken before the next line moves the text away.
    const size_t size = text.size() + 1;
    const int index = Add(kind, event.start_mark, kind == Kind::Null ? "" : std::move(text));
    // A scalar has nothing inside it, so its anchor is complete at once. Assigning replaces an
    // earlier anchor of the same name, so an alias names the latest one before it.
    if (s.anchor) anchors_[Name(s.anchor)] = {index, size, true};
    Child(index, size);
  }

  void Start(Kind kind, const yaml_event_t& event, const yaml_char_t* anchor) {
    // Tested before the push: 64 collections may be open at once, and the 65th is refused.
    if (open_.size() >= kMaxDepth) {
      throw ScenarioError(LineOfMark(event.start_mark),
                          "malformed YAML: nested too deep (more than " +
                              std::to_string(kMaxDepth) + " levels of lists and maps)");
    }
    const int index = Add(kind, event.start_mark, "");
    // The size starts at 1 for the collection itself; Child adds the rest as the children arrive.
    open_.push_back({index, anchor ? Name(anchor) : "", 1, {}});
    // Registered before its children are read, but as incomplete, so that an alias inside the node
    // is told apart from one with an unknown name.
    if (anchor) anchors_[open_.back().anchor] = {index, 0, false};
  }

  void End() {
    Open done = std::move(open_.back());
    open_.pop_back();
    Node& node = document_.nodes_[static_cast<size_t>(done.index)];
    // Inner collections end first, so their children are stored first and each collection's run
    // stays unbroken. For [1, [2, 3]] the nodes are outer 0, "1" 1, inner 2, "2" 3 and "3" 4.
    // children_ becomes 3, 4, 1, 2; the inner list has first 0, the outer one first 2, both count
    // 2.
    node.first = static_cast<int>(document_.children_.size());
    node.count = static_cast<int>(done.children.size());
    document_.children_.insert(document_.children_.end(), done.children.begin(),
                               done.children.end());
    // The anchor still names this node unless one inside it took the name.
    if (auto it = anchors_.find(done.anchor);
        it != anchors_.end() && it->second.index == done.index) {
      it->second = {done.index, done.size, true};
    }
    // The collection is already off the stack, so this hands it to its parent, or makes it the
    // root if none is open.
    Child(done.index, done.size);
  }

  void Alias(const yaml_event_t& event) {
    const std::string name = Name(event.data.alias.anchor);
    auto it = anchors_.find(name);
    if (it == anchors_.end()) {
      throw ScenarioError(LineOfMark(event.start_mark),
                          "malformed YAML: unknown anchor " + QuotedText(name));
    }
    // Refusing an incomplete node keeps the tree free of cycles, which a walk such as
    // AppendFlowText would never leave.
    if (!it->second.complete) {
      throw ScenarioError(LineOfMark(event.start_mark),
                          "expected an alias of a node written before it, not one inside the node "
                          "it names ('*" +
                              ShownText(name) + "')");
    }
    // If &a names the scalar ha, its size is 3 and each *a adds 3. A list of four such aliases has
    // size 1 + 4 * 3 = 13, so each alias of that list adds 13.
    expanded_ = Sum(expanded_, it->second.size);
    if (expanded_ > limit_) {
      throw ScenarioError(LineOfMark(event.start_mark),
                          "the aliases expand the file past the size limit of " + SizeText(limit_) +
                              " (--max-scenario-mb raises it)");
    }
    // No node is copied: the same index becomes a child in several places, and its line and column
    // remain those of the anchored node.
    Child(it->second.index, it->second.size);
  }

  bool HasRoot() const { return root_ >= 0; }
  int Root() const { return root_; }

 private:
  struct Open {
    int index;
    std::string anchor;
    size_t size;  // written out, so far
    std::vector<int> children;
  };
  struct Anchored {
    int index;
    size_t size;
    bool complete;  // an alias inside the node would name it whole
  };

  static std::string Name(const yaml_char_t* anchor) {
    return reinterpret_cast<const char*>(anchor);
  }
  // Returns an index rather than a reference, since a later push_back may move the nodes.
  int Add(Kind kind, const yaml_mark_t& mark, std::string text) {
    document_.nodes_.push_back({LineOfMark(mark), ColumnOfMark(mark), 0, 0, kind, std::move(text)});
    return static_cast<int>(document_.nodes_.size() - 1);
  }
  void Child(int index, size_t size) {
    if (open_.empty()) {
      if (root_ < 0) root_ = index;
    } else {
      open_.back().children.push_back(index);
      open_.back().size = Sum(open_.back().size, size);
    }
  }

  YamlDocument& document_;
  std::vector<Open> open_;
  std::map<std::string, Anchored> anchors_;
  size_t expanded_;  // the text's bytes and what its aliases add
  size_t limit_;
  int root_ = -1;
};

YamlDocument::YamlDocument(const std::string& text, size_t expandedLimitBytes) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) throw ScenarioError(0, "cannot start the YAML reader");
  // Frees the parser on each way out, including the throws below and those from the builder.
  std::unique_ptr<yaml_parser_t, void (*)(yaml_parser_t*)> owner(&parser, yaml_parser_delete);
  // libyaml keeps a pointer to the bytes and does not copy them; text outlives the parser, which
  // ends with this constructor.
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  Builder builder(*this, text.size(), expandedLimitBytes);
  // After the first document's end only the stream's end may come: what
  // else comes is refused, read or not.
  constexpr const char* kOneDocument = "a scenario is one YAML document";
  bool ended = false;
  for (bool done = false; !done;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      throw ScenarioError(
          LineOfMark(parser.problem_mark),
          ended ? std::string(kOneDocument) + "; after its end comes " + MalformedText(parser)
                : MalformedText(parser));
    }
    // Takes ownership only after a successful parse and frees the event at the end of each turn,
    // so the builder must copy what it keeps, as Scalar and Name do.
    std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> held(&event, yaml_event_delete);
    switch (event.type) {
      case YAML_SCALAR_EVENT:
        builder.Scalar(event);
        break;
      case YAML_SEQUENCE_START_EVENT:
        builder.Start(Kind::Sequence, event, event.data.sequence_start.anchor);
        break;
      case YAML_MAPPING_START_EVENT:
        builder.Start(Kind::Map, event, event.data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.End();
        break;
      case YAML_ALIAS_EVENT:
        builder.Alias(event);
        break;
      case YAML_DOCUMENT_START_EVENT:
        if (ended) {
          throw ScenarioError(LineOfMark(event.start_mark),
                              std::string(kOneDocument) + "; a second one starts here");
        }
        break;
      case YAML_DOCUMENT_END_EVENT:
        ended = true;
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        break;
    }
  }
  if (builder.HasRoot()) {
    root_ = builder.Root();
  } else {
    nodes_.push_back({0, 0, 0, 0, Kind::Null, ""});
    root_ = static_cast<int>(nodes_.size() - 1);
  }
}

// --- nodes -------------------------------------------------------------------

bool YamlNode::IsNull() const {
  return document_ &&
         document_->nodes_[static_cast<size_t>(index_)].kind == YamlDocument::Kind::Null;
}

bool YamlNode::IsScalar() const {
  return document_ &&
         document_->nodes_[static_cast<size_t>(index_)].kind == YamlDocument::Kind::Scalar;
}

bool YamlNode::IsSequence() const {
  return document_ &&
         document_->nodes_[static_cast<size_t>(index_)].kind == YamlDocument::Kind::Sequence;
}

bool YamlNode::IsMap() const {
  return document_ &&
         document_->nodes_[static_cast<size_t>(index_)].kind == YamlDocument::Kind::Map;
}

bool YamlNode::IsRefused() const {
  return document_ &&
         document_->nodes_[static_cast<size_t>(index_)].kind == YamlDocument::Kind::Refused;
}

const std::string& YamlNode::Scalar() const {
  return IsScalar() ? document_->nodes_[static_cast<size_t>(index_)].text : kNoText;
}

size_t YamlNode::size() const {
  if (!document_) return 0;
  const auto& node = document_->nodes_[static_cast<size_t>(index_)];
  const auto count = static_cast<size_t>(node.count);
  // A map stores key and value as separate children, so 4 children are 2 entries. Other kinds give
  // their count as it is, which stays 0 for a scalar.
  return node.kind == YamlDocument::Kind::Map ? count / 2 : count;
}

int YamlNode::Line() const {
  return document_ ? document_->nodes_[static_cast<size_t>(index_)].line : 0;
}

int YamlNode::Column() const {
  return document_ ? document_->nodes_[static_cast<size_t>(index_)].column : 0;
}

YamlNode::Iterator YamlNode::begin() const { return {document_, index_, 0}; }

// For an undefined node size() is 0, so begin equals end and the null document is never
// dereferenced by a loop.
YamlNode::Iterator YamlNode::end() const { return {document_, index_, size()}; }

YamlEntry YamlNode::Iterator::operator*() const {
  const auto& parent = document_->nodes_[static_cast<size_t>(parent_)];
  const int* children = document_->children_.data() + parent.first;
  YamlEntry entry;
  if (parent.kind == YamlDocument::Kind::Map) {
    // Entry 1 of a map whose first is 5 takes its key from children_[7] and its value from
    // children_[8].
    entry.first = YamlNode(document_, children[2 * position_]);
    entry.second = YamlNode(document_, children[2 * position_ + 1]);
    // The entry itself also acts as its key; in a sequence it is the item, and first and second
    // stay undefined.
    static_cast<YamlNode&>(entry) = entry.first;
  } else {
    static_cast<YamlNode&>(entry) = YamlNode(document_, children[position_]);
  }
  return entry;
}

YamlNode::Iterator& YamlNode::Iterator::operator++() {
  ++position_;
  return *this;
}

// --- flow text ---------------------------------------------------------------

namespace {

// Whether a scalar reads back as itself when written plain inside a flow
// collection: not null-like, no indicator at its start, no flow indicator,
// no ": " or " #" inside, no control character, no space at its end.
bool PlainInFlow(const std::string& text) {
  if (IsNullText(text)) return false;
  // text[0] exists, because IsNullText has already turned away the empty text.
  const auto c0 = static_cast<unsigned char>(text[0]);
  if (std::strchr("?,[]{}#&*!|>'\"%@` \t", c0) != nullptr) return false;
  // These two are indicators only when alone or before a space: "-5" stays plain, "- 5" is quoted.
  if ((c0 == '-' || c0 == ':') && (text.size() == 1 || text[1] == ' ')) return false;
  if (text.back() == ' ') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || std::strchr(",?[]{}", c) != nullptr) return false;
    // The end of the text counts as a space, so "a:" is quoted while "12:30" stays plain.
    const char next = i + 1 < text.size() ? text[i + 1] : ' ';
    if (c == ':' && (next == ' ' || next == ',' || next == ']' || next == '}')) return false;
    if (c == ' ' && next == '#') return false;
  }
  return true;
}

std::string DoubleQuoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    // Compared unsigned, since where char is signed the bytes of a UTF-8 character would be
    // negative and pass for control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace

namespace {

// Appends node's flow text to out, stopping once out is longer than limit:
// an alias shares its node, so a short file can name a tree too large to
// write out.
void AppendFlowText(const YamlNode& node, std::string& out, size_t limit) {
  if (node.IsScalar()) {
    const std::string& text = node.Scalar();
    out += PlainInFlow(text) ? text : DoubleQuoted(text);
  } else if (node.IsSequence()) {
    out += "[";
    bool first = true;
    for (const YamlEntry& item : node) {
      // Leaves the bracket open on purpose: out is already over the limit, so FlowText cuts the
      // end off anyway. A scalar is appended whole, so out can overshoot.
      if (out.size() > limit) return;
      if (!first) out += ", ";
      first = false;
      AppendFlowText(item, out, limit);
    }
    out += "]";
  } else if (node.IsMap()) {
    out += "{";
    bool first = true;
    for (const YamlEntry& entry : node) {
      if (out.size() > limit) return;
      if (!first) out += ", ";
      first = false;
      AppendFlowText(entry.first, out, limit);
      out += ": ";
      AppendFlowText(entry.second, out, limit);
    }
    out += "}";
  } else {
    // Takes null, refused and undefined nodes alike.
    out += "~";
  }
}

}  // namespace

std::string FlowText(const YamlNode& node) {
  std::string out;
  AppendFlowText(node, out, kMaxFlowText);
  // A text of exactly 4096 bytes is kept whole; a longer one ends up as 4096 bytes and the three
  // dots.
  if (out.size() > kMaxFlowText) {
    out.resize(kMaxFlowText);
    out += "...";
  }
  return out;
}
