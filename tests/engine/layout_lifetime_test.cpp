// How long layouts live: an edit lands on the layout of the same items when
// the context already has one (the prototype's own among them), and a layout
// no instance uses any more is freed, so that the layouts a context holds
// follow what its live instances hold, however many edits they went through.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/mouse/mouse_waiter.h"
#include "engine/engine_interface.h"
#include "engine/engine_internal.h"
#include "engine/probe_block.h"
#include "support/block_harness.h"
#include "support/case_table.h"

namespace {

using A = TQEngineAccess;

constexpr const char* kAllOutputs =
    "Move,Left Button Down,Left Button Up,Right Button Down,Right Button Up,"
    "Middle Button Down,Middle Button Up,Roll Received";

// A Mouse Waiter's "Outputs" edited between all eight events and "Move" alone
// (seven outputs deleted, then appended again) keeps the layouts of the two
// settings, whatever the number of edits; a second instance making the edit
// once lands on the layout the first came back to.
TEST(LayoutLifetime, SettingsToggledBackAndForthKeepTheLayoutsOfTheTwoSettings) {
  BlockHarness h(CreateMouseWaiterDeclaration);
  h.EditSetting(MW_LOCAL_OUTPUTS, "Move");
  h.EditSetting(MW_LOCAL_OUTPUTS, kAllOutputs);
  const size_t settled = A::LayoutCount(h.ctx);
  const std::vector<std::string> names = h.OutputNames();
  for (int edit = 0; edit < 100; ++edit) {
    h.EditSetting(MW_LOCAL_OUTPUTS, "Move");
    h.EditSetting(MW_LOCAL_OUTPUTS, kAllOutputs);
  }
  EXPECT_EQ(A::LayoutCount(h.ctx), settled);
  EXPECT_EQ(h.OutputNames(), names);

  h.EditSetting(MW_LOCAL_OUTPUTS, "Move");
  TQBehavior* other = h.ctx.CreateBehavior(h.declaration.get());
  const auto move = h.Local<uint32_t>(MW_LOCAL_OUTPUTS);
  other->SetLocalParameterValue(MW_LOCAL_OUTPUTS, &move);
  other->CallCallback(CB_SETTINGS_EDITED);
  EXPECT_EQ(A::Layout(*other), A::Layout(*h.behavior));
}

// Two probes, A edited and B left on its prototype's layout or edited too.
class LayoutSharing : public probe::TwoProbes {
 protected:
  size_t Layouts() { return A::LayoutCount(ctx); }
};

// Two ways to items of one kind: A's edits, and B's (none leaves B on the
// prototype's layout).
struct SharingCase {
  const char* name;
  std::function<void(TQBehavior*, TQBehavior*)> a;  // the instance edited, the other one
  std::function<void(TQBehavior*)> b;
};

void PrintTo(const SharingCase& c, std::ostream* os) { *os << c.name; }

class SameItems : public LayoutSharing, public testing::WithParamInterface<SharingCase> {};

const SharingCase kSharingCases[] = {
    {"OutputRenamedAndBack",
     [](TQBehavior* a, TQBehavior*) {
       a->RenameOutput(probe::OUT, "Renamed");
       a->RenameOutput(probe::OUT, "Out");
     },
     nullptr},
    {"OutputDeletedAndAppended",
     [](TQBehavior* a, TQBehavior*) {
       a->DeleteOutput(probe::OTHER);
       a->AppendOutput("Other");
     },
     nullptr},
    {"InputParameterRetypedAndBack",
     [](TQBehavior* a, TQBehavior*) {
       a->GetInputParameter(probe::VALUE)->SetGUID(PTYPE_FLOAT);
       a->GetInputParameter(probe::VALUE)->SetGUID(PTYPE_VECTOR);
     },
     nullptr},
    {"InputParameterLinkedAndUnlinked",
     [](TQBehavior* a, TQBehavior* other) {
       a->GetInputParameter(probe::VALUE)->SetDirectSource(other->GetOutputParameter(probe::SEEN));
       a->GetInputParameter(probe::VALUE)->SetDirectSource(nullptr);
     },
     nullptr},
    {"SettingDestroyedAndMadeAgain",
     [](TQBehavior* a, TQBehavior*) {
       TQDestroyObject(a->GetLocalParameter(probe::FLAG));
       a->CreateLocalParameter("Flag", PTYPE_BOOL, true);
     },
     nullptr},
    {"OutputAppendedThenRenamedAsOneAppendedNamed",
     [](TQBehavior* a, TQBehavior*) {
       a->AppendOutput("First");
       a->RenameOutput(2, "Extra");
     },
     [](TQBehavior* b) { b->AppendOutput("Extra"); }},
};

TEST_P(SameItems, ShareOneLayoutAndTheOneLeftIsFreed) {
  const SharingCase& c = GetParam();
  const size_t before = Layouts();
  if (c.b) c.b(b);
  c.a(a, b);
  EXPECT_EQ(A::Layout(*a), A::Layout(*b));
  EXPECT_EQ(Layouts(), before + (c.b ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Edits, SameItems, testing::ValuesIn(kSharingCases), CaseName());

// Renaming one output to a new name each time leaves one layout beside the
// prototype's: each one left is freed. The pin object, its links and its
// flags go along.
TEST_F(LayoutSharing, RenamingToNewNamesKeepsOneLayout) {
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  TQBehaviorIO* out = a->GetOutput(probe::OUT);
  a->ActivateOutput(probe::OUT);
  const size_t before = Layouts();
  for (int i = 0; i < 1000; ++i) a->RenameOutput(probe::OUT, ("Name " + std::to_string(i)).c_str());
  EXPECT_EQ(Layouts(), before + 1);
  EXPECT_EQ(a->GetOutput(probe::OUT), out);
  EXPECT_STREQ(out->GetName(), "Name 999");
  EXPECT_TRUE(a->IsOutputActive(probe::OUT));
  ASSERT_EQ(out->GetLinks().size(), 1u);
  EXPECT_EQ(out->GetLinks()[0], b->GetInput(probe::IN));
}

// An edit back to the prototype's items lands on its layout with the values,
// the pins' flags, the links and the objects the instance held.
TEST_F(LayoutSharing, AnEditBackLandsOnThePrototypesLayoutWithWhatTheInstanceHeld) {
  const LuVector3 value{4, 5, 6};
  a->SetInputParameterValue(probe::VALUE, &value);
  a->GetLocalParameter(probe::TEXT)->SetValue("kept", 5);
  a->ActivateInput(probe::OFF);
  ASSERT_EQ(ctx.LinkPins(a, probe::OTHER, b, probe::IN), TQ_OK);
  ASSERT_EQ(ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN), TQ_OK);
  TQBehaviorIO* other = a->GetOutput(probe::OTHER);
  TQParameterOut* seen = a->GetOutputParameter(probe::SEEN);
  const size_t before = Layouts();

  a->RenameOutput(probe::OUT, "Renamed");
  a->RenameOutput(probe::OUT, "Out");
  EXPECT_EQ(A::Layout(*a), A::Layout(*ctx.CreateBehavior(declaration.get())));
  EXPECT_EQ(Layouts(), before);
  LuVector3 read{};
  a->GetInputParameterValue(probe::VALUE, &read);
  EXPECT_EQ(read.x, 4);
  EXPECT_EQ(read.z, 6);
  EXPECT_STREQ(static_cast<const char*>(a->GetLocalParameterReadDataPtr(probe::TEXT)), "kept");
  EXPECT_TRUE(a->IsInputActive(probe::OFF));
  EXPECT_EQ(a->GetOutput(probe::OTHER), other);
  ASSERT_EQ(other->GetLinks().size(), 1u);
  EXPECT_EQ(other->GetLinks()[0], b->GetInput(probe::IN));
  EXPECT_EQ(a->GetOutputParameter(probe::SEEN), seen);
  EXPECT_EQ(b->GetInputParameter(probe::VALUE)->GetDirectSource(), seen);
}

// A derived layout goes with the last instance on it: the one that edits
// back, or the one destroyed.
TEST_F(LayoutSharing, TheLastInstanceToLeaveALayoutFreesIt) {
  const size_t before = Layouts();
  a->RenameOutput(probe::OUT, "Renamed");
  b->RenameOutput(probe::OUT, "Renamed");
  EXPECT_EQ(A::Layout(*a), A::Layout(*b));
  EXPECT_EQ(Layouts(), before + 1);
  a->RenameOutput(probe::OUT, "Out");
  EXPECT_EQ(Layouts(), before + 1);
  ctx.DestroyObject(b);
  EXPECT_EQ(Layouts(), before);
}

// Instances each given a name of their own from the same layout: one layout
// each, going with its instance whatever the order, and an edit back to a
// name another instance holds lands on that instance's layout.
TEST_F(LayoutSharing, EachInstancesOwnLayoutGoesWithIt) {
  const size_t before = Layouts();
  std::vector<TQBehavior*> named;
  for (int i = 0; i < 20; ++i) {
    named.push_back(ctx.CreateBehavior(declaration.get()));
    named.back()->RenameOutput(probe::OUT, ("Own " + std::to_string(i)).c_str());
  }
  EXPECT_EQ(Layouts(), before + 20);
  named[3]->RenameOutput(probe::OUT, "Own 12");
  EXPECT_EQ(A::Layout(*named[3]), A::Layout(*named[12]));
  EXPECT_EQ(Layouts(), before + 19);
  for (size_t i = 0; i < named.size(); i += 2) ctx.DestroyObject(named[i]);
  EXPECT_EQ(Layouts(), before + 10);  // the odd ones', 3 on the one 12 had
  for (size_t i = 1; i < named.size(); i += 2) ctx.DestroyObject(named[i]);
  EXPECT_EQ(Layouts(), before);
}

// An observer that edits the instance whose outputs the frame is carrying
// along frees the layout the instance had while the engine is at its output.
class EditingObserver : public TQObserver {
 public:
  TQBehavior* edited = nullptr;
  int edits = 0;
  void OnInputActivated(TQBehavior* /*b*/, int /*input*/, bool byLink) override {
    if (byLink) edited->RenameOutput(probe::OTHER, ("Edited " + std::to_string(edits++)).c_str());
  }
};

TEST_F(LayoutSharing, AnObserverMayEditAnInstanceWhoseOutputsAreCarriedAlong) {
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  probe::Set(a, probe::FIRE, probe::OUT);
  a->RenameOutput(probe::OTHER, "Start");  // on a layout of its own, freed by the first edit
  EditingObserver observer;
  observer.edited = a;
  ctx.SetObserver(&observer);
  const size_t before = Layouts();
  for (int frame = 0; frame < 3; ++frame) {
    a->ActivateInput(probe::IN);
    ctx.RunFrame(16);
  }
  ctx.SetObserver(nullptr);
  EXPECT_EQ(observer.edits, 3);
  EXPECT_EQ(Layouts(), before);
  EXPECT_EQ(probe::Calls(b), 2);
}

}  // namespace
