// Writing bindings as an editor would (see editor_manager.h).
#include "player/run/editor_manager.h"

#include "formats/mapping_entry.h"

// Keeps the bindings wanted for each behavior and writes them into its mapper table when
// EditBehavior is called. SetBindings only stores them, replacing an earlier list for the same
// behavior, so it must run before the edit.
void PlayerEditorManager::SetBindings(TQBehavior* behavior, std::vector<ResolvedBinding> bindings) {
  for (auto& entry : bindings_) {
    if (entry.first == behavior) {
      entry.second = std::move(bindings);
      return;
    }
  }
  bindings_.emplace_back(behavior, std::move(bindings));
}

int PlayerEditorManager::EditBehavior(TQBehavior* behavior, int /*flags*/) {
  ++edits_;
  if (!behavior) return TQ_ERR_INVALID_ARGUMENT;
  const std::vector<ResolvedBinding>* bindings = nullptr;
  for (const auto& entry : bindings_) {
    if (entry.first == behavior) bindings = &entry.second;
  }
  // No stored list leaves the table as it is, whereas a stored empty list writes an empty table
  // and a count of 0.
  if (!bindings) return TQ_OK;
  TQParameterLocal* table = behavior->GetLocalParameter(MAPPER_TABLE_LOCAL);
  if (!table || !behavior->GetLocalParameter(MAPPER_COUNT_LOCAL)) return TQ_ERR_INVALID_INDEX;

  TQMessageManager* messages = behavior->GetContext()->GetMessageManager();
  // Sized in full beforehand, because each entry is written at its index: three bindings take 3 *
  // MAPPING_ENTRY_SIZE bytes.
  std::vector<uint8_t> bytes(bindings->size() * MAPPING_ENTRY_SIZE);
  for (size_t i = 0; i < bindings->size(); ++i) {
    const ResolvedBinding& b = (*bindings)[i];
    const int id = messages->AddMessageType(b.message.c_str());
    WriteMappingEntry(bytes.data(), static_cast<int>(i), b.command, id, b.message.c_str());
  }
  static const uint8_t kNothing = 0;
  table->SetValue(bytes.empty() ? &kNothing : bytes.data(), static_cast<int>(bytes.size()));
  const auto count = static_cast<int32_t>(bindings->size());
  behavior->SetLocalParameterValue(MAPPER_COUNT_LOCAL, &count, sizeof count);
  return TQ_OK;
}
