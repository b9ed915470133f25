// A block's steps on plain data: the view the honest baselines run a block's
// own steps on (blocks/block_view.h). Input pins are bools, fired outputs a
// bit mask, the values bytes at the offsets of the block's shape, the owner
// what the benchmark sets, console lines a count; nothing is checked and
// nothing is told.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/block_storage.h"
#include "engine/input_manager.h"

template <const TQBlockShape& Shape>
class PlainView {
 public:
  explicit PlainView(TQInputManager* input) : input_(input) {}

  bool IsInputActive(int i) const { return in_[static_cast<size_t>(i)]; }
  void ClearInput(int i) { in_[static_cast<size_t>(i)] = false; }
  void FireOutput(int i) { fired_ |= 1u << i; }
  template <typename T>
  T ReadIn(int i, T /*start*/) const {
    return At<T>(0, i);
  }
  template <typename T>
  T ReadOut(int i, T /*start*/) const {
    return At<T>(1, i);
  }
  template <typename T>
  T ReadLocal(int i, T /*start*/) const {
    return At<T>(2, i);
  }
  template <typename T>
  void WriteOut(int i, const T& value) {
    Put(1, i, value);
  }
  // The shape's sizes are the values' own, so every size moves the whole value.
  template <typename T>
  void WriteOut(int i, const T& value, int /*size*/) {
    Put(1, i, value);
  }
  int InputParameterCount() const { return Shape.counts[0]; }
  int OutputCount() const { return Shape.outputs; }
  TQInputManager* Input() const { return input_; }
  TQObject* Owner() const { return owner_; }
  void Console(const char* /*text*/) { ++consoleLines_; }
  TQRenderContext* RenderContext() const { return render_; }
  TQObject* Target() const { return target_; }
  void* LocalData(int i) const { return Held(2, i).data; }
  int LocalDataSize(int i) const { return static_cast<int>(Held(2, i).size); }
  int LocalCount() const { return Shape.counts[2]; }
  template <typename T>
  void WriteLocal(int i, const T& value, int /*size*/) {
    Put(2, i, value);
  }
  const void* InData(int i) const { return Held(0, i).data; }
  int InDataSize(int i) const { return static_cast<int>(Held(0, i).size); }
  // Into bytes the view keeps for the output, as the engine's held value
  // keeps its capacity (HoldOut reserves it).
  template <typename T>
  void WriteOutData(int i, const T* data, int size) {
    std::vector<uint8_t>& bytes = heldOut_[static_cast<size_t>(i)];
    const auto* from = reinterpret_cast<const uint8_t*>(data);
    bytes.assign(from, from + size);
    SetHeld(1, i, bytes.data(), static_cast<uint32_t>(size));
  }
  // Plain data has no instance to hand a step to: the hand-over is counted
  // (HandedOver) and the steps end with BR_GENERIC_ERROR, so the comparison
  // with the block fails.
  template <typename Steps>
  int Checked(Steps /*steps*/) {
    ++handedOver_;
    return BR_GENERIC_ERROR;
  }
  // Into a fixed outbox, as the engine's queue takes a message in place; a
  // message past its end is counted, not kept, and the comparison with the
  // block then fails.
  void Send(int type, TQObject* receiver, TQObject* sender) {
    if (sent_ < outbox_.size()) {
      outbox_[sent_++] = TQMessage{type, receiver, sender, 0};
    } else {
      ++lost_;
    }
  }

  // Set up and looked at by the benchmark.
  void SetInput(int i, bool active) { in_[static_cast<size_t>(i)] = active; }
  void SetOwner(TQObject* owner) { owner_ = owner; }
  void SetTarget(TQObject* target) { target_ = target; }
  std::vector<TQMessage> Sent() const {
    std::vector<TQMessage> sent(outbox_.begin(), outbox_.begin() + static_cast<long>(sent_));
    if (lost_) sent.resize(sent.size() + lost_);
    return sent;
  }
  void ClearSent() { sent_ = 0; }
  // A held value: its bytes stay the caller's.
  void SetHeld(int kind, int i, void* data, uint32_t size) {
    const HeldValue held{data, size, size};
    std::memcpy(values_.data() + Shape.offsets[kind][i], &held, sizeof(held));
  }
  // A held output's bytes, kept by the view, with room for capacity bytes.
  void HoldOut(int i, const void* data, uint32_t size, size_t capacity) {
    std::vector<uint8_t>& bytes = heldOut_[static_cast<size_t>(i)];
    bytes.reserve(capacity);
    const auto* from = static_cast<const uint8_t*>(data);
    bytes.assign(from, from + size);
    SetHeld(1, i, bytes.data(), size);
  }
  int HandedOver() const { return handedOver_; }
  int ConsoleLines() const { return consoleLines_; }
  void SetRenderContext(TQRenderContext* render) { render_ = render; }
  template <typename T>
  void Put(int kind, int i, const T& value) {
    std::memcpy(values_.data() + Shape.offsets[kind][i], &value, sizeof(T));
  }
  // The value's bytes, as many as the shape gives it.
  void PutBytes(int kind, int i, const void* data) {
    std::memcpy(values_.data() + Shape.offsets[kind][i], data, Shape.sizes[kind][i]);
  }
  uint32_t Fired() const { return fired_; }
  void ClearFired() { fired_ = 0; }
  // The bytes of the output parameters, in order (a held one's own).
  std::vector<uint8_t> OutputBytes() const {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < Shape.counts[1]; ++i) {
      if (Shape.sizes[1][i] == TQBlockShape::kHeld) {
        const HeldValue held = Held(1, i);
        const auto* at = static_cast<const uint8_t*>(held.data);
        if (held.size) bytes.insert(bytes.end(), at, at + held.size);
        continue;
      }
      const uint8_t* at = values_.data() + Shape.offsets[1][i];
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
  HeldValue Held(int kind, int i) const {
    HeldValue held;
    std::memcpy(&held, values_.data() + Shape.offsets[kind][i], sizeof(held));
    return held;
  }
  template <typename T>
  T At(int kind, int i) const {
    T value;
    std::memcpy(static_cast<void*>(&value), values_.data() + Shape.offsets[kind][i], sizeof(T));
    return value;
  }

  std::array<bool, static_cast<size_t>(Shape.inputs > 0 ? Shape.inputs : 1)> in_{};
  uint32_t fired_ = 0;
  alignas(8) std::array<uint8_t, Shape.size> values_{};
  TQInputManager* input_;
  TQObject* owner_ = nullptr;
  TQObject* target_ = nullptr;
  std::array<TQMessage, 64> outbox_{};
  size_t sent_ = 0, lost_ = 0;
  std::array<std::vector<uint8_t>, TQBlockShape::kSlots> heldOut_{};
  int handedOver_ = 0;
  int consoleLines_ = 0;
  TQRenderContext* render_ = nullptr;
};
