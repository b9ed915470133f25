// A block's steps written once, over a view of its instance.
//
// A block whose steps are a template over a view runs them one of two ways
// (TQRunBlock). The checked view goes through the instance's calls, which
// bound every index and size, follow links and tell the observer. The direct
// view reads and writes the instance's storage at the offsets of the block's
// shape (engine/block_storage.h), known when the block is compiled. A call
// goes direct when the engine has found the instance's layout to be that
// shape, the call's context is the instance's own, its built-in input
// manager answers, and the frame's list of fired outputs has room for every
// output; any other call is checked. The steps are the same either way, and
// so is what they do. An observer changes no call's path: while it hears
// what calls write, a direct call runs the same steps over the heard direct
// view, which tells it of each write as the checked calls do.
//
// What a view offers the steps:
//   IsInputActive(i), ClearInput(i), FireOutput(i)       pins
//   ReadIn/ReadOut/ReadLocal(i, start), WriteOut(i, v[, size])
//                                                         values by type
//   InputParameterCount(), OutputCount()
//   Input()   the input manager; null only for the checked view, which then
//             has said so on the console
//   Owner()   the instance's owner, null when it has none
//   Console(text)   one line on the engine's console
//   RenderContext()   the player's render context, null when the host has
//             none; asked of the context on every view (a call, for the
//             rare step that needs the window)
//   Target()  the instance's target, null when it has none
//   LocalData(i), LocalDataSize(i)   a local string or buffer in place, to
//             be written (made the instance's own first), and its size
//   LocalReadData(i)   the same bytes, only to be read
//   LocalCount()   the instance's number of locals
//   WriteLocal(i, v, size)   a fixed-size local, as WriteOut writes an output
//   InData(i), InDataSize(i)   an input string or buffer in place, to be read
//             (through its link, on the checked view), and its size
//   WriteOutData(i, data, size)   an output string or buffer made size bytes
//             from data
//   Checked(steps)   steps(call) on the instance's own calls, for a rare
//             step the view does not serve (an edit of the instance's
//             layout, after which its storage may lie elsewhere); the view
//             is not used after it
//   Send(type, receiver, sender)     a message, through the call's manager
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "blocks/block_common.h"
#include "engine/block_storage.h"

// The instance's own calls.
class TQCheckedView {
 public:
  explicit TQCheckedView(const TQBehaviorContext& call) : call_(call), b_(call.Behavior) {}

  bool IsInputActive(int i) const { return b_->IsInputActive(i) != 0; }
  void ClearInput(int i) { b_->ActivateInput(i, 0); }
  void FireOutput(int i) { b_->ActivateOutput(i, 1); }
  template <typename T>
  T ReadIn(int i, T start) {
    return b_->ReadInputParameterAs(i, start);
  }
  template <typename T>
  T ReadOut(int i, T start) {
    return b_->ReadOutputParameterAs(i, start);
  }
  template <typename T>
  T ReadLocal(int i, T start) {
    return b_->ReadLocalParameterAs(i, start);
  }
  template <typename T>
  void WriteOut(int i, const T& value) {
    b_->SetOutputParameterValue(i, &value);
  }
  // size as SetOutputParameterValue takes it: 0 means the declared size.
  template <typename T>
  void WriteOut(int i, const T& value, int size) {
    b_->SetOutputParameterValue(i, &value, size);
  }
  int InputParameterCount() const { return b_->GetInputParameterCount(); }
  int OutputCount() const { return b_->GetOutputCount(); }
  TQInputManager* Input() const { return FetchInputManager(call_); }
  TQObject* Owner() const { return b_->GetOwner(); }
  void Console(const char* text) { call_.Context->OutputToConsoleEx(text); }
  TQRenderContext* RenderContext() const { return call_.Context->GetPlayerRenderContext(); }
  TQObject* Target() const { return b_->GetTarget(); }
  void* LocalData(int i) { return b_->GetLocalParameterWriteDataPtr(i); }
  const void* LocalReadData(int i) { return b_->GetLocalParameterReadDataPtr(i); }
  int LocalDataSize(int i) { return b_->GetLocalParameterDataSize(i); }
  int LocalCount() const { return b_->GetLocalParameterCount(); }
  template <typename T>
  void WriteLocal(int i, const T& value, int size) {
    b_->SetLocalParameterValue(i, &value, size);
  }
  const void* InData(int i) { return b_->GetInputParameterReadDataPtr(i); }
  int InDataSize(int i) { return b_->GetInputParameterDataSize(i); }
  template <typename T>
  void WriteOutData(int i, const T* data, int size) {
    b_->SetOutputParameterValue(i, data, size);
  }
  template <typename Steps>
  int Checked(Steps steps) {
    return steps(call_);
  }
  void Send(int type, TQObject* receiver, TQObject* sender) {
    call_.MessageManager->SendMessageSingle(type, receiver, sender);
  }

 private:
  const TQBehaviorContext& call_;
  TQBehavior* b_;
};

// The instance's storage at the offsets of Shape. An index or a type the
// shape does not hold (which no block of ours asks for) takes the checked
// call, so the view is never less safe than the calls; with the block's
// constant indices and types those branches fold away.
//
// Heard, the view of an instance whose context's observer hears what calls
// write: each output write, once made, is heard (TQDirectAccess::HearWrite), as the
// checked calls hear theirs. An observer may do anything while it hears, an
// edit of this very instance included, so after each call that may reach it
// the view asks whether the instance's storage and layout are still those it
// started on; from the first time they are not, the rest of the steps go
// through the checked calls. Unheard, those tests fold away.
template <const TQBlockShape& Shape, bool Heard = false>
class TQDirectView {
  using A = TQDirectAccess;

 public:
  static bool Applies(const TQBehaviorContext& call) {
    // A layout carries the mark only while the built-in input manager of its
    // context answers, and the heard mark only while the context's observer
    // hears what calls write (TQAdoptBlockShape).
    return A::Layout(*call.Behavior).Mark(Heard) == &Shape && Fits(call);
  }
  // Whether a call on a marked layout goes direct: it comes from the
  // instance's own context, and the frame's list of fired outputs has room
  // for every output.
  static bool Fits(const TQBehaviorContext& call) {
    TQContext* context = call.Context;
    // Unlikely, so that the direct path runs straight through and each test
    // that fails jumps to the checked call (laid out the other way, the direct
    // path jumped over it, and Switch On Key took 3.8 ns a call in some
    // placements of its code, 3.1 ns in others).
    if (call.Behavior->GetContext() != context) [[unlikely]]
      return false;
    if constexpr (Shape.outputs > 0) {
      // Room as the distance from the end to the end of the capacity: two
      // loads and a subtraction, where capacity() - size() takes three.
      const std::vector<TQFiredOutput>& fired = A::Fired(*context);
      const TQFiredOutput* end = fired.data() + fired.size();
      if (fired.data() + fired.capacity() - end < Shape.outputs) [[unlikely]]
        return false;
    }
    return true;
  }

  explicit TQDirectView(const TQBehaviorContext& call)
      : call_(&call),
        b_(call.Behavior),
        context_(call.Context),
        messages_(call.MessageManager),
        storage_(A::Storage(*call.Behavior)) {}

  bool IsInputActive(int i) const {
    if (Off() || !HasPin(i, Shape.inputs)) return b_->IsInputActive(i) != 0;
    return (Pin(i) & TQ_PIN_ACTIVE) != 0;
  }
  void ClearInput(int i) {
    if (Off() || !HasPin(i, Shape.inputs)) {
      b_->ActivateInput(i, 0);
      return;
    }
    Pin(i) &= ~TQ_PIN_ACTIVE;
  }
  // An output goes on the fired list when it becomes active. The view never
  // makes an output inactive, so a call adds at most one entry for each
  // output, which Applies has found room for. Nothing else in a direct call
  // adds to the list: a fire outside the shape is an output the instance
  // does not have, which the checked call refuses. Builds with assertions
  // check that the room is there. (Heard, the room is asked for each time:
  // an observer may fire outputs too.)
  [[gnu::always_inline]] void FireOutput(int i) {
    if (Off() || !HasPin(i, Shape.outputs)) [[unlikely]] {
      FireChecked(i);
      return;
    }
    std::vector<TQFiredOutput>& fired = A::Fired(*context_);
    if constexpr (Heard) {
      if (fired.size() == fired.capacity()) {
        FireChecked(i);
        return;
      }
    }
    uint32_t& flags = Pin(Shape.inputs + i);
    if (flags & TQ_PIN_ACTIVE) return;
    flags |= TQ_PIN_ACTIVE;
    const int slot = A::Slot(*b_);
    if (slot < 0) return;
    assert(fired.size() < fired.capacity());
    if (fired.size() == fired.capacity()) __builtin_unreachable();
    fired.push_back(TQFiredOutput{static_cast<uint32_t>(slot), i});
  }
  template <typename T>
  T ReadIn(int i, T start) {
    if (Off() || !Holds<T>(0, i)) return b_->ReadInputParameterAs(i, start);
    return At<T>(0, i);
  }
  template <typename T>
  T ReadOut(int i, T start) {
    if (Off() || !Holds<T>(1, i)) return b_->ReadOutputParameterAs(i, start);
    return At<T>(1, i);
  }
  template <typename T>
  T ReadLocal(int i, T start) {
    if (Off() || !Holds<T>(2, i)) return b_->ReadLocalParameterAs(i, start);
    return At<T>(2, i);
  }
  template <typename T>
  void WriteOut(int i, const T& value) {
    if (Off() || !WritesWhole<T>(1, i, 0)) {
      b_->SetOutputParameterValue(i, &value);
      Recheck();
      return;
    }
    std::memcpy(Value(1, i), &value, sizeof(T));
    Hear(i);
  }
  // (Apart from the call without a size, so that one stays as small as it
  // was.)
  template <typename T>
  void WriteOut(int i, const T& value, int size) {
    if (Off() || !WritesWhole<T>(1, i, size)) {
      b_->SetOutputParameterValue(i, &value, size);
      Recheck();
      return;
    }
    std::memcpy(Value(1, i), &value, sizeof(T));
    Hear(i);
  }
  int InputParameterCount() const { return Off() ? b_->GetInputParameterCount() : Shape.counts[0]; }
  int OutputCount() const { return Off() ? b_->GetOutputCount() : Shape.outputs; }
  TQInputManager* Input() const {
    if (Off()) return FetchInputManager(*call_);
    return static_cast<TQInputManager*>(A::InputBase(*context_));
  }
  TQObject* Owner() const { return b_->GetOwner(); }
  void Console(const char* text) {
    context_->OutputToConsoleEx(text);
    Recheck();
  }
  TQRenderContext* RenderContext() const { return context_->GetPlayerRenderContext(); }
  TQObject* Target() const { return b_->GetTarget(); }
  // A held value is written in place when its bytes are its own; shared
  // bytes are made its own by the checked call, out of line.
  void* LocalData(int i) {
    if (Off() || !IsHeld(2, i)) return b_->GetLocalParameterWriteDataPtr(i);
    if (!HeldWord(2, i, kHeldCapacity)) [[unlikely]]
      return LocalDataChecked(i);
    return HeldData(2, i);
  }
  // Bytes only read are read where they lie, shared or not.
  const void* LocalReadData(int i) {
    if (Off() || !IsHeld(2, i)) return b_->GetLocalParameterReadDataPtr(i);
    return HeldData(2, i);
  }
  int LocalDataSize(int i) {
    if (Off() || !IsHeld(2, i)) return b_->GetLocalParameterDataSize(i);
    return static_cast<int>(HeldWord(2, i, kHeldSize));
  }
  int LocalCount() const { return Off() ? b_->GetLocalParameterCount() : Shape.counts[2]; }
  template <typename T>
  void WriteLocal(int i, const T& value, int size) {
    if (Off() || !WritesWhole<T>(2, i, size)) {
      b_->SetLocalParameterValue(i, &value, size);
      return;
    }
    std::memcpy(Value(2, i), &value, sizeof(T));
  }
  // The shape's inputs are unlinked: a held one is read where it lies.
  const void* InData(int i) {
    if (Off() || !IsHeld(0, i)) return b_->GetInputParameterReadDataPtr(i);
    return HeldData(0, i);
  }
  int InDataSize(int i) {
    if (Off() || !IsHeld(0, i)) return b_->GetInputParameterDataSize(i);
    return static_cast<int>(HeldWord(0, i, kHeldSize));
  }
  // Bytes that fit the held value's own capacity are moved in and its size
  // set, as the checked call does then; a write that needs more room (or
  // shared bytes made its own, or starts inside the value, or a size of 0)
  // is the checked call, out of line.
  template <typename T>
  void WriteOutData(int i, const T* data, int size) {
    if (Off() || !IsHeld(1, i)) {
      b_->SetOutputParameterValue(i, data, size);
      Recheck();
      return;
    }
    auto* bytes = static_cast<unsigned char*>(HeldData(1, i));
    const auto from = reinterpret_cast<uintptr_t>(data);
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    if (!data || size <= 0 || static_cast<uint32_t>(size) > HeldWord(1, i, kHeldCapacity) ||
        (from >= at && from < at + HeldWord(1, i, kHeldSize))) [[unlikely]] {
      WriteOutDataChecked(i, data, size);
      return;
    }
    std::memcpy(bytes, data, static_cast<size_t>(size));
    const auto held = static_cast<uint32_t>(size);
    std::memcpy(storage_ + Shape.offsets[1][i] + kHeldSize, &held, sizeof(held));
    Hear(i);
  }
  // The rest of the call on the checked calls; the steps return what it
  // gives, so the view fires nothing after it (what the checked calls fire
  // goes on the list by their own push, room or none).
  template <typename Steps>
  [[gnu::cold, gnu::noinline]] int Checked(Steps steps) {
    return steps(*call_);
  }
  void Send(int type, TQObject* receiver, TQObject* sender) {
    if (A::Send(*messages_, *b_, type, receiver, sender) != TQ_OK)
      Recheck();  // a refused message is said on the console
  }

 private:
  // Whether the rest of the steps go through the checked calls: never
  // unheard.
  bool Off() const {
    if constexpr (Heard) return stale_;
    return false;
  }
  // After a call that may have reached the observer.
  void Recheck() {
    if constexpr (Heard) {
      stale_ = stale_ || A::Storage(*b_) != storage_ || A::Layout(*b_).heardShape != &Shape;
    }
  }
  // A write of output i made in place.
  void Hear(int i) {
    if constexpr (Heard) {
      if (A::HearWrite(*context_, *b_, i)) Recheck();
    }
  }
  static constexpr bool HasPin(int i, int count) { return i >= 0 && i < count; }
  static constexpr bool IsHeld(int kind, int i) {
    return i >= 0 && i < Shape.counts[kind] && Shape.sizes[kind][i] == TQBlockShape::kHeld;
  }
  // The size and capacity words of a held value.
  static constexpr uint32_t kHeldSize = sizeof(void*);
  static constexpr uint32_t kHeldCapacity = sizeof(void*) + sizeof(uint32_t);
  uint32_t HeldWord(int kind, int i, uint32_t at) const {
    uint32_t word;
    std::memcpy(&word, storage_ + Shape.offsets[kind][i] + at, sizeof(word));
    return word;
  }
  void* HeldData(int kind, int i) const {
    void* data;
    std::memcpy(static_cast<void*>(&data), storage_ + Shape.offsets[kind][i], sizeof(data));
    return data;
  }
  [[gnu::cold, gnu::noinline]] void* LocalDataChecked(int i) {
    return b_->GetLocalParameterWriteDataPtr(i);
  }
  template <typename T>
  [[gnu::cold, gnu::noinline]] void WriteOutDataChecked(int i, const T* data, int size) {
    b_->SetOutputParameterValue(i, data, size);
    Recheck();
  }
  // An output index known only at run time (a walk over flag-driven outputs)
  // may lie outside the shape; its checked call stays out of the steps' way.
  [[gnu::cold, gnu::noinline]] void FireChecked(int i) { b_->ActivateOutput(i, 1); }
  template <typename T>
  static constexpr bool Holds(int kind, int i) {
    static_assert(std::is_trivially_copyable_v<T>, "a parameter value is copied as bytes");
    return i >= 0 && i < Shape.counts[kind] && sizeof(T) <= Shape.sizes[kind][i];
  }
  // Whether a write of a T with size (as the checked calls take it) moves
  // the whole value in place: the value is of T's size, and a size of 0 or
  // of at least the value's moves it all, as the checked call does then.
  template <typename T>
  static constexpr bool WritesWhole(int kind, int i, int size) {
    return Holds<T>(kind, i) && Shape.sizes[kind][i] == sizeof(T) &&
           (size == 0 || size >= static_cast<int>(sizeof(T)));
  }
  uint32_t& Pin(int i) const { return reinterpret_cast<uint32_t*>(storage_)[i]; }
  // A value's bytes. The storage is 8-byte aligned and every value starts on
  // a 4-byte boundary (TQMakeBlockShape); told so, the compiler copies a value
  // of 12 bytes as two moves and keeps it in registers.
  unsigned char* Value(int kind, int i) const {
    return std::assume_aligned<4>(storage_ + Shape.offsets[kind][i]);
  }
  template <typename T>
  T At(int kind, int i) const {
    T value;
    std::memcpy(static_cast<void*>(&value), Value(kind, i), sizeof(T));
    return value;
  }

  const TQBehaviorContext* call_;
  TQBehavior* b_;
  TQContext* context_;
  TQMessageManager* messages_;
  unsigned char* storage_;
  bool stale_ = false;  // heard: the storage or layout changed under the steps
};

// ConsumeInput (block_common.h) over a view: when the input is active, makes
// it inactive and says so.
template <typename View>
[[gnu::always_inline]] inline bool ConsumeInput(View& view, int input) {
  if (!view.IsInputActive(input)) return false;
  view.ClearInput(input);
  return true;
}

// Out of the direct call's way: the checked run, which first asks the engine
// whether the instance's layout is the block's shape, so that later calls on
// that layout go direct.
template <const TQBlockShape& Shape, typename Steps>
[[gnu::noinline]] int TQRunChecked(const TQBehaviorContext& call, Steps steps) {
  const TQBehavior& b = *call.Behavior;
  const TQLayoutHead& layout = TQDirectAccess::Layout(b);
  if (layout.Mark(TQDirectAccess::Observed(b)) != &Shape && layout.refusedShape != &Shape)
    TQAdoptBlockShape(call.Behavior, &Shape);
  TQCheckedView view(call);
  return steps(view);
}

// An observed instance's call, out of the unobserved call's way: direct and
// heard on a layout found to be the shape, so that what the observer hears
// comes from the steps as the unobserved path runs them; otherwise checked.
// The call fits (TQDirectView::Fits), as TQRunBlock has found.
template <const TQBlockShape& Shape, typename Steps>
[[gnu::noinline]] int TQRunHeard(const TQBehaviorContext& call, Steps steps) {
  TQDirectView<Shape, true> view(call);
  return steps(view);
}

// Runs steps (a generic callable taking a view) for one call of a block of
// the given shape. Always inlined into the behavior function, which is this
// one call. The direct run's constant indices fold only where the steps are
// inlined; and a shape being one object of the whole program, what is
// instantiated on it is not local to the block's file, so the compiler may
// keep it out of line. Steps and helpers it would keep there (the release
// build's disassembly shows them) are declared always_inline, and so is the
// lambda of large steps.
template <const TQBlockShape& Shape, typename Steps>
[[gnu::always_inline]] inline int TQRunBlock(const TQBehaviorContext& call, Steps steps) {
  if (TQDirectView<Shape>::Fits(call)) [[likely]] {
    const TQLayoutHead& layout = TQDirectAccess::Layout(*call.Behavior);
    if (layout.directShape == &Shape) [[likely]] {
      TQDirectView<Shape> view(call);
      return steps(view);
    }
    if (layout.heardShape == &Shape) return TQRunHeard<Shape>(call, steps);
  }
  return TQRunChecked<Shape>(call, steps);
}
