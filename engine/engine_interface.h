// The whole engine interface: what blocks include (block_interface.h) and what
// hosts include beside it (host_interface.h). Kept so that code written
// against the one header goes on building; new code includes the header of
// its side.
#pragma once

#include "engine/block_interface.h"
#include "engine/host_interface.h"
