// Where the scene draws its HUD and in which colours its ship (scene.h):
// plain numbers, shared with the tests that look at the game's pictures.
#include "examples/game/scene.h"

HudLayout GameHudLayout(int width, int height) {
  return HudLayout{{0, 0, width, 30}, {0, 30, width, 44}, {0, height - 22, width, height}};
}

ShipRgb ShipColour(int colour) {
  switch (colour) {
    case 1:
      return {40, 220, 60};
    case 2:
      return {40, 90, 255};
    default:
      return {235, 40, 40};
  }
}
