// The game's loop (game_loop.h): Irrlicht's window and loop as the runner's
// clock, the observer that watches our frames, and what the scene takes from
// the blocks after each frame.
#include "examples/game/game_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/key_codes.h"
#include "examples/game/counting_allocator.h"

namespace {

// The instances and messages the scene follows, by their names in game.yaml.
constexpr const char* kMoveKeys = "move_keys";
constexpr const char* kMoveStick = "move_stick";
constexpr const char* kHat = "hat";
constexpr const char* kLook = "look";
constexpr const char* kZoom = "zoom";
constexpr const char* kChat = "chat";
constexpr const char* kColour = "colour";
constexpr const char* kJump = "jump";
// Indexed by Move below: the two lists must keep the same order and length, since FindComposition
// looks up kMessages[m] and Gather reads the result back as kForward, kBack and so on.
constexpr const char* kMessages[] = {"Forward", "Back", "Left", "Right", "Jump"};
enum Move { kForward, kBack, kLeft, kRight, kJumpMessage, kMoves };

// Output and parameter indices of the blocks, as docs/blocks.md lists them.
constexpr int kStringOn = 0, kStringOff = 1, kStringUpdated = 2, kStringText = 0;
constexpr int kKeyEventPressed = 0;
constexpr int kDisplacementVector = 2;
constexpr int kWheelDirection = 1;
constexpr int kPointOfView = 3;

constexpr int kChatRoom = 512;

// The first match wins. A missing name gives null, which the callers take as a part the
// composition does without; null entries and nameless behaviors are passed over.
TQBehavior* Named(const std::vector<TQBehavior*>& behaviors, const char* name) {
  for (TQBehavior* b : behaviors) {
    const char* own = b ? b->GetName() : nullptr;
    if (own && std::strcmp(own, name) == 0) return b;
  }
  return nullptr;
}

}  // namespace

// Heard before the runner's own observer, which it calls on with every report.
// The frame's time and allocations are the engine's own: what the runner's
// observer spends on its records (its lines, its texts of results) is
// counted apart.
class GameLoop::Watch : public TQObserver {
 public:
  explicit Watch(TQObserver* next) : next_(next) {}

  TQBehavior* colour = nullptr;
  TQBehavior* jump = nullptr;
  TQBehavior* chat = nullptr;
  TQBehavior* look = nullptr;
  TQBehavior* zoom = nullptr;
  TQBehavior* hat = nullptr;
  TQObject* ship = nullptr;
  // -1 marks a message name that was not found; FindComposition numbers types from 0, so it stands
  // apart from them. A new Move needs its own -1 here, or its slot would start as 0, a real type.
  int messageTypes[kMoves] = {-1, -1, -1, -1, -1};

  // This frame.
  int colourFired = -1;
  // Set while the engine runs a frame, cleared by the next OnFrameStart; Gather has to read them
  // in between.
  bool jumpFired = false, chatOn = false, chatOff = false, chatUpdated = false;
  double engineUs = 0, observerUs = 0;
  uint64_t allocations = 0, observerAllocations = 0;

  void OnFrameStart(int frame) override {
    colourFired = -1;
    jumpFired = chatOn = chatOff = chatUpdated = false;
    observerUs = 0;
    observerAllocations = 0;
    // Both baselines are taken before the first Forward, so the observer's share lies inside the
    // measured span and can be subtracted at the end.
    allocationsBefore_ = GameAllocationCount();
    start_ = Clock::now();
    Forward([&] { next_->OnFrameStart(frame); });
  }
  void OnInputActivated(TQBehavior* behavior, int input, bool byLink) override {
    Forward([&] { next_->OnInputActivated(behavior, input, byLink); });
  }
  void OnOutputFired(TQBehavior* behavior, int output) override {
    // The last output fired in a frame wins here, while the chat flags below add up, because
    // several chat outputs may fire within one frame.
    if (behavior == colour) colourFired = output;
    if (behavior == jump && output == kKeyEventPressed) jumpFired = true;
    if (behavior == chat) {
      chatOn = chatOn || output == kStringOn;
      chatOff = chatOff || output == kStringOff;
      chatUpdated = chatUpdated || output == kStringUpdated;
    }
    Forward([&] { next_->OnOutputFired(behavior, output); });
  }
  void OnOutputParameterWritten(TQBehavior* behavior, int index) override {
    Forward([&] { next_->OnOutputParameterWritten(behavior, index); });
  }
  void OnMessage(const TQMessage& message) override {
    Forward([&] { next_->OnMessage(message); });
  }
  void OnConsoleLine(const TQConsoleLine& line) override {
    Forward([&] { next_->OnConsoleLine(line); });
  }
  void OnResult(TQBehavior* behavior, int result) override {
    Forward([&] { next_->OnResult(behavior, result); });
  }
  void OnException(TQBehavior* behavior, const char* what) override {
    Forward([&] { next_->OnException(behavior, what); });
  }
  void OnFrameEnd(int frame) override {
    // Forwarded before the clock is read, so this call too is in both the total and observerUs.
    // With 900 us in total and 250 us in the observer, engineUs is 650.
    Forward([&] { next_->OnFrameEnd(frame); });
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
    engineUs = us - observerUs;
    allocations = GameAllocationCount() - allocationsBefore_ - observerAllocations;
  }

 private:
  template <typename Call>
  void Forward(Call&& call) {
    // Without a next observer nothing is called or measured, and the observer's figures stay 0.
    if (!next_) return;
    const uint64_t before = GameAllocationCount();
    const Clock::time_point at = Clock::now();
    call();
    observerUs += std::chrono::duration<double, std::micro>(Clock::now() - at).count();
    observerAllocations += GameAllocationCount() - before;
  }

  TQObserver* next_;
  Clock::time_point start_;
  uint64_t allocationsBefore_ = 0;
};

GameLoop::GameLoop(const Scenario& scenario, GameOptions options)
    : scenario_(scenario), options_(std::move(options)) {}

// Defined here, where Watch is a complete type, as destroying watch_ requires.
GameLoop::~GameLoop() = default;

bool GameLoop::Open(std::string& error) {
  return scene_.Open(SceneOptions{options_.title, options_.width, options_.height}, backend_,
                     error);
}

InputBackend& GameLoop::Input() {
  if (options_.scripted) return scripted_;
  return *this;
}

LuRect GameLoop::Window() {
  return LuRect{0, 0, static_cast<float>(options_.width), static_cast<float>(options_.height)};
}

// The composition as built: the instances the scene reads, the ship, the
// message types; the observer goes in before the runner's.
bool GameLoop::FindComposition() {
  const std::vector<TQBehavior*>& behaviors = runner_->Context().GetBehaviors();
  TQBehavior* keys = Named(behaviors, kMoveKeys);
  TQBehavior* stick = Named(behaviors, kMoveStick);
  TQObject* ship = keys ? keys->GetTarget() : nullptr;
  // The stick's target is used only when the keyboard mapper is absent or has no target.
  if (!ship && stick) ship = stick->GetTarget();
  if (!ship) {
    problem_ = std::string("the composition needs a Keyboard Mapper '") + kMoveKeys +
               "' or a Joystick Mapper '" + kMoveStick + "' whose target is the ship";
    return false;
  }
  TQContext& context = *ship->GetContext();
  // Takes the observer now installed as the next one, so it must be read before SetObserver below
  // replaces it. The context gets a plain pointer; watch_ keeps the ownership.
  watch_ = std::make_unique<Watch>(context.GetObserver());
  Watch& w = *watch_;
  w.ship = ship;
  w.colour = Named(behaviors, kColour);
  w.jump = Named(behaviors, kJump);
  w.chat = Named(behaviors, kChat);
  w.look = Named(behaviors, kLook);
  w.zoom = Named(behaviors, kZoom);
  w.hat = Named(behaviors, kHat);
  const TQMessageManager& messages = *context.GetMessageManager();
  for (int type = 0; type < messages.GetMessageTypeCount(); ++type) {
    for (int m = 0; m < kMoves; ++m) {
      if (std::strcmp(messages.GetMessageTypeName(type), kMessages[m]) == 0) {
        w.messageTypes[m] = type;
      }
    }
  }
  context.SetObserver(watch_.get());
  return true;
}

bool GameLoop::BeginFrame(int frame, const FrameStep* step, float& ms) {
  // Frame 1 must come first: it creates watch_, which Gather and EndFrame use without a check, and
  // starts both clocks.
  if (frame == 1) {
    if (!runner_ || !FindComposition()) return false;
    started_ = due_ = Clock::now();
  }
  // An explicit frame count wins, then the scenario's for scripted runs; 0 means no limit. With a
  // last of 300, frame 300 still runs and 301 ends the loop. EndFrame works out the same number
  // for its screenshot, so the two must agree.
  const int last =
      options_.frames > 0 ? options_.frames : (options_.scripted ? scenario_.runFrames : 0);
  if (quit_ || (last > 0 && frame > last)) return false;
  // Scripted runs never wait here: their frame time comes from the script, not from the clock.
  if (!options_.scripted) Pace();
  // Irrlicht's loop: the window's events go to the backend now.
  if (!scene_.Run()) return false;
  const Clock::time_point now = Clock::now();
  if (options_.scripted) {
    ms = step && step->ms ? *step->ms : scenario_.frameMs;
  } else {
    // The first frame has no earlier start to measure from, so it takes the nominal time. Later
    // ones measure start to start, which includes the wait in Pace.
    ms = frame == 1 ? options_.frameMs
                    : std::chrono::duration<float, std::milli>(now - frameStart_).count();
  }
  frameStart_ = now;
  frameSeconds_ = ms / 1000.0f;
  return true;
}

// Frames start on a beat of the nominal frame time; one that overran starts
// the beat again.
void GameLoop::Pace() {
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<float, std::milli>(options_.frameMs));
  // The beat advances from the last due time, not from now, so small delays do not add up. With a
  // 16 ms period and a beat due at 116, arriving at 120 skips the sleep and leaves the next beat
  // at 132; arriving at 140 is more than a period late, so the beat restarts from 140.
  due_ += period;
  const Clock::time_point now = Clock::now();
  if (now < due_) {
    std::this_thread::sleep_until(due_);
  } else if (now - due_ > period) {
    due_ = now;
  }
}

void GameLoop::Gather(FrameInput& input, const TQInputManager& manager, float seconds) {
  const Watch& w = *watch_;
  input.seconds = seconds;
  bool moves[kMoves] = {};
  for (const TQMessage& message : runner_->Context().GetDeliveredMessages()) {
    // Messages to other objects do not move the ship. Repeats of one type within a frame count
    // once, as the flags are only or-ed together.
    if (message.receiver != w.ship) continue;
    for (int m = 0; m < kMoves; ++m) moves[m] = moves[m] || message.type == w.messageTypes[m];
  }
  input.forward = moves[kForward];
  input.back = moves[kBack];
  input.left = moves[kLeft];
  input.right = moves[kRight];
  // A jump may arrive as a message to the ship or straight from the jump behavior's pressed
  // output; both in one frame are still one jump.
  input.jump = moves[kJumpMessage] || w.jumpFired;
  if (w.look) {
    LuVector2 moved;
    // On failure lookX and lookY keep the defaults of FrameInput.
    if (w.look->GetOutputParameterValue(kDisplacementVector, &moved) == TQ_OK) {
      input.lookX = moved.x;
      input.lookY = moved.y;
    }
  }
  if (w.zoom) w.zoom->GetOutputParameterValue(kWheelDirection, &input.wheel);
  // The hat counts while its joystick is there; the waiter keeps its last
  // angle when it is not.
  if (w.hat && manager.IsJoystickAttached(0)) {
    w.hat->GetOutputParameterValue(kPointOfView, &input.hatDegrees);
  }
  input.colour = w.colourFired;
  input.chatOpened = w.chatOn;
  input.chatClosed = w.chatOff;
  // The text is read only in a frame where the chat fired an output; otherwise chatText is left as
  // it was.
  if (w.chat && (w.chatOn || w.chatOff || w.chatUpdated)) {
    static char text[kChatRoom + 1];
    const int n = w.chat->ReadOutputParameterBytes(kStringText, text, kChatRoom);
    // Keeps the terminator inside the 513 bytes whatever count comes back: 5 ends the text at 5,
    // 600 at 512, and a negative count gives an empty text.
    text[std::clamp(n, 0, kChatRoom)] = '\0';
    input.chatText = text;
  }
}

void GameLoop::EndFrame(int frame, const FrameStep* /*step*/, const TQInputManager& input) {
  const Watch& w = *watch_;
  // Escape ends only live runs. The current frame is still stepped and drawn, and the next
  // BeginFrame returns false.
  if (!options_.scripted) {
    for (const TQKeyEvent& key : input.DeviceKeyEvents()) {
      if (key.code == KEY_ESCAPE && key.pressed) quit_ = true;
    }
  }
  FrameInput gathered;
  Gather(gathered, input, frameSeconds_);
  // The world steps before the drawing below, so the picture shows this frame's input.
  world_.Step(gathered);

  ++figures_.frames;
  engineUsTotal_ += w.engineUs;
  figures_.engineMaxUs = std::max(figures_.engineMaxUs, w.engineUs);
  observerUsTotal_ += w.observerUs;
  // Warm-up leaves out only the allocation figures; the times cover all frames. With 60 warm-up
  // frames, frame 61 is the first counted.
  if (frame > options_.warmUpFrames) {
    ++figures_.countedFrames;
    figures_.allocations += w.allocations;
    figures_.observerAllocations += w.observerAllocations;
    if (w.allocations > 0) ++figures_.framesAllocating;
  }
  const ShipState& ship = world_.Ship();
  // The seconds were last set at the end of the previous frame, so the first frame has 0 there and
  // shows 0 fps instead of dividing by it.
  const double hz = figures_.seconds > 0 ? figures_.frames / figures_.seconds : 0;
  std::swprintf(status_, std::size(status_),
                L"frame %d   %.1f fps   our frame %.1f us   ship %.1f, %.1f   colour %s", frame, hz,
                w.engineUs, static_cast<double>(ship.x), static_cast<double>(ship.z),
                GameWorld::ColourName(ship.colour));
  const Clock::time_point drawStart = Clock::now();
  scene_.Draw(world_, status_);
  const Clock::time_point drawn = Clock::now();
  renderMsTotal_ += std::chrono::duration<double, std::milli>(drawn - drawStart).count();
  figures_.seconds = std::chrono::duration<double>(drawn - started_).count();
  figures_.engineUs = engineUsTotal_ / figures_.frames;
  figures_.renderMs = renderMsTotal_ / figures_.frames;
  figures_.observerUs = observerUsTotal_ / figures_.frames;
  figures_.shipVisible = scene_.ShipOnScreen(figures_.shipX, figures_.shipY);

  const int last =
      options_.frames > 0 ? options_.frames : (options_.scripted ? scenario_.runFrames : 0);
  // Taken after Draw, so the image holds the final frame. Without a limit last is 0, which no
  // frame number equals as they start at 1, and quit_ alone triggers it.
  if (!options_.screenshot.empty() && (frame == last || quit_)) {
    figures_.screenshotWritten = scene_.Screenshot(options_.screenshot);
  }
}
