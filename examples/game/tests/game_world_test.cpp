// The game's rules: what a frame of the blocks does to the ship, the camera
// and the chat line.
#include "examples/game/game_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a fresh GameWorld in each test with hand-filled FrameInput values passed to Step, then
// reads the result back through Ship, Camera and the chat getters. State carries over from one
// Step to the next, so the order of steps within a test matters. Limits come from a default
// WorldTuning, but the speed, look scale and starting distance are written as numbers and must
// follow any change of those defaults.
constexpr float kSecond = 1.0f;

TEST(GameWorld, RightMovesTheShipToTheCamerasRight) {
  GameWorld world;
  const ShipState start = world.Ship();
  FrameInput input;
  input.seconds = 0.5f;
  input.right = true;
  world.Step(input);
  EXPECT_FLOAT_EQ(world.Ship().x - start.x, 10.0f) << "20 a second for half a second";
  EXPECT_FLOAT_EQ(world.Ship().z, start.z);

  // Turned a quarter to the right, the camera's right is -z.
  FrameInput turn;
  // 360 units of look at 0.25 degrees each give a yaw of 90.
  turn.lookX = 90 / 0.25f;
  world.Step(turn);
  EXPECT_FLOAT_EQ(world.Camera().yaw, 90.0f);
  world.Step(input);
  // x keeps the 10 from the first step, as the second adds only to z; the tolerance absorbs
  // rounding in the rotation.
  EXPECT_NEAR(world.Ship().x - start.x, 10.0f, 1e-4);
  EXPECT_NEAR(world.Ship().z - start.z, -10.0f, 1e-4);
}

TEST(GameWorld, TheKeysAndTheStickTogetherMoveAtOneSpeed) {
  GameWorld one, both;
  FrameInput input;
  input.seconds = 0.1f;
  input.forward = true;
  one.Step(input);
  input.hatDegrees = 0;  // the hat pushed forward as well
  both.Step(input);
  EXPECT_FLOAT_EQ(one.Ship().z, both.Ship().z);
}

TEST(GameWorld, TheArenaHoldsTheShip) {
  GameWorld world;
  FrameInput input;
  // At 20 a second this one step would cover 2000 units, so only the arena's edge can stop it.
  input.seconds = 100 * kSecond;
  input.left = true;
  world.Step(input);
  EXPECT_FLOAT_EQ(world.Ship().x, -WorldTuning{}.arena);
}

TEST(GameWorld, AJumpRisesAndLands) {
  GameWorld world;
  FrameInput input;
  input.seconds = 0.05f;
  input.jump = true;
  world.Step(input);
  EXPECT_GT(world.Ship().y, 0);
  EXPECT_EQ(world.Ship().jumps, 1);
  input.jump = true;  // in the air: no second jump
  world.Step(input);
  EXPECT_EQ(world.Ship().jumps, 1);
  input.jump = false;
  // 40 steps of 0.05 make 2 seconds of falling time; landing must put y at exactly 0, not near it.
  for (int i = 0; i < 40; ++i) world.Step(input);
  EXPECT_EQ(world.Ship().y, 0);
}

TEST(GameWorld, TheWheelZoomsAndThePitchIsHeld) {
  GameWorld world;
  FrameInput input;
  input.wheel = 2;
  world.Step(input);
  EXPECT_FLOAT_EQ(world.Camera().distance, 60 - 2 * WorldTuning{}.zoomPerNotch);
  input.wheel = -100;
  input.lookY = 10000;
  world.Step(input);
  EXPECT_FLOAT_EQ(world.Camera().distance, WorldTuning{}.maxDistance);
  EXPECT_FLOAT_EQ(world.Camera().pitch, WorldTuning{}.maxPitch);
}

TEST(GameWorld, ColourAndChat) {
  GameWorld world;
  FrameInput input;
  input.colour = 2;
  input.chatOpened = true;
  input.chatText = "";
  world.Step(input);
  EXPECT_STREQ(GameWorld::ColourName(world.Ship().colour), "blue");
  EXPECT_TRUE(world.ChatOpen());
  // chatOpened is not set again: the line opened by the previous step still takes text.
  FrameInput typed;
  typed.chatText = "hi";
  typed.colour = 7;  // no such colour: kept
  world.Step(typed);
  EXPECT_EQ(world.ChatText(), "hi");
  EXPECT_EQ(world.Ship().colour, 2);
  FrameInput sent;
  sent.chatText = "hi";
  sent.chatClosed = true;
  world.Step(sent);
  EXPECT_FALSE(world.ChatOpen());
  EXPECT_EQ(world.ChatText(), "hi");
}

}  // namespace
