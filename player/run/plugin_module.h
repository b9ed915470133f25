// Loading a plug-in module the way an engine does, and starting it in a
// context.
//
// Opening a module and starting it are separate steps: PluginModule only
// opens the file and finds the three entry points (failing with a named
// reason when one is missing); a PluginSession starts the plug-in in a fresh
// engine context and takes its declarations. A module may serve several
// sessions one after another (the scenario check runs in its own).
//
// Teardown order matters and lives here once: shut-down function, then the
// declarations, then the context, and the module is closed last, after every
// session, since instances hold functions that live in it.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/engine_interface.h"

// A module that cannot be used: not a shared library, or not a plug-in.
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

// The plug-in started in its own context, with its declarations.
class PluginSession {
 public:
  explicit PluginSession(const PluginModule& module);
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  TQContext& Context() { return *context_; }
  const PluginModule& Module() const { return module_; }
  const XArray<TQObjectDeclaration*>& Declarations() const { return declarations_; }
  TQObjectDeclaration* FindDeclaration(const std::string& name) const;  // null when unknown
  int StartUpResult() const { return startUpResult_; }

 private:
  const PluginModule& module_;
  std::unique_ptr<TQContext> context_;
  XArray<TQObjectDeclaration*> declarations_;
  int startUpResult_ = 0;
};
