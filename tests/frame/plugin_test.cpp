// The plug-in frame as the engine meets it: the built module opened with
// dlopen, its entry points found by name, the info record, start-up and
// shut-down with the flags types, and the declaration registry.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_interface.h"
#include "frame/registry.h"

namespace {

// Registry order of the finished plug-in, with each block's category, the
// identifier and the version its instances are saved under.
struct RegistryEntry {
  const char* name;
  const char* category;
  TQGUID guid;
  uint32_t version;
};
// The order is part of the expectation, since the registry test compares by position: a block
// added, removed or moved in the plug-in needs the same change here. The version differs for
// Joystick Waiter alone, at 0x00020000.
constexpr RegistryEntry kRegistryOrder[] = {
    {"Joystick Controller", "Controllers/Joystick", {0x0085EBC1, 0x21935422}, 0x00010000},
    {"Joystick Mapper", "Controllers/Joystick", {0x03ED1BEA, 0x25692ECC}, 0x00010000},
    {"Joystick Waiter", "Controllers/Joystick", {0x012D010B, 0x013D010B}, 0x00020000},
    {"Key Event", "Controllers/Keyboard", {0x1AF2274B, 0x6B8C1524}, 0x00010000},
    {"Key Waiter", "Controllers/Keyboard", {0x016D010B, 0x017D010B}, 0x00010000},
    {"Keyboard Controller", "Controllers/Keyboard", {0x43F1D000, 0x1A2B3C4D}, 0x00010000},
    {"Keyboard Mapper", "Controllers/Keyboard", {0x053B2BDE, 0x2F8F1D74}, 0x00010000},
    {"Switch On Key", "Controllers/Keyboard", {0x1F49612E, 0x6CD63DE0}, 0x00010000},
    {"Input String", "Controllers/Keyboard", {0x693E7E4B, 0x100104C4}, 0x00010000},
    {"Get Mouse Position", "Controllers/Mouse", {0x5B1F1381, 0x5C640372}, 0x00010000},
    {"Get Mouse Displacement", "Controllers/Mouse", {0x32D26C84, 0x3C741F89}, 0x00010000},
    {"Mouse Waiter", "Controllers/Mouse", {0x014D010B, 0x015D010B}, 0x00010000},
};

// Used as a bit mask on a type's dwFlags, so the tests can check this one bit whatever the others
// hold.
constexpr uint32_t kFlagsTypeMark = 4;

// The names the module's dynamic symbol table defines, read from the file
// itself: what any loader could find in it, not only the names we think of.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  std::set<std::string> names;
  // A missing or truncated file gives an empty set, which makes the export test fail on the
  // comparison instead of reading past the buffer.
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  // Copying into a local structure avoids reading header fields through a char buffer that
  // promises no suitable alignment.
  std::memcpy(&header, bytes.data(), sizeof header);
  // The structures used here fit 64-bit ELF only, so other content also ends in an empty set.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return names;
  }
  // Section headers lie e_shentsize bytes apart from e_shoff on. The step comes from the file, so
  // header 3 starts at e_shoff plus three times that size.
  auto section = [&](size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // In a symbol table's header, sh_link is the index of the section that holds its names.
    const Elf64_Shdr strings = section(symbols.sh_link);
    // The section gives its size in bytes; an Elf64_Sym takes 24, so 240 bytes would mean ten
    // symbols.
    for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + symbols.sh_offset + k * sizeof sym, sizeof sym);
      const int binding = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are imports, and local ones can't be bound from outside. Weak
      // definitions stay in, because a loader can find them as well as global ones.
      if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      // st_name is an offset into the string section, where each name ends in a zero byte, so the
      // pointer converts directly to a string.
      names.insert(bytes.data() + strings.sh_offset + sym.st_name);
    }
  }
  return names;
}

// The module, opened once for the suite as the engine would open it.
class PluginModule : public testing::Test {
 protected:
  // Runs once before the suite's first test. RTLD_NOW makes an unresolved function fail here and
  // not in the middle of a test; RTLD_LOCAL keeps the module's symbols out of the lookups of
  // libraries loaded later.
  static void SetUpTestSuite() {
    handle_ = dlopen(TQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    // The pointers stay null on failure, and SetUp turns that into a failure of each test.
    if (!handle_) return;
    count_ = reinterpret_cast<TQGetPluginInfoCountFn>(dlsym(handle_, "TQGetPluginInfoCount"));
    info_ = reinterpret_cast<TQGetPluginInfoFn>(dlsym(handle_, "TQGetPluginInfo"));
    register_ = reinterpret_cast<TQRegisterBehaviorDeclarationsFn>(
        dlsym(handle_, "RegisterBehaviorDeclarations"));
  }

  // A fatal failure here skips the test body, so the tests can call the entry points without
  // checking them again.
  void SetUp() override {
    ASSERT_NE(handle_, nullptr) << TQ_PLUGIN_PATH << ": " << dlerror();
    ASSERT_NE(count_, nullptr);
    ASSERT_NE(info_, nullptr);
    ASSERT_NE(register_, nullptr);
  }

  // Runs even when a test stops at an assertion, so creation failure can't stay switched on for
  // the next one. The registry array holds plain pointers, so each declaration is deleted before
  // the array is cleared.
  void TearDown() override {
    TQSetCreationFailure(false);
    for (int i = 0; i < registry_.Size(); ++i) delete registry_[i];
    registry_.Clear();
  }

  // Gives null for a type that isn't registered, which the shut-down test uses to see that a type
  // is gone.
  static TQParameterTypeDesc* Type(TQContext& ctx, TQGUID guid) {
    return ctx.GetParameterManager()->GetParameterTypeDescription(guid);
  }

  // Static, because the suite set-up has no fixture object and gtest builds a new one for each
  // test.
  static void* handle_;
  static TQGetPluginInfoCountFn count_;
  static TQGetPluginInfoFn info_;
  static TQRegisterBehaviorDeclarationsFn register_;
  XArray<TQObjectDeclaration*> registry_;  // what the engine would own
};

void* PluginModule::handle_ = nullptr;
TQGetPluginInfoCountFn PluginModule::count_ = nullptr;
TQGetPluginInfoFn PluginModule::info_ = nullptr;
TQRegisterBehaviorDeclarationsFn PluginModule::register_ = nullptr;

TEST_F(PluginModule, ExportsOnlyTheThreeEntryPoints) {
  // Comparing whole sets catches an extra export as well as a missing one.
  EXPECT_EQ(DefinedDynamicSymbols(TQ_PLUGIN_PATH),
            (std::set<std::string>{"TQGetPluginInfoCount", "TQGetPluginInfo",
                                   "RegisterBehaviorDeclarations"}));
  // Everything but the entry points is hidden: C names of the frame and the
  // blocks' C++ names alike.
  for (const char* hidden :
       {"PluginStartUp", "PluginShutDown", "KeyEvent", "CreateKeyEventDeclaration",
        "_Z25CreateKeyEventDeclarationv", "_Z23CreateKeyEventPrototypePP19TQBehaviorPrototype",
        "_Z8KeyEventRK17TQBehaviorContext", "_Z20DeclarationFunctionsv",
        "_Z24DeclarationFunctionCountv", "_Z22CreateBlockDeclarationRK18TQBlockDescription"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(dlsym(handle_, hidden), nullptr);
  }
}

TEST_F(PluginModule, InfoRecordIsOneRecordWithTheSameValuesOnEveryCall) {
  EXPECT_EQ(count_(), 1);
  TQPluginInfo* first = info_(0);
  ASSERT_NE(first, nullptr);
  // The index is ignored: 1, -1 and 12345 return the same record as 0, although the count is 1.
  for (int index : {0, 1, -1, 12345}) {
    SCOPED_TRACE(index);
    TQPluginInfo* info = info_(index);
    EXPECT_EQ(info, first);
    EXPECT_EQ(info->Guid, TQGUID(0x344366E3, 0x35F23B0A));
    EXPECT_EQ(info->Extension[0], '\0');
    EXPECT_STREQ(info->Description.CStr(), "Controller Building Blocks");
    EXPECT_STREQ(info->Author.CStr(), "Gallimar");
    EXPECT_STREQ(info->Summary.CStr(), "Controller Building Blocks");
    EXPECT_EQ(info->Version, 0x00000001u);
    EXPECT_EQ(info->Type, 4);
    // The export test shows these two can't be found by name, so the record is the way to reach
    // them.
    EXPECT_NE(info->StartUpFunction, nullptr);
    EXPECT_NE(info->ShutDownFunction, nullptr);
    EXPECT_NE(info->StartUpFunction, info->ShutDownFunction);
  }
}

TEST_F(PluginModule, StartUpRegistersTheThreeFlagsTypes) {
  TQContext ctx;
  EXPECT_EQ(info_(0)->StartUpFunction(&ctx), 0);
  // Each flag is paired with its bit value, in registration order. The last member tells whether
  // start-up also sets the mark bit; Keyboard Section is registered without it.
  const struct {
    TQGUID guid;
    const char* name;
    std::vector<std::pair<std::string, uint32_t>> flags;
    bool marked;
  } types[] = {
      {PTYPE_MOUSE_EVENT,
       "Mouse Event",
       {{"Move", 1},
        {"Left Button Down", 2},
        {"Left Button Up", 4},
        {"Right Button Down", 8},
        {"Right Button Up", 16},
        {"Middle Button Down", 32},
        {"Middle Button Up", 64},
        {"Roll Received", 128}},
       true},
      {PTYPE_JOY_AXIS,
       "Joy Axis",
       {{"Axis X", 1},
        {"Axis Y", 2},
        {"Axis Z", 4},
        {"Rotation X", 8},
        {"Rotation Y", 16},
        {"Rotation Z", 32},
        {"Slider 1", 64},
        {"Slider 2", 128},
        {"Pov", 256}},
       true},
      {PTYPE_KEYBOARD_SECTION, "Keyboard Section", {{"NumPad", 1}, {"Arrows", 2}}, false},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    TQParameterTypeDesc* type = Type(ctx, t.guid);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->TypeName.CStr(), t.name);
    EXPECT_TRUE(type->IsFlags);
    // The vectors must agree in length, order, names and values, so an added or reordered flag
    // fails too.
    EXPECT_EQ(type->FlagNames, t.flags);
    EXPECT_EQ((type->dwFlags & kFlagsTypeMark) != 0, t.marked);
  }
}

TEST_F(PluginModule, StartUpMarksTypesWithoutTouchingTheirOtherBits) {
  TQContext ctx;
  TQParameterManager* parameters = ctx.GetParameterManager();
  // Registered beforehand, with bits of their own: start-up keeps the types.
  ASSERT_EQ(parameters->RegisterNewFlags(PTYPE_MOUSE_EVENT, "Mouse Event", "Move=1"), TQ_OK);
  ASSERT_EQ(
      parameters->RegisterNewFlags(PTYPE_KEYBOARD_SECTION, "Keyboard Section", "NumPad=1,Arrows=2"),
      TQ_OK);
  // Bits 31, 4 and 0 are set and the mark bit is clear. Adding 4 must give 0x80000015; a plain
  // assignment would lose the others.
  Type(ctx, PTYPE_MOUSE_EVENT)->dwFlags = 0x80000011;
  Type(ctx, PTYPE_KEYBOARD_SECTION)->dwFlags = 0x3;

  EXPECT_EQ(info_(0)->StartUpFunction(&ctx), 0);
  EXPECT_EQ(Type(ctx, PTYPE_MOUSE_EVENT)->dwFlags, 0x80000015u);
  EXPECT_EQ(Type(ctx, PTYPE_KEYBOARD_SECTION)->dwFlags, 0x3u);
  // This type was not registered beforehand, so start-up has to create it as well as mark it.
  EXPECT_EQ(Type(ctx, PTYPE_JOY_AXIS)->dwFlags & kFlagsTypeMark, kFlagsTypeMark);
}

TEST_F(PluginModule, ShutDownLeavesOnlyKeyboardSectionAndStartUpWorksAgain) {
  TQContext ctx;
  TQPluginInfo* info = info_(0);
  ASSERT_EQ(info->StartUpFunction(&ctx), 0);
  EXPECT_EQ(info->ShutDownFunction(&ctx), 0);
  EXPECT_EQ(Type(ctx, PTYPE_MOUSE_EVENT), nullptr);
  EXPECT_EQ(Type(ctx, PTYPE_JOY_AXIS), nullptr);
  ASSERT_NE(Type(ctx, PTYPE_KEYBOARD_SECTION), nullptr);

  // "Keyboard Section" is still there: its registration fails, start-up not.
  EXPECT_EQ(info->StartUpFunction(&ctx), 0);
  ASSERT_NE(Type(ctx, PTYPE_MOUSE_EVENT), nullptr);
  ASSERT_NE(Type(ctx, PTYPE_JOY_AXIS), nullptr);
  EXPECT_EQ(Type(ctx, PTYPE_MOUSE_EVENT)->dwFlags & kFlagsTypeMark, kFlagsTypeMark);
  // The failed registration must not lead to the surviving type being marked.
  EXPECT_EQ(Type(ctx, PTYPE_KEYBOARD_SECTION)->dwFlags & kFlagsTypeMark, 0u);
  EXPECT_EQ(info->ShutDownFunction(&ctx), 0);
  EXPECT_EQ(info->ShutDownFunction(&ctx), 0) << "shutting down twice is harmless";
}

TEST_F(PluginModule, RegistryAppendsEveryDeclarationInOrderWithTheCommonTemplate) {
  // An entry put in first shows that registration appends and doesn't replace, and it shifts the
  // plug-in's declarations to start at index 1.
  registry_.PushBack(new TQObjectDeclaration("Already There"));
  register_(&registry_);

  // Every block, each exactly once and at its place.
  ASSERT_EQ(DeclarationFunctionCount(), static_cast<int>(std::size(kRegistryOrder)));
  ASSERT_EQ(registry_.Size(), 1 + DeclarationFunctionCount());
  EXPECT_EQ(registry_[0]->GetName(), "Already There");
  for (int i = 1; i < registry_.Size(); ++i) {
    const TQObjectDeclaration* d = registry_[i];
    ASSERT_NE(d, nullptr);
    // Takes off the entry that was already there: registry index 1 is checked against row 0,
    // Joystick Controller.
    const RegistryEntry& expected = kRegistryOrder[i - 1];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(d->GetName(), expected.name);
    EXPECT_EQ(d->GetCategory(), expected.category);
    EXPECT_EQ(d->GetGuid(), expected.guid);
    EXPECT_EQ(d->GetVersion(), expected.version);
    EXPECT_EQ(d->GetType(), 4);
    EXPECT_EQ(d->GetCompatibleClassId(), 19);
    EXPECT_EQ(d->GetAuthorGuid(), TQGUID(0x47414C4C, 0x494D4152));
    EXPECT_EQ(d->GetAuthorName(), "Gallimar");
    EXPECT_EQ(d->GetNeededManagers(), std::vector<TQGUID>{INPUT_MANAGER_GUID});
    EXPECT_NE(d->GetCreationFunction(), nullptr);
    EXPECT_FALSE(d->GetDescription().empty());
  }
}

TEST_F(PluginModule, RegistryStoresNothingWhenTheEngineGivesNoDeclarations) {
  registry_.PushBack(new TQObjectDeclaration("Already There"));
  TQSetCreationFailure(true);
  register_(&registry_);
  TQSetCreationFailure(false);
  // The size must stay 1: null pointers appended for the failed declarations would count as
  // entries too.
  ASSERT_EQ(registry_.Size(), 1);
  EXPECT_EQ(registry_[0]->GetName(), "Already There");

  register_(&registry_);  // and the engine recovering gets the full set
  // Exactly one full set is added, so the failed call left neither entries nor a state that blocks
  // a later one.
  EXPECT_EQ(registry_.Size(), 1 + DeclarationFunctionCount());
}

TEST_F(PluginModule, EveryDeclarationBuildsItsPrototype) {
  TQContext ctx;
  // Start-up comes first so that the flags types are registered in this context before prototypes
  // are built in it.
  ASSERT_EQ(info_(0)->StartUpFunction(&ctx), 0);
  register_(&registry_);
  for (int i = 0; i < registry_.Size(); ++i) {
    SCOPED_TRACE(registry_[i]->GetName());
    TQBehaviorPrototype* prototype = registry_[i]->GetPrototype(&ctx);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetName(), registry_[i]->GetName());
    EXPECT_EQ(prototype->GetFlags(), 1u);
    EXPECT_NE(prototype->GetFunction(), nullptr);
  }
  // gtest evaluates the streamed text only when the check fails, and then the console has at least
  // one line, so front() is valid.
  EXPECT_TRUE(ctx.GetConsole().empty()) << ctx.GetConsole().front().text;
}

}  // namespace
