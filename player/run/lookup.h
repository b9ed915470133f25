// The composition's names: instances and scene objects by name, and the pins
// and parameters of an instance by name or index, as a scenario writes them.
//
// Every lookup that fails throws ScenarioError with the item's line, the kind
// of name, a near-name suggestion and what the instance has, so any name a
// scenario gets wrong is reported the same way wherever it is used.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "player/scenario/names.h"

class SceneLookup {
 public:
  explicit SceneLookup(TQContext& context) : context_(context) {}

  // Each name once: a second one is an error at its line.
  void AddObject(const std::string& name, TQObject* object, int line);
  void CheckNewInstance(const std::string& name, int line) const;
  void AddInstance(const std::string& name, TQBehavior* behavior, int line);
  // An instance that could not be made: its name gives FollowOnError.
  void AddBroken(const std::string& name) { broken_.insert(name); }
  // A member of an instance that may exist but could not be read (an added
  // pin, a setting, a host action that makes members; member empty: any):
  // from now on, a pin or parameter of it that is not found by that name
  // gives FollowOnError. An index may be any member's.
  void AddMembersUnread(const std::string& instance, const std::string& member);
  bool MembersUnread(const TQBehavior* b, const MemberRef& ref) const;
  // Forgets a scene object, which the caller then destroys; its name is
  // kept as one of a destroyed object.
  TQObject* TakeObject(const std::string& name, int line);

  TQBehavior* Instance(const std::string& name, int line) const;
  // A scene object or an instance (instances are objects too: receivers,
  // senders).
  TQObject* Object(const std::string& name, int line) const;
  // The same, or null with gone set for an object destroyed before (which
  // a message expectation may still name).
  TQObject* ObjectOrGone(const std::string& name, int line, bool& gone) const;

  int InputIndex(TQBehavior* b, const MemberRef& ref, int line) const;
  int OutputIndex(TQBehavior* b, const MemberRef& ref, int line) const;
  int InputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const;
  int OutputParameterIndex(TQBehavior* b, const MemberRef& ref, int line) const;
  TQParameterIn* InputParameter(TQBehavior* b, const MemberRef& ref, int line) const;
  // By name: an output parameter, else an input one, else a local; by index,
  // of the kind the reference names (a local without one).
  TQParameter* Parameter(TQBehavior* b, const MemberRef& ref, int line) const;
  TQParameterLocal* Local(TQBehavior* b, const std::string& name, int line) const;

  TQGUID Type(const std::string& text, int line) const;
  // Writes a value text into a parameter through its type's text form.
  void SetText(TQParameter* p, const std::string& text, int line) const;

 private:
  TQContext& context_;
  std::map<std::string, TQBehavior*> instances_;
  std::vector<std::string> instanceOrder_;
  std::map<std::string, TQObject*> objects_;
  std::set<std::string> destroyed_;
  std::set<std::string> broken_;
  std::map<const TQBehavior*, std::set<std::string>> membersUnread_;
};

// "name (Block)" for messages about an instance, the name cut as
// ShownText cuts it.
std::string Describe(TQBehavior* b);
// A pin's or parameter's name, or "#index" when it has none.
std::string Label(const char* name, int index);
