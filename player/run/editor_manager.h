// The player's editing manager (EDITOR_MANAGER_GUID): the host component
// that writes a mapper block's bindings into its table.
//
// A mapper's callback hands the block here on CB_EDITED. The bindings come
// from the scenario, known before the edit; EditBehavior writes them in the
// shared 40-byte entry format (formats/mapping_entry.h) into local
// 0 and their number into local 1, registering each message name for its
// identifier. A block with no bindings given is left as it is.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_interface.h"

struct ResolvedBinding {
  int32_t command = 0;
  std::string message;  // at most 31 characters
};

class PlayerEditorManager : public TQEditorManager {
 public:
  void SetBindings(TQBehavior* behavior, std::vector<ResolvedBinding> bindings);
  int EditBehavior(TQBehavior* behavior, int flags) override;
  int EditCount() const { return edits_; }

 private:
  std::vector<std::pair<TQBehavior*, std::vector<ResolvedBinding>>> bindings_;
  int edits_ = 0;
};
