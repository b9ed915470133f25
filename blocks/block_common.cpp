#include "blocks/block_common.h"

#include <cstring>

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

TQInputManager* FetchInputManager(const TQBehaviorContext& context) {
  auto* input = static_cast<TQInputManager*>(context.Context->GetManagerByGuid(INPUT_MANAGER_GUID));
  if (!input) context.Context->OutputToConsoleEx("Can't get the Input Manager");
  return input;
}

namespace {

uint32_t ReadWord(TQParameter* parameter, uint32_t start) {
  uint32_t value = start;
  if (!parameter) return value;
  const void* data = parameter->GetReadDataPtr();
  const int size = parameter->GetDataSize();
  if (!data || size <= 0) return value;
  if (size >= 4) {
    std::memcpy(&value, data, sizeof(value));  // a fixed-size copy: one load
  } else {
    std::memcpy(&value, data, static_cast<size_t>(size));
  }
  return value;
}

}  // namespace

uint32_t ReadInputWord(TQBehavior* behavior, int index, uint32_t start) {
  return ReadWord(behavior->GetInputParameter(index), start);
}

uint32_t ReadLocalWord(TQBehavior* behavior, int index, uint32_t start) {
  return ReadWord(behavior->GetLocalParameter(index), start);
}
