// The game's frame loop: Irrlicht's loop with our engine's frames inside it.
//
// The player's runner (player/run/runner.h) builds the composition of the
// game's scenario and runs its frames; GameLoop is its clock (frame_clock.h),
// as the player's live session is. Each turn of Irrlicht's loop is one frame
// of our context:
//
//   BeginFrame  IrrlichtDevice::run(): the window's events reach the Irrlicht
//               backend (devices/irrlicht); the frame's time is measured (or
//               the timeline's, when scripted)
//   (runner)    the scenario's host actions, then TQContext::RunFrame: the
//               input manager polls the backend, the blocks run, the
//               messages are delivered
//   EndFrame    what the blocks produced moves the scene (GameWorld), and
//               Irrlicht draws it
//
// Scripted, the loop replays a timeline through the player's scripted
// device instead of the window's events, with the timeline's frame times and
// no waiting, so that a run and its screenshot are the same every time.
//
// The loop hears the frames through an observer placed before the runner's
// own (which it calls on): it times the engine's frame and counts the
// allocations made in it (the runner's observer's share apart), and notes the
// outputs the scene follows.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/irrlicht/irrlicht_device.h"
#include "examples/game/game_world.h"
#include "examples/game/scene.h"
#include "player/run/frame_clock.h"
#include "player/run/runner.h"
#include "player/run/scripted_input.h"

struct GameOptions {
  bool scripted = false;  // the timeline's devices, not the window's
  int frames = 0;         // 0: until Escape or the window closes (scripted: the timeline's)
  int warmUpFrames = 30;  // frames not counted in the allocation figure
  std::string title = "tqgame";
  int width = 640, height = 480;
  std::string screenshot;  // written after the last frame; empty: none
  float frameMs = 1000.0f / 60.0f;
};

// What a run measured, for the lines printed on exit.
struct GameFigures {
  int frames = 0;
  double seconds = 0;   // wall time of the frames
  double engineUs = 0;  // our frames: input, blocks, messages (mean)
  double engineMaxUs = 0;
  double observerUs = 0;             // the runner's observer in our frames (mean)
  double renderMs = 0;               // Irrlicht's drawing (mean)
  int countedFrames = 0;             // past the warm-up
  uint64_t allocations = 0;          // in our frames past the warm-up
  uint64_t observerAllocations = 0;  // the runner's observer's, in the same frames
  int framesAllocating = 0;
  bool shipVisible = false;
  int shipX = 0, shipY = 0;  // the ship on the screen at the end
  bool screenshotWritten = false;
};

class GameLoop : public FrameClock, public InputBackend {
 public:
  GameLoop(const Scenario& scenario, GameOptions options);
  ~GameLoop() override;
  GameLoop(const GameLoop&) = delete;
  GameLoop& operator=(const GameLoop&) = delete;

  // Opens the window; false with the reason.
  bool Open(std::string& error);
  // The runner whose frames this loop drives; before its Run.
  void Attach(const ScenarioRunner& runner) { runner_ = &runner; }
  // False, with the reason, when the composition lacks what the scene needs
  // (known after the first frame has begun).
  const std::string& Problem() const { return problem_; }

  const GameWorld& World() const { return world_; }
  const GameFigures& Figures() const { return figures_; }

  // FrameClock
  InputBackend& Input() override;
  bool BeginFrame(int frame, const FrameStep* step, float& ms) override;
  LuRect Window() override;
  void EndFrame(int frame, const FrameStep* step, const TQInputManager& input) override;

  // InputBackend (live): the window's devices; the timeline's are ignored.
  TQInputDevice& Device() override { return backend_; }
  void Apply(const FrameStep& /*step*/, int /*frame*/) override {}

 private:
  class Watch;  // the observer
  using Clock = std::chrono::steady_clock;

  bool FindComposition();
  void Gather(FrameInput& input, const TQInputManager& manager, float seconds);
  void Pace();

  const Scenario& scenario_;
  GameOptions options_;
  const ScenarioRunner* runner_ = nullptr;
  TQIrrlichtDevice backend_;
  ScriptedInput scripted_;
  GameScene scene_;
  std::unique_ptr<Watch> watch_;
  GameWorld world_;
  GameFigures figures_;
  std::string problem_;
  bool quit_ = false;
  float frameSeconds_ = 0;
  Clock::time_point started_, frameStart_, due_;
  double engineUsTotal_ = 0, renderMsTotal_ = 0, observerUsTotal_ = 0;
  wchar_t status_[160] = {};
};
