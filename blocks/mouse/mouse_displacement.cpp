// Get Mouse Displacement: reads the pointer movement of the current frame once
// per activation of "In".
//
// The block is one-shot: it clears "In", fires "Out" before it reads anything
// (so "Out" fires even when the input manager is missing), writes the x and y
// movement as two integers and as a 2D vector, and is done. The wheel, which
// the input manager reports with the movement, is not part of the
// displacement. The block keeps nothing between calls and has no callback.
#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/mouse/mouse_common.h"

// Layout: MOUSE_READER_* in mouse_common.h.

// --- Declaration ------------------------------------------------------------

TQObjectDeclaration* CreateMouseDisplacementDeclaration() {
  return CreateBlockDeclaration({"Get Mouse Displacement", "Gets the mouse relative movement.",
                                 "Controllers/Mouse", TQGUID(0x32D26C84, 0x3C741F89), 0x00010000,
                                 CreateMouseDisplacementPrototype});
}

// --- Prototype --------------------------------------------------------------

int CreateMouseDisplacementPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Get Mouse Displacement");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;

  proto->DeclareInput("In");
  proto->DeclareOutput("Out");

  proto->DeclareOutParameter("X", PTYPE_INT, "0");
  proto->DeclareOutParameter("Y", PTYPE_INT, "0");
  proto->DeclareOutParameter("Displacement Vector", PTYPE_2DVECTOR);

  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(MouseDisplacement);
  *out = proto;
  return 0;
}

// --- Behavior ---------------------------------------------------------------

int MouseDisplacement(const TQBehaviorContext& context) {
  return TQRunBlock<MOUSE_DISPLACEMENT_SHAPE>(
      context, [](auto& view) { return MouseDisplacementSteps(view); });
}
