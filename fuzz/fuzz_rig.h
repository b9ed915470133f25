// What the engine-driving fuzz targets share: a byte reader over the input,
// a fresh context per input with the plug-in started and the scripted device
// beneath its input manager, and the device driven from input bytes.
//
// A fault is reported by aborting, so that libFuzzer keeps the input; the
// sanitizers report the rest (a byte read or written outside its buffer, an
// overflow, a leak).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "blocks/blocks.h"
#include "devices/scripted/scripted_device.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"
#include "frame/registry.h"

extern "C" TQPluginInfo* TQGetPluginInfo(int index);

// Reads the input front to back; past the end every read gives 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  size_t Left() const { return size_ - std::min(pos_, size_); }
  uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }
  int32_t Int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  float Float() {
    const int32_t bits = Int32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  std::string_view Bytes(size_t n) {
    n = std::min(n, Left());
    std::string_view view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return view;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

[[noreturn]] inline void FuzzFail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Every scratch buffer lent during a callback or a frame must be back.
inline void CheckScratchReturned() {
  if (LuAllocator::Instance().ScratchBuffersOut() != 0) FuzzFail("a scratch buffer not given back");
}

// A fresh engine with the plug-in started and its twelve declarations.
class FuzzRig {
  // First, so that it goes last: instances point at their declarations.
  std::vector<std::unique_ptr<TQObjectDeclaration>> declarations_;

 public:
  FuzzRig() {
    ctx.GetInputManager()->SetDevice(&device);
    TQGetPluginInfo(0)->StartUpFunction(&ctx);
    const TQDeclarationFunction* functions = DeclarationFunctions();
    for (int i = 0; i < DeclarationFunctionCount(); ++i) declarations_.emplace_back(functions[i]());
    owner = ctx.CreateSceneObject("Owner");
    target = ctx.CreateSceneObject("Target");
  }
  ~FuzzRig() { TQGetPluginInfo(0)->ShutDownFunction(&ctx); }

  TQObjectDeclaration* Find(TQGUID guid) {
    for (auto& d : declarations_) {
      if (d && d->GetGuid() == guid) return d.get();
    }
    return nullptr;
  }
  TQObjectDeclaration* Declaration(int index) {
    return declarations_[static_cast<size_t>(index) % declarations_.size()].get();
  }
  TQBehavior* Make(TQObjectDeclaration* declaration) {
    TQBehavior* b = ctx.CreateBehavior(declaration);
    if (b) {
      b->SetOwner(owner);
      b->SetTarget(target);
    }
    return b;
  }

  // One frame's device changes from the input: a few keys pressed or
  // released, the mouse moved, the first joystick set.
  void DriveDevice(FuzzInput& in) {
    const uint8_t what = in.Byte();
    if (what & 1) device.PressKey(in.Byte());
    if (what & 2) device.ReleaseKey(in.Byte());
    if (what & 4) device.MoveMouse(static_cast<int8_t>(in.Byte()), static_cast<int8_t>(in.Byte()));
    if (what & 8) device.TurnWheel(static_cast<int8_t>(in.Byte()));
    if (what & 16) device.SetMouseButton(in.Byte() % 4, (what & 32) != 0);
    if (what & 64) {
      TQJoystickSnapshot* stick = device.Joystick(0);
      stick->attached = (what & 128) != 0;
      stick->position = LuVector3{in.Float(), in.Float(), in.Float()};
      stick->pointOfView = in.Float();
      stick->buttons = static_cast<uint32_t>(in.Int32());
    }
  }

  TQContext ctx;
  TQScriptedDevice device;
  TQObject* owner = nullptr;
  TQObject* target = nullptr;
};
