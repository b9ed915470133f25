/*
 * Holds the out-of-line helpers the blocks share: one fills a declaration, one reports a missing
 * input manager, and two rebuild an output list by placing names first, then trimming the tail.
 */
#include "blocks/block_common.h"

TQObjectDeclaration* CreateBlockDeclaration(const TQBlockDescription& block) {
  TQObjectDeclaration* declaration = CreateTQObjectDeclaration(block.name);
  if (!declaration) return nullptr;
  declaration->SetDescription(block.description);
  declaration->SetCategory(block.category);
  declaration->SetType(TQ_DECLARATION_TYPE);
  declaration->SetGuid(block.guid);
  declaration->SetAuthorGuid(TQ_AUTHOR_GUID);
  declaration->SetAuthorName(TQ_AUTHOR_NAME);
  declaration->SetVersion(block.version);
  declaration->SetCreationFunction(block.creation);
  declaration->SetCompatibleClassId(TQ_COMPATIBLE_CLASS);
  declaration->NeedManager(INPUT_MANAGER_GUID);
  return declaration;
}

void ReportNoInputManager(const TQBehaviorContext& context) {
  context.Context->OutputToConsoleEx("Can't get the Input Manager");
}

void PlaceOutput(TQBehavior* behavior, int index, const char* name) {
  // An append lands at index only when index equals the count, so place outputs in ascending order
  // without gaps: with 2 outputs, index 4 would become output 2.
  if (index < behavior->GetOutputCount()) {
    behavior->RenameOutput(index, name);
  } else {
    behavior->AppendOutput(name);
  }
}

// Stops if the engine refuses a deletion, so a refusal cannot loop forever.
void DeleteOutputsFrom(TQBehavior* behavior, int index) {
  // index stays put while the count shrinks: from 5 outputs, index 3 takes two deletions.
  while (index < behavior->GetOutputCount()) {
    if (behavior->DeleteOutput(index) != TQ_OK) break;
  }
}
