// The two clocks of the player's one frame loop.
//
// A run is the same loop whatever drives it (runner.cpp): for each frame, ask
// the clock whether the frame runs and how long it lasts, run the frame entry's
// host actions, hand its device changes to the clock's input backend, give the
// render context the clock's window, run the frame, check the expectations,
// and tell the clock the frame is over. What differs lives behind FrameClock:
//
// - TimelineClock: the scenario's own time. Frames 1 to `run_frames`, each
//   lasting its entry's `ms` or the scenario's `frame_ms`, the window the
//   timeline gives, the devices of a scripted device (scripted_input.h).
//   Nothing waits, so a run takes what its frames cost.
// - LiveSession (live_session.h): the wall clock. Frames paced to the nominal
//   frame time until the window closes, a signal or `--frames`; each lasting
//   what it really lasted; the live window; SDL's devices; after each frame the
//   window's picture and the recording.
#pragma once

#include "engine/input_manager.h"
#include "player/run/scripted_input.h"
#include "player/scenario/scenario.h"

class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // The backend beneath the input manager, which gets the frame entries'
  // device changes (a live one may ignore them).
  virtual InputBackend& Input() = 0;
  // Waits for the frame's turn and gives how long it lasts; false ends the run
  // before it. step is the timeline entry that covers the frame, or null.
  virtual bool BeginFrame(int frame, const FrameStep* step, float& ms) = 0;
  // The render window, in screen coordinates, for the frame about to run
  // (before the first, the one the run starts with).
  virtual LuRect Window() = 0;
  // After the frame and its expectations; input is the manager as the frame
  // left it.
  virtual void EndFrame(int frame, const FrameStep* step, const TQInputManager& input) = 0;
};

class TimelineClock : public FrameClock {
 public:
  explicit TimelineClock(const Scenario& scenario)
      : scenario_(scenario), window_(scenario.window) {}

  InputBackend& Input() override { return input_; }
  bool BeginFrame(int frame, const FrameStep* step, float& ms) override;
  LuRect Window() override { return window_; }
  void EndFrame(int /*frame*/, const FrameStep* /*step*/,
                const TQInputManager& /*input*/) override {}

 private:
  const Scenario& scenario_;
  ScriptedInput input_;
  LuRect window_;
};
