// The engine's own members: what engine/ shares between its files and no
// block or host may touch. Nothing outside engine/ includes this header
// (tests of the engine's bookkeeping aside).
#pragma once

#include <vector>

#include "engine/engine_interface.h"
#include "engine/input_manager.h"

// Everything a context holds.
struct TQContext::State {
  explicit State(TQContext* context) : messages(context) {}

  TQMessageManager messages;
  TQParameterManager parameters;
  TQRenderContext render;
  bool hasRender = true;
  TQInputManager input;
  std::vector<TQBaseManager*> managers;
  std::vector<TQObject*> objects;  // owned; pins and parameters are owned by their behavior
  std::vector<TQBehavior*> behaviors;
  std::vector<TQConsoleLine> console;
  std::vector<TQMessage> delivered;
  int frame = 0;
  int nextId = 1;
  bool closing = false;
};

// The engine's calls into its own classes' private members.
struct TQEngineAccess {
  static TQContext::State& State(TQContext& context) { return *context.state_; }
  static void SetCurrentBehavior(TQContext& context, TQBehavior* b) { context.current_ = b; }
  // Objects made in a context take their id from it, and tell it when they go.
  static int RegisterObject(TQContext& context);
  static void UnregisterObject(TQContext& context, TQObject* object);
  // Owned by the context until destroyed (parameters removed from a behavior).
  static void AdoptObject(TQContext& context, TQObject* object);
  // A line naming the behavior and the exception's text; the observer hears it.
  static void ReportException(TQContext& context, TQBehavior* behavior, const char* what);
};
