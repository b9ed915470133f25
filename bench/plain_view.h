// A block's steps on plain data: the view the honest baselines run a block's
// own steps on (blocks/block_view.h). It is laid out as the direct view: a
// 32-bit word of flags for each pin, inputs then outputs, and the values at
// the offsets of the block's shape, all in one 8-byte aligned storage
// (engine/block_storage.h); a test the direct view marks unlikely is marked so
// here, and what it hands to an out-of-line call is handed to one here. What
// it leaves out is the engine: no layout test, no fired list, no links. The
// owner and target are what the benchmark sets, console lines a count, and
// messages go into an outbox of the engine queue's form.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_interface.h"
#include "engine/block_storage.h"
#include "engine/input_manager.h"

// Messages as the engine's queue takes them: in place, into room kept
// beforehand, each stamped with the frame it was sent in. A message past the
// room is counted, not kept, and the comparison with the block then fails.
class PlainOutbox {
 public:
  void Send(int type, TQObject* receiver, TQObject* sender) {
    if (sent_ != messages_.size()) [[likely]] {
      messages_[sent_++] = TQMessage{type, receiver, sender, frame_};
      return;
    }
    Lose();
  }
  // The frame the messages are sent in: the call's.
  void SetFrame(int frame) { frame_ = frame; }
  void Clear() { sent_ = 0; }
  std::vector<TQMessage> Sent() const {
    std::vector<TQMessage> sent(messages_.begin(), messages_.begin() + static_cast<long>(sent_));
    if (lost_) sent.resize(sent.size() + lost_);
    return sent;
  }

 private:
  [[gnu::cold, gnu::noinline]] void Lose() { ++lost_; }

  std::array<TQMessage, 64> messages_{};
  size_t sent_ = 0, lost_ = 0;
  int frame_ = 0;
};

template <const TQBlockShape& Shape>
class PlainView {
 public:
  explicit PlainView(TQInputManager* input) : input_(input) {}

  // Where the direct view hands an index or a type outside the shape to the
  // instance's checked call, this view hands it to an out-of-line call that
  // counts it (HandedOver), so that the steps are shaped alike around it. No
  // block of ours asks for one: with the block's constant indices and types
  // those branches fold away.
  bool IsInputActive(int i) const {
    if (!HasPin(i, Shape.inputs)) return Aside(false);
    return (Pin(i) & TQ_PIN_ACTIVE) != 0;
  }
  void ClearInput(int i) {
    if (!HasPin(i, Shape.inputs)) {
      Aside(0);
      return;
    }
    Pin(i) &= ~TQ_PIN_ACTIVE;
  }
  void FireOutput(int i) {
    if (!HasPin(i, Shape.outputs)) [[unlikely]] {
      HandOver();
      return;
    }
    uint32_t& flags = Pin(Shape.inputs + i);
    if (flags & TQ_PIN_ACTIVE) return;
    flags |= TQ_PIN_ACTIVE;
  }
  template <typename T>
  T ReadIn(int i, T start) const {
    if (!Holds<T>(0, i)) return Aside(start);
    return At<T>(0, i);
  }
  template <typename T>
  T ReadOut(int i, T start) const {
    if (!Holds<T>(1, i)) return Aside(start);
    return At<T>(1, i);
  }
  template <typename T>
  T ReadLocal(int i, T start) const {
    if (!Holds<T>(2, i)) return Aside(start);
    return At<T>(2, i);
  }
  template <typename T>
  void WriteOut(int i, const T& value) {
    if (!WritesWhole<T>(1, i, 0)) {
      Aside(0);
      return;
    }
    Put(1, i, value);
  }
  template <typename T>
  void WriteOut(int i, const T& value, int size) {
    if (!WritesWhole<T>(1, i, size)) {
      Aside(0);
      return;
    }
    Put(1, i, value);
  }
  int InputParameterCount() const { return Shape.counts[0]; }
  int OutputCount() const { return Shape.outputs; }
  TQInputManager* Input() const { return input_; }
  TQObject* Owner() const { return owner_; }
  void Console(const char* /*text*/) { ++consoleLines_; }
  TQRenderContext* RenderContext() const { return render_; }
  TQObject* Target() const { return target_; }
  // A held value's bytes are the caller's, or the view's for an output
  // (HoldOut), and written in place.
  void* LocalData(int i) const {
    if (!IsHeld(2, i)) return Aside(nullptr);
    return HeldData(2, i);
  }
  const void* LocalReadData(int i) const { return LocalData(i); }
  int LocalDataSize(int i) const {
    if (!IsHeld(2, i)) return Aside(0);
    return static_cast<int>(HeldWord(2, i, kHeldSize));
  }
  int LocalCount() const { return Shape.counts[2]; }
  template <typename T>
  void WriteLocal(int i, const T& value, int size) {
    if (!WritesWhole<T>(2, i, size)) {
      Aside(0);
      return;
    }
    Put(2, i, value);
  }
  const void* InData(int i) const {
    if (!IsHeld(0, i)) return Aside(nullptr);
    return HeldData(0, i);
  }
  int InDataSize(int i) const {
    if (!IsHeld(0, i)) return Aside(0);
    return static_cast<int>(HeldWord(0, i, kHeldSize));
  }
  // Bytes that fit the held value's room (HoldOut makes it, as the engine's
  // held value keeps its capacity) are moved in and its size set; a write
  // that needs more room (or starts inside the value, or of no bytes) is out
  // of line, as the direct view hands it to the checked call.
  template <typename T>
  void WriteOutData(int i, const T* data, int size) {
    if (!IsHeld(1, i)) {
      Aside(0);
      return;
    }
    auto* bytes = static_cast<unsigned char*>(HeldData(1, i));
    const auto from = reinterpret_cast<uintptr_t>(data);
    const auto at = reinterpret_cast<uintptr_t>(bytes);
    if (!data || size <= 0 || static_cast<uint32_t>(size) > HeldWord(1, i, kHeldCapacity) ||
        (from >= at && from < at + HeldWord(1, i, kHeldSize))) [[unlikely]] {
      WriteOutDataAside(i, data, size);
      return;
    }
    std::memcpy(bytes, data, static_cast<size_t>(size));
    const auto held = static_cast<uint32_t>(size);
    std::memcpy(storage_.data() + Shape.offsets[1][i] + kHeldSize, &held, sizeof(held));
  }
  // Plain data has no instance to hand a step to: the hand-over is counted
  // (HandedOver) and the steps end with BR_GENERIC_ERROR, so the comparison
  // with the block fails.
  template <typename Steps>
  [[gnu::cold, gnu::noinline]] int Checked(Steps /*steps*/) {
    HandOver();
    return BR_GENERIC_ERROR;
  }
  void Send(int type, TQObject* receiver, TQObject* sender) {
    outbox_.Send(type, receiver, sender);
  }

  // Set up and looked at by the benchmark.
  void SetInput(int i, bool active) {
    if (active) {
      Pin(i) |= TQ_PIN_ACTIVE;
    } else {
      Pin(i) &= ~TQ_PIN_ACTIVE;
    }
  }
  void SetOwner(TQObject* owner) { owner_ = owner; }
  void SetTarget(TQObject* target) { target_ = target; }
  void SetFrame(int frame) { outbox_.SetFrame(frame); }
  std::vector<TQMessage> Sent() const { return outbox_.Sent(); }
  void ClearSent() { outbox_.Clear(); }
  // A held value: its bytes stay the caller's.
  void SetHeld(int kind, int i, void* data, uint32_t size, uint32_t capacity = 0) {
    const HeldValue held{data, size, std::max(size, capacity)};
    std::memcpy(storage_.data() + Shape.offsets[kind][i], &held, sizeof(held));
  }
  // A held output's bytes, kept by the view, with room for capacity bytes.
  void HoldOut(int i, const void* data, uint32_t size, uint32_t capacity) {
    std::vector<uint8_t>& bytes = heldOut_[static_cast<size_t>(i)];
    bytes.assign(std::max(capacity, size), 0);
    if (size) std::memcpy(bytes.data(), data, size);
    SetHeld(1, i, bytes.data(), size, static_cast<uint32_t>(bytes.size()));
  }
  // Calls handed to a checked call on the instance: none, when the steps
  // ran as the block's.
  int HandedOver() const { return handedOver_; }
  int ConsoleLines() const { return consoleLines_; }
  void SetRenderContext(TQRenderContext* render) { render_ = render; }
  template <typename T>
  void Put(int kind, int i, const T& value) {
    std::memcpy(Value(kind, i), &value, sizeof(T));
  }
  // The value's bytes, as many as the shape gives it.
  void PutBytes(int kind, int i, const void* data) {
    std::memcpy(Value(kind, i), data, Shape.sizes[kind][i]);
  }
  // Bit i for each output that fired.
  uint32_t Fired() const {
    uint32_t fired = 0;
    for (int i = 0; i < Shape.outputs; ++i) {
      if (Pin(Shape.inputs + i) & TQ_PIN_ACTIVE) fired |= 1u << i;
    }
    return fired;
  }
  void ClearFired() {
    for (int i = 0; i < Shape.outputs; ++i) Pin(Shape.inputs + i) &= ~TQ_PIN_ACTIVE;
  }
  // The bytes of the output parameters, in order (a held one's own).
  std::vector<uint8_t> OutputBytes() const {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < Shape.counts[1]; ++i) {
      if (Shape.sizes[1][i] == TQBlockShape::kHeld) {
        const auto* at = static_cast<const uint8_t*>(HeldData(1, i));
        const uint32_t size = HeldWord(1, i, kHeldSize);
        if (size) bytes.insert(bytes.end(), at, at + size);
        continue;
      }
      const uint8_t* at = storage_.data() + Shape.offsets[1][i];
      bytes.insert(bytes.end(), at, at + Shape.sizes[1][i]);
    }
    return bytes;
  }

 private:
  struct HeldValue {
    void* data;
    uint32_t size, capacity;
  };
  static_assert(sizeof(HeldValue) == TQBlockShape::kHeldBytes);
  static constexpr bool HasPin(int i, int count) { return i >= 0 && i < count; }
  static constexpr bool IsHeld(int kind, int i) {
    return i >= 0 && i < Shape.counts[kind] && Shape.sizes[kind][i] == TQBlockShape::kHeld;
  }
  template <typename T>
  static constexpr bool Holds(int kind, int i) {
    return i >= 0 && i < Shape.counts[kind] && sizeof(T) <= Shape.sizes[kind][i];
  }
  template <typename T>
  static constexpr bool WritesWhole(int kind, int i, int size) {
    return Holds<T>(kind, i) && Shape.sizes[kind][i] == sizeof(T) &&
           (size == 0 || size >= static_cast<int>(sizeof(T)));
  }
  // The size and capacity words of a held value.
  static constexpr uint32_t kHeldSize = sizeof(void*);
  static constexpr uint32_t kHeldCapacity = sizeof(void*) + sizeof(uint32_t);
  uint32_t HeldWord(int kind, int i, uint32_t at) const {
    uint32_t word;
    std::memcpy(&word, storage_.data() + Shape.offsets[kind][i] + at, sizeof(word));
    return word;
  }
  void* HeldData(int kind, int i) const {
    void* data;
    std::memcpy(static_cast<void*>(&data), storage_.data() + Shape.offsets[kind][i], sizeof(data));
    return data;
  }
  [[gnu::cold, gnu::noinline]] void HandOver() const { ++handedOver_; }
  template <typename T>
  [[gnu::noinline]] T Aside(T value) const {
    HandOver();
    return value;
  }
  // A write the held value's room does not take: into new room of the view's.
  template <typename T>
  [[gnu::cold, gnu::noinline]] void WriteOutDataAside(int i, const T* data, int size) {
    const auto* from = reinterpret_cast<const uint8_t*>(data);
    std::vector<uint8_t> bytes(from, from + (data && size > 0 ? size : 0));
    heldOut_[static_cast<size_t>(i)].swap(bytes);
    std::vector<uint8_t>& held = heldOut_[static_cast<size_t>(i)];
    SetHeld(1, i, held.data(), static_cast<uint32_t>(held.size()));
  }
  uint32_t& Pin(int i) { return reinterpret_cast<uint32_t*>(storage_.data())[i]; }
  uint32_t Pin(int i) const { return reinterpret_cast<const uint32_t*>(storage_.data())[i]; }
  // A value's bytes; every value starts on a 4-byte boundary, as in the
  // engine's storage.
  unsigned char* Value(int kind, int i) {
    return std::assume_aligned<4>(storage_.data() + Shape.offsets[kind][i]);
  }
  const unsigned char* Value(int kind, int i) const {
    return std::assume_aligned<4>(storage_.data() + Shape.offsets[kind][i]);
  }
  template <typename T>
  T At(int kind, int i) const {
    T value;
    std::memcpy(static_cast<void*>(&value), Value(kind, i), sizeof(T));
    return value;
  }

  alignas(8) std::array<unsigned char, Shape.size> storage_{};
  TQInputManager* input_;
  TQObject* owner_ = nullptr;
  TQObject* target_ = nullptr;
  PlainOutbox outbox_;
  std::array<std::vector<uint8_t>, TQBlockShape::kSlots> heldOut_{};
  mutable int handedOver_ = 0;
  int consoleLines_ = 0;
  TQRenderContext* render_ = nullptr;
};
