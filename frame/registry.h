// The declaration registry: the declaration function of every block, in the
// order the engine receives them.
#pragma once

#include "engine/block_interface.h"

// The declaration functions in registry order, and their number.
const TQDeclarationFunction* DeclarationFunctions();
int DeclarationFunctionCount();
