// The parts of the scenario reader, one per concern of the file: the device
// timeline (keys, mouse, joysticks, repetition: read_devices.cpp), host
// actions (read_actions.cpp) and expectations (expectations.cpp, beside their
// checks). scenario_reader.cpp reads the file's top level, the composition
// and the frame entries, and hands each item to its part.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <set>
#include <vector>

#include "player/scenario.h"

// Key events keep their order; the held set follows the whole timeline, so
// typing does not press Shift when the scenario already holds it.
class KeyReader {
 public:
  void Press(const YAML::Node& node, std::vector<KeyStroke>& out);
  void Release(const YAML::Node& node, std::vector<KeyStroke>& out);
  void Type(const YAML::Node& node, std::vector<KeyStroke>& out);

 private:
  void Stroke(uint32_t code, bool press, std::vector<KeyStroke>& out);
  std::set<uint32_t> held_;
};

std::vector<KeyStroke> ReadKeys(const YAML::Node& node, KeyReader& reader);
MouseStep ReadMouse(const YAML::Node& node);
JoystickStep ReadJoystick(const YAML::Node& key, const YAML::Node& node);
RepetitionTiming ReadRepetition(const YAML::Node& node);

HostAction ReadAction(const YAML::Node& item);
Expectation ReadExpectation(const YAML::Node& item);
