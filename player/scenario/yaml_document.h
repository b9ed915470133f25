// A YAML document read into a compact tree, for the scenario reader.
//
// libyaml's event parser reads the text; the tree keeps, for each node, its
// kind, its scalar text and its line, and each collection's children side by
// side in one array (a map's as key, value, key, value...). Reading is
// linear in the text and allocates per node only what its text needs: a
// recording of 36,000 frames reads in a few tens of milliseconds, where a
// tree of individually shared nodes took most of a second to build and free.
//
// A YamlNode is a view into its document and lives no longer than it. An
// undefined node (a missing field, YamlNode()) is false in a test, has no
// children and an empty text. A plain scalar that YAML reads as null (empty,
// "~", "null", "Null", "NULL") is a null node, not a scalar; a quoted one is
// a scalar. Tags are not read; aliases name the anchored node itself.
//
// What the text may hold is bounded: it is one document (a second one, after
// "---" or "...", is refused), an alias names a node already complete, and
// the aliases may not expand the text past a limit, since whoever reads the
// tree copies what an alias names each time it is named. A scalar holding a
// NUL character (YAML's "\0") is refused too, as a problem of the document
// (Problems()), so that reading goes on: its node is neither text nor null,
// and a reader's complaint about it is a follow-on (IsRefused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "player/scenario/scenario_error.h"

class YamlDocument;

class YamlNode {
 public:
  YamlNode() = default;
  YamlNode(const YamlDocument* document, int index) : document_(document), index_(index) {}

  bool IsDefined() const { return document_ != nullptr; }
  explicit operator bool() const { return IsDefined(); }
  bool IsNull() const;
  bool IsScalar() const;
  bool IsSequence() const;
  bool IsMap() const;
  // A scalar that the document refused (see above).
  bool IsRefused() const;
  // The text of a scalar; empty for any other node.
  const std::string& Scalar() const;
  // Items of a sequence, entries of a map; 0 for any other node.
  size_t size() const;
  // 1-based; 0 when unknown (an undefined node).
  int Line() const;
  int Column() const;

  class Iterator;
  Iterator begin() const;
  Iterator end() const;

 private:
  const YamlDocument* document_ = nullptr;
  int index_ = -1;
};

// What iterating a node gives: for a sequence, the item itself; for a map,
// the entry's key (first) and value (second).
struct YamlEntry : YamlNode {
  YamlNode first, second;
};

class YamlNode::Iterator {
 public:
  Iterator(const YamlDocument* document, int parent, size_t position)
      : document_(document), parent_(parent), position_(position) {}
  // By value: an entry outlives the iterator that gave it.
  YamlEntry operator*() const;
  const YamlEntry* operator->() const {
    entry_ = **this;
    return &entry_;
  }
  Iterator& operator++();
  bool operator!=(const Iterator& other) const { return position_ != other.position_; }
  bool operator==(const Iterator& other) const { return position_ == other.position_; }

 private:
  const YamlDocument* document_;
  int parent_;
  size_t position_;
  mutable YamlEntry entry_;  // what -> points at
};

class YamlDocument {
 public:
  // Reads the one document of text; throws ScenarioError ("malformed
  // YAML: ...") with the line of the fault. expandedLimitBytes bounds the
  // text with every alias written out as what it names.
  explicit YamlDocument(const std::string& text, size_t expandedLimitBytes = SIZE_MAX);
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  // The document's top node: null for an empty text.
  YamlNode Root() const { return {this, root_}; }
  // The texts refused (NUL characters), in file order.
  const std::vector<ScenarioProblem>& Problems() const { return problems_; }

 private:
  friend class YamlNode;
  enum class Kind : unsigned char { Null, Scalar, Sequence, Map, Refused };
  struct Node {
    int line = 0;
    int column = 0;
    int first = 0;  // collections: the first child's place in children_
    int count = 0;  // collections: children (a map: twice its entries)
    Kind kind = Kind::Null;
    std::string text;
  };
  class Builder;

  std::vector<Node> nodes_;
  std::vector<int> children_;
  std::vector<ScenarioProblem> problems_;
  int root_ = 0;
};

// A node in YAML's flow style ("{a: [1, 2]}"), scalars plain where YAML
// reads them back unchanged and double-quoted otherwise, null as "~". Cut to
// kMaxFlowText characters and "...": through aliases a small file can hold a
// tree of any size.
constexpr size_t kMaxFlowText = 4096;
std::string FlowText(const YamlNode& node);
