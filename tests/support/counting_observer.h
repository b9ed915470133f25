// An observer that hears every event (it overrides every handler) and only
// counts, allocating nothing: what a host's trace would hear, at the least
// cost a handler can have.
#pragma once

#include "engine/host_interface.h"

class CountingObserver : public TQObserver {
 public:
  void OnFrameStart(int /*frame*/) override { ++events; }
  void OnInputActivated(TQBehavior* /*b*/, int /*input*/, bool byLink) override {
    ++events;
    links += byLink ? 1 : 0;
  }
  void OnOutputFired(TQBehavior* /*b*/, int /*output*/) override { ++events; }
  void OnOutputParameterWritten(TQBehavior* /*b*/, int /*index*/) override { ++events; }
  void OnMessage(const TQMessage& /*message*/) override { ++events; }
  void OnConsoleLine(const TQConsoleLine& /*line*/) override { ++events; }
  void OnResult(TQBehavior* /*b*/, int /*result*/) override { ++events; }
  void OnException(TQBehavior* /*b*/, const char* /*what*/) override { ++events; }
  void OnFrameEnd(int /*frame*/) override { ++events; }

  long events = 0;
  long links = 0;  // activations through links
};
