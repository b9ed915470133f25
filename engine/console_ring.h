// The context's console (see host_interface.h): the last lines written, at
// most the bound, in a ring of slots that are reused with their text's room.
//
// The kept lines are slots_[first_], slots_[first_ + 1], ... count_ of them,
// wrapping at the ring's end; the slots after them (in ring order) are free.
// The ring grows by a slot while it is below the bound and every slot is
// kept, and never past the bound; it is full when count_ == limit_, and then
// first_ may be anywhere. A write to a full ring takes the oldest line's slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/host_interface.h"

class TQConsoleRing {
 public:
  static constexpr size_t kDefaultLimit = 1024;

  // The line as kept (with a bound of 0, a slot of its own, kept until the
  // next write): what the observer hears.
  const TQConsoleLine& Write(int frame, int behaviorId, const char* text);
  size_t Take(std::vector<TQConsoleLine>& out);
  void SetLimit(size_t lines);
  size_t Limit() const { return limit_; }
  uint64_t Dropped() const { return dropped_; }
  TQConsoleView View() const { return {slots_.data(), slots_.size(), first_, count_}; }
  // The kept lines copied into one vector, for hosts built against the
  // headers of 1.0.0, whose GetConsole gave a vector.
  const std::vector<TQConsoleLine>& Copied() const;

 private:
  void Straighten();  // the kept lines from slot 0 on

  std::vector<TQConsoleLine> slots_;
  size_t first_ = 0;
  size_t count_ = 0;
  size_t limit_ = kDefaultLimit;
  uint64_t dropped_ = 0;
  TQConsoleLine unkept_;  // the line heard with a bound of 0
  mutable std::vector<TQConsoleLine> copied_;
};
