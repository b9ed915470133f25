// Module loading and plug-in start-up (see plugin_module.h).
#include "player/run/plugin_module.h"

#include <dlfcn.h>

namespace {

void* FindEntryPoint(void* handle, const std::string& path, const char* name) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    throw ModuleError(path + ": not a plug-in: no entry point '" + name + "'");
  }
  return symbol;
}

}  // namespace

PluginModule::PluginModule(const std::string& path) : path_(path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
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
    if (infoCount_ < 1) throw ModuleError(path + ": not a plug-in: it offers no plug-in info");
    info_ = info(0);
    if (!info_) throw ModuleError(path + ": not a plug-in: TQGetPluginInfo gives no record");
  } catch (...) {
    dlclose(handle_);
    throw;
  }
}

PluginModule::~PluginModule() { dlclose(handle_); }

PluginSession::PluginSession(const PluginModule& module)
    : module_(module), context_(std::make_unique<TQContext>()) {
  if (module.Info().StartUpFunction) startUpResult_ = module.Info().StartUpFunction(context_.get());
  module.RegisterDeclarations(&declarations_);
  for (int i = 0; i < declarations_.Size(); ++i) {
    if (declarations_[i]) declarations_[i]->GetPrototype(context_.get());
  }
}

PluginSession::~PluginSession() {
  if (module_.Info().ShutDownFunction) module_.Info().ShutDownFunction(context_.get());
  for (int i = 0; i < declarations_.Size(); ++i) delete declarations_[i];
  declarations_.Clear();
  context_.reset();
}

TQObjectDeclaration* PluginSession::FindDeclaration(const std::string& name) const {
  for (int i = 0; i < declarations_.Size(); ++i) {
    if (declarations_[i] && declarations_[i]->GetName() == name) return declarations_[i];
  }
  return nullptr;
}
