// The storage a block is compiled against, for its direct access.
//
// A block may state the storage it expects of an instance: its pins and the
// sizes of its fixed-size values, in declaration order (TQBlockShape). The
// engine tells, once per layout, whether a layout is exactly that storage:
// the same pins and values, each value fixed-size, of the size the block
// reads and writes, unlinked, at the offsets the shape computes. An instance
// on such a layout may then be read and written at offsets known when the
// block is compiled, with no index, size or link check (blocks/block_view.h
// does so).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/block_interface.h"

// The engine knows a shape by its address: declare a block's shape inline
// constexpr in a header, so that every file naming it names one object. (A
// plain constexpr one is a copy in each file, and a layout found to be one
// copy is not known to be another.)
struct TQBlockShape {
  static constexpr int kSlots = static_cast<int>(TQBehavior::kFastSlots);
  // A value of this size is a string or buffer the instance holds: at its
  // offset, its data pointer, then its 32-bit size and 32-bit capacity (0
  // while its bytes are shared).
  static constexpr uint32_t kHeld = 0;
  static constexpr uint32_t kHeldBytes = sizeof(void*) + 2 * sizeof(uint32_t);
  int inputs = 0, outputs = 0;
  int counts[3] = {0, 0, 0};         // input, output, local parameters
  uint32_t sizes[3][kSlots] = {};    // bytes of each value, kHeld for a held one
  uint32_t offsets[3][kSlots] = {};  // of each value in the storage
  uint32_t size = 0;                 // bytes of storage
};

// The storage as the engine places it: a 32-bit word of flags for each pin,
// inputs then outputs; from the next 8-byte boundary the held values, then
// the fixed-size ones, each part in declaration order (input, output, then
// local parameters), a fixed-size value taking its size rounded up to 4
// bytes; the whole rounded up to 8. At most kSlots values of a kind, each
// held (kHeld) or of 1 to 255 bytes.
constexpr TQBlockShape TQMakeBlockShape(int inputs, int outputs, std::initializer_list<uint32_t> in,
                                        std::initializer_list<uint32_t> out,
                                        std::initializer_list<uint32_t> local) {
  TQBlockShape shape;
  shape.inputs = inputs;
  shape.outputs = outputs;
  uint32_t offset = (static_cast<uint32_t>(inputs + outputs) * 4 + 7) / 8 * 8;
  const std::initializer_list<uint32_t>* kinds[3] = {&in, &out, &local};
  for (int k = 0; k < 3; ++k) {
    if (kinds[k]->size() > static_cast<size_t>(TQBlockShape::kSlots))
      throw "a shape holds at most kSlots values of a kind";
    int i = 0;
    for (uint32_t size : *kinds[k]) {
      if (size > 255) throw "a shape's fixed-size values are of 1 to 255 bytes";
      shape.sizes[k][i] = size;
      if (size == TQBlockShape::kHeld) {
        shape.offsets[k][i] = offset;
        offset += TQBlockShape::kHeldBytes;
      }
      ++i;
    }
    shape.counts[k] = i;
  }
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < shape.counts[k]; ++i) {
      const uint32_t size = shape.sizes[k][i];
      if (size == TQBlockShape::kHeld) continue;
      shape.offsets[k][i] = offset;
      offset += (size + 3) / 4 * 4;
    }
  }
  shape.size = (std::max(offset, uint32_t{8}) + 7) / 8 * 8;
  return shape;
}

// Whether the layout of behavior is exactly the storage shape describes, and
// its calls may go direct: the behavior's context's built-in input manager
// answers. The answer is kept with the layout (as heardShape while the
// context's observer hears what calls write, else as directShape), so asking
// again costs one compare, until the context loses its input manager or its
// observer starts or stops hearing writes. False for a null behavior or
// shape.
TQ_API bool TQAdoptBlockShape(TQBehavior* behavior, const TQBlockShape* shape);

// What a block's direct access reads of an instance and its context.
struct TQDirectAccess {
  static const TQLayoutHead& Layout(const TQBehavior& b) {
    return *reinterpret_cast<const TQLayoutHead*>(b.layout_);
  }
  static bool Observed(const TQBehavior& b) { return b.observed_; }
  static unsigned char* Storage(const TQBehavior& b) { return b.storage_; }
  static int Slot(const TQBehavior& b) { return b.slot_; }
  static TQBaseManager* InputBase(const TQContext& c) { return c.inputBase_; }
  static std::vector<TQFiredOutput>& Fired(TQContext& c) { return c.firedOutputs_; }
  // A direct call of b wrote its output parameter index in place: the
  // context's observer hears it, when it hears writes, as it hears a checked
  // call's write. Whether the observer was called.
  static bool HearWrite(TQContext& c, TQBehavior& b, int index) {
    if (!(c.hearing_ & TQ_HEAR_OUTPUT_WRITES)) return false;
    c.observer_->OnOutputParameterWritten(&b, index);
    return true;
  }
  // A message a direct call of b sends, as SendMessageSingle sends it. A
  // message refused is said on the console; any other is queued, and
  // reaches no observer.
  static int Send(TQMessageManager& messages, const TQBehavior& b, int type, TQObject* receiver,
                  TQObject* sender) {
    if (messages.QueueInline(type, receiver, sender)) TQ_LIKELY {
        return TQ_OK;
      }
    return messages.SendFromInstance(b, type, receiver, sender);
  }
};
