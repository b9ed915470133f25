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
// typing does not press Shift when the scenario already holds it. A typed
// text that changes Shift goes on into the frames after its entry's first
// (KeyStroke::after); the keys of a later entry may not start inside it.
class KeyReader {
 public:
  // Starts the keys of the entry whose first frame is frame (node: its keys).
  void Begin(const YamlNode& node, int frame);
  void Press(const YamlNode& node, std::vector<KeyStroke>& out);
  void Release(const YamlNode& node, std::vector<KeyStroke>& out);
  void Type(const YamlNode& node, std::vector<KeyStroke>& out);
  // Ends the entry's keys: a Shift that typing pressed is let go.
  void End(std::vector<KeyStroke>& out);

 private:
  void ReleaseTypedShift(std::vector<KeyStroke>& out);
  void NextFrame();
  void Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out);

  std::set<uint32_t> held_;
  int first_ = 0;                // the entry's first frame
  int frame_ = 0;                // the next stroke's, after first_
  bool pressedInFrame_ = false;  // a key went down in that frame
  bool typedShift_ = false;      // LeftShift is down, pressed by typing
  // The last text typed: its entry's first frame, the frame of its last
  // character, and its line.
  int typedFrom_ = 0, typedUntil_ = 0, typedLine_ = 0;
};

// Each reads its item part by part (yaml_fields.h): the problems of its
// parts go to errors, and the item has what could be read.
std::vector<KeyStroke> ReadKeys(const YamlNode& node, int frame, KeyReader& reader,
                                ErrorCollector& errors);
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
