// Parameters in instances: sizes, links to a source, index checks, and
// instances made from prototypes with their default texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "engine/engine_internal.h"
#include "engine/probe_block.h"

namespace {

using Parameters = probe::TwoProbes;

// The first half reads an instance made from a declaration, whose values come from the default
// texts. The second half builds a behavior by hand, where each parameter starts at its type's
// zero.
TEST_F(Parameters, InstancesStartFromTheDefaultTextsOrTheTypesZero) {
  EXPECT_EQ(a->GetInputParameter(probe::VALUE)->GetValueText(), "1,2,3");
  EXPECT_EQ(a->GetOutputParameter(probe::SEEN)->GetValueText(), "0,0,0");
  EXPECT_EQ(a->GetLocalParameter(probe::FIRE)->GetValueText(), "-1");
  EXPECT_EQ(a->GetLocalParameter(probe::CALLS)->GetValueText(), "0");
  // The size of a string counts its terminator: "hello" is 5 characters and 1 zero byte.
  EXPECT_EQ(a->GetLocalParameter(probe::TEXT)->GetOwnDataSize(), 6);
  EXPECT_TRUE(a->GetLocalParameter(probe::FLAG)->IsSetting());
  EXPECT_FALSE(a->GetLocalParameter(probe::TEXT)->IsSetting());
  EXPECT_EQ(a->GetVersion(), probe::VERSION);
  EXPECT_STREQ(a->GetName(), "A");
  EXPECT_EQ(a->GetFunction(), &probe::Behave);
  EXPECT_EQ(a->GetDeclaration(), declaration.get());

  TQContext other;
  TQObject* plain = other.CreateSceneObject("x");
  // Declared after the context it points to, so it is destroyed before that context.
  TQBehavior fresh(&other, "Fresh");
  TQParameter* s = fresh.CreateLocalParameter("S", PTYPE_STRING);
  TQParameter* buffer = fresh.CreateLocalParameter("B", PTYPE_VOIDBUF);
  TQParameter* flag = fresh.CreateLocalParameter(nullptr, PTYPE_BOOL);
  // An empty string still holds its terminator, hence 1 byte, while an empty buffer holds none.
  EXPECT_EQ(s->GetOwnDataSize(), 1);
  EXPECT_EQ(static_cast<const char*>(s->GetReadDataPtr())[0], '\0');
  EXPECT_EQ(buffer->GetOwnDataSize(), 0);
  EXPECT_EQ(flag->GetValueText(), "FALSE");
  EXPECT_EQ(flag->GetName(), nullptr);
  EXPECT_EQ(flag->GetOwnerBehavior(), &fresh);
  EXPECT_NE(plain, nullptr);
}

// The in-place calls by index agree with the parameter objects, for values
// of every kind of storage, and a string that shares the empty string's
// bytes gets its own before it is written.
TEST_F(Parameters, InPlaceReadsAndWritesByIndexAgreeWithTheObjects) {
  for (int i = 0; i < a->GetLocalParameterCount(); ++i) {
    SCOPED_TRACE(i);
    TQParameterLocal* local = a->GetLocalParameter(i);
    // The addresses are compared and not just the contents, so both routes must lead to the same
    // storage.
    EXPECT_EQ(a->GetLocalParameterReadDataPtr(i), local->GetReadDataPtr());
    EXPECT_EQ(a->GetLocalParameterDataSize(i), local->GetDataSize());
  }
  EXPECT_EQ(a->GetInputParameterDataSize(probe::VALUE), 12);

  // Two behaviors with the same empty parameters are needed to show that a write to one string
  // does not reach the other.
  TQBehavior first(&ctx, "First"), second(&ctx, "Second");
  for (TQBehavior* b : {&first, &second}) {
    b->CreateLocalParameter("S", PTYPE_STRING);
    b->CreateLocalParameter("B", PTYPE_VOIDBUF);
  }
  EXPECT_EQ(first.GetLocalParameterDataSize(0), 1);
  EXPECT_EQ(first.GetLocalParameterDataSize(1), 0);
  // Asking for the write pointer is what gives the string bytes of its own, so it must be used for
  // writing even if the read pointer is at hand.
  auto* text = static_cast<char*>(first.GetLocalParameterWriteDataPtr(0));
  ASSERT_NE(text, nullptr);
  text[0] = 'x';
  EXPECT_EQ(static_cast<const char*>(first.GetLocalParameterReadDataPtr(0))[0], 'x');
  EXPECT_EQ(static_cast<const char*>(second.GetLocalParameterReadDataPtr(0))[0], '\0')
      << "the other instance's empty string is untouched";
  // The separation happens once: a second request returns the same address, so earlier writes are
  // not lost.
  EXPECT_EQ(first.GetLocalParameterWriteDataPtr(0), text) << "its own bytes from then on";
  EXPECT_EQ(first.GetLocalParameter(0)->GetValueText(), "x");
}

TEST_F(Parameters, IndicesPastTheEndTouchNothing) {
  // With one input and one output parameter, 1 is the first index past the end. The six locals are
  // tried with 20 added, which gives 19, 21 and 119.
  for (int index : {-1, 1, 99}) {
    SCOPED_TRACE(index);
    // For pins the indices become -1, 2 and 100, because index 1 is still valid there.
    int pin = index < 0 ? index : index + 1;  // two of each pin
    // A recognisable pattern, checked after the three reads, shows that a refused read leaves the
    // destination as it was.
    int dest = 0x5A5A;
    EXPECT_EQ(a->GetInputParameterValue(index, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->GetOutputParameterValue(index, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->GetLocalParameterValue(index + 20, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(dest, 0x5A5A);
    EXPECT_EQ(a->SetOutputParameterValue(index, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->SetInputParameterValue(index, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->SetLocalParameterValue(index + 20, &dest), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->GetInputParameter(index), nullptr);
    EXPECT_EQ(a->GetOutputParameter(index), nullptr);
    EXPECT_EQ(a->GetLocalParameter(index + 20), nullptr);
    EXPECT_EQ(a->GetInputParameterReadDataPtr(index), nullptr);
    EXPECT_EQ(a->GetOutputParameterWriteDataPtr(index), nullptr);
    EXPECT_EQ(a->GetLocalParameterReadDataPtr(index + 20), nullptr);
    EXPECT_EQ(a->GetLocalParameterWriteDataPtr(index + 20), nullptr);
    EXPECT_EQ(a->GetInput(pin), nullptr);
    EXPECT_EQ(a->GetOutput(pin), nullptr);
    EXPECT_EQ(a->IsInputActive(pin), 0);
    EXPECT_EQ(a->ActivateOutput(pin), TQ_ERR_INVALID_INDEX);
    EXPECT_EQ(a->RemoveInputParameter(index), nullptr);
    EXPECT_EQ(a->RemoveOutputParameter(index), nullptr);
  }
  // The refused removals must not have changed the counts either.
  EXPECT_EQ(a->GetInputParameterCount(), 1);
  EXPECT_EQ(a->GetLocalParameterCount(), 6);
}

TEST_F(Parameters, FixedSizeTypesKeepTheirSize) {
  TQParameter* v = a->GetOutputParameter(probe::SEEN);
  const float big[5] = {1, 2, 3, 4, 5};
  // 20 bytes are offered to a 12-byte vector, so only the first three floats are taken and 4 and 5
  // are dropped.
  EXPECT_EQ(v->SetValue(big, sizeof(big)), TQ_OK);  // larger than the type: the type's size
  EXPECT_EQ(v->GetOwnDataSize(), 12);
  EXPECT_EQ(v->GetValueText(), "1,2,3");
  const float one = 9;
  // 4 bytes replace the first float alone, turning 1,2,3 into 9,2,3.
  EXPECT_EQ(v->SetValue(&one, sizeof(one)), TQ_OK);  // shorter: the rest is kept
  EXPECT_EQ(v->GetValueText(), "9,2,3");
  // A null source or a negative size is refused before anything is written, which the unchanged
  // text below confirms.
  EXPECT_EQ(v->SetValue(nullptr, 4), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(v->SetValue(&one, -1), TQ_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(v->GetValueText(), "9,2,3");
}

TEST_F(Parameters, StringsAndBuffersTakeTheSizeOfEachWriteWithoutReallocating) {
  TQParameter* s = a->GetLocalParameter(probe::TEXT);
  // 13 characters and the terminator make 14 bytes, leaving enough room for the 6 bytes written
  // next.
  s->SetValue("a longer text", 14);
  // Kept to compare addresses: the size drops to 6 but the storage must stay where it is.
  void* buffer = s->GetReadDataPtr();
  s->SetValue("short", 6);
  EXPECT_EQ(s->GetOwnDataSize(), 6);
  EXPECT_EQ(s->GetReadDataPtr(), buffer) << "a smaller write keeps the buffer";
  EXPECT_EQ(s->GetValueText(), "short");
  s->SetValue("sized by its terminator");  // size 0: the string and its terminator
  EXPECT_EQ(s->GetOwnDataSize(), 24);

  TQParameter* raw = a->CreateLocalParameter("Raw", PTYPE_VOIDBUF);
  const uint8_t bytes[3] = {0x00, 0xFF, 0x10};
  raw->SetValue(bytes, 3);
  // A buffer's text is two hex digits for each byte, so zero bytes show up and do not end it.
  EXPECT_EQ(raw->GetValueText(), "00ff10");
  std::string error;
  EXPECT_EQ(raw->SetValueFromText("zz", &error), TQ_ERR_PARSE);
  EXPECT_EQ(raw->GetValueText(), "00ff10") << "a bad text sets nothing";
  // Empty text is valid for a buffer and sets it to zero bytes, unlike the bad text above, which
  // fails and keeps the old ones.
  EXPECT_EQ(raw->SetValueFromText("", &error), TQ_OK);
  EXPECT_EQ(raw->GetOwnDataSize(), 0);
}

TEST_F(Parameters, LinkedInputReadsThroughItsSource) {
  // The reader comes first and the source second: b's input takes its value from a's output.
  ASSERT_EQ(ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN), TQ_OK);
  TQParameterIn* in = b->GetInputParameter(probe::VALUE);
  EXPECT_EQ(in->GetDirectSource(), a->GetOutputParameter(probe::SEEN));
  const float seen[3] = {4, 5, 6};
  // Written after the link is made, so the reads below succeed only if they follow the link and do
  // not use a copy taken when linking.
  a->SetOutputParameterValue(probe::SEEN, seen);

  float read[3] = {};
  EXPECT_EQ(b->GetInputParameterValue(probe::VALUE, read), TQ_OK);
  EXPECT_EQ(read[2], 6);
  // A linked read hands out the address of the source's own bytes, so that pointer depends on the
  // source's storage.
  EXPECT_EQ(b->GetInputParameterReadDataPtr(probe::VALUE),
            a->GetOutputParameterWriteDataPtr(probe::SEEN));
  EXPECT_EQ(in->GetValueText(), "4,5,6");
  EXPECT_EQ(in->GetDataSize(), 12);
  EXPECT_EQ(in->GetOwnDataSize(), 12);
  EXPECT_EQ(in->GetValueText(), "4,5,6");
  // Writing through a linked input therefore cannot change the source, and reads keep showing the
  // source's value.
  EXPECT_NE(in->GetWriteDataPtr(), in->GetReadDataPtr()) << "writes go to its own buffer";
}

TEST_F(Parameters, LinkedFixedSizeReadNeverOverflowsTheDestination) {
  TQParameterIn* key = b->CreateInputParameter("Key", PTYPE_KEY);
  // The reader's type limits the read: the key takes 4 bytes although the source holds 12.
  key->SetDirectSource(a->GetOutputParameter(probe::SEEN));  // a 12-byte vector
  // The two guard words lie right behind the 4-byte value, so a copy of all 12 source bytes would
  // overwrite both of them.
  struct {
    uint32_t value;
    uint32_t guard[2];
  } dest = {0, {0xDEADBEEF, 0xDEADBEEF}};
  EXPECT_EQ(key->GetDataSize(), 4);
  EXPECT_EQ(key->GetValue(&dest.value), TQ_OK);
  EXPECT_EQ(dest.guard[0], 0xDEADBEEF);
  EXPECT_EQ(dest.guard[1], 0xDEADBEEF);

  // A string source is read at its own size by a string input.
  TQParameterLocal* text = a->GetLocalParameter(probe::TEXT);
  TQParameterIn* s = b->CreateInputParameter("S", PTYPE_STRING);
  s->SetDirectSource(text);
  EXPECT_EQ(s->GetDataSize(), 6);
  EXPECT_EQ(s->GetValueText(), "hello");
}

TEST_F(Parameters, RemovingOrDestroyingTheSourceUnlinksItsReaders) {
  ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN);
  // Removal takes the parameter out of the behavior but does not free it, so the caller has to
  // destroy it, as done below.
  TQParameterOut* source = a->RemoveOutputParameter(probe::SEEN);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(a->GetOutputParameterCount(), 0);
  EXPECT_EQ(b->GetInputParameter(probe::VALUE)->GetDirectSource(), nullptr);
  // While linked, the input kept its own value, the default 1,2,3, and shows it again once the
  // source is gone.
  EXPECT_EQ(b->GetInputParameter(probe::VALUE)->GetValueText(), "1,2,3") << "its own value again";
  EXPECT_EQ(TQDestroyObject(source), TQ_OK);

  TQParameterOut* second = a->CreateOutputParameter("Second", PTYPE_VECTOR);
  b->GetInputParameter(probe::VALUE)->SetDirectSource(second);
  // Here the source goes together with its owner, without being removed first, and the reader must
  // still be unlinked.
  EXPECT_EQ(ctx.DestroyObject(a), TQ_OK);
  EXPECT_EQ(b->GetInputParameter(probe::VALUE)->GetDirectSource(), nullptr);
}

TEST_F(Parameters, RemovingAnInputParameterDropsItsLinkAndTheCallerDestroysIt) {
  ctx.LinkParameter(b, probe::VALUE, a, probe::SEEN);
  TQParameterIn* in = b->RemoveInputParameter(probe::VALUE);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->GetDirectSource(), nullptr);
  // The link is recorded on both sides. If the source kept an entry for the removed input, it
  // would point to a freed object after the destroy below.
  EXPECT_TRUE(TQEngineAccess::Dependents(*a->GetOutputParameter(probe::SEEN)).empty());
  EXPECT_EQ(in->GetOwnerBehavior(), nullptr);
  EXPECT_EQ(ctx.DestroyObject(in), TQ_OK);
  // A removed parameter never destroyed goes with the context (LeakSanitizer).
  EXPECT_NE(b->RemoveOutputParameter(probe::SEEN), nullptr);
}

TEST_F(Parameters, LinksNeverFormACycle) {
  TQParameterIn* first = a->CreateInputParameter("First", PTYPE_INT);
  TQParameterIn* second = b->CreateInputParameter("Second", PTYPE_INT);
  second->SetDirectSource(first);
  // second already reads first, so this link would close a loop. It is refused and first stays
  // without a source.
  first->SetDirectSource(second);
  EXPECT_EQ(first->GetDirectSource(), nullptr);
  // A parameter reading itself is the shortest loop and is refused the same way.
  first->SetDirectSource(first);
  EXPECT_EQ(first->GetDirectSource(), nullptr);
  int value = 7;
  // The refused links left the valid one alone, so second still shows what is written to first.
  first->SetValue(&value);
  EXPECT_EQ(second->GetValueText(), "7") << "a chain reads to its end";
}

TEST_F(Parameters, RetypingResizesToTheNewType) {
  TQParameterIn* p = a->CreateInputParameter("P", PTYPE_VECTOR);
  const float v[3] = {1, 2, 3};
  p->SetValue(v);
  // Shrinking from 12 to 4 bytes keeps only the first float. Growing back must zero the other 8
  // bytes, which gives 1,0,0 and not the old 1,2,3.
  p->SetGUID(PTYPE_KEY);
  EXPECT_EQ(p->GetGUID(), PTYPE_KEY);
  EXPECT_EQ(p->GetOwnDataSize(), 4);
  p->SetGUID(PTYPE_VECTOR);
  EXPECT_EQ(p->GetOwnDataSize(), 12);
  EXPECT_EQ(p->GetValueText(), "1,0,0") << "new bytes are zero";
}

TEST_F(Parameters, PinsAndNamesChangeInPlace) {
  TQBehaviorIO* added = a->AddOutput("Extra");
  EXPECT_EQ(a->GetOutputCount(), 3);
  EXPECT_EQ(a->GetOutput(2), added);
  EXPECT_TRUE(added->IsOutput());
  EXPECT_EQ(added->GetOwnerBehavior(), a);
  // Two outputs were there before, so the added one has index 2. The second argument switches the
  // pin on or off, and IsActive and the flag bit must agree.
  a->ActivateOutput(2, 1);
  EXPECT_TRUE(added->IsActive());
  EXPECT_EQ(added->GetObjectFlags() & TQ_PIN_ACTIVE, TQ_PIN_ACTIVE);
  a->ActivateOutput(2, 0);
  EXPECT_FALSE(added->IsActive());
  added->SetName(nullptr);
  EXPECT_EQ(added->GetName(), nullptr);
  a->AddInput("Third");
  EXPECT_STREQ(a->GetInput(2)->GetName(), "Third");
  // Deleting a pin moves the later ones down: "Off" goes from index 1 to 0, so pin indices held
  // elsewhere no longer match.
  EXPECT_EQ(a->DeleteInput(0), TQ_OK);
  EXPECT_STREQ(a->GetInput(0)->GetName(), "Off");
}

// An instance is made in one block with its storage beside its object; edits
// that keep the storage within that room leave it there, and one that grows
// past it moves it apart. Every value comes along either way, and the
// instance goes cleanly from wherever its storage is (the sanitizer build
// sees a wrong free).
TEST_F(Parameters, ValuesComeAlongWhereverAnEditPutsTheStorage) {
  using A = TQEngineAccess;
  EXPECT_EQ(A::Storage(*a), A::Room(*a)) << "a new instance is one block";
  // Values are set before any edit, so that each check below shows they survived it.
  probe::Set(a, probe::RESULT, 7);
  const float v[3] = {4, 5, 6};
  a->SetInputParameterValue(probe::VALUE, v);
  a->RenameOutput(probe::OTHER, "Renamed");
  EXPECT_EQ(A::Storage(*a), A::Room(*a)) << "a rename keeps the size";
  EXPECT_EQ(probe::Get(a, probe::RESULT), 7);

  std::vector<TQParameterIn*> added;
  for (int i = 0; i < 20; ++i) {
    added.push_back(a->CreateInputParameter(("P" + std::to_string(i)).c_str(), PTYPE_INT));
    // Each parameter gets a value of its own, 100 to 119, so values that were swapped or shifted
    // during the move would be noticed.
    const int value = 100 + i;
    added.back()->SetValue(&value);
  }
  EXPECT_NE(A::Storage(*a), A::Room(*a)) << "twenty more values do not fit";
  EXPECT_EQ(probe::Get(a, probe::RESULT), 7);
  EXPECT_EQ(a->GetInputParameter(probe::VALUE)->GetValueText(), "4,5,6");
  for (int i = 0; i < 20; ++i) {
    int value = 0;
    // VALUE keeps index 0, so parameter P0 is found at 1 and P19 at 20.
    a->GetInputParameterValue(1 + i, &value);
    EXPECT_EQ(value, 100 + i) << "parameter P" << i;
  }
  // The index stays 1 because the rest move down after each removal. Twenty rounds take out P0 to
  // P19 and leave VALUE, and each removed parameter is destroyed by the caller.
  for (int i = 0; i < 20; ++i) TQDestroyObject(a->RemoveInputParameter(1));
  EXPECT_EQ(a->GetInputParameterCount(), 1);
  EXPECT_EQ(probe::Get(a, probe::RESULT), 7);
  EXPECT_EQ(a->GetInputParameter(probe::VALUE)->GetValueText(), "4,5,6");
  EXPECT_STREQ(a->GetOutput(probe::OTHER)->GetName(), "Renamed");

  // b is only written to, never edited, so the two destroy calls cover both an instance with many
  // edits behind it and one with none.
  probe::Set(b, probe::RESULT, 9);
  EXPECT_EQ(ctx.DestroyObject(a), TQ_OK);
  EXPECT_EQ(ctx.DestroyObject(b), TQ_OK);
}

// --- Prototypes

int BadDefaults(TQBehaviorPrototype** out) {
  // Two of the three defaults cannot be parsed and the third can, so tests see both outcomes in
  // one prototype. The setting and the local share one index range: Axes is 0 and Fine is 1.
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Bad Defaults");
  proto->DeclareInParameter("Count", PTYPE_INT, "many");
  proto->DeclareSetting("Axes", PTYPE_JOY_AXIS, "Axis X,Povv");
  proto->DeclareLocalParameter("Fine", PTYPE_FLOAT, "0.5");
  *out = proto;
  return 0;
}

int Refuses(TQBehaviorPrototype** out) {
  *out = nullptr;
  return TQ_ERR_CREATION_FAILED;
}

// Stores a prototype and still reports failure, so GetPrototype must go by the return code and not
// by whether the pointer was filled.
int FailsAfterStoring(TQBehaviorPrototype** out) {
  *out = CreateTQBehaviorPrototype("Half");
  return TQ_ERR_CREATION_FAILED;
}

int CountedCreation(TQBehaviorPrototype** out);
// Shared by the whole program, so a test has to reset it before counting.
int creations = 0;
int CountedCreation(TQBehaviorPrototype** out) {
  ++creations;
  *out = CreateTQBehaviorPrototype("Counted");
  return 0;
}

// The returned pointer owns the declaration, so the caller must keep it for as long as it asks for
// the prototype or makes instances.
std::unique_ptr<TQObjectDeclaration> DeclarationOf(const char* name,
                                                   TQPrototypeCreationFunction f) {
  std::unique_ptr<TQObjectDeclaration> d(CreateTQObjectDeclaration(name));
  d->SetCreationFunction(f);
  return d;
}

TEST(Prototypes, DefaultsThatDoNotParseAreConsoleLinesNamingBlockParameterTextAndExpectation) {
  TQContext ctx;
  // Registered before the prototype is made, because the flag names in the second message come
  // from here. 'Axis X' is known, so only 'Povv' is reported.
  ctx.GetParameterManager()->RegisterNewFlags(PTYPE_JOY_AXIS, "Joy Axis", "Axis X=1,Axis Y=2");
  auto d = DeclarationOf("Bad Defaults", BadDefaults);
  ASSERT_NE(d->GetPrototype(&ctx), nullptr);
  ASSERT_EQ(ctx.GetConsole().size(), 2u);
  EXPECT_EQ(ctx.GetConsole()[0].text,
            "Bad Defaults: input parameter 'Count': default 'many': expected a whole number from "
            "-2147483648 to 2147483647");
  EXPECT_EQ(ctx.GetConsole()[1].text,
            "Bad Defaults: setting 'Axes': default 'Axis X,Povv': 'Povv' is not a flag of 'Joy "
            "Axis' (flags: Axis X, Axis Y)");

  // An instance still comes, the bad values at their type's zero and said so.
  TQBehavior* b = ctx.CreateBehavior(d.get(), "B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetInputParameter(0)->GetValueText(), "0");
  EXPECT_EQ(b->GetLocalParameter(1)->GetValueText(), "0.5");
  // Two lines came from the prototype and two more from the instance, since each new instance
  // reports the bad defaults again under its own name.
  EXPECT_EQ(ctx.GetConsole().size(), 4u);
  // rfind with position 0 can only match at the start, so this checks how the line begins and
  // leaves its ending open.
  EXPECT_EQ(ctx.GetConsole()[2].text.rfind("B: parameter 'Count': default 'many'", 0), 0u);
}

TEST(Prototypes, AFlagsDefaultBeforeItsTypeIsRegisteredIsAConsoleLine) {
  TQContext ctx;
  auto d = DeclarationOf("Bad Defaults", BadDefaults);
  d->GetPrototype(&ctx);
  ASSERT_EQ(ctx.GetConsole().size(), 2u);
  // No flags were registered in this context, so there is no type name to print and the line must
  // identify the type by these numbers.
  EXPECT_NE(ctx.GetConsole()[1].text.find("0x1ED64A6A,0x5A24059A"), std::string::npos)
      << ctx.GetConsole()[1].text;
}

TEST(Prototypes, CreationFailuresGiveNoPrototypeAndAConsoleLine) {
  for (auto f : {Refuses, FailsAfterStoring}) {
    TQContext ctx;
    auto d = DeclarationOf("Failing", f);
    EXPECT_EQ(d->GetPrototype(&ctx), nullptr);
    // Counted before CreateBehavior, so lines which that call might add do not matter.
    ASSERT_EQ(ctx.GetConsole().size(), 1u);
    EXPECT_NE(ctx.GetConsole()[0].text.find("Failing"), std::string::npos);
    EXPECT_EQ(ctx.CreateBehavior(d.get()), nullptr);
    // A failed creation must not leave a half-made behavior in the context's list.
    EXPECT_TRUE(ctx.GetBehaviors().empty());
  }
}

TEST(Prototypes, TheCreationFunctionRunsOnce) {
  TQContext ctx;
  creations = 0;
  auto d = DeclarationOf("Counted", CountedCreation);
  TQBehaviorPrototype* proto = d->GetPrototype(&ctx);
  EXPECT_EQ(d->GetPrototype(&ctx), proto);
  TQBehavior* b = ctx.CreateBehavior(d.get());
  // Two direct requests and one instance all use the prototype from a single run.
  EXPECT_EQ(creations, 1);
  EXPECT_STREQ(b->GetName(), "Counted") << "an instance without a name takes the block's";
}

TEST(Prototypes, CreationCanBeRefusedForTests) {
  // The switch is global and makes both creation functions return null. The checks up to the reset
  // are EXPECT and not ASSERT, because leaving early would keep it on for later tests.
  TQSetCreationFailure(true);
  EXPECT_EQ(CreateTQObjectDeclaration("X"), nullptr);
  EXPECT_EQ(CreateTQBehaviorPrototype("X"), nullptr);
  TQSetCreationFailure(false);
  std::unique_ptr<TQObjectDeclaration> d(CreateTQObjectDeclaration("X"));
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(CreateTQObjectDeclaration(nullptr), nullptr);

  XArray<TQObjectDeclaration*> registry;
  // A null declaration is skipped, which is why the size below is 1 after two calls. The registry
  // holds a plain pointer and d remains the owner.
  TQStoreDeclaration(&registry, nullptr);
  TQStoreDeclaration(&registry, d.get());
  ASSERT_EQ(registry.Size(), 1);
  EXPECT_EQ(registry[0], d.get());
}

// Records each code in the vector passed as the callback argument. The return value 5 lets a
// caller tell a callback that ran from a masked one, which gives 0.
int CallbackCodes(const TQBehaviorContext& context) {
  auto* seen = static_cast<std::vector<uint32_t>*>(context.CallbackArg);
  seen->push_back(context.CallbackMessage);
  context.Context->OutputToConsoleEx("called");
  return 5;
}

// Its address is stored in the prototype as the callback argument, so it must outlive every
// behavior made from it.
std::vector<uint32_t> seenCodes;
int MaskedCallback(TQBehaviorPrototype** out) {
  TQBehaviorPrototype* proto = CreateTQBehaviorPrototype("Masked");
  // Bit n of the mask lets code n through. Bit 31 is the last one a 32-bit mask has, so it tests
  // the upper edge.
  proto->SetBehaviorCallbackFct(CallbackCodes, (1u << CB_CREATE) | (1u << CB_RESET) | (1u << 31),
                                &seenCodes);
  *out = proto;
  return 0;
}

TEST(Callbacks, OnlyCodesTheMaskLetsThroughAreCalled) {
  TQContext ctx;
  seenCodes.clear();
  auto d = DeclarationOf("Masked", MaskedCallback);
  TQBehavior* b = ctx.CreateBehavior(d.get());
  // Making the instance has already sent CB_CREATE, before the test calls anything itself.
  ASSERT_EQ(seenCodes, std::vector<uint32_t>{CB_CREATE});
  EXPECT_EQ(ctx.GetConsole().back().behaviorId, b->GetID()) << "lines of a callback carry its id";
  EXPECT_EQ(b->CallCallback(CB_LOAD), 0);
  EXPECT_EQ(b->CallCallback(CB_RESET), 5);
  EXPECT_EQ(b->CallCallback(31), 5);
  // Codes from 32 up have no bit in the mask and must be refused by range. If the shift count
  // wrapped at 32, code 63 would test bit 31, which is set.
  EXPECT_EQ(b->CallCallback(32), 0);
  EXPECT_EQ(b->CallCallback(63), 0);
  EXPECT_EQ(seenCodes, (std::vector<uint32_t>{CB_CREATE, CB_RESET, 31}));
  // The current behavior is set only while a callback runs, so none may remain afterwards.
  EXPECT_EQ(ctx.GetCurrentBehavior(), nullptr);
}

}  // namespace
