// What plug-ins and hosts built against the 1.0.0 headers compiled into
// themselves: hosts make contexts and instances of these sizes, and the
// inline calls of plug-ins read these records field by field. Growing one
// breaks every binary built before; the exported functions are checked by
// the sdk.engine_symbols_of_1_0_0 test. The sizes are those of x86-64.
#include <gtest/gtest.h>

#include "engine/engine_interface.h"

namespace {

TEST(BinaryLayout, RecordsBuiltIntoEarlierBinariesKeepTheirSizes) {
  if (sizeof(void*) != 8) GTEST_SKIP() << "the sizes recorded are those of 64-bit builds";
  EXPECT_EQ(sizeof(TQContext), 88u) << "hosts make contexts";
  EXPECT_EQ(sizeof(TQBehavior), 120u) << "hosts make instances";
  EXPECT_EQ(sizeof(TQObject), 40u);
  EXPECT_EQ(sizeof(TQValueAccess), 8u) << "read by the inline value copies";
  EXPECT_EQ(sizeof(TQMessage), 32u);
}

}  // namespace
