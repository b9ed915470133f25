// The pieces every block shares: the scratch buffer guard and the declaration
// template.
#include "blocks/block_common.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ScratchBuffer, GivesTheBufferBackOnEveryWayOut) {
  LuAllocator& allocator = LuAllocator::Instance();
  const int before = allocator.ScratchBuffersOut();
  {
    ScratchBuffer name(32);
    ASSERT_NE(name.Text(), nullptr);
    EXPECT_EQ(allocator.ScratchBuffersOut(), before + 1);
  }
  EXPECT_EQ(allocator.ScratchBuffersOut(), before) << "normal exit";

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
  TQSetCreationFailure(true);
  TQObjectDeclaration* declaration = CreateBlockDeclaration(
      {"Name", "Description", "Category", TQGUID{1, 2}, 0x00010000, nullptr});
  TQSetCreationFailure(false);
  EXPECT_EQ(declaration, nullptr);
}
