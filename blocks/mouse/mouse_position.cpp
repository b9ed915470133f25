// Get Mouse Position: reads the pointer position once per activation of "In".
//
// The block is one-shot: it clears "In", fires "Out" before it reads anything
// (so "Out" fires even when the input manager is missing), writes the position
// as two integers and as a 2D vector, and is done. It keeps nothing between
// calls and has no callback.
//
// By default the position is the absolute one, in screen coordinates; with
// "Windowed Mode" TRUE it is relative to the render window.
#include <cstdint>

#include "blocks/block_common.h"
#include "blocks/blocks.h"
#include "blocks/mouse/mouse_common.h"

// Layout: MOUSE_READER_* in mouse_common.h.

// --- Declaration ------------------------------------------------------------

TQObjectDeclaration* CreateMousePositionDeclaration() {
  return CreateBlockDeclaration({"Get Mouse Position", "Gets the position of the mouse.",
                                 "Controllers/Mouse", TQGUID(0x5B1F1381, 0x5C640372), 0x00010000,
                                 CreateMousePositionPrototype});
}

// --- Prototype --------------------------------------------------------------

int CreateMousePositionPrototype(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Get Mouse Position");
  if (!proto) return TQ_PROTOTYPE_NOT_CREATED;

  proto->DeclareInput("In");
  proto->DeclareOutput("Out");

  proto->DeclareOutParameter("X", PTYPE_INT, "0");
  proto->DeclareOutParameter("Y", PTYPE_INT, "0");
  proto->DeclareOutParameter("Position", PTYPE_2DVECTOR);

  proto->DeclareSetting("Windowed Mode", PTYPE_BOOL, "FALSE");

  proto->SetFlags(TQ_PROTOTYPE_FLAGS);
  proto->SetFunction(MousePosition);
  *out = proto;
  return 0;
}

// --- Behavior ---------------------------------------------------------------

int MousePosition(const TQBehaviorContext& context) {
  return TQRunBlock<MOUSE_POSITION_SHAPE>(context,
                                          [](auto& view) { return MousePositionSteps(view); });
}
