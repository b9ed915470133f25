// The HTML report of a run (`tqplayer --report FILE.html`): one
// self-contained page with the composition as a graph, a timeline of marks
// per instance, plots of every numeric value that changed, the typed text of
// Input String instances, and a header with the run's facts.
//
// One source: the collector is a TraceListener, so everything the page shows
// of the run comes from the events of the trace, exactly as --json gives
// them (a write shown in the trace is a point of its plot; an event the
// trace leaves out is not on the page). What the trace does not hold is
// heard beside it: the composition as built, the expectations that held, the
// device input at the end of each frame (keys, mouse, wheel, joysticks, as
// the input manager made them: input_lanes.h), and each call of an instance,
// which the collector hears from the engine itself, standing between the
// context and the trace's observer and passing every report on unchanged.
//
// A value keeps every write the trace shows, several in one frame too (a
// word typed in one frame is each of its keys, then the text).
//
// Size: the page holds no event twice and no event as an object of its own.
// Marks are kept as runs of frames per (row, kind, label) (an output fired
// on 600 frames in a row is two numbers), values as their changes only, and
// every text once in a table of strings. The page draws only the frames in
// view, one element per pixel column at most, so a 36,000-frame recording
// opens as fast as a short one.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/input_manager.h"
#include "player/output/trace.h"

struct ReportFacts {
  std::string scenario;  // as given on the command line
  std::string module;
  std::string version;  // the player's
  float frameMs = 16;
  bool live = false;
  std::string traceCheck;  // with --expect-trace: what the comparison said
};

class ReportCollector : public TraceListener {
 public:
  explicit ReportCollector(ReportFacts facts) : facts_(std::move(facts)) {}

  void OnBuilt(TQContext& context) override;
  void OnEvent(int frame, std::string_view instance, std::string_view event,
               const nlohmann::json& fields) override;
  void OnFrameEnd(int frame, TQContext& context) override;
  void OnPassed(int frame, const std::string& instance, const std::string& expectation,
                int line) override;
  void OnSummary(int passed, int failed) override;

  void SetTraceCheck(const std::string& text) { facts_.traceCheck = text; }
  // Everything the page shows, as the page reads it (see report_page.js).
  nlohmann::json Data() const;
  // The whole page.
  std::string Page() const;

 private:
  // Frames as runs: [start, length, start, length, ...], frames ascending.
  struct Runs {
    std::vector<int> runs;
    int count = 0;  // events, a frame with two counting twice
    void Add(int frame);
  };
  // Value changes of one series: frames and value texts.
  struct Changes {
    std::vector<int> frames;
    std::vector<std::string> values;
    void Add(int frame, const std::string& value);
    // Every write kept, a frame's several writes in their order.
    void Append(int frame, const std::string& value) {
      frames.push_back(frame);
      values.push_back(value);
    }
  };
  // Between the context and the trace's observer: each call marked, and
  // every report passed on as it came.
  class CallTap : public TQObserver {
   public:
    explicit CallTap(ReportCollector& collector) : collector_(collector) {}
    TQObserver* inner = nullptr;
    void OnFrameStart(int frame) override;
    void OnInputActivated(TQBehavior* behavior, int input, bool byLink) override;
    void OnOutputFired(TQBehavior* behavior, int output) override;
    void OnOutputParameterWritten(TQBehavior* behavior, int index) override;
    void OnMessage(const TQMessage& message) override;
    void OnConsoleLine(const TQConsoleLine& line) override;
    void OnResult(TQBehavior* behavior, int result) override;
    void OnException(TQBehavior* behavior, const char* what) override;
    void OnFrameEnd(int frame) override;

   private:
    ReportCollector& collector_;
    int frame_ = 0;
  };
  struct Failure {
    int frame, row, name, line, expected, came;
  };

  int Row(const std::string& name);
  int RowOf(const TQBehavior* behavior);
  int Text(const std::string& text);
  void Mark(int frame, int row, const std::string& kind, const std::string& label);
  void Sample(int frame, size_t series, float value);
  // The type name of an output parameter as built, or empty.
  std::string ParameterType(const std::string& instance, const std::string& parameter) const;

  ReportFacts facts_;
  nlohmann::json composition_ = nlohmann::json::object();
  std::vector<std::string> rows_;
  std::unordered_map<std::string, int> rowIndex_;
  std::vector<std::string> texts_;
  std::unordered_map<std::string, int> textIndex_;
  std::map<std::tuple<int, int, int>, Runs> marks_;        // (row, kind, label), texts by index
  std::map<std::pair<int, std::string>, Changes> values_;  // (row, parameter)
  // The device values, at fixed places: the mouse's, then each joystick's.
  struct DeviceSeries {
    Changes changes;
    float last = 0;
    bool sampled = false;
  };
  std::vector<DeviceSeries> devices_;
  TQDeviceSnapshot lastInput_;  // the devices at the end of the frame before
  CallTap tap_{*this};
  // Each called instance's row, and the name it had then.
  struct CalledRow {
    const char* name = nullptr;
    int row = 0;
  };
  std::unordered_map<const TQBehavior*, CalledRow> calledRows_;
  std::map<std::tuple<int, int, int>, Runs> passed_;  // (row, name, line)
  std::vector<Failure> failed_;
  std::map<std::string, int> eventCounts_;
  int frames_ = 0;
  int passedCount_ = 0, failedCount_ = 0;
};
