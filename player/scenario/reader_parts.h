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

std::vector<KeyStroke> ReadKeys(const YamlNode& node, KeyReader& reader);
MouseStep ReadMouse(const YamlNode& node);
JoystickStep ReadJoystick(const YamlNode& key, const YamlNode& node);
RepetitionTiming ReadRepetition(const YamlNode& node);

FrameRange ReadFrameRangeText(const YamlNode& node);
HostAction ReadAction(const YamlNode& item);
Expectation ReadExpectation(const YamlNode& item);
