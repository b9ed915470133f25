// Module loading and plug-in start-up (see plugin_module.h).
#include "player/run/plugin_module.h"

#include <dlfcn.h>

#include <map>

namespace {

// Loads plug-in libraries and runs their start-up and shut-down around one shared engine context.
// A PluginModule owns a library handle and its entry points; a PluginSession starts every module,
// then collects their declarations, checks them for clashes and builds the prototypes. The session
// keeps plain pointers to the modules, and calls into them when it ends, so they must outlive it.
void* FindEntryPoint(void* handle, const std::string& path, const char* name) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    throw ModuleError(path + ": not a plug-in: no entry point '" + name + "'");
  }
  return symbol;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

PluginModule::PluginModule(const std::string& path) : path_(path) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps the
  // equally named entry points of several modules apart.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // Read once into a variable, because dlerror clears its message when called.
    const char* reason = dlerror();
    throw ModuleError(path + ": not a shared library: " + (reason ? reason : "dlopen failed"));
  }
  try {
    auto count = reinterpret_cast<TQGetPluginInfoCountFn>(
        FindEntryPoint(handle_, path, "TQGetPluginInfoCount"));
    auto info =
        reinterpret_cast<TQGetPluginInfoFn>(FindEntryPoint(handle_, path, "TQGetPluginInfo"));
    register_ = reinterpret_cast<TQRegisterBehaviorDeclarationsFn>(
        FindEntryPoint(handle_, path, "RegisterBehaviorDeclarations"));
    infoCount_ = count();
    // Checked before info(0), which asks for the first record.
    if (infoCount_ < 1) throw ModuleError(path + ": not a plug-in: it offers no plug-in info");
    info_ = info(0);
    if (!info_) throw ModuleError(path + ": not a plug-in: TQGetPluginInfo gives no record");
  } catch (...) {
    // A constructor that throws gets no destructor call, so the handle has to be closed here.
    dlclose(handle_);
    throw;
  }
}

PluginModule::~PluginModule() { dlclose(handle_); }

LoadedModules::LoadedModules(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    modules_.push_back(std::make_unique<PluginModule>(path));
    // The raw pointer stays valid when modules_ grows, since only the unique_ptr moves and not the
    // module.
    list_.push_back(modules_.back().get());
  }
}

std::string ModulePaths(const ModuleList& modules) {
  std::string text;
  for (const PluginModule* module : modules) {
    if (!text.empty()) text += ", ";
    text += Quoted(module->Path());
  }
  return text;
}

PluginSession::PluginSession(const PluginModule& module) : PluginSession(ModuleList{&module}) {}

PluginSession::PluginSession(ModuleList modules)
    : modules_(std::move(modules)), context_(std::make_unique<TQContext>()) {
  for (const PluginModule* module : modules_) {
    const TQPluginFunction startUp = module->Info().StartUpFunction;
    // A module without a start-up function gets 0, which keeps one result per module in module
    // order.
    startUpResults_.push_back(startUp ? startUp(context_.get()) : 0);
  }
  for (const PluginModule* module : modules_) {
    // A fresh array for each module shows which declarations are its own. declarations_ and
    // declarationModules_ grow together, null entries included, so one index serves both.
    XArray<TQObjectDeclaration*> own;
    module->RegisterDeclarations(&own);
    for (int i = 0; i < own.Size(); ++i) {
      declarations_.PushBack(own[i]);
      declarationModules_.push_back(module);
    }
  }
  try {
    CheckUnique();
  } catch (...) {
    // The destructor does not run for a session that failed to construct, so the started modules
    // are shut down by hand.
    End();
    throw;
  }
  // Prototypes are built only once the whole set is known to be free of clashes between modules.
  for (int i = 0; i < declarations_.Size(); ++i) {
    if (declarations_[i]) declarations_[i]->GetPrototype(context_.get());
  }
}

PluginSession::~PluginSession() { End(); }

// Within one module the module's own order stands, as with one module; a
// second module offering a name or an identifier already taken is refused.
void PluginSession::CheckUnique() const {
  std::map<std::string, int> byName;
  std::map<std::pair<uint32_t, uint32_t>, int> byGuid;
  for (int i = 0; i < declarations_.Size(); ++i) {
    const TQObjectDeclaration* d = declarations_[i];
    if (!d) continue;
    const PluginModule& module = ModuleOf(i);
    // try_emplace keeps the first index: if module A offers a name at 2 and module B at 5, the
    // entry still says 2 and B is refused. A repeat within A passes.
    const auto [name, newName] = byName.try_emplace(d->GetName(), i);
    if (!newName && &ModuleOf(name->second) != &module) {
      throw ModuleError(module.Path() + ": the block '" + d->GetName() +
                        "' clashes with the block of that name in " +
                        ModuleOf(name->second).Path() +
                        "; a block's name is unique across the modules");
    }
    // Null identifiers are not compared, so several declarations may go without one.
    if (d->GetGuid().IsNull()) continue;
    const auto [guid, newGuid] = byGuid.try_emplace({d->GetGuid().d1, d->GetGuid().d2}, i);
    if (!newGuid && &ModuleOf(guid->second) != &module) {
      const TQObjectDeclaration* first = declarations_[guid->second];
      throw ModuleError(module.Path() + ": the declaration identifier " + TQGuidText(d->GetGuid()) +
                        " of '" + d->GetName() + "' clashes with that of '" + first->GetName() +
                        "' in " + ModuleOf(guid->second).Path() +
                        "; a declaration's identifier is unique across the modules");
    }
  }
}

void PluginSession::End() {
  // The reset context marks the session as ended, so a second call does nothing.
  if (!context_) return;
  for (const PluginModule* module : modules_) {
    if (module->Info().ShutDownFunction) module->Info().ShutDownFunction(context_.get());
  }
  // Declarations go after the shut-down calls and before the context, while the modules holding
  // their code are still loaded.
  for (int i = 0; i < declarations_.Size(); ++i) delete declarations_[i];
  declarations_.Clear();
  declarationModules_.clear();
  context_.reset();
}

// Gives the first match in module order, or null when there is none.
TQObjectDeclaration* PluginSession::FindDeclaration(const std::string& name) const {
  for (int i = 0; i < declarations_.Size(); ++i) {
    if (declarations_[i] && declarations_[i]->GetName() == name) return declarations_[i];
  }
  return nullptr;
}
