// The context's console ring (see console_ring.h).
#include "engine/console_ring.h"

#include <algorithm>

const TQConsoleLine& TQConsoleRing::Write(int frame, int behaviorId, const char* text) {
  TQConsoleLine* line = nullptr;
  if (limit_ == 0) {
    line = &unkept_;
    ++dropped_;
  } else if (count_ == limit_) {
    line = &slots_[first_];
    first_ = first_ + 1 == slots_.size() ? 0 : first_ + 1;
    ++dropped_;
  } else {
    if (count_ == slots_.size()) {
      // Without this the new slot could land mid-order: with three slots and first_ at 2, slot 3
      // would fall between the oldest line and the next.
      Straighten();
      slots_.emplace_back();
    }
    const size_t at = first_ + count_;
    line = &slots_[at < slots_.size() ? at : at - slots_.size()];
    ++count_;
  }
  line->frame = frame;
  line->behaviorId = behaviorId;
  // A null text is kept as an empty line.
  line->text.assign(text ? text : "");
  return *line;
}

// Copies, so that each slot keeps its text's room for the lines to come.
size_t TQConsoleRing::Take(std::vector<TQConsoleLine>& out) {
  const size_t taken = count_;
  for (const TQConsoleLine& line : View()) out.push_back(line);
  // Only the kept lines go; dropped_ counts on across takes.
  first_ = 0;
  count_ = 0;
  return taken;
}

void TQConsoleRing::SetLimit(size_t lines) {
  // With the oldest line in slot 0, the erase drops the oldest lines and the resize cuts only free
  // slots.
  Straighten();
  if (count_ > lines) {
    const size_t drop = count_ - lines;
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(drop));
    count_ = lines;
    dropped_ += drop;
  }
  if (slots_.size() > lines) {
    slots_.resize(lines);
    slots_.shrink_to_fit();
  }
  limit_ = lines;
}

// Each call refills the same vector, so a reference from an earlier call changes with it.
const std::vector<TQConsoleLine>& TQConsoleRing::Copied() const {
  const TQConsoleView view = View();
  copied_.assign(view.begin(), view.end());
  return copied_;
}

// Free slots rotate too, ending up behind the kept lines.
void TQConsoleRing::Straighten() {
  std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(first_), slots_.end());
  first_ = 0;
}
