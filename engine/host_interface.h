// The engine as a host drives it: the player, the tests and tools.
//
// Beside the host calls of the context (declared with the class in
// block_interface.h, and so is the observer that hears a frame, which the
// blocks' direct view tells of writes), a host has: how an observer's class
// says what it hears, the console lines, the saved form of an instance and
// its text, the key names of the engine's key text form, and the switch that
// makes object creation fail for tests.
//
// What a host may rely on over a long run (docs/hosting.md has it whole):
// - A context owns every object made in it; a parameter taken out of its
//   instance is the caller's until destroyed.
// - Every reference the engine keeps to an object (an instance's owner and
//   target, links between pins, parameter sources, the ends of queued
//   messages, the instance being called) is forgotten when the object goes,
//   whatever its kind. An owner or target may be any object of the instance's
//   context; one of another context, or one destroyed, is refused with a
//   console line. Links, sources and messages never cross two contexts:
//   LinkPins, LinkParameter and SendMessageSingle give TQ_ERR_INVALID_ARGUMENT
//   and a console line.
// - After warm-up a frame allocates nothing, the first after many destroys or
//   creates included; layouts go with their last instance, and the console
//   keeps a bounded number of lines (below), so nothing grows with the
//   frames or the edits of a long run.
// - An observer changes no call's path and hears only what it asks for
//   (TQObserver, block_interface.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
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

// The console. Every OutputToConsoleEx is one line, which the observer hears
// as it is written (OnConsoleLine), dropped later or not, and which the
// context keeps among the last lines written: at most GetConsoleLimit() of
// them (1024 unless the host sets another bound with SetConsoleLimit). When
// the console is full, a new line drops the oldest; GetConsoleDropped()
// counts the lines dropped since the context was made, by a full console or
// by a lower bound (a bound below the lines kept drops the oldest at once; a
// bound of 0 keeps none).
//
// The kept lines are the context's. A host reads them in place (GetConsole),
// or takes them out (TakeConsole): they are copied, oldest first, onto the
// end of the host's vector, and the console is empty again. A host that wants
// every line listens to the observer, or takes the lines out before the bound
// fills up; the player does both, taking them out after its host actions and
// after each frame, so that the context's copy never grows however long a
// run or a live session lasts.
//
// The kept lines sit in a ring of slots that the context reuses: once the
// ring is full, or after the lines are taken out, a line takes the slot of
// one gone before and keeps the room of its text, so a line no longer than
// the one whose slot it takes allocates nothing.
struct TQConsoleLine {
  int frame = 0;
  int behaviorId = 0;  // 0 when written outside a behavior call
  std::string text;
};

// The kept lines, oldest first, as GetConsole() shows them: read-only, over
// the context's own slots, so valid (the view, its iterators and the lines it
// gives) until the next line is written, the bound changes or the lines are
// taken out.
class TQConsoleView {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TQConsoleLine;
    using difference_type = std::ptrdiff_t;
    using pointer = const TQConsoleLine*;
    using reference = const TQConsoleLine&;

    Iterator() = default;
    Iterator(const TQConsoleLine* slots, size_t ring, size_t at)
        : slots_(slots), ring_(ring), at_(at) {}
    reference operator*() const { return slots_[at_ < ring_ ? at_ : at_ - ring_]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const TQConsoleLine* slots_ = nullptr;
    size_t ring_ = 0;
    size_t at_ = 0;  // from the first slot of the ring, past its end when the lines wrap
  };

  TQConsoleView() = default;
  // count lines from slots[first] on, wrapping at the ring's end (first < ring).
  TQConsoleView(const TQConsoleLine* slots, size_t ring, size_t first, size_t count)
      : slots_(slots), ring_(ring), first_(first), count_(count) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const TQConsoleLine& operator[](size_t i) const { return *Iterator(slots_, ring_, first_ + i); }
  const TQConsoleLine& front() const { return (*this)[0]; }
  const TQConsoleLine& back() const { return (*this)[count_ - 1]; }
  Iterator begin() const { return {slots_, ring_, first_}; }
  Iterator end() const { return {slots_, ring_, first_ + count_}; }

 private:
  const TQConsoleLine* slots_ = nullptr;
  size_t ring_ = 0;
  size_t first_ = 0;
  size_t count_ = 0;
};

// The observer (TQObserver) is declared in block_interface.h, where the
// direct view of a block tells it of writes.

// Whether Observer's class (or one between it and TQObserver) overrides a
// handler: its member is then not TQObserver's own. Where that cannot be
// told (an overloaded name, a private override), the event is heard.
#define TQ_OVERRIDES_HANDLER(Trait, Handler)                                               \
  template <typename Observer, typename = void>                                            \
  struct Trait : std::true_type {};                                                        \
  template <typename Observer>                                                             \
  struct Trait<Observer, std::enable_if_t<std::is_same_v<decltype(&Observer::Handler),     \
                                                         decltype(&TQObserver::Handler)>>> \
      : std::false_type {};
TQ_OVERRIDES_HANDLER(TQOverridesFrameStart, OnFrameStart)
TQ_OVERRIDES_HANDLER(TQOverridesFrameEnd, OnFrameEnd)
TQ_OVERRIDES_HANDLER(TQOverridesInputActivated, OnInputActivated)
TQ_OVERRIDES_HANDLER(TQOverridesOutputFired, OnOutputFired)
TQ_OVERRIDES_HANDLER(TQOverridesOutputParameterWritten, OnOutputParameterWritten)
TQ_OVERRIDES_HANDLER(TQOverridesMessage, OnMessage)
TQ_OVERRIDES_HANDLER(TQOverridesConsoleLine, OnConsoleLine)
TQ_OVERRIDES_HANDLER(TQOverridesResult, OnResult)
TQ_OVERRIDES_HANDLER(TQOverridesException, OnException)
#undef TQ_OVERRIDES_HANDLER

// The TQ_HEAR_ bits of the handlers Observer's class overrides.
template <typename Observer>
constexpr uint32_t TQHearingOf() {
  static_assert(std::is_base_of_v<TQObserver, Observer>, "an observer is a TQObserver");
  if constexpr (std::is_same_v<std::remove_cv_t<Observer>, TQObserver>) {
    return TQ_HEAR_ALL;
  } else {
    return (TQOverridesFrameStart<Observer>::value || TQOverridesFrameEnd<Observer>::value
                ? TQ_HEAR_FRAMES
                : 0u) |
           (TQOverridesInputActivated<Observer>::value ? TQ_HEAR_INPUT_ACTIVATIONS : 0u) |
           (TQOverridesOutputFired<Observer>::value ? TQ_HEAR_OUTPUTS_FIRED : 0u) |
           (TQOverridesOutputParameterWritten<Observer>::value ? TQ_HEAR_OUTPUT_WRITES : 0u) |
           (TQOverridesMessage<Observer>::value ? TQ_HEAR_MESSAGES : 0u) |
           (TQOverridesConsoleLine<Observer>::value ? TQ_HEAR_CONSOLE : 0u) |
           (TQOverridesResult<Observer>::value ? TQ_HEAR_RESULTS : 0u) |
           (TQOverridesException<Observer>::value ? TQ_HEAR_EXCEPTIONS : 0u);
  }
}

template <typename Observer>
void TQContext::SetObserver(Observer* observer) {
  SetObserverHearing(observer, observer ? TQHearingOf<Observer>() : 0u);
}
