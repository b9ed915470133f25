// The report's collector (see report.h): the events heard, kept compactly,
// and turned into the page's data.
#include "player/report/report.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/input_manager.h"
#include "player/report/input_lanes.h"
#include "player/report/report_page.h"

using nlohmann::json;

namespace {

// The rows that are not instances.
const std::string kHostRow = "(host)";
const std::string kScenarioRow = "(scenario)";  // expectations that name no instance
// Takes the events that name no instance and are neither "host" nor "FAILED".
const std::string kEngineRow = "(engine)";
// Data() recognises the message rows by this prefix, so OnEvent must build their names with it.
const std::string kMessagesFrom = "messages from ";

// The device values sampled at the end of each frame, by place.
constexpr size_t kMouseValues = 3;
// Must equal both the number of axes listed per joystick in kDeviceNames and the number of values
// OnFrameEnd samples for each.
constexpr size_t kJoystickValues = 9;
// A name's index is its series number in devices_. The z axis of joystick 1 is at 3 + 1 * 9 + 2 =
// 14.
const std::vector<std::string> kDeviceNames = [] {
  std::vector<std::string> names = {"mouse x", "mouse y", "mouse wheel"};
  for (int j = 0; j < TQ_MAX_JOYSTICKS; ++j) {
    for (const char* axis : {"x", "y", "z", "rotation x", "rotation y", "rotation z", "slider 1",
                             "slider 2", "point of view"}) {
      names.push_back("joystick " + std::to_string(j) + " " + axis);
    }
  }
  return names;
}();

// One value's text as numbers: TRUE/FALSE, a number, or numbers joined by
// commas (vectors); NaN and the infinities ("nan", "-inf") are numbers too,
// which the page leaves out of its lines. Empty when it is anything else.
std::vector<double> Numbers(const std::string& text) {
  if (text == "TRUE") return {1};
  if (text == "FALSE") return {0};
  std::vector<double> numbers;
  size_t start = 0;
  // The <= lets a trailing comma yield one last empty part, which is then refused: "1," is not a
  // list of numbers. An empty text is refused the same way.
  while (start <= text.size()) {
    // Without a further comma the part runs to the end of the text; start then becomes size + 1,
    // which ends the loop.
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string part = text.substr(start, end - start);
    char* stop = nullptr;
    const double value = std::strtod(part.c_str(), &stop);
    // The whole part must be read as a number, so "3 apples" makes the entire text non-numeric.
    if (part.empty() || *stop != '\0') return {};
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

// Frames ascending as differences from the one before (the first from 0).
json Deltas(const std::vector<int>& frames) {
  json out = json::array();
  int previous = 0;
  for (int f : frames) {
    // Frames 5, 5, 9 become 5, 0, 4; a 0 after the first entry is a further write in the same
    // frame.
    out.push_back(f - previous);
    previous = f;
  }
  return out;
}

// A string is given without its quotes, any other value as its JSON text, and a missing field as
// an empty string.
std::string Label(const json& fields, const char* key) {
  const auto it = fields.find(key);
  if (it == fields.end()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

// Extends the last run or starts a new one, and relies on frames coming in ascending order. Frames
// 3, 4, 4, 7 give runs [3, 2, 7, 1] and a count of 4: the second 4 is counted but adds nothing to
// the runs.
void ReportCollector::Runs::Add(int frame) {
  ++count;
  const size_t n = runs.size();
  if (n >= 2 && frame < runs[n - 2] + runs[n - 1]) return;  // this frame again
  if (n >= 2 && frame == runs[n - 2] + runs[n - 1]) {
    ++runs[n - 1];
    return;
  }
  runs.push_back(frame);
  runs.push_back(1);
}

// Keeps at most one entry per frame, and none for a value equal to the last one kept. Append, in
// contrast, keeps every write.
void ReportCollector::Changes::Add(int frame, const std::string& value) {
  if (!values.empty() && values.back() == value) return;
  if (!frames.empty() && frames.back() == frame) {
    values.back() = value;  // the last write of a frame is the frame's value
    // The frame's final value may be the one it began with. With A at frame 1 and B at frame 2, a
    // later A in frame 2 removes the second entry, since nothing changed over that frame.
    if (values.size() >= 2 && values[values.size() - 2] == value) {
      frames.pop_back();
      values.pop_back();
    }
    return;
  }
  frames.push_back(frame);
  values.push_back(value);
}

// Rows are numbered in the order they are first named and keep that number, because marks, values
// and failures store it in place of the name.
int ReportCollector::Row(const std::string& name) {
  auto [it, added] = rowIndex_.try_emplace(name, static_cast<int>(rows_.size()));
  if (added) rows_.push_back(name);
  return it->second;
}

// Saves building the label on every call. The name is compared by pointer, not by text, so the
// label is made again only when GetName returns another pointer, or when it returns null.
int ReportCollector::RowOf(const TQBehavior* behavior) {
  CalledRow& called = calledRows_[behavior];
  if (called.name == nullptr || called.name != behavior->GetName()) {
    called.name = behavior->GetName();
    called.row = Row(ObjectLabel(behavior));
  }
  return called.row;
}

// The frame number is kept because OnResult is not told it. As in the other methods here, inner
// may be null, when the context had no observer before the tap.
void ReportCollector::CallTap::OnFrameStart(int frame) {
  frame_ = frame;
  if (inner) inner->OnFrameStart(frame);
}
void ReportCollector::CallTap::OnInputActivated(TQBehavior* behavior, int input, bool byLink) {
  if (inner) inner->OnInputActivated(behavior, input, byLink);
}
void ReportCollector::CallTap::OnOutputFired(TQBehavior* behavior, int output) {
  if (inner) inner->OnOutputFired(behavior, output);
}
void ReportCollector::CallTap::OnOutputParameterWritten(TQBehavior* behavior, int index) {
  if (inner) inner->OnOutputParameterWritten(behavior, index);
}
void ReportCollector::CallTap::OnMessage(const TQMessage& message) {
  if (inner) inner->OnMessage(message);
}
void ReportCollector::CallTap::OnConsoleLine(const TQConsoleLine& line) {
  if (inner) inner->OnConsoleLine(line);
}
// Each call is marked whatever its result; the "error" marks come separately, from the trace's
// "result" event in OnEvent. A report without a behavior is not marked but is still passed on.
void ReportCollector::CallTap::OnResult(TQBehavior* behavior, int result) {
  if (behavior) collector_.Mark(frame_, collector_.RowOf(behavior), "called", "");
  if (inner) inner->OnResult(behavior, result);
}
void ReportCollector::CallTap::OnException(TQBehavior* behavior, const char* what) {
  if (inner) inner->OnException(behavior, what);
}
void ReportCollector::CallTap::OnFrameEnd(int frame) {
  if (inner) inner->OnFrameEnd(frame);
}

// Gives each distinct text one index into texts_, which Data() sends as "strings"; the indexes
// held elsewhere stay valid because texts are only ever appended.
int ReportCollector::Text(const std::string& text) {
  auto [it, added] = textIndex_.try_emplace(text, static_cast<int>(texts_.size()));
  if (added) texts_.push_back(text);
  return it->second;
}

// Marks with the same row, kind and label share one Runs, so a repeated mark adds no new text and
// often only lengthens a run.
void ReportCollector::Mark(int frame, int row, const std::string& kind, const std::string& label) {
  marks_[{row, Text(kind), Text(label)}].Add(frame);
}

// Series is a place in kDeviceNames. Only a value that differs from the last sample is formatted
// and stored.
void ReportCollector::Sample(int frame, size_t series, float value) {
  // Sized once to the full list of names, so every series can be indexed even if its device never
  // appears.
  if (devices_.empty()) devices_.resize(kDeviceNames.size());
  DeviceSeries& d = devices_[series];
  // Compared as bits, so that a NaN that stays NaN is no change either.
  if (d.sampled && std::bit_cast<uint32_t>(d.last) == std::bit_cast<uint32_t>(value)) return;
  // Needed because last starts at 0: without the flag a first sample of 0 would pass for unchanged
  // and be lost. OnFrameEnd also reads it to know that a joystick has been seen.
  d.sampled = true;
  d.last = value;
  // Nine digits read back as the same float.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  d.changes.Add(frame, text);
}

void ReportCollector::OnBuilt(TQContext& context) {
  composition_ = CompositionJson(context);
  // Gives every instance a row up front, in the composition's order, even if no event ever names
  // it.
  for (const json& instance : composition_["instances"]) Row(instance["name"]);
  // From here on the engine reports to the tap, which passes it all on.
  if (context.GetObserver() != &tap_) {
    // Reached only while the tap is not yet installed. If inner were set to the tap itself, each
    // report would call itself without end. The context then holds a pointer to a member of this
    // collector, which must therefore stay alive and in place while the engine reports.
    tap_.inner = context.GetObserver();
    context.SetObserver(&tap_);
  }
}

// Every event is counted by name, but only the kinds handled below leave a mark, a value or a
// failure.
void ReportCollector::OnEvent(int frame, std::string_view instanceName, std::string_view eventName,
                              const json& fields) {
  const std::string instance(instanceName), event(eventName);
  ++eventCounts_[event];
  frames_ = std::max(frames_, frame);
  if (event == "message") {
    // A message goes on a row of its sender, not on the row of the instance the event names.
    Mark(frame, Row(kMessagesFrom + Label(fields, "from")), "message",
         Label(fields, "type") + " to " + Label(fields, "to"));
    return;
  }
  const std::string& fallback = event == "host"     ? kHostRow
                                : event == "FAILED" ? kScenarioRow
                                                    : kEngineRow;
  // The row is created here even if the event turns out to leave nothing on it.
  const int row = Row(!instance.empty() ? instance : fallback);
  if (event == "activated") {
    // Anything other than "host" counts as activated by a link.
    Mark(frame, row, Label(fields, "by") == "host" ? "activated-host" : "activated-link",
         Label(fields, "input"));
  } else if (event == "fired") {
    Mark(frame, row, "fired", Label(fields, "output"));
  } else if (event == "wrote") {
    // Uses Append rather than Add, so equal values and several writes in one frame all stay.
    values_[{row, Label(fields, "parameter")}].Append(frame, Label(fields, "value"));
  } else if (event == "result") {
    const int result = fields.value("result", 0);
    // BR_DONE and BR_AGAIN are ordinary results and leave no mark; a missing result reads as 0.
    if (result != BR_DONE && result != BR_AGAIN) Mark(frame, row, "error", Label(fields, "name"));
  } else if (event == "console" || event == "exception" || event == "host") {
    Mark(frame, row, event, Label(fields, event == "host" ? "action" : "text"));
  } else if (event == "FAILED") {
    failed_.push_back({frame, row, Text(Label(fields, "expectation")), fields.value("line", 0),
                       Text(Label(fields, "expected")), Text(Label(fields, "came"))});
  }
}

void ReportCollector::OnFrameEnd(int frame, TQContext& context) {
  frames_ = std::max(frames_, frame);
  const TQInputManager* input = context.GetInputManager();
  // Without an input manager only the frame count is kept, and devices_ stays empty.
  if (!input) return;
  const TQDeviceSnapshot& now = input->Snapshot();
  // Must run before lastInput_ is replaced below, or each frame would be compared with itself and
  // show no presses or releases.
  for (const InputMark& m : InputMarks(lastInput_, now, input->DeviceKeyEvents().size())) {
    Mark(frame, Row(m.row), m.kind, m.label);
  }
  lastInput_ = now;
  LuVector2 position;
  input->GetMousePosition(position, true);
  LuVector3 relative;
  input->GetMouseRelativePosition(relative);
  Sample(frame, 0, position.x);
  Sample(frame, 1, position.y);
  Sample(frame, 2, relative.z);
  for (int j = 0; j < TQ_MAX_JOYSTICKS; ++j) {
    // The mouse's series come first, so joystick 1 starts at 3 + 1 * 9 = 12.
    const size_t first = kMouseValues + size_t(j) * kJoystickValues;
    // A joystick is sampled from its first attached frame on.
    if (!input->IsJoystickAttached(j) && !(devices_.size() > first && devices_[first].sampled)) {
      // Once sampled, a joystick goes on being sampled after it is detached, so the values it then
      // reports are plotted too.
      continue;
    }
    LuVector3 p, r;
    LuVector2 sliders;
    float pov = 0;
    input->GetJoystickPosition(j, &p);
    input->GetJoystickRotation(j, &r);
    input->GetJoystickSliders(j, &sliders);
    input->GetJoystickPointOfViewAngle(j, &pov);
    // The order must follow the axis names in kDeviceNames, since only the position ties a value
    // to its name.
    const float values[kJoystickValues] = {p.x, p.y, p.z, r.x, r.y, r.z, sliders.x, sliders.y, pov};
    for (size_t k = 0; k < kJoystickValues; ++k) Sample(frame, first + k, values[k]);
  }
}

void ReportCollector::OnPassed(int frame, const std::string& instance,
                               const std::string& expectation, int line) {
  // The line is part of the key, so the same expectation written on two lines is kept as two
  // entries.
  passed_[{Row(instance.empty() ? kScenarioRow : instance), Text(expectation), line}].Add(frame);
}

void ReportCollector::OnSummary(int passed, int failed) {
  passedCount_ = passed;
  failedCount_ = failed;
}

// Gives an empty string when nothing matches, which includes the time before OnBuilt, when the
// composition is still an empty object.
std::string ReportCollector::ParameterType(const std::string& instance,
                                           const std::string& parameter) const {
  for (const json& i : composition_.value("instances", json::array())) {
    if (i["name"] != instance) continue;
    for (const json& p : i["outputParameters"]) {
      if (p["name"] == parameter) return p["type"];
    }
  }
  return "";
}

// Builds everything afresh from what was collected and changes nothing. Rows and most texts are
// sent as indexes, so "rows" and "strings" must keep the order of rows_ and texts_.
json ReportCollector::Data() const {
  json data;
  data["facts"] = {
      {"scenario", facts_.scenario}, {"module", facts_.module}, {"version", facts_.version},
      {"frameMs", facts_.frameMs},   {"live", facts_.live},     {"traceCheck", facts_.traceCheck},
      {"frames", frames_},           {"passed", passedCount_},  {"failed", failedCount_}};
  data["eventCounts"] = eventCounts_;
  json rows = json::array();
  for (const std::string& name : rows_) {
    json row = {{"name", name}};
    // Only a row named after an instance gets a "block"; the host, engine, message and device rows
    // have none.
    for (const json& instance : composition_.value("instances", json::array())) {
      if (instance["name"] == name) row["block"] = instance["block"];
    }
    if (name.rfind(kMessagesFrom, 0) == 0) row["kind"] = "messages";
    if (name == "(keyboard)" || name == "(mouse)" || name.rfind("(joystick ", 0) == 0) {
      row["kind"] = "device";
    }
    rows.push_back(row);
  }
  data["rows"] = rows;
  json marks = json::array();
  for (const auto& [key, runs] : marks_) {
    const auto& [row, kind, label] = key;
    marks.push_back({{"r", row},
                     {"k", texts_[size_t(kind)]},
                     {"l", label},
                     {"n", runs.count},
                     {"f", runs.runs}});
  }
  data["marks"] = marks;
  json values = json::array();
  // Writes a series as numbers under "v" when every value allows it, otherwise as texts under "t".
  // The numbers go by component, not by write: "1,2" then "3,4" become [[1, 3], [2, 4]].
  auto series = [](const Changes& changes, json& out, bool asText) {
    std::vector<std::vector<double>> numbers;
    // With asText the loop has nothing to go through, so numbers stays empty and the texts are
    // written.
    for (const std::string& v : asText ? std::vector<std::string>{} : changes.values) {
      numbers.push_back(Numbers(v));
      // One value that is not numeric, or has another number of components than the first, turns
      // the whole series to text.
      if (numbers.back().empty() || numbers.back().size() != numbers.front().size()) {
        numbers.clear();
        break;
      }
    }
    out["f"] = Deltas(changes.frames);
    if (numbers.empty()) {
      out["t"] = changes.values;
      return;
    }
    json components = json::array();
    for (size_t c = 0; c < numbers.front().size(); ++c) {
      json column = json::array();
      for (const auto& n : numbers) {
        if (std::isfinite(n[c])) {
          column.push_back(n[c]);
        } else {
          column.push_back(nullptr);  // JSON has no NaN: a gap in the line
        }
      }
      components.push_back(column);
    }
    out["v"] = components;
  };
  for (const auto& [key, changes] : values_) {
    json v = {{"r", key.first}, {"p", key.second}};
    // A key's text form is its name, even when the name is a digit.
    const std::string type = ParameterType(rows_[size_t(key.first)], key.second);
    // Without this a key or string such as "7" would be plotted as a number.
    series(changes, v, type == "Keyboard Key" || type == "String");
    values.push_back(v);
  }
  data["values"] = values;
  json devices = json::array();
  for (size_t i = 0; i < devices_.size(); ++i) {
    const Changes& changes = devices_[i].changes;
    if (changes.values.size() < 2) continue;  // never changed: nothing to plot
    json d = {{"p", kDeviceNames[i]}};
    series(changes, d, false);
    devices.push_back(d);
  }
  data["devices"] = devices;
  json passed = json::array();
  for (const auto& [key, runs] : passed_) {
    const auto& [row, name, line] = key;
    passed.push_back(
        {{"r", row}, {"e", name}, {"line", line}, {"n", runs.count}, {"f", runs.runs}});
  }
  data["passed"] = passed;
  json failed = json::array();
  for (const Failure& f : failed_) {
    // A plain array without field names, so whatever reads it depends on this order; name,
    // expected and came are indexes into "strings".
    failed.push_back({f.frame, f.row, f.name, f.line, f.expected, f.came});
  }
  data["failed"] = failed;
  data["strings"] = texts_;
  data["composition"] = composition_;
  return data;
}

// Data() is built at the time of the call, so SetTraceCheck and OnSummary must have come before it
// for their results to be on the page.
std::string ReportCollector::Page() const {
  return ReportPage(Data(), composition_, facts_.scenario);
}
