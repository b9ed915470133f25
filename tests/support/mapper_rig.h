// What the keyboard and joystick mapper tests share: binding tables written
// as the editing component writes them, and an editing manager that records
// the blocks handed to it. Both mappers read one table layout, so the tests
// of both fill it through one piece of code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "blocks/messages/mapping_table.h"
#include "engine/engine_interface.h"
#include "support/block_harness.h"

// A key's scan code or a joystick command, bound to a message by name.
struct MappingBinding {
  int32_t input;
  const char* message;
};

// Stores a raw table and its entry count in the mapper's locals.
inline void StoreMappingTable(BlockHarness& h, const std::vector<uint8_t>& table, int count) {
  h.behavior->SetLocalParameterValue(MAPPER_TABLE_LOCAL, table.data(),
                                     static_cast<int>(table.size()));
  h.behavior->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count);
}

// Writes the bindings as the editing component would, identifiers registered
// now, in a table extraBytes longer than they need; count defaults to the
// number of bindings. Gives the table as stored.
inline std::vector<uint8_t> BindMappings(BlockHarness& h,
                                         const std::vector<MappingBinding>& bindings,
                                         int count = -1, int extraBytes = 0) {
  std::vector<uint8_t> table(bindings.size() * MAPPING_ENTRY_SIZE + extraBytes, 0);
  for (size_t i = 0; i < bindings.size(); ++i) {
    const int id = h.ctx.GetMessageManager()->AddMessageType(bindings[i].message);
    WriteMappingEntry(table.data(), static_cast<int>(i), bindings[i].input, id,
                      bindings[i].message);
  }
  if (count < 0) count = static_cast<int>(bindings.size());
  StoreMappingTable(h, table, count);
  return table;
}

// An editing manager that keeps what it was asked to edit and answers with
// `answer` (which the mappers do not look at).
class RecordingEditor : public TQEditorManager {
 public:
  explicit RecordingEditor(int answer = 0) : answer_(answer) {}
  int EditBehavior(TQBehavior* behavior, int flags) override {
    edited.push_back(behavior);
    lastFlags = flags;
    return answer_;
  }
  std::vector<TQBehavior*> edited;
  int lastFlags = -1;

 private:
  int answer_;
};
