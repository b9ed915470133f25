// The pieces every block shares: the scratch buffer guard, the declaration
// template, the bounded typed reader, the opening that stops a block and the
// rebuild of flag-driven outputs.
#include "blocks/block_common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host_interface.h"

// Checks the helpers that blocks share, from the scratch buffer's lifetime to bounded reads and
// the editing of outputs. The first two tests need no block instance. The others use a fixture
// that builds a fresh bare block per test, so a value written or an output removed in one test
// does not reach another. Reads are judged by how much of the caller's start value survives, and
// output edits by the list of names left behind.
TEST(ScratchBuffer, GivesTheBufferBackOnEveryWayOut) {
  LuAllocator& allocator = LuAllocator::Instance();
  const int before = allocator.ScratchBuffersOut();
  {
    ScratchBuffer name(32);
    ASSERT_NE(name.Text(), nullptr);
    EXPECT_EQ(allocator.ScratchBuffersOut(), before + 1);
  }
  EXPECT_EQ(allocator.ScratchBuffersOut(), before) << "normal exit";

  // Here the scope is left by stack unwinding, so the count can return to its old value only if
  // the guard's destructor gives the buffer back.
  EXPECT_THROW(
      {
        ScratchBuffer name(32);
        name.Text()[0] = 'x';
        throw std::runtime_error("leaves the scope");
      },
      std::runtime_error);
  EXPECT_EQ(allocator.ScratchBuffersOut(), before) << "exit by exception";
}

TEST(BlockDeclaration, GivesNullWhenTheEngineGivesNoDeclaration) {
  // The switch belongs to no object in this test, so it is turned off by hand before the check;
  // left on, it would refuse creations in later tests.
  TQSetCreationFailure(true);
  TQObjectDeclaration* declaration = CreateBlockDeclaration(
      {"Name", "Description", "Category", TQGUID{1, 2}, 0x00010000, nullptr});
  TQSetCreationFailure(false);
  EXPECT_EQ(declaration, nullptr);
}

namespace {

// A bare instance to try the helpers on: input 0 "Off", outputs "A" and "B",
// input parameter 0 a Vector, local 0 an Int.
int CreateBareBlock(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Bare");
  proto->DeclareInput("Off");
  proto->DeclareOutput("A");
  proto->DeclareOutput("B");
  proto->DeclareInParameter("Vector", PTYPE_VECTOR, "1,2,3");
  proto->DeclareLocalParameter("Int", PTYPE_INT, "7");
  *out = proto;
  return 0;
}

// Each test gets its own context, declaration and instance. The creation function must be set
// before the instance is made, since that is what gives it the pins and parameters.
class BlockHelpers : public ::testing::Test {
 protected:
  BlockHelpers() {
    declaration->SetCreationFunction(CreateBareBlock);
    behavior = ctx.CreateBehavior(declaration.get(), "bare");
  }
  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < behavior->GetOutputCount(); ++i)
      names.emplace_back(behavior->GetOutput(i)->GetName());
    return names;
  }

  TQContext ctx;
  std::unique_ptr<TQObjectDeclaration> declaration{CreateTQObjectDeclaration("Bare")};
  TQBehavior* behavior = nullptr;
};

TEST_F(BlockHelpers, ReadCopiesNoMoreThanTheTypeOfTheRead) {
  ASSERT_TRUE(behavior);
  // A 12-byte vector read as 4 bytes gives its first float and nothing more.
  EXPECT_EQ(ReadInput<float>(behavior, 0, -1.0f), 1.0f);
  // The start is all zeros, so 1, 2 and 3 can only come from the parameter.
  const LuVector3 whole = ReadInput(behavior, 0, LuVector3{});
  EXPECT_EQ(whole.x, 1.0f);
  EXPECT_EQ(whole.y, 2.0f);
  EXPECT_EQ(whole.z, 3.0f);
  EXPECT_EQ(ReadLocal<int32_t>(behavior, 0, -1), 7);
}

TEST_F(BlockHelpers, ReadOfAShorterValueReplacesOnlyTheBytesItHas) {
  // A 4-byte int read into an 8-byte value leaves the start's upper half.
  const uint64_t start = 0xAAAAAAAA'AAAAAAAAull;
  // On a little-endian machine the int's bytes 07 00 00 00 fill the low half, which makes the
  // result 0xAAAAAAAA00000007.
  const auto value = ReadLocal<uint64_t>(behavior, 0, start);
  EXPECT_EQ(value & 0xFFFFFFFFull, 7u);
  EXPECT_EQ(value >> 32, 0xAAAAAAAAu);
}

TEST_F(BlockHelpers, ReadPastTheEndGivesTheStart) {
  // The block has one local, at index 0, so 1 is just past the end and -1 lies before the start.
  EXPECT_EQ(ReadLocal<int32_t>(behavior, 1, 42), 42);
  EXPECT_EQ(ReadLocal<int32_t>(behavior, -1, 42), 42);
  EXPECT_EQ(ReadOutput<int32_t>(behavior, 0, 42), 42) << "the block has no output parameter";
  EXPECT_TRUE(ReadLocalBool(behavior, 5, true));
  EXPECT_FALSE(ReadLocalBool(behavior, 5, false));
}

TEST_F(BlockHelpers, ReadLocalBoolIsNonZero) {
  EXPECT_TRUE(ReadLocalBool(behavior, 0, false)) << "7 is TRUE";
  const int32_t zero = 0;
  behavior->SetLocalParameterValue(0, &zero);
  // The start is true, so false must come from the stored zero.
  EXPECT_FALSE(ReadLocalBool(behavior, 0, true));
}

TEST_F(BlockHelpers, ConsumeInputClearsAnActiveInputAndSaysSo) {
  EXPECT_FALSE(ConsumeInput(behavior, 0)) << "not active";
  behavior->ActivateInput(0, 1);
  EXPECT_TRUE(ConsumeInput(behavior, 0));
  EXPECT_FALSE(behavior->IsInputActive(0));
  EXPECT_FALSE(ConsumeInput(behavior, 0)) << "cleared by the first";
  EXPECT_FALSE(ConsumeInput(behavior, 3)) << "past the end";
}

TEST_F(BlockHelpers, PlaceOutputRenamesInPlaceOrAppends) {
  // Outputs 0 and 1 exist and are renamed; index 2 equals the count, so that call appends.
  PlaceOutput(behavior, 0, "First");
  PlaceOutput(behavior, 1, "Second");
  PlaceOutput(behavior, 2, "Third");
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST_F(BlockHelpers, DeleteOutputsFromKeepsOnlyWhatComesBefore) {
  DeleteOutputsFrom(behavior, 1);
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"A"}));
  DeleteOutputsFrom(behavior, 5);
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"A"})) << "nothing past the end";
  DeleteOutputsFrom(behavior, 0);
  EXPECT_TRUE(OutputNames().empty());
}

}  // namespace
