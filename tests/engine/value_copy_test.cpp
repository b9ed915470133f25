// Value copies through a behavior: the inline fixed-size path and the general
// path must give the same results, whichever one a call takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine_interface.h"
#include "engine/probe_block.h"

namespace {

using ValueCopies = probe::TwoProbes;

// Reads into five floats filled with 7, so bytes past the copy show.
struct Guarded {
  // These five floats take 20 bytes where a vector value takes 12, so a correct read fills f[0] to
  // f[2] and leaves f[3] and f[4] at 7.
  float f[5] = {7, 7, 7, 7, 7};
};

// Pairs a setter with its getter, so one test body can run the same size, null and index checks on
// input and output parameters.
struct Kind {
  const char* name;
  int index;
  // The last argument is the byte count, where 0 stands for the parameter's full size. The result
  // is the engine's status code.
  std::function<int(TQBehavior*, int, const void*, int)> set;
  std::function<int(TQBehavior*, int, void*)> get;
};

// The lambdas hand index, pointer and size on unchanged, so bad values such as index 5 or size -1
// reach the behavior's own checks.
const Kind kVectorKinds[] = {
    {"input", probe::VALUE,
     [](TQBehavior* x, int i, const void* d, int s) { return x->SetInputParameterValue(i, d, s); },
     [](TQBehavior* x, int i, void* d) { return x->GetInputParameterValue(i, d); }},
    {"output", probe::SEEN,
     [](TQBehavior* x, int i, const void* d, int s) { return x->SetOutputParameterValue(i, d, s); },
     [](TQBehavior* x, int i, void* d) { return x->GetOutputParameterValue(i, d); }},
};

TEST_F(ValueCopies, WritesAndReadsMoveAtMostTheDeclaredSize) {
  const float source[5] = {1, 2, 3, 4, 5};
  // The expected floats are what the parameter holds after writing 1, 2, 3 over three nines. Size
  // 4 replaces one float and gives 1, 9, 9; size 8 gives 1, 2, 9. Size 0 and the oversized 20 both
  // move the full 12 bytes, and -1 is refused with the nines intact.
  struct Case {
    int size;
    int result;
    float expected[3];
  } cases[] = {
      {0, TQ_OK, {1, 2, 3}}, {12, TQ_OK, {1, 2, 3}}, {20, TQ_OK, {1, 2, 3}},
      {4, TQ_OK, {1, 9, 9}}, {8, TQ_OK, {1, 2, 9}},  {-1, TQ_ERR_INVALID_ARGUMENT, {9, 9, 9}},
  };
  const float nines[3] = {9, 9, 9};
  for (const Kind& kind : kVectorKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + " size " + std::to_string(c.size));
      // Each case starts from nines again; otherwise a short write would show floats left by the
      // case before it.
      ASSERT_EQ(kind.set(a, kind.index, nines, 0), TQ_OK);
      EXPECT_EQ(kind.set(a, kind.index, source, c.size), c.result);
      Guarded read;
      EXPECT_EQ(kind.get(a, kind.index, read.f), TQ_OK);
      EXPECT_EQ(read.f[0], c.expected[0]);
      EXPECT_EQ(read.f[1], c.expected[1]);
      EXPECT_EQ(read.f[2], c.expected[2]);
      EXPECT_EQ(read.f[3], 7) << "a 12-byte value copies 12 bytes";
    }
    SCOPED_TRACE(kind.name);
    // Size 0 means the whole value, so a null source is an error here and not an empty write.
    EXPECT_EQ(kind.set(a, kind.index, nullptr, 0), TQ_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(kind.set(a, 5, source, 0), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(kind.set(a, -1, source, 0), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(kind.get(a, kind.index, nullptr), TQ_ERR_INVALID_ARGUMENT);
    // A read that fails on its index must leave the caller's buffer as it was.
    Guarded untouched;
    EXPECT_EQ(kind.get(a, -1, untouched.f), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(kind.get(a, 5, untouched.f), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(untouched.f[0], 7);
  }
}

TEST_F(ValueCopies, LocalIntegersTakeShortWritesInPlace) {
  // Four different bytes show which one a short write replaces: with the low byte first in memory,
  // writing 0xAA over 0x11223344 gives 0x112233AA.
  const int all = 0x11223344;
  ASSERT_EQ(a->SetLocalParameterValue(probe::RESULT, &all), TQ_OK);
  const uint8_t low = 0xAA;
  ASSERT_EQ(a->SetLocalParameterValue(probe::RESULT, &low, 1), TQ_OK);
  int64_t read = -1;  // 8 bytes: a 4-byte read leaves the upper half as it was
  ASSERT_EQ(a->GetLocalParameterValue(probe::RESULT, &read), TQ_OK);
  EXPECT_EQ(static_cast<uint32_t>(read & 0xFFFFFFFF), 0x112233AAu);
  // Starting from -1 sets all 64 bits, so the upper half is still 0xFFFFFFFF only if the read
  // stopped after four bytes.
  EXPECT_EQ(static_cast<uint32_t>(static_cast<uint64_t>(read) >> 32), 0xFFFFFFFFu);
}

TEST_F(ValueCopies, LinkedAndRetypedParametersReadTheirTrueSize) {
  const float seen[3] = {4, 5, 6};
  ASSERT_EQ(a->SetOutputParameterValue(probe::SEEN, seen), TQ_OK);
  // From here b's input takes its value from a's output: the reads below give 4 and 6 though b
  // itself was never written.
  ASSERT_EQ(ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN), TQ_OK);
  Guarded linked;
  ASSERT_EQ(b->GetInputParameterValue(probe::VALUE, linked.f), TQ_OK);
  EXPECT_EQ(linked.f[0], 4);
  EXPECT_EQ(linked.f[2], 6);
  EXPECT_EQ(linked.f[3], 7);

  // Retyped narrower than declared: only the 8 bytes it holds are read.
  a->GetOutputParameter(probe::SEEN)->SetGUID(PTYPE_2DVECTOR);
  // The output still has 6 from the earlier write, but its type now covers two floats, so the
  // third stays at the guard value.
  Guarded narrow;
  ASSERT_EQ(a->GetOutputParameterValue(probe::SEEN, narrow.f), TQ_OK);
  EXPECT_EQ(narrow.f[0], 4);
  EXPECT_EQ(narrow.f[1], 5);
  EXPECT_EQ(narrow.f[2], 7);
  // The link was made while the source was 12 bytes wide. The read must go by the size the source
  // has now, giving 8 bytes through the same link.
  Guarded throughLink;
  ASSERT_EQ(b->GetInputParameterValue(probe::VALUE, throughLink.f), TQ_OK);
  EXPECT_EQ(throughLink.f[1], 5);
  EXPECT_EQ(throughLink.f[2], 7);
}

TEST_F(ValueCopies, ObserverHearsEverySuccessfulOutputWriteOnly) {
  // Checks the index inside the callback, so a notice for a different output fails at once instead
  // of merely raising the count.
  struct Counter : TQObserver {
    int written = 0;
    void OnOutputParameterWritten(TQBehavior* /*b*/, int index) override {
      EXPECT_EQ(index, probe::SEEN);
      ++written;
    }
  } counter;
  const float value[3] = {1, 2, 3};
  ASSERT_EQ(a->SetOutputParameterValue(probe::SEEN, value), TQ_OK);  // no observer yet
  ctx.SetObserver(&counter);
  EXPECT_EQ(a->SetOutputParameterValue(probe::SEEN, value), TQ_OK);
  // A partial write of one float is a successful write too, so it counts as much as the full one
  // before it.
  EXPECT_EQ(a->SetOutputParameterValue(probe::SEEN, value, 4), TQ_OK);
  EXPECT_EQ(counter.written, 2);
  // A negative size, a null source and an index without an output each fail, and the count must
  // stay at 2 after all three.
  EXPECT_NE(a->SetOutputParameterValue(probe::SEEN, value, -1), TQ_OK);
  EXPECT_NE(a->SetOutputParameterValue(probe::SEEN, nullptr), TQ_OK);
  EXPECT_NE(a->SetOutputParameterValue(1, value), TQ_OK);
  EXPECT_EQ(counter.written, 2);
  // The counter lives on this test's stack while the context belongs to the fixture, so the
  // pointer has to be cleared before the counter goes away.
  ctx.SetObserver(nullptr);
}

// Typed calls take the inline path only when the type is the declared size;
// any other type goes the general way, still moving no more than declared.
TEST_F(ValueCopies, TypedCopiesOfAnotherSizeMoveAtMostTheDeclaredSize) {
  const LuVector3 value{1, 2, 3};
  ASSERT_EQ(a->SetInputParameterValue(probe::VALUE, &value), TQ_OK);
  // Passing the struct's own address makes this a typed call with a 20-byte type, unlike the tests
  // above that pass the float array.
  Guarded wider;
  EXPECT_EQ(a->GetInputParameterValue(probe::VALUE, &wider), TQ_OK);
  EXPECT_EQ(wider.f[2], 3);
  EXPECT_EQ(wider.f[3], 7) << "a 12-byte value copies 12 bytes into a 20-byte type";
  // Only 4, 5 and 6 fit the 12-byte parameter; the two eights are dropped, and reading back a
  // vector ends in 6.
  const Guarded source{{4, 5, 6, 8, 8}};
  EXPECT_EQ(a->SetInputParameterValue(probe::VALUE, &source), TQ_OK);
  LuVector3 read;
  EXPECT_EQ(a->GetInputParameterValue(probe::VALUE, &read), TQ_OK);
  EXPECT_EQ(read.z, 6);
  // A typed read must also refuse a bad index before it touches the destination.
  int32_t narrow = 0x5A5A;
  EXPECT_EQ(a->GetInputParameterValue(99, &narrow), TQ_ERR_INVALID_INDEX);
  EXPECT_EQ(narrow, 0x5A5A);
}

// Bounded reads copy the value's own bytes, up to the capacity, through a
// link for a linked input; past the end they copy nothing.
TEST_F(ValueCopies, BoundedReadsStopAtTheCapacityAndFollowLinks) {
  const LuVector3 own{1, 2, 3};
  ASSERT_EQ(b->SetInputParameterValue(probe::VALUE, &own), TQ_OK);
  float first = 0;
  // These reads return the number of bytes copied, not a status: capacity 4 yields 4, while
  // capacity 20 on a 12-byte value yields 12.
  EXPECT_EQ(b->ReadInputParameterBytes(probe::VALUE, &first, 4), 4);
  EXPECT_EQ(first, 1);
  Guarded all;
  EXPECT_EQ(b->ReadInputParameterBytes(probe::VALUE, all.f, 20), 12) << "the value's own size";
  EXPECT_EQ(all.f[3], 7);
  // These numbers differ from b's own 1, 2, 3, so the reads below show whether the link or the
  // stored value was used.
  const LuVector3 seen{7.5f, 8.5f, 9.5f};
  ASSERT_EQ(a->SetOutputParameterValue(probe::SEEN, &seen), TQ_OK);
  ASSERT_EQ(ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN), TQ_OK);
  EXPECT_EQ(b->ReadInputParameterBytes(probe::VALUE, &first, 4), 4);
  EXPECT_EQ(first, 7.5f) << "through the link";
  LuVector3 linked;
  EXPECT_EQ(b->GetInputParameterValue(probe::VALUE, &linked), TQ_OK);
  EXPECT_EQ(linked.y, 8.5f);
  first = -1;
  // With a bad index the count is 0, and the -1 set just before must survive.
  EXPECT_EQ(b->ReadInputParameterBytes(5, &first, 4), 0);
  EXPECT_EQ(b->ReadLocalParameterBytes(-1, &first, 4), 0);
  EXPECT_EQ(first, -1);
}

}  // namespace
