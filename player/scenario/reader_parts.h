// The parts of the scenario reader, one per concern of the file: the device
// timeline (keys, mouse, joysticks, repetition: read_devices.cpp), host
// actions (read_actions.cpp) and expectations (expectations.cpp, beside their
// checks). scenario_reader.cpp reads the file's top level, the composition
// and the frame entries, and hands each item to its part.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "player/scenario/scenario.h"
#include "player/scenario/scenario_error.h"
#include "player/scenario/yaml_document.h"

// Key events keep their order; the held set follows the whole timeline, so
// typing does not press Shift when the scenario already holds it.
class KeyReader {
 public:
  void Press(const YamlNode& node, std::vector<KeyStroke>& out);
  void Release(const YamlNode& node, std::vector<KeyStroke>& out);
  void Type(const YamlNode& node, std::vector<KeyStroke>& out);

 private:
  void Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out);
  std::set<uint32_t> held_;
};

// Each reads its item part by part (yaml_fields.h): the problems of its
// parts go to errors, and the item has what could be read.
std::vector<KeyStroke> ReadKeys(const YamlNode& node, KeyReader& reader, ErrorCollector& errors);
MouseStep ReadMouse(const YamlNode& node, ErrorCollector& errors);
// numbers: the joysticks of the entry so far; one named twice, in any
// spelling ("0" and "00"), is a problem.
JoystickStep ReadJoystick(const YamlNode& key, const YamlNode& node, std::set<int>& numbers,
                          ErrorCollector& errors);
RepetitionTiming ReadRepetition(const YamlNode& node, ErrorCollector& errors);

FrameRange ReadFrameRangeText(const YamlNode& node);
HostAction ReadAction(const YamlNode& item, ErrorCollector& errors);
Expectation ReadExpectation(const YamlNode& item, ErrorCollector& errors);

// The members an action may make: the one it adds, or any of the instance
// for one that may make others (settings edits, callbacks, a reload); none
// for one that makes none (activations, values, removals, managers, scene
// objects).
std::vector<UnreadMembers> MembersMadeBy(const HostAction& action);
// The same for an action item that could not be read: what its fields say
// where they can be read, else any member of every name in it (and of the
// part of each before a dot).
std::vector<UnreadMembers> MembersMadeByUnread(const YamlNode& item);
