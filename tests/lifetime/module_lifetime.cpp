// The module's life, a thousand times over: open the built plug-in module,
// find its three entry points, start it in a context, take its declarations,
// build every prototype and one instance of each block, shut it down, close
// the module. An engine that loads plug-ins on demand does exactly this.
//
// What must hold each time: the flags types are registered by the start-up
// and two of them unregistered by the shut-down ("Keyboard Section" stays);
// the module really leaves the process when it is closed (nothing pins it);
// and the heap does not grow from one load to the next. Under the address
// sanitizer build, the leak check at exit sees anything a load left behind.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_interface.h"

namespace {

constexpr int kBlockCount = 12;

// The three exports, looked up by name; a missing one fails the load.
struct EntryPoints {
  TQGetPluginInfoCountFn infoCount = nullptr;
  TQGetPluginInfoFn info = nullptr;
  TQRegisterBehaviorDeclarationsFn registerDeclarations = nullptr;
};

testing::AssertionResult FindEntryPoints(void* module, EntryPoints& entry) {
  entry.infoCount = reinterpret_cast<TQGetPluginInfoCountFn>(dlsym(module, "TQGetPluginInfoCount"));
  entry.info = reinterpret_cast<TQGetPluginInfoFn>(dlsym(module, "TQGetPluginInfo"));
  entry.registerDeclarations = reinterpret_cast<TQRegisterBehaviorDeclarationsFn>(
      dlsym(module, "RegisterBehaviorDeclarations"));
  if (!entry.infoCount) return testing::AssertionFailure() << "no TQGetPluginInfoCount";
  if (!entry.info) return testing::AssertionFailure() << "no TQGetPluginInfo";
  if (!entry.registerDeclarations) {
    return testing::AssertionFailure() << "no RegisterBehaviorDeclarations";
  }
  return testing::AssertionSuccess();
}

struct FlagsState {
  bool mouseEvent, joyAxis, keyboardSection;
};

FlagsState RegisteredFlags(TQContext& ctx) {
  TQParameterManager* types = ctx.GetParameterManager();
  return {types->GetParameterTypeDescription(PTYPE_MOUSE_EVENT) != nullptr,
          types->GetParameterTypeDescription(PTYPE_JOY_AXIS) != nullptr,
          types->GetParameterTypeDescription(PTYPE_KEYBOARD_SECTION) != nullptr};
}

// Everything one load does between dlopen and dlclose, checked as it goes.
testing::AssertionResult UseModule(void* module) {
  EntryPoints entry;
  if (auto found = FindEntryPoints(module, entry); !found) return found;
  if (entry.infoCount() != 1) return testing::AssertionFailure() << "info count not 1";
  TQPluginInfo* info = entry.info(0);
  if (!info || !info->StartUpFunction || !info->ShutDownFunction) {
    return testing::AssertionFailure() << "no start-up or shut-down function in the info";
  }

  auto ctx = std::make_unique<TQContext>();
  if (info->StartUpFunction(ctx.get()) != 0) return testing::AssertionFailure() << "start-up";
  const FlagsState started = RegisteredFlags(*ctx);
  if (!started.mouseEvent || !started.joyAxis || !started.keyboardSection) {
    return testing::AssertionFailure() << "a flags type missing after start-up";
  }

  XArray<TQObjectDeclaration*> declarations;
  entry.registerDeclarations(&declarations);
  std::vector<std::unique_ptr<TQObjectDeclaration>> owned(declarations.Begin(), declarations.End());
  if (declarations.Size() != kBlockCount) {
    return testing::AssertionFailure() << declarations.Size() << " declarations";
  }
  for (const auto& declaration : owned) {
    if (!declaration->GetPrototype(ctx.get()) || !ctx->CreateBehavior(declaration.get())) {
      return testing::AssertionFailure() << "no instance of " << declaration->GetName();
    }
  }
  if (!ctx->GetConsole().empty()) {
    return testing::AssertionFailure() << "console: " << ctx->GetConsole().front().text;
  }

  if (info->ShutDownFunction(ctx.get()) != 0) return testing::AssertionFailure() << "shut-down";
  const FlagsState stopped = RegisteredFlags(*ctx);
  if (stopped.mouseEvent || stopped.joyAxis || !stopped.keyboardSection) {
    return testing::AssertionFailure()
           << "after shut-down: Mouse Event " << stopped.mouseEvent << ", Joy Axis "
           << stopped.joyAxis << ", Keyboard Section " << stopped.keyboardSection;
  }
  // Instances hold the module's functions: the context goes before the
  // declarations, and both before the module is closed.
  ctx.reset();
  owned.clear();
  return testing::AssertionSuccess();
}

testing::AssertionResult LoadAndUnload() {
  void* module = dlopen(TQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!module) return testing::AssertionFailure() << "dlopen: " << dlerror();
  testing::AssertionResult used = UseModule(module);
  if (dlclose(module) != 0) return testing::AssertionFailure() << "dlclose: " << dlerror();
  if (!used) return used;
  // Closed means gone: a module that something pins (a unique symbol, a
  // thread-local with a destructor) would still be found here.
  if (void* still = dlopen(TQ_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return testing::AssertionFailure() << "the module stayed loaded after dlclose";
  }
  return testing::AssertionSuccess();
}

size_t HeapInUse() { return mallinfo2().uordblks; }

TEST(ModuleLifetime, LoadsAndUnloadsAThousandTimesWithoutGrowth) {
  constexpr int kFirst = 100;
  constexpr int kTotal = 1000;
  // The heap may grow while the first loads settle (the dynamic loader's
  // caches, the scratch allocator's kept pools); after that it must not.
  constexpr size_t kToleranceBytes = 64 * size_t{1024};
  for (int i = 0; i < kFirst; ++i) ASSERT_TRUE(LoadAndUnload()) << "load " << i + 1;
  const size_t settled = HeapInUse();
  for (int i = kFirst; i < kTotal; ++i) ASSERT_TRUE(LoadAndUnload()) << "load " << i + 1;
  const size_t after = HeapInUse();
  EXPECT_LE(after, settled + kToleranceBytes)
      << "heap in use after " << kFirst << " loads: " << settled << " bytes, after " << kTotal
      << ": " << after;
}

// A context outlives a module that was started in it and shut down: the
// type that stays registered ("Keyboard Section") holds nothing of the
// module, so it can still be used, and a second start-up, from a fresh load,
// registers over it without complaint.
TEST(ModuleLifetime, ContextKeepsWorkingAfterTheModuleIsGone) {
  TQContext ctx;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* module = dlopen(TQ_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EntryPoints entry;
    ASSERT_TRUE(FindEntryPoints(module, entry));
    TQPluginInfo* info = entry.info(0);
    EXPECT_EQ(info->StartUpFunction(&ctx), 0);
    EXPECT_EQ(info->ShutDownFunction(&ctx), 0);
    ASSERT_EQ(dlclose(module), 0);
    TQParameterTypeDesc* section =
        ctx.GetParameterManager()->GetParameterTypeDescription(PTYPE_KEYBOARD_SECTION);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(std::string(section->TypeName.CStr()), "Keyboard Section");
    std::vector<uint8_t> value;
    std::string error;
    EXPECT_TRUE(ctx.GetParameterManager()->TextToValue(PTYPE_KEYBOARD_SECTION, "NumPad,Arrows",
                                                       value, error))
        << error;
    EXPECT_EQ(ctx.GetParameterManager()->ValueToText(PTYPE_KEYBOARD_SECTION, value.data(),
                                                     static_cast<int>(value.size())),
              "NumPad,Arrows");
  }
}

}  // namespace
