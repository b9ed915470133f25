// The mappers' own steps on plain data, built as the mappers are
// (bench/mapper_baselines.h).
#include "bench/mapper_baselines.h"

int JoystickMapperHonest(PlainView<JM_SHAPE>& plain) { return JoystickMapperSteps(plain); }

int KeyboardMapperHonest(PlainView<KM_SHAPE>& plain) { return KeyboardMapperSteps(plain); }
