// Frames: scheduling, results, exceptions, pin links, messages, console and
// what the observer hears, driven through Probe instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devices/scripted/scripted_device.h"
#include "engine/block_storage.h"
#include "engine/engine_interface.h"
#include "engine/engine_internal.h"
#include "engine/input_manager.h"
#include "engine/probe_block.h"

namespace {

// Writes what the observer hears as short lines, in order.
class Recorder : public TQObserver {
 public:
  std::vector<std::string> events;

  void OnFrameStart(int frame) override { Add("start " + std::to_string(frame)); }
  void OnInputActivated(TQBehavior* b, int input, bool byLink) override {
    Add("input " + Name(b) + " " + std::to_string(input) + (byLink ? " link" : " host"));
  }
  void OnOutputFired(TQBehavior* b, int output) override {
    Add("fired " + Name(b) + " " + std::to_string(output));
  }
  void OnOutputParameterWritten(TQBehavior* b, int index) override {
    Add("written " + Name(b) + " " + std::to_string(index));
  }
  void OnMessage(const TQMessage& m) override { Add("message " + std::to_string(m.type)); }
  void OnConsoleLine(const TQConsoleLine& line) override { Add("console " + line.text); }
  void OnResult(TQBehavior* b, int result) override {
    Add("result " + Name(b) + " " + std::to_string(result));
  }
  void OnException(TQBehavior* b, const char* what) override {
    Add("exception " + Name(b) + " " + what);
  }
  void OnFrameEnd(int frame) override { Add("end " + std::to_string(frame)); }

  // The events of kind (the first word), in order.
  std::vector<std::string> Only(const std::string& kind) const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(e);
    }
    return out;
  }

 private:
  void Add(std::string e) { events.push_back(std::move(e)); }
  static std::string Name(TQBehavior* b) { return b && b->GetName() ? b->GetName() : "?"; }
};

class Frames : public ::testing::Test {
 protected:
  Frames() : declaration(probe::Declare()) { ctx.SetObserver(&recorder); }
  ~Frames() override { ctx.SetObserver(nullptr); }

  TQBehavior* Make(const char* name) {
    TQBehavior* b = ctx.CreateBehavior(declaration.get(), name);
    EXPECT_NE(b, nullptr);
    return b;
  }
  // Runs a frame and gives what the observer heard during it.
  const std::vector<std::string>& Step() {
    recorder.events.clear();
    ctx.RunFrame(16.0f);
    return recorder.events;
  }

  std::unique_ptr<TQObjectDeclaration> declaration;
  TQContext ctx;
  Recorder recorder;
};

TEST_F(Frames, AnInstanceRunsOnlyOnceAnInputIsActivated) {
  TQBehavior* a = Make("A");
  Step();
  Step();
  EXPECT_EQ(probe::Calls(a), 0);
  a->ActivateInput(probe::IN);
  Step();
  EXPECT_EQ(probe::Calls(a), 1);
}

TEST_F(Frames, AgainRunsNextFrameAndDoneStopsUntilAnInputIsActivated) {
  TQBehavior* a = Make("A");
  probe::Set(a, probe::RESULT, BR_AGAIN);
  a->ActivateInput(probe::IN);
  Step();
  Step();
  Step();
  EXPECT_EQ(probe::Calls(a), 3);  // "In" was cleared in the first call; BR_AGAIN kept it going
  EXPECT_TRUE(a->IsScheduled());

  probe::Set(a, probe::RESULT, BR_DONE);
  Step();  // called, returns BR_DONE
  Step();
  Step();
  EXPECT_EQ(probe::Calls(a), 4);
  EXPECT_FALSE(a->IsScheduled());

  a->ActivateInput(probe::OFF);
  Step();
  EXPECT_EQ(probe::Calls(a), 5);
}

TEST_F(Frames, ErrorResultsAreReportedEachFrameAndStayScheduled) {
  TQBehavior* a = Make("A");
  probe::Set(a, probe::RESULT, BR_OWNER_ERROR);
  a->ActivateInput(probe::IN);
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(recorder.Only("result").size(), 0u);
    Step();
    EXPECT_EQ(recorder.Only("result"), std::vector<std::string>{"result A 40964"});
    EXPECT_EQ(a->GetLastResult(), BR_OWNER_ERROR);
    recorder.events.clear();
  }
  EXPECT_EQ(probe::Calls(a), 3);
}

TEST_F(Frames, AnExceptionIsCaughtReportedWithItsTextAndCountsAsAnError) {
  struct Case {
    int kind;
    const char* what;
  };
  for (const Case& c : {Case{1, "boom"}, Case{2, "unknown exception"}}) {
    SCOPED_TRACE(c.what);
    TQBehavior* a = Make("Thrower");
    TQBehavior* after = Make("After");
    probe::Set(a, probe::THROW, c.kind);
    a->ActivateInput(probe::IN);
    after->ActivateInput(probe::IN);
    const auto& events = Step();
    std::string what = c.what;
    EXPECT_EQ(recorder.Only("exception"), std::vector<std::string>{"exception Thrower " + what});
    EXPECT_EQ(recorder.Only("console"),
              std::vector<std::string>{"console Thrower: exception: " + what});
    EXPECT_EQ(recorder.Only("result")[0], "result Thrower 40960");
    EXPECT_EQ(probe::Calls(after), 1) << "the frame goes on after the exception";
    EXPECT_EQ(events.back(), "end " + std::to_string(ctx.GetFrameNumber()));
    EXPECT_EQ(ctx.GetConsole().back().behaviorId, a->GetID());

    Step();  // an error result keeps it scheduled: it throws again
    EXPECT_EQ(recorder.Only("exception").size(), 1u);
    ctx.DestroyObject(a);
    ctx.DestroyObject(after);
  }
}

TEST_F(Frames, ObserverHearsAFrameInOrder) {
  TQBehavior* a = Make("A");
  probe::Set(a, probe::FIRE, probe::OUT);
  a->ActivateInput(probe::IN);
  std::vector<std::string> expected = {"start 1", "written A 0", "result A 0", "fired A 0",
                                       "end 1"};
  EXPECT_EQ(Step(), expected);
  EXPECT_FALSE(a->IsOutputActive(probe::OUT)) << "outputs are cleared at the end of the frame";
}

TEST_F(Frames, HostActivationIsReportedOnceAndOnlyOutsideCalls) {
  TQBehavior* a = Make("A");
  recorder.events.clear();
  a->ActivateInput(probe::IN);
  a->ActivateInput(probe::IN);  // already active: nothing new
  EXPECT_EQ(recorder.Only("input"), std::vector<std::string>{"input A 0 host"});
  EXPECT_EQ(a->ActivateInput(7), TQ_ERR_INVALID_INDEX);
  Step();
  EXPECT_TRUE(recorder.Only("input").empty()) << "the block clearing its input is not reported";
}

TEST_F(Frames, ActiveOutputActivatesLinkedInputsForTheNextFrame) {
  TQBehavior* b = Make("B");  // made first, so it would run first in a frame
  TQBehavior* a = Make("A");
  ASSERT_EQ(ctx.LinkPins(a, probe::OUT, b, probe::IN), TQ_OK);
  ASSERT_EQ(ctx.LinkPins(a, probe::OUT, b, probe::OFF), TQ_OK);
  probe::Set(a, probe::FIRE, probe::OUT);
  a->ActivateInput(probe::IN);

  Step();
  EXPECT_EQ(recorder.Only("input"), (std::vector<std::string>{"input B 0 link", "input B 1 link"}));
  EXPECT_EQ(probe::Calls(b), 0);
  EXPECT_TRUE(b->IsInputActive(probe::IN));
  Step();
  EXPECT_EQ(probe::Calls(b), 1);
  Step();
  EXPECT_EQ(probe::Calls(b), 1) << "an input left active is no new activation";
  b->ActivateInput(probe::IN);
  Step();
  EXPECT_EQ(probe::Calls(b), 2) << "activating an input that is already active runs it again";
}

TEST_F(Frames, AnOutputThatFiredAndMovedStillActivatesItsLinks) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ASSERT_EQ(ctx.LinkPins(a, probe::OTHER, b, probe::IN), TQ_OK);
  a->ActivateOutput(probe::OTHER);                // fired by the host, before a frame
  ASSERT_EQ(a->DeleteOutput(probe::OUT), TQ_OK);  // "Other" moves to index 0
  Step();
  EXPECT_EQ(recorder.Only("input"), (std::vector<std::string>{"input B 0 link"}));
  EXPECT_FALSE(a->IsOutputActive(0)) << "carried along and cleared";
  Step();
  EXPECT_EQ(probe::Calls(b), 1);
}

TEST_F(Frames, OutputsSetActiveThroughTheirFlagsAreCarriedAlong) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ASSERT_EQ(ctx.LinkPins(a, probe::OUT, b, probe::IN), TQ_OK);
  a->GetOutput(probe::OUT)->ModifyObjectFlags(TQ_PIN_ACTIVE, 0);
  Step();
  EXPECT_EQ(recorder.Only("input"), (std::vector<std::string>{"input B 0 link"}));
  EXPECT_FALSE(a->IsOutputActive(probe::OUT));
}

// Destroying most instances one by one leaves holes that a later frame
// closes; the ones left still run in creation order, scheduled or activated.
TEST_F(Frames, InstancesLeftAfterManyAreDestroyedRunInCreationOrder) {
  std::vector<TQBehavior*> made;
  for (int i = 0; i < 300; ++i) made.push_back(Make(("I" + std::to_string(i)).c_str()));
  std::vector<TQBehavior*> kept;
  for (int i = 0; i < 300; ++i) {
    if (i % 10 == 3) {
      kept.push_back(made[static_cast<size_t>(i)]);
    } else {
      ASSERT_EQ(ctx.DestroyObject(made[static_cast<size_t>(i)]), TQ_OK);
    }
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    probe::Set(kept[i], probe::RESULT, i % 2 ? BR_AGAIN : BR_DONE);
    kept[i]->ActivateInput(probe::IN);
  }
  Step();
  std::vector<std::string> expected;
  for (size_t i = 0; i < kept.size(); ++i)
    expected.push_back(std::string("result ") + kept[i]->GetName() + (i % 2 ? " 1" : " 0"));
  EXPECT_EQ(recorder.Only("result"), expected);
  EXPECT_EQ(ctx.GetBehaviors(), kept);
  Step();
  expected.clear();
  for (size_t i = 1; i < kept.size(); i += 2)
    expected.push_back(std::string("result ") + kept[i]->GetName() + " 1");
  EXPECT_EQ(recorder.Only("result"), expected) << "only those that asked to run again";
}

// A frame with no observer carries outputs along from what it remembers of
// the links; one with an observer reads the pins themselves. The same script
// of edits between frames (links made and undone, pins deleted and
// renumbered, a target destroyed, slots moved when many instances go) runs in
// both, and after every frame every instance must have run as often and be
// left with the same pins active.
class LinksWithoutObserver : public ::testing::Test {
 protected:
  struct World {
    explicit World(const TQObjectDeclaration* declaration, TQObserver* observer) {
      if (observer) ctx.SetObserver(observer);
      auto make = [&](int count) {
        std::vector<TQBehavior*> made;
        for (int i = 0; i < count; ++i)
          made.push_back(ctx.CreateBehavior(const_cast<TQObjectDeclaration*>(declaration)));
        return made;
      };
      probes = make(4);
      fillers = make(200);  // destroyed later, so the probes after them move
      for (TQBehavior* b : make(4)) probes.push_back(b);
      for (TQBehavior* b : probes) probe::Set(b, probe::FIRE, probe::OUT);
    }
    ~World() { ctx.SetObserver(nullptr); }

    // Instance by instance: calls, then "In", "Off", "Out", "Other" active.
    std::vector<std::vector<int>> State() {
      std::vector<std::vector<int>> state;
      for (TQBehavior* b : probes) {
        if (!b) {
          state.emplace_back();
          continue;
        }
        std::vector<int> row{probe::Calls(b)};
        for (int i = 0; i < b->GetInputCount(); ++i) row.push_back(b->IsInputActive(i));
        for (int o = 0; o < b->GetOutputCount(); ++o) row.push_back(b->IsOutputActive(o));
        state.push_back(row);
      }
      return state;
    }

    TQContext ctx;
    std::vector<TQBehavior*> probes, fillers;
  };

  LinksWithoutObserver()
      : declaration(probe::Declare()),
        seen(declaration.get(), &recorder),
        unseen(declaration.get(), nullptr) {}

  std::unique_ptr<TQObjectDeclaration> declaration;
  Recorder recorder;
  World seen, unseen;
};

TEST_F(LinksWithoutObserver, FollowEveryEditOfTheLinks) {
  using Edit = void (*)(World&);
  const std::vector<std::pair<const char*, Edit>> script = {
      {"a loop, a chain and a fork",
       [](World& w) {
         auto l = [&w](int from, int output, int to, int input) {
           w.ctx.LinkPins(w.probes[static_cast<size_t>(from)], output,
                          w.probes[static_cast<size_t>(to)], input);
         };
         l(0, probe::OUT, 0, probe::IN);
         l(0, probe::OUT, 1, probe::IN);
         l(1, probe::OUT, 2, probe::OFF);
         l(1, probe::OUT, 5, probe::IN);
         l(2, probe::OUT, 3, probe::IN);
         l(5, probe::OUT, 6, probe::IN);
         w.probes[0]->ActivateInput(probe::IN);
       }},
      {"a link undone",
       [](World& w) {
         w.probes[0]->GetOutput(probe::OUT)->Unlink(w.probes[1]->GetInput(probe::IN));
       }},
      {"links made",
       [](World& w) {
         w.ctx.LinkPins(w.probes[0], probe::OUT, w.probes[4], probe::IN);
         w.ctx.LinkPins(w.probes[4], probe::OUT, w.probes[1], probe::IN);
       }},
      {"an input deleted, the one after it renumbered",
       [](World& w) { ASSERT_EQ(w.probes[2]->DeleteInput(probe::IN), TQ_OK); }},
      {"an output deleted, the one after it renumbered and firing",
       [](World& w) {
         w.ctx.LinkPins(w.probes[1], probe::OTHER, w.probes[7], probe::IN);
         ASSERT_EQ(w.probes[1]->DeleteOutput(probe::OUT), TQ_OK);
         probe::Set(w.probes[1], probe::FIRE, 0);
       }},
      {"a target destroyed",
       [](World& w) {
         ASSERT_EQ(w.ctx.DestroyObject(w.probes[7]), TQ_OK);
         w.probes[7] = nullptr;
       }},
      {"the instances in between destroyed, so the last ones move",
       [](World& w) {
         for (TQBehavior* b : w.fillers) ASSERT_EQ(w.ctx.DestroyObject(b), TQ_OK);
       }},
      {"a moved instance linked again",
       [](World& w) { w.ctx.LinkPins(w.probes[6], probe::OUT, w.probes[3], probe::OFF); }},
  };
  for (const auto& [what, edit] : script) {
    edit(seen);
    edit(unseen);
    for (int frame = 0; frame < 3; ++frame) {
      seen.ctx.RunFrame(16.0f);
      unseen.ctx.RunFrame(16.0f);
      ASSERT_EQ(unseen.State(), seen.State()) << "after " << what << ", frame " << frame;
    }
  }
  EXPECT_GT(probe::Calls(unseen.probes[6]), 3) << "the chain reached its end";
}

TEST_F(Frames, LinkingChecksIndicesAndLinksOnce) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  EXPECT_EQ(ctx.LinkPins(a, 2, b, 0), TQ_ERR_INVALID_INDEX);
  EXPECT_EQ(ctx.LinkPins(a, 0, b, -1), TQ_ERR_INVALID_INDEX);
  EXPECT_EQ(ctx.LinkPins(nullptr, 0, b, 0), TQ_ERR_INVALID_ARGUMENT);
  ASSERT_EQ(ctx.LinkPins(a, 0, b, 0), TQ_OK);
  ASSERT_EQ(ctx.LinkPins(a, 0, b, 0), TQ_OK);
  EXPECT_EQ(a->GetOutput(0)->GetLinks().size(), 1u);
  a->GetOutput(0)->LinkTo(a->GetOutput(1));  // output to output: no link
  EXPECT_EQ(a->GetOutput(0)->GetLinks().size(), 1u);
}

TEST_F(Frames, RenamingAnOutputKeepsItsLinks) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  a->GetOutput(probe::OUT)->SetName("Renamed");
  probe::Set(a, probe::FIRE, probe::OUT);
  a->ActivateInput(probe::IN);
  Step();
  EXPECT_STREQ(a->GetOutput(probe::OUT)->GetName(), "Renamed");
  EXPECT_EQ(recorder.Only("input"), std::vector<std::string>{"input B 0 link"});
}

TEST_F(Frames, DeletingAPinDropsItsLinksBothWays) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  ctx.LinkPins(a, probe::OTHER, b, probe::OFF);

  ASSERT_EQ(b->DeleteInput(probe::IN), TQ_OK);
  EXPECT_TRUE(a->GetOutput(probe::OUT)->GetLinks().empty());
  ASSERT_EQ(a->DeleteOutput(probe::OTHER), TQ_OK);
  EXPECT_TRUE(b->GetInput(0)->GetLinkedFrom().empty());  // "Off", now at 0
  EXPECT_EQ(a->DeleteOutput(5), TQ_ERR_INVALID_INDEX);

  // Firing the output whose input is gone activates nothing.
  probe::Set(a, probe::FIRE, probe::OUT);
  a->ActivateInput(probe::IN);
  Step();
  EXPECT_TRUE(recorder.Only("input").empty());
}

TEST_F(Frames, DestroyingAnInstanceDropsLinksToIt) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN);
  ASSERT_EQ(ctx.DestroyObject(b), TQ_OK);
  EXPECT_TRUE(a->GetOutput(probe::OUT)->GetLinks().empty());
  EXPECT_TRUE(TQEngineAccess::Dependents(*a->GetOutputParameter(probe::SEEN)).empty());
  EXPECT_EQ(ctx.GetBehaviors(), std::vector<TQBehavior*>{a});
  probe::Set(a, probe::FIRE, probe::OUT);
  a->ActivateInput(probe::IN);
  Step();
}

// An instance is made in one block with its storage; deleting it is still
// a destroy, whichever way the caller takes.
TEST_F(Frames, DeletingAnInstanceIsADestroy) {
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  ctx.LinkPins(a, probe::OUT, b, probe::IN);
  delete b;
  EXPECT_TRUE(a->GetOutput(probe::OUT)->GetLinks().empty());
  EXPECT_EQ(ctx.GetBehaviors(), std::vector<TQBehavior*>{a});
  EXPECT_EQ(ctx.DestroyObject(b), TQ_ERR_NOT_FOUND) << "already gone";
  Step();
}

TEST_F(Frames, MessagesAreQueuedAndDeliveredAtTheEndOfTheFrame) {
  TQMessageManager* messages = ctx.GetMessageManager();
  EXPECT_EQ(messages->AddMessageType("Joy_Left"), 0);
  EXPECT_EQ(messages->AddMessageType("Joy_Right"), 1);
  EXPECT_EQ(messages->AddMessageType("Joy_Left"), 0);
  EXPECT_EQ(messages->AddMessageType(nullptr), -1);
  EXPECT_EQ(messages->GetMessageTypeCount(), 2);
  EXPECT_STREQ(messages->GetMessageTypeName(1), "Joy_Right");
  EXPECT_EQ(messages->GetMessageTypeName(2), nullptr);

  TQObject* receiver = ctx.CreateSceneObject("Receiver");
  TQObject* sender = ctx.CreateSceneObject("Sender");
  ASSERT_EQ(messages->SendMessageSingle(1, receiver, sender), TQ_OK);
  EXPECT_TRUE(ctx.GetDeliveredMessages().empty());
  const auto& events = Step();
  ASSERT_EQ(ctx.GetDeliveredMessages().size(), 1u);
  const TQMessage& m = ctx.GetDeliveredMessages()[0];
  EXPECT_EQ(m.type, 1);
  EXPECT_EQ(m.receiver, receiver);
  EXPECT_EQ(m.sender, sender);
  EXPECT_EQ(m.frame, 0) << "sent before the first frame";
  EXPECT_EQ(events[events.size() - 2], "message 1");
  Step();
  EXPECT_TRUE(ctx.GetDeliveredMessages().empty()) << "delivered messages are the last frame's";
}

TEST_F(Frames, UnknownMessageTypeIsRefusedWithAConsoleLine) {
  TQMessageManager* messages = ctx.GetMessageManager();
  messages->AddMessageType("Joy_Left");
  for (int type : {1, -1, 12}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(messages->SendMessageSingle(type, nullptr), TQ_ERR_INVALID_ARGUMENT);
    EXPECT_NE(ctx.GetConsole().back().text.find(std::to_string(type)), std::string::npos);
  }
  Step();
  EXPECT_TRUE(ctx.GetDeliveredMessages().empty());
}

TEST_F(Frames, ConsoleLinesCarryTheFrameAndTheWritingInstance) {
  TQBehavior* a = Make("A");
  ctx.OutputToConsoleEx("100% %s %n");  // never used as a format
  probe::Set(a, probe::THROW, 1);
  a->ActivateInput(probe::IN);
  Step();
  ctx.OutputToConsoleEx(nullptr);
  ASSERT_EQ(ctx.GetConsole().size(), 3u);
  const TQConsoleLine& host = ctx.GetConsole()[0];
  EXPECT_EQ(host.text, "100% %s %n");
  EXPECT_EQ(host.frame, 0);
  EXPECT_EQ(host.behaviorId, 0);
  const TQConsoleLine& inCall = ctx.GetConsole()[1];
  EXPECT_EQ(inCall.frame, 1);
  EXPECT_EQ(inCall.behaviorId, a->GetID());
  EXPECT_EQ(ctx.GetConsole()[2].text, "");
  EXPECT_EQ(ctx.GetConsole()[2].behaviorId, 0);
}

TEST_F(Frames, DestroyingASceneObjectClearsItAsOwnerTargetAndReceiver) {
  TQBehavior* a = Make("A");
  TQObject* owner = ctx.CreateSceneObject("Owner");
  a->SetOwner(owner);
  a->SetTarget(owner);
  int type = ctx.GetMessageManager()->AddMessageType("Hit");
  ctx.GetMessageManager()->SendMessageSingle(type, owner, a);
  ctx.GetMessageManager()->SendMessageSingle(type, a, owner);
  EXPECT_EQ(TQDestroyObject(owner), TQ_OK);
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(a->GetTarget(), nullptr);
  Step();
  ASSERT_EQ(ctx.GetDeliveredMessages().size(), 1u)
      << "the message to the destroyed object is dropped";
  EXPECT_EQ(ctx.GetDeliveredMessages()[0].receiver, a);
  EXPECT_EQ(ctx.GetDeliveredMessages()[0].sender, nullptr);
  EXPECT_EQ(ctx.DestroyObject(owner), TQ_ERR_NOT_FOUND) << "a second destroy is refused untouched";
}

// What destroying a scene object leaves in the instances that named it, for
// each way an instance can come to name it or stop naming it. Each case has a
// crowd of other instances around it, some naming the object and some
// destroyed, so the list of instances has holes and is compacted before the
// object goes.
struct ForgetCase {
  const char* name;
  bool owner;          // the instance names the object as its owner
  bool target;         // ... as its target
  bool instanceFirst;  // the instance is destroyed before the object
  bool ownerChanged;   // its owner moved from the object to another one
  // The crowd's first half names the object, one instance after the other
  // (else every third instance does).
  bool crowdInARun = false;
};

class ForgettingAnObject : public Frames, public ::testing::WithParamInterface<ForgetCase> {};

TEST_P(ForgettingAnObject, LeavesNoInstanceNamingIt) {
  const ForgetCase& c = GetParam();
  TQObject* doomed = ctx.CreateSceneObject("Doomed");
  TQObject* other = ctx.CreateSceneObject("Other");
  // Around the instance: 300 others, some naming the object both ways, the
  // rest the other object as owner; 200 of them destroyed, in between, so
  // that holes are closed.
  auto namesDoomed = [&c](int i) { return c.crowdInARun ? i < 150 : i % 3 == 0; };
  std::vector<TQBehavior*> crowd;
  for (int i = 0; i < 300; ++i) {
    TQBehavior* b = Make("Crowd");
    if (namesDoomed(i)) {
      b->SetOwner(doomed);
      b->SetTarget(doomed);
    } else {
      b->SetOwner(other);
    }
    crowd.push_back(b);
  }
  TQBehavior* a = Make("A");
  if (c.owner) a->SetOwner(doomed);
  if (c.target) a->SetTarget(doomed);
  if (c.ownerChanged) {
    a->SetOwner(doomed);
    a->SetOwner(other);
  }
  for (int i = 0; i < 300; ++i) {
    if (i % 3 != 1) {
      EXPECT_EQ(TQDestroyObject(crowd[static_cast<size_t>(i)]), TQ_OK);
    }
  }
  std::vector<TQBehavior*> kept;
  std::vector<TQObject*> keptOwners;  // what each should name once the object is gone
  for (int i = 1; i < 300; i += 3) {
    kept.push_back(crowd[static_cast<size_t>(i)]);
    keptOwners.push_back(namesDoomed(i) ? nullptr : other);
  }
  Step();                           // closes the holes
  TQBehavior* late = Make("Late");  // made after the holes closed
  late->SetTarget(doomed);
  if (c.instanceFirst) {
    EXPECT_EQ(TQDestroyObject(a), TQ_OK);
  }

  EXPECT_EQ(TQDestroyObject(doomed), TQ_OK);

  if (!c.instanceFirst) {
    EXPECT_EQ(a->GetOwner(), c.ownerChanged ? other : nullptr);
    EXPECT_EQ(a->GetTarget(), nullptr);
  }
  EXPECT_EQ(late->GetTarget(), nullptr);
  for (TQBehavior* b : ctx.GetBehaviors()) {
    EXPECT_NE(b->GetOwner(), doomed);
    EXPECT_NE(b->GetTarget(), doomed);
  }
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(kept[i]->GetOwner(), keptOwners[i]) << "crowd instance " << 3 * i + 1;
  EXPECT_EQ(ctx.DestroyObject(doomed), TQ_ERR_NOT_FOUND) << "a stale pointer is refused";

  // The other object still goes cleanly from every instance that names it.
  EXPECT_EQ(TQDestroyObject(other), TQ_OK);
  for (TQBehavior* b : ctx.GetBehaviors()) EXPECT_EQ(b->GetOwner(), nullptr);
  Step();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ForgettingAnObject,
    ::testing::Values(ForgetCase{"Owner", true, false, false, false},
                      ForgetCase{"Target", false, true, false, false},
                      ForgetCase{"OwnerAndTarget", true, true, false, false},
                      ForgetCase{"InstanceDestroyedFirst", true, true, true, false},
                      ForgetCase{"OwnerChanged", false, false, false, true},
                      ForgetCase{"OwnerChangedTargetKept", false, true, false, true},
                      ForgetCase{"CrowdInARun", true, true, false, false, true},
                      ForgetCase{"CrowdInARunInstanceDestroyedFirst", true, false, true, false,
                                 true},
                      ForgetCase{"CrowdInARunOwnerChanged", false, true, false, true, true}),
    [](const ::testing::TestParamInfo<ForgetCase>& info) { return std::string(info.param.name); });

// Instances that named the object are destroyed and new ones made, likely in
// their memory, naming the other object or nothing: once before the list of
// instances is compacted (the new ones take new slots beside the holes) and
// once across a compaction (the list of the object is renumbered).
TEST_F(Frames, InstancesMadeWhereDestroyedOnesWereKeepWhatTheyName) {
  TQObject* doomed = ctx.CreateSceneObject("Doomed");
  TQObject* other = ctx.CreateSceneObject("Other");
  std::vector<TQBehavior*> fresh;
  for (int round = 0; round < 2; ++round) {
    std::vector<TQBehavior*> gone;
    for (int i = 0; i < 100; ++i) {
      TQBehavior* b = Make("Gone");
      b->SetOwner(doomed);
      b->SetTarget(doomed);
      gone.push_back(b);
    }
    for (TQBehavior* b : gone) ASSERT_EQ(TQDestroyObject(b), TQ_OK);
    for (int i = 0; i < 100; ++i) {
      TQBehavior* b = Make("Fresh");
      if (i % 2) b->SetTarget(other);
      fresh.push_back(b);
    }
    Step();  // the first round's holes are half the list: they close
  }
  EXPECT_EQ(TQDestroyObject(doomed), TQ_OK);
  for (size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh[i]->GetOwner(), nullptr) << "instance " << i;
    EXPECT_EQ(fresh[i]->GetTarget(), i % 2 ? other : nullptr) << "instance " << i;
  }
}

// Only objects of the context are destroyed: another context's, an address
// inside an instance, a misaligned one and a stale one are refused without
// being touched (the sanitizer build sees any read), and each real one still
// goes once.
TEST_F(Frames, DestroyRefusesWhatIsNotAnObjectOfTheContext) {
  TQContext other;
  TQBehavior* foreign = other.CreateBehavior(declaration.get(), "Foreign");
  TQBehavior* a = Make("A");
  TQObject* scene = ctx.CreateSceneObject("Scene");
  TQObject* gone = ctx.CreateSceneObject("Gone");
  ASSERT_EQ(TQDestroyObject(gone), TQ_OK);
  auto* bytes = reinterpret_cast<unsigned char*>(a);
  EXPECT_EQ(ctx.DestroyObject(foreign), TQ_ERR_NOT_FOUND) << "another context's instance";
  EXPECT_EQ(ctx.DestroyObject(reinterpret_cast<TQObject*>(bytes + 8)), TQ_ERR_NOT_FOUND)
      << "an address inside an instance";
  EXPECT_EQ(ctx.DestroyObject(reinterpret_cast<TQObject*>(bytes + 4)), TQ_ERR_NOT_FOUND)
      << "a misaligned address";
  EXPECT_EQ(ctx.DestroyObject(gone), TQ_ERR_NOT_FOUND) << "a stale pointer";
  EXPECT_EQ(ctx.GetBehaviors().size(), 1u);
  EXPECT_EQ(ctx.DestroyObject(a), TQ_OK);
  EXPECT_EQ(ctx.DestroyObject(scene), TQ_OK);
  EXPECT_EQ(ctx.DestroyObject(a), TQ_ERR_NOT_FOUND) << "a second destroy";
  EXPECT_EQ(other.DestroyObject(foreign), TQ_OK);
}

// A host may hand an instance a pointer to an object already destroyed, or
// one of another context: either is refused untouched (the sanitizer build
// sees any read), with a line, and the instance keeps what it named.
TEST_F(Frames, NamingAnObjectNotOfTheContextIsRefused) {
  TQContext other;
  TQObject* foreign = other.CreateSceneObject("Foreign");
  TQObject* kept = ctx.CreateSceneObject("Kept");
  TQBehavior* a = Make("A");
  TQObject* gone = ctx.CreateSceneObject("Gone");  // made last: nothing takes its place
  ASSERT_EQ(TQDestroyObject(gone), TQ_OK);
  a->SetOwner(kept);
  a->SetTarget(kept);
  const struct {
    const char* what;
    TQObject* object;
  } refused[] = {{"a destroyed object", gone}, {"another context's object", foreign}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    const size_t lines = ctx.GetConsole().size();
    a->SetOwner(r.object);
    a->SetTarget(r.object);
    EXPECT_EQ(a->GetOwner(), kept);
    EXPECT_EQ(a->GetTarget(), kept);
    ASSERT_EQ(ctx.GetConsole().size(), lines + 2);
    EXPECT_EQ(ctx.GetConsole().back().text,
              "SetTarget: 'A': the object is not an object of this instance's context");
  }
  a->SetOwner(nullptr);
  a->SetTarget(nullptr);
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(TQDestroyObject(foreign), TQ_OK);
}

// An owner or target may be any object of the context; whatever its kind,
// the instance forgets it when it goes, however it goes.
struct NamedKindCase {
  const char* name;
  // The object to name, made in or of victim, and how it is destroyed.
  TQObject* (*make)(TQContext& ctx, TQBehavior* victim);
  void (*destroy)(TQContext& ctx, TQBehavior* victim, TQObject* object);
};

class NamingAnyKind : public Frames, public ::testing::WithParamInterface<NamedKindCase> {};

TEST_P(NamingAnyKind, IsForgottenWhenItGoes) {
  const NamedKindCase& c = GetParam();
  TQBehavior* victim = Make("Victim");
  TQObject* object = c.make(ctx, victim);
  ASSERT_NE(object, nullptr);
  std::vector<TQBehavior*> namers;
  for (int i = 0; i < 3; ++i) {
    TQBehavior* b = Make("Namer");
    (i == 0 ? static_cast<void>(b->SetOwner(object)) : b->SetTarget(object));
    if (i == 2) b->SetOwner(object);
    namers.push_back(b);
  }
  ASSERT_EQ(namers[0]->GetOwner(), object);
  c.destroy(ctx, victim, object);
  for (TQBehavior* b : namers) {
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_EQ(b->GetTarget(), nullptr);
  }
  Step();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, NamingAnyKind,
    ::testing::Values(
        NamedKindCase{"InputPinDeleted",
                      [](TQContext&, TQBehavior* v) -> TQObject* { return v->GetInput(probe::IN); },
                      [](TQContext&, TQBehavior* v, TQObject*) { v->DeleteInput(probe::IN); }},
        NamedKindCase{
            "OutputPinDestroyed",
            [](TQContext&, TQBehavior* v) -> TQObject* { return v->GetOutput(probe::OTHER); },
            [](TQContext& ctx, TQBehavior*, TQObject* o) { ctx.DestroyObject(o); }},
        NamedKindCase{"InputParameterTakenOutAndDestroyed",
                      [](TQContext&, TQBehavior* v) -> TQObject* {
                        return v->GetInputParameter(probe::VALUE);
                      },
                      [](TQContext&, TQBehavior* v, TQObject*) {
                        TQDestroyObject(v->RemoveInputParameter(probe::VALUE));
                      }},
        NamedKindCase{"LocalDestroyed",
                      [](TQContext&, TQBehavior* v) -> TQObject* {
                        return v->GetLocalParameter(probe::TEXT);
                      },
                      [](TQContext& ctx, TQBehavior*, TQObject* o) { ctx.DestroyObject(o); }},
        NamedKindCase{
            "PinOfAnInstanceDestroyed",
            [](TQContext&, TQBehavior* v) -> TQObject* { return v->GetOutput(probe::OUT); },
            [](TQContext&, TQBehavior* v, TQObject*) { TQDestroyObject(v); }},
        NamedKindCase{"AnotherInstance", [](TQContext&, TQBehavior* v) -> TQObject* { return v; },
                      [](TQContext& ctx, TQBehavior* v, TQObject*) { ctx.DestroyObject(v); }},
        NamedKindCase{"SceneObject",
                      [](TQContext& ctx, TQBehavior*) { return ctx.CreateSceneObject("Scene"); },
                      [](TQContext& ctx, TQBehavior*, TQObject* o) { ctx.DestroyObject(o); }}),
    [](const ::testing::TestParamInfo<NamedKindCase>& info) {
      return std::string(info.param.name);
    });

// An instance may name itself; destroying it leaves nothing behind.
TEST_F(Frames, AnInstanceNamingItselfGoesCleanly) {
  TQBehavior* a = Make("A");
  a->SetOwner(a);
  a->SetTarget(a->GetInput(probe::IN));
  EXPECT_EQ(TQDestroyObject(a), TQ_OK);
  EXPECT_EQ(TQEngineAccess::State(ctx).namedBy.size(), 0u);
}

// Links, parameter sources and messages stay within one context: across two
// they are refused with a line, with or without an observer, and nothing of
// either context runs because of them.
TEST_F(Frames, NothingLinksOrSendsAcrossTwoContexts) {
  for (const bool observed : {true, false}) {
    SCOPED_TRACE(observed ? "observed" : "unobserved");
    TQContext c1, c2;
    Recorder heard;
    if (observed) c1.SetObserver(&heard);
    TQBehavior* a = c1.CreateBehavior(declaration.get(), "A");
    TQBehavior* x = c1.CreateBehavior(declaration.get(), "X");  // in b's slot, in c1
    TQBehavior* first = c2.CreateBehavior(declaration.get(), "First");
    TQBehavior* b = c2.CreateBehavior(declaration.get(), "B");
    probe::Set(a, probe::FIRE, probe::OUT);

    EXPECT_EQ(c1.LinkPins(a, probe::OUT, b, probe::IN), TQ_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c1.GetConsole().back().text,
              "LinkPins: an instance given is not an instance of this context");
    a->GetOutput(probe::OUT)->LinkTo(b->GetInput(probe::IN));
    EXPECT_EQ(c1.GetConsole().back().text, "LinkTo: the input is not a pin of this context");
    EXPECT_TRUE(a->GetOutput(probe::OUT)->GetLinks().empty());
    EXPECT_TRUE(b->GetInput(probe::IN)->GetLinkedFrom().empty());

    EXPECT_EQ(c1.LinkParameter(a, probe::VALUE, b, probe::SEEN), TQ_ERR_INVALID_ARGUMENT);
    a->GetInputParameter(probe::VALUE)->SetDirectSource(b->GetOutputParameter(probe::SEEN));
    EXPECT_EQ(c1.GetConsole().back().text,
              "SetDirectSource: the source is not a parameter of this context");
    EXPECT_EQ(a->GetInputParameter(probe::VALUE)->GetDirectSource(), nullptr);

    TQMessageManager* messages = c1.GetMessageManager();
    const int type = messages->AddMessageType("Hit");
    EXPECT_EQ(messages->SendMessageSingle(type, b, a), TQ_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c1.GetConsole().back().text,
              "SendMessageSingle: the receiver is not an object of this context");
    EXPECT_EQ(messages->SendMessageSingle(type, a, b), TQ_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(c1.GetConsole().back().text,
              "SendMessageSingle: the sender is not an object of this context");
    EXPECT_EQ(messages->SendMessageSingle(type, x, a), TQ_OK) << "within the context";

    a->ActivateInput(probe::IN);
    for (int frame = 0; frame < 3; ++frame) {
      c1.RunFrame(16.0f);
      c2.RunFrame(16.0f);
    }
    EXPECT_EQ(probe::Calls(a), 1);
    EXPECT_EQ(probe::Calls(x), 0) << "the instance in b's slot of c1";
    EXPECT_EQ(probe::Calls(b), 0);
    EXPECT_EQ(probe::Calls(first), 0);
    c1.SetObserver(nullptr);
  }
}

// The inline send trusts only the ends of the last message it checked, and
// forgets them when either goes: a send to a destroyed end is refused.
TEST_F(Frames, ASendToAnEndDestroyedSinceTheLastOneIsRefused) {
  TQBehavior* a = Make("A");
  TQObject* receiver = ctx.CreateSceneObject("Receiver");
  TQMessageManager* messages = ctx.GetMessageManager();
  const int type = messages->AddMessageType("Hit");
  EXPECT_EQ(messages->SendMessageSingle(type, receiver, a), TQ_OK);
  EXPECT_EQ(messages->SendMessageSingle(type, receiver, a), TQ_OK) << "the same ends again";
  ASSERT_EQ(TQDestroyObject(receiver), TQ_OK);
  EXPECT_EQ(messages->SendMessageSingle(type, receiver, a), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ctx.GetConsole().back().text,
            "SendMessageSingle: the receiver is not an object of this context");
  Step();
  EXPECT_TRUE(ctx.GetDeliveredMessages().empty()) << "the two sent went with their receiver";
}

// A direct call's send takes the instance's own owner and target as ends of
// its context without asking the live set, and asks it of any other end: an
// end destroyed since (which the instance has forgotten), an object of
// another context, or ends named by an instance of another context.
TEST_F(Frames, ADirectCallsSendTrustsOnlyTheInstancesOwnEnds) {
  TQBehavior* a = Make("A");
  TQObject* target = ctx.CreateSceneObject("Target");
  TQObject* owner = ctx.CreateSceneObject("Owner");
  a->SetTarget(target);
  a->SetOwner(owner);
  TQMessageManager& messages = *ctx.GetMessageManager();
  const int type = messages.AddMessageType("Hit");
  TQContext other;
  TQObject* foreign = other.CreateSceneObject("Foreign");
  TQBehavior* elsewhere = other.CreateBehavior(declaration.get(), "Elsewhere");
  elsewhere->SetTarget(foreign);

  EXPECT_EQ(TQDirectAccess::Send(messages, *a, type, target, owner), TQ_OK);
  EXPECT_EQ(TQDirectAccess::Send(messages, *a, type, owner, nullptr), TQ_OK);
  const int unknown = messages.GetMessageTypeCount();
  EXPECT_EQ(TQDirectAccess::Send(messages, *a, unknown, target, owner), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ctx.GetConsole().back().text,
            "SendMessageSingle: unknown message type " + std::to_string(unknown));
  EXPECT_EQ(TQDirectAccess::Send(messages, *a, type, foreign, owner), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ctx.GetConsole().back().text,
            "SendMessageSingle: the receiver is not an object of this context");
  EXPECT_EQ(TQDirectAccess::Send(messages, *elsewhere, type, foreign, nullptr),
            TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(TQDirectAccess::Send(messages, *a, type, target, owner), TQ_OK);
  ASSERT_EQ(TQDestroyObject(target), TQ_OK);
  ASSERT_EQ(a->GetTarget(), nullptr);
  EXPECT_EQ(TQDirectAccess::Send(messages, *a, type, target, owner), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ctx.GetConsole().back().text,
            "SendMessageSingle: the receiver is not an object of this context");
  Step();
  ASSERT_EQ(ctx.GetDeliveredMessages().size(), 1u)
      << "the two to the destroyed target went with it";
  EXPECT_EQ(ctx.GetDeliveredMessages()[0].receiver, owner);
}

// What the context keeps to find the instances naming a scene object grows
// with what names it: instances made one after the other naming one owner
// (the usual composition) take one run of slots, and an instance that keeps
// changing its owner leaves no trail.
TEST_F(Frames, TheInstancesNamingAnObjectAreKeptInLittleMemory) {
  const auto& namedBy = TQEngineAccess::State(ctx).namedBy;
  TQObject* owner = ctx.CreateSceneObject("Owner");
  for (int i = 0; i < 1000; ++i) Make("Owned")->SetOwner(owner);
  ASSERT_EQ(namedBy.count(owner), 1u);
  EXPECT_EQ(namedBy.at(owner).slots.Count(), 1000u);
  EXPECT_EQ(namedBy.at(owner).slots.Words(), 2u) << "one run";

  TQObject* x = ctx.CreateSceneObject("X");
  TQObject* y = ctx.CreateSceneObject("Y");
  TQBehavior* a = Make("A");
  TQBehavior* b = Make("B");
  for (int i = 0; i < 1000; ++i) {
    a->SetOwner(x);
    a->SetOwner(y);
    b->SetTarget(x);
    b->SetTarget(nullptr);
  }
  EXPECT_LE(namedBy.at(x).slots.Count(), 8u) << "a and b once each, and a few stale entries";
  EXPECT_LE(namedBy.at(y).slots.Count(), 8u);
  a->SetOwner(x);
  EXPECT_EQ(TQDestroyObject(x), TQ_OK);
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(namedBy.count(x), 0u) << "the list goes with its object";
  EXPECT_EQ(TQDestroyObject(y), TQ_OK);
}

// Slots added to a list come back in the order they were added, repeats
// included; consecutive ones share a run of two words.
struct SlotListCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> appended;  // (first, count)
  size_t words;
};

class SlotList : public ::testing::TestWithParam<SlotListCase> {};

TEST_P(SlotList, GivesBackWhatWasAddedInOrder) {
  const SlotListCase& c = GetParam();
  TQSlotList list;
  std::vector<uint32_t> expected;
  for (auto [first, count] : c.appended) {
    list.Append(first, count);
    for (uint32_t slot = first; slot < first + count; ++slot) expected.push_back(slot);
  }
  std::vector<uint32_t> slots;
  list.ForEach([&slots](uint32_t slot) { slots.push_back(slot); });
  EXPECT_EQ(slots, expected);
  EXPECT_EQ(list.Count(), expected.size());
  EXPECT_EQ(list.Words(), c.words);
  EXPECT_EQ(list.Empty(), expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SlotList,
    ::testing::Values(SlotListCase{"Empty", {}, 0}, SlotListCase{"EmptyRun", {{4, 0}}, 0},
                      SlotListCase{"Lone", {{5, 1}}, 1},
                      SlotListCase{"TwoApart", {{5, 1}, {7, 1}}, 2},
                      SlotListCase{"Consecutive", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 2},
                      SlotListCase{"RunThenLone", {{5, 1}, {6, 1}, {8, 1}}, 3},
                      SlotListCase{"TwoRuns", {{5, 1}, {6, 1}, {8, 1}, {9, 1}, {10, 1}}, 4},
                      SlotListCase{"RunExtendedByRun", {{3, 1}, {4, 1}, {5, 3}}, 2},
                      SlotListCase{"LoneExtendedByRun", {{3, 1}, {4, 3}}, 2},
                      SlotListCase{"Descending", {{4, 1}, {3, 1}}, 2},
                      SlotListCase{"Repeated", {{4, 1}, {4, 1}}, 2},
                      SlotListCase{"RunAfterGap", {{0, 2}, {3, 2}}, 4}),
    [](const ::testing::TestParamInfo<SlotListCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(Frames, ObjectIdsAreUniqueInTheContext) {
  TQBehavior* a = Make("A");
  TQObject* scene = ctx.CreateSceneObject(nullptr);
  std::vector<int> ids = {a->GetID(), scene->GetID()};
  for (int i = 0; i < a->GetInputCount(); ++i) ids.push_back(a->GetInput(i)->GetID());
  for (int i = 0; i < a->GetLocalParameterCount(); ++i)
    ids.push_back(a->GetLocalParameter(i)->GetID());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
  EXPECT_EQ(scene->GetName(), nullptr);
}

TEST(Managers, InputManagerEditorAndRenderContext) {
  TQContext ctx;
  EXPECT_EQ(ctx.GetManagerByGuid(INPUT_MANAGER_GUID), ctx.GetInputManager());
  ctx.SetInputManagerPresent(false);
  EXPECT_EQ(ctx.GetManagerByGuid(INPUT_MANAGER_GUID), nullptr);
  EXPECT_NE(ctx.GetInputManager(), nullptr);
  ctx.SetInputManagerPresent(true);

  struct Editor : TQEditorManager {
    int EditBehavior(TQBehavior* /*behavior*/, int /*flags*/) override { return 0; }
  } first, second;
  EXPECT_EQ(ctx.GetManagerByGuid(EDITOR_MANAGER_GUID), nullptr);
  ctx.RegisterManager(&first);
  ctx.RegisterManager(&second);
  EXPECT_EQ(ctx.GetManagerByGuid(EDITOR_MANAGER_GUID), &second);
  ctx.UnregisterManager(EDITOR_MANAGER_GUID);
  EXPECT_EQ(ctx.GetManagerByGuid(EDITOR_MANAGER_GUID), nullptr);

  ctx.RenderContext().SetWindowRect(LuRect{100, 50, 740, 530});
  LuRect rect;
  ctx.GetPlayerRenderContext()->GetWindowRect(rect, 1);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 530);
  ctx.GetPlayerRenderContext()->GetWindowRect(rect, 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);
  ctx.SetRenderContextPresent(false);
  EXPECT_EQ(ctx.GetPlayerRenderContext(), nullptr);
}

TEST(Managers, FrameUpdatesTheInputManagerWithTheWindow) {
  TQContext ctx;
  TQScriptedDevice device;
  ctx.GetInputManager()->SetDevice(&device);
  ctx.RenderContext().SetWindowRect(LuRect{100, 50, 740, 530});
  device.SetMousePosition(110, 60);
  device.PressKey(0x39);
  ctx.RunFrame(16.0f);
  EXPECT_TRUE(ctx.GetInputManager()->IsKeyDown(0x39));
  LuVector2 inWindow;
  ctx.GetInputManager()->GetMousePosition(inWindow, false);
  EXPECT_EQ(inWindow.x, 10);
  EXPECT_EQ(inWindow.y, 10);
  EXPECT_EQ(ctx.GetFrameNumber(), 1);
}

TEST(ScratchAllocator, BuffersComeBackAndAreLentAgain) {
  LuAllocator& allocator = LuAllocator::Instance();
  int before = allocator.ScratchBuffersOut();
  EXPECT_EQ(allocator.XAllocateScratch(-1), nullptr);
  LuMemoryPool* first = allocator.XAllocateScratch(64);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->m_Buffer, nullptr);
  EXPECT_GE(first->m_Size, 64);
  LuMemoryPool* second = allocator.XAllocateScratch(16);
  EXPECT_NE(second, first);
  EXPECT_EQ(allocator.ScratchBuffersOut(), before + 2);
  allocator.ReleaseScratch(first);
  allocator.ReleaseScratch(first);  // twice: counted back once
  allocator.ReleaseScratch(nullptr);
  EXPECT_EQ(allocator.ScratchBuffersOut(), before + 1);
  LuMemoryPool* again = allocator.XAllocateScratch(64);
  EXPECT_EQ(again, first) << "a released pool of the size is lent again";
  LuMemoryPool* third = allocator.XAllocateScratch(64);
  EXPECT_NE(third, first) << "a lent pool is not lent twice";
  allocator.ReleaseScratch(third);
  allocator.ReleaseScratch(again);
  allocator.ReleaseScratch(second);
  EXPECT_EQ(allocator.ScratchBuffersOut(), before);
}

}  // namespace
