// Loading plug-in modules the way an engine does, and starting them in a
// context.
//
// Opening a module and starting it are separate steps: PluginModule only
// opens the file and finds the three entry points (failing with a named
// reason when one is missing); a PluginSession starts the plug-ins of one or
// more modules in a fresh engine context and takes their declarations. A
// module may serve several sessions one after another (the scenario check
// runs in its own).
//
// With several modules a session is what an engine that loaded them all
// makes of them: every module's start-up, in the order given, then every
// module's declarations, in the same order, then the prototypes. A block's
// name and its declaration identifier are unique across the modules: a
// session refuses a second one with a ModuleError naming the block and both
// modules, and starts nothing further.
//
// Teardown order matters and lives here once: the shut-down functions (in
// the order the modules were given), then the declarations, then the
// context, and each module is closed last, after every session, since
// instances hold functions that live in it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine_interface.h"

// A module that cannot be used: not a shared library, not a plug-in, or
// offering a block that another module of the run offers too.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginModule {
 public:
  // dlopen (RTLD_NOW | RTLD_LOCAL) and the entry points; throws ModuleError.
  explicit PluginModule(const std::string& path);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const std::string& Path() const { return path_; }
  int InfoCount() const { return infoCount_; }
  TQPluginInfo& Info() const { return *info_; }
  void RegisterDeclarations(XArray<TQObjectDeclaration*>* registry) const { register_(registry); }

 private:
  std::string path_;
  void* handle_ = nullptr;
  int infoCount_ = 0;
  TQPluginInfo* info_ = nullptr;
  TQRegisterBehaviorDeclarationsFn register_ = nullptr;
};

// The modules of a run, in the order given; they outlive every session.
using ModuleList = std::vector<const PluginModule*>;

// The modules named on a command line, opened in order: the first that
// cannot be used throws its ModuleError, and those opened before it close.
class LoadedModules {
 public:
  explicit LoadedModules(const std::vector<std::string>& paths);

  const ModuleList& List() const { return list_; }

 private:
  std::vector<std::unique_ptr<PluginModule>> modules_;
  ModuleList list_;
};

// The paths of the modules, each quoted, joined by ", ": for messages.
std::string ModulePaths(const ModuleList& modules);

// The plug-ins started in their own context, with their declarations.
class PluginSession {
 public:
  explicit PluginSession(const PluginModule& module);
  // Throws ModuleError when two modules offer a block of one name or one
  // identifier; whatever was started is shut down first.
  explicit PluginSession(ModuleList modules);
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  TQContext& Context() { return *context_; }
  const ModuleList& Modules() const { return modules_; }
  // Every module's declarations, module after module.
  const XArray<TQObjectDeclaration*>& Declarations() const { return declarations_; }
  // The module that declaration i came from.
  const PluginModule& ModuleOf(int i) const { return *declarationModules_[static_cast<size_t>(i)]; }
  TQObjectDeclaration* FindDeclaration(const std::string& name) const;  // null when unknown
  // Each module's start-up result, in the modules' order (0 without one).
  const std::vector<int>& StartUpResults() const { return startUpResults_; }

 private:
  void CheckUnique() const;
  void End();

  ModuleList modules_;
  std::unique_ptr<TQContext> context_;
  XArray<TQObjectDeclaration*> declarations_;
  std::vector<const PluginModule*> declarationModules_;
  std::vector<int> startUpResults_;
};
