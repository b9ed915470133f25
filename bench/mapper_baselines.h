// The mappers' honest baselines: each mapper's own steps on the plain view
// (bench/plain_view.h), in a source of their own that is built with the
// mappers' flags (bench/CMakeLists.txt), so that block and baseline are the
// same code built the same way.
#pragma once

#include "bench/plain_view.h"
#include "blocks/joystick/joystick_mapper.h"
#include "blocks/keyboard/keyboard_mapper.h"

int JoystickMapperHonest(PlainView<JM_SHAPE>& plain);
int KeyboardMapperHonest(PlainView<KM_SHAPE>& plain);
