// Recording a live session as a scenario that replays it: the composition of
// the scenario that ran, and a timeline that hands the scripted device, frame
// by frame, what the input manager made of what the live device reported.
//
// Exactness is the point: the replay must print the live run's trace, line
// for line. So the recording holds what the input manager was given, not
// what the hands did:
//
// - the frame's key events in their order, after the manager's rules, so each
//   is a change (the manager's own repeats are not written: it makes them
//   again from the same frame times);
// - the pointer's screen position, and the frame's motion and wheel as values
//   (`motion`, never `move`, so nothing is summed twice); the three buttons;
// - every joystick field that changed, attached or not;
// - each frame's time and the render window, whenever they differ from what
//   the replay would use otherwise.
//
// Floats are written with nine significant digits, which read back to the
// same float; values are compared bit for bit, so no change is lost. The
// scenario's host actions, repetition timing and expectations are copied to
// the frames where they happened; expectations keep their names and lines, so
// that a failure reads the same in both traces.
//
// The file is written as the session goes, one frame entry per frame that has
// anything, and `run_frames` last. Each piece (the head, a frame entry, the
// end) goes out whole in one write and leaves a complete document behind it,
// so a session cut short, even killed, still leaves a scenario that replays
// what was written (see OutputFile in checked_io.h for where it is kept).
#pragma once

#include <yaml-cpp/yaml.h>

#include <array>
#include <string>
#include <vector>

#include "engine/input_manager.h"
#include "player/output/checked_io.h"
#include "player/scenario/scenario.h"

class SessionRecorder {
 public:
  // source is the text the scenario was read from (the file is never read
  // again: it may be a pipe, or the recording's own target); frameMs is the
  // session's nominal frame time, written as frame_ms.
  SessionRecorder(OutputFile& out, const Scenario& scenario, const std::string& source,
                  float frameMs);

  // The head of the file: the composition and the window before frame 1.
  void Begin(const LuRect& window);
  // The device's part of a frame, as the input manager made it: the key
  // events after its rules (without its repeats), the mouse, the joysticks.
  void Capture(const TQInputManager& input, float ms, const LuRect& window);
  // Writes the frame's entry (when it has anything); step is the timeline
  // entry that covered the frame, or null.
  void EndFrame(int frame, const FrameStep* step);
  // The frame count; nothing is written after it.
  void Finish(int frames);
  // True once a write failed (out.Error() says why); nothing more is written.
  bool Failed() const { return out_.Failed(); }

 private:
  struct Frame {
    float ms = 0;
    LuRect window;
    std::vector<TQKeyEvent> keys;
    TQMouseSnapshot mouse;
    std::array<TQJoystickSnapshot, TQ_MAX_JOYSTICKS> joysticks{};
  };

  void AddKeys(YAML::Node& entry) const;
  void AddMouse(YAML::Node& entry) const;
  void AddJoysticks(YAML::Node& entry) const;
  void AddTimeline(YAML::Node& entry, int frame, const FrameStep& step) const;
  void Write(const YAML::Node& entry);

  OutputFile& out_;
  const Scenario& scenario_;
  YAML::Node root_;
  float frameMs_;
  Frame now_;       // the frame being recorded
  Frame replayed_;  // what the replay's scripted device holds before it
  LuRect window_;   // the render window the replay has
  bool wroteFrames_ = false;
};
