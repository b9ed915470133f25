// The timeline's clock (see frame_clock.h).
#include "player/run/frame_clock.h"

// Refuses frames past runFrames; a step's window is taken at its first frame and stays until
// another replaces it.
bool TimelineClock::BeginFrame(int frame, const FrameStep* step, float& ms) {
  if (frame > scenario_.runFrames) return false;
  const bool starts = step && step->first == frame;
  if (starts && step->window) window_ = *step->window;
  ms = step && step->ms ? *step->ms : scenario_.frameMs;
  return true;
}
