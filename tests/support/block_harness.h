// Drives one block instance through the engine with a scripted device:
// set input, step a frame, read what fired, was written and was sent.
//
//   BlockHarness h(CreateKeyEventDeclaration);
//   h.SetInputParameter(0, "Space");
//   h.Activate(0);                 // "On"
//   h.device.PressKey(KEY_SPACE);
//   h.Step();
//   EXPECT_TRUE(h.Fired(0));       // "Pressed"
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devices/scripted/scripted_device.h"
#include "engine/engine_interface.h"
#include "engine/input_manager.h"

class BlockHarness : public TQObserver {
 public:
  // Starts the plug-in in a new context (flags types registered), makes an
  // instance of the declaration with a scene object as owner and target.
  explicit BlockHarness(TQDeclarationFunction makeDeclaration, bool withOwnerAndTarget = true);
  ~BlockHarness() override;

  TQContext ctx;
  TQScriptedDevice device;
  std::unique_ptr<TQObjectDeclaration> declaration;
  TQBehavior* behavior = nullptr;
  TQObject* owner = nullptr;
  TQObject* target = nullptr;

  // One frame of 16 ms (or ms). What fired, was written and sent is that frame's.
  void Step(float ms = 16.0f);
  void Activate(int input) { behavior->ActivateInput(input, 1); }

  bool Fired(int output) const;
  std::vector<int> FiredOutputs() const { return fired_; }
  std::vector<std::string> MessageNames() const;  // this frame, in order of sending
  const std::vector<TQMessage>& Messages() const { return ctx.GetDeliveredMessages(); }
  std::vector<std::string> ConsoleLines() const;  // this frame's
  std::vector<int> WrittenOutputParameters() const { return written_; }
  int Result() const { return result_; }                // of this frame's call; -1 when not called
  std::string Exception() const { return exception_; }  // of this frame's call

  // Parameters in the engine's text form, both ways.
  std::string OutputText(int index);
  std::string LocalText(int index);
  std::string InputParameterText(int index);
  void SetInputParameter(int index, const char* text);
  void SetLocal(int index, const char* text);
  // Sets a setting from text and sends CB_SETTINGS_EDITED.
  void EditSetting(int index, const char* text);

  template <typename T>
  T Output(int index) {
    T value{};
    behavior->GetOutputParameterValue(index, &value);
    return value;
  }
  template <typename T>
  T Local(int index) {
    T value{};
    behavior->GetLocalParameterValue(index, &value);
    return value;
  }

  std::vector<std::string> OutputNames() const;
  std::vector<std::string> InputNames() const;

  // TQObserver
  void OnFrameStart(int frame) override;
  void OnOutputFired(TQBehavior* b, int output) override;
  void OnOutputParameterWritten(TQBehavior* b, int index) override;
  void OnResult(TQBehavior* b, int result) override;
  void OnException(TQBehavior* b, const char* what) override;

 private:
  std::vector<int> fired_;
  std::vector<int> written_;
  int result_ = -1;
  std::string exception_;
};
