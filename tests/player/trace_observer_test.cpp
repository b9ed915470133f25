// The trace shows a write when it leaves a value the trace has not shown for
// that parameter. It keeps each instance's parameters and output names by
// index between the changes of the context's layouts; across them, a
// parameter taken out and another put in its place (same name, index, type
// and value) is another parameter, shown anew, a retyped one is shown in its
// new type, a renamed output shows its new name, and an edit of another
// instance changes nothing shown.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/probe_block.h"
#include "player/output/trace.h"

namespace {

class TracedProbe : public probe::TwoProbes {
 protected:
  TracedProbe() : writer(out, TraceFormat::Text), observer(ctx, writer) {
    ctx.SetObserver(&observer);
  }
  ~TracedProbe() override { ctx.SetObserver(nullptr); }

  // The lines of one event of a frame in which A runs (it copies "Value" to
  // "Seen" and fires the output its "Fire" names), from the event on.
  std::string Shown(const std::string& event) {
    out.str("");
    a->ActivateInput(probe::IN);
    ctx.RunFrame(16.0f);
    writer.Flush();
    std::istringstream lines(out.str());
    std::string shown;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(" " + event + " ");
      if (at != std::string::npos) shown += line.substr(at + 1) + "\n";
    }
    return shown;
  }
  std::string Wrote() { return Shown("wrote"); }

  std::ostringstream out;
  TraceWriter writer;
  TraceObserver observer;
};

TEST_F(TracedProbe, AWriteIsShownWhenItsParameterHasNotShownItsValue) {
  const std::string first = Wrote();
  EXPECT_EQ(first, "wrote \"Seen\" = 1,2,3\n");
  EXPECT_EQ(Wrote(), "") << "the same value again";

  const uint32_t changes = ctx.GetLayoutChanges();
  ASSERT_EQ(TQDestroyObject(b->RemoveOutputParameter(probe::SEEN)), TQ_OK);
  EXPECT_NE(ctx.GetLayoutChanges(), changes);
  EXPECT_EQ(Wrote(), "") << "another instance edited";

  ASSERT_EQ(TQDestroyObject(a->RemoveOutputParameter(probe::SEEN)), TQ_OK);
  ASSERT_NE(a->CreateOutputParameter("Seen", PTYPE_VECTOR), nullptr);
  EXPECT_EQ(Wrote(), first) << "another parameter in its place";
  EXPECT_EQ(Wrote(), "");

  a->GetOutputParameter(probe::SEEN)->SetGUID(PTYPE_2DVECTOR);
  EXPECT_EQ(Wrote(), "wrote \"Seen\" = 1,2\n") << "retyped";
  EXPECT_EQ(Wrote(), "");

  // An instance made where a destroyed one was is another instance.
  ASSERT_EQ(TQDestroyObject(a), TQ_OK);
  a = ctx.CreateBehavior(declaration.get(), "A");
  EXPECT_EQ(Wrote(), first);
}

// An output shows the name it has when it fires.
TEST_F(TracedProbe, AFiredOutputShowsItsNameOfTheMoment) {
  probe::Set(a, probe::FIRE, probe::OTHER);
  EXPECT_EQ(Shown("fired"), "fired \"Other\"\n");
  EXPECT_EQ(Shown("fired"), "fired \"Other\"\n");
  a->RenameOutput(probe::OTHER, "Renamed");
  EXPECT_EQ(Shown("fired"), "fired \"Renamed\"\n");
  ASSERT_EQ(TQDestroyObject(a->GetOutput(probe::OUT)), TQ_OK);
  probe::Set(a, probe::FIRE, 0);
  EXPECT_EQ(Shown("fired"), "fired \"Renamed\"\n") << "now output 0";
}

}  // namespace
