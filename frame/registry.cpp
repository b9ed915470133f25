#include "frame/registry.h"

#include "blocks/blocks.h"

namespace {

// Registry order, one block a line. A block enters at its place when it is
// built; the finished registry holds twelve.
// clang-format off
constexpr TQDeclarationFunction kDeclarationFunctions[] = {
    CreateJoystickControllerDeclaration,
    CreateJoystickMapperDeclaration,
    CreateJoystickWaiterDeclaration,
    CreateKeyEventDeclaration,
    CreateKeyWaiterDeclaration,
    CreateKeyboardControllerDeclaration,
    CreateKeyboardMapperDeclaration,
    CreateSwitchOnKeyDeclaration,
    CreateInputStringDeclaration,
    CreateMousePositionDeclaration,
    CreateMouseDisplacementDeclaration,
    CreateMouseWaiterDeclaration,
};
// clang-format on

}  // namespace

const TQDeclarationFunction* DeclarationFunctions() { return kDeclarationFunctions; }
int DeclarationFunctionCount() {
  return static_cast<int>(sizeof(kDeclarationFunctions) / sizeof(kDeclarationFunctions[0]));
}
