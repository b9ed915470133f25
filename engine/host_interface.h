// The engine as a host drives it: the player, the tests and tools.
//
// Beside the host calls of the context (declared with the class in
// block_interface.h), a host has: the observer that hears a frame, the console
// lines, the saved form of an instance and its text, the key names of the
// engine's key text form, and the switch that makes object creation fail for
// tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/block_interface.h"

// Key names of the engine's key text form ("Space", "Enter", "A", "Up",
// "NumPad8", ...). TQKeyName gives null for a code without a name;
// TQKeyFromName matches without regard to case and gives false when unknown.
TQ_API const char* TQKeyName(uint32_t keyCode);
TQ_API bool TQKeyFromName(const char* name, uint32_t* keyCode);

// Text forms of numbers and identifiers, one for every text the engine and
// the player write:
//   TQHexText(0x1C, 2)  "0x1C"      at least `digits` upper-case hex digits
//   TQHexText(28)       "0x0000001C"
//   TQGuidText(guid)    "(0x0085EBC1, 0x21935422)", as identifiers are shown
//   TQGuidWords(guid)   "0x0085EBC1,0x21935422", the text form of a type that
//                       has no name
TQ_API std::string TQHexText(uint32_t value, int digits = 8);
TQ_API std::string TQGuidText(TQGUID guid);
TQ_API std::string TQGuidWords(TQGUID guid);

// A whole number as the engine's text forms and the player's files write it:
// an optional sign, then decimal digits or 0x and hex digits ("57", "-1",
// "0x39"). Never octal: "010" is ten. No blanks. A number that 64 bits do not
// hold gives false with *outOfRange set, so that a caller can say which it
// was; any other text gives false with *outOfRange clear.
TQ_API bool TQParseInteger(const std::string& text, long long* value, bool* outOfRange = nullptr);

// host side, for tests: while on, CreateTQObjectDeclaration and
// CreateTQBehaviorPrototype give null.
TQ_API void TQSetCreationFailure(bool on);

// ---------------------------------------------------------------------------
// Saved instances
// ---------------------------------------------------------------------------

struct TQSavedPin {
  std::string name;
  uint32_t flags = 0;
};

struct TQSavedParameter {
  std::string name;
  bool hasName = false;
  TQGUID type;
  uint32_t flags = 0;
  bool isSetting = false;
  std::vector<uint8_t> data;  // byte for byte
};

struct TQSavedBehavior {
  TQGUID declaration;
  std::string declarationName;
  uint32_t version = 0;
  std::string name;
  bool running = false;  // it was to run in the next frame when saved
  std::vector<TQSavedPin> inputs, outputs;
  std::vector<TQSavedParameter> inParams, outParams, locals;
};

// The saved form is a JSON document. FromText reports the source name, the
// line and what was expected, and leaves out untouched on error.
TQ_API std::string TQSavedBehaviorToText(const TQSavedBehavior& saved);
TQ_API bool TQSavedBehaviorFromText(const std::string& text, const std::string& source,
                                    TQSavedBehavior& out, std::string& error);

// ---------------------------------------------------------------------------
// The context: one engine
// ---------------------------------------------------------------------------

struct TQConsoleLine {
  int frame = 0;
  int behaviorId = 0;  // 0 when written outside a behavior call
  std::string text;
};

// What the host sees of a frame. Calls come during RunFrame, in order.
class TQObserver {
 public:
  virtual ~TQObserver() = default;
  virtual void OnFrameStart(int /*frame*/) {}
  virtual void OnInputActivated(TQBehavior* /*behavior*/, int /*input*/, bool /*byLink*/) {}
  virtual void OnOutputFired(TQBehavior* /*behavior*/, int /*output*/) {}
  virtual void OnOutputParameterWritten(TQBehavior* /*behavior*/, int /*index*/) {}
  virtual void OnMessage(const TQMessage& /*message*/) {}
  virtual void OnConsoleLine(const TQConsoleLine& /*line*/) {}
  virtual void OnResult(TQBehavior* /*behavior*/, int /*result*/) {}
  virtual void OnException(TQBehavior* /*behavior*/, const char* /*what*/) {}
  virtual void OnFrameEnd(int /*frame*/) {}
};
