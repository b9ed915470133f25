// The composition read and drawn, and the page put together (see
// report_page.h).
#include "player/report/report_page.h"

#include <algorithm>
#include <cstdio>

#include "player/output/trace.h"
#include "player/report/graph_layout.h"

using nlohmann::json;

// The page's parts, built into the player from player/report/.
extern const char kReportHtml[];
// ReportPage turns the page's parts into strings by their closing zero byte, so each must end in
// one and hold none before it.
extern const char kReportCss[];
extern const char kReportJs[];

namespace {

// The limit counts the three dots too: a text of 24 characters stays whole, one of 30 becomes its
// first 21 and "...".
constexpr size_t kShownValue = 24;  // characters of a value shown in a box

std::string Name(const TQObject* o, int index) {
  // A null object or a null name gives "#" and the position, so the third pin without a name reads
  // "#2". An empty name is not null and stays empty.
  return o && o->GetName() ? o->GetName() : "#" + std::to_string(index);
}

std::string Shortened(const std::string& text) {
  // Control characters are escaped before the length is taken, since the escapes are what takes up
  // room in the box.
  const std::string plain = EscapeControls(text);
  return plain.size() <= kShownValue ? plain : plain.substr(0, kShownValue - 3) + "...";
}

template <typename Vector, typename Target>
int IndexIn(const Vector& items, const Target* target) {
  // The first match wins, and -1 stands for a target that is not in the list; callers must test
  // for it before they use the result as an index.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == target) return static_cast<int>(i);
  }
  return -1;
}

json Parameter(TQContext& context, TQParameter* p, int index) {
  // The value is cut for display, so this JSON cannot serve to restore a parameter.
  return {{"name", Name(p, index)},
          {"type", context.GetParameterManager()->TypeName(p->GetGUID())},
          {"value", Shortened(p->GetValueText())}};
}

// Where a parameter link starts: the instance and the list it is in.
json SourceOf(const std::vector<TQBehavior*>& behaviors, TQParameter* source) {
  TQBehavior* owner = source->GetOwnerBehavior();
  const int instance = IndexIn(behaviors, owner);
  // JSON null tells CompositionJson to leave the link out. The test also comes before the loops
  // use owner, so an owner outside the list is not looked into.
  if (instance < 0) return nullptr;
  for (int i = 0; i < owner->GetOutputParameterCount(); ++i) {
    if (owner->GetOutputParameter(i) == source) return {instance, "out", i};
  }
  // An input parameter can itself be the source of another one, so both lists are searched before
  // the source counts as a local.
  for (int i = 0; i < owner->GetInputParameterCount(); ++i) {
    if (owner->GetInputParameter(i) == source) return {instance, "in", i};
  }
  // No position is kept for a local: the 0 only fills the third place, and CompositionSvg starts
  // such a link at half the height of the box.
  return {instance, "local", 0};
}

}  // namespace

std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the source text keeps the "&" of a written entity from being escaped again:
  // a<b&c becomes a&lt;b&amp;c. Single quotes pass unchanged, so attributes filled with this text
  // must stand in double quotes.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

json CompositionJson(TQContext& context) {
  // An instance is known by its position in this list. Links hold these positions, so the
  // instances array must keep the same order and leave none out; otherwise CompositionSvg would
  // join the wrong boxes.
  const std::vector<TQBehavior*>& behaviors = context.GetBehaviors();
  json instances = json::array(), links = json::array(), parameterLinks = json::array();
  for (size_t i = 0; i < behaviors.size(); ++i) {
    TQBehavior* b = behaviors[i];
    json instance = {{"name", ObjectLabel(b)},
                     {"block", b->GetDeclaration() ? b->GetDeclaration()->GetName() : "?"},
                     {"owner", b->GetOwner() ? ObjectLabel(b->GetOwner()) : ""},
                     {"target", b->GetTarget() ? ObjectLabel(b->GetTarget()) : ""}};
    json inputs = json::array(), outputs = json::array(), in = json::array(), out = json::array(),
         settings = json::array();
    for (int k = 0; k < b->GetInputCount(); ++k) inputs.push_back(Name(b->GetInput(k), k));
    for (int k = 0; k < b->GetOutputCount(); ++k) {
      TQBehaviorIO* output = b->GetOutput(k);
      outputs.push_back(Name(output, k));
      // A null output has already been given its "#k" name, so the pins after it keep their
      // indexes; it just has no links to follow.
      if (!output) continue;
      for (TQBehaviorIO* input : output->GetLinks()) {
        TQBehavior* to = input->GetOwnerBehavior();
        const int j = IndexIn(behaviors, to);
        int at = 0;
        while (at < to->GetInputCount() && to->GetInput(at) != input) ++at;
        // A link is kept only if its far instance is listed and the pin was found there; at equal
        // to the input count means it was not. Output 1 of instance 0 to input 0 of instance 2 is
        // stored as from [0, 1], to [2, 0].
        if (j >= 0 && at < to->GetInputCount())
          links.push_back({{"from", {i, k}}, {"to", {j, at}}});
      }
    }
    for (int k = 0; k < b->GetInputParameterCount(); ++k) {
      TQParameterIn* p = b->GetInputParameter(k);
      // One entry is added for each index, linked or not, because the k in a parameter link is
      // later used as the row number in this list.
      in.push_back(Parameter(context, p, k));
      if (TQParameter* source = p->GetDirectSource()) {
        json from = SourceOf(behaviors, source);
        if (!from.is_null()) parameterLinks.push_back({{"from", from}, {"to", {i, k}}});
      }
    }
    for (int k = 0; k < b->GetOutputParameterCount(); ++k) {
      out.push_back(Parameter(context, b->GetOutputParameter(k), k));
    }
    for (int k = 0; k < b->GetLocalParameterCount(); ++k) {
      TQParameterLocal* p = b->GetLocalParameter(k);
      // Other locals are left out, so a setting's place in the list can differ from its index k.
      // Without a name it is still labelled with k.
      if (p && p->IsSetting()) settings.push_back(Parameter(context, p, k));
    }
    instance["inputs"] = inputs;
    instance["outputs"] = outputs;
    instance["inputParameters"] = in;
    instance["outputParameters"] = out;
    instance["settings"] = settings;
    instances.push_back(instance);
  }
  return {{"instances", instances}, {"links", links}, {"parameterLinks", parameterLinks}};
}

namespace {

// Box geometry, in pixels of the 11 px monospace font the page uses.
constexpr double kChar = 6.7;
// Measure, BoxContent and the row positions in CompositionSvg all build on this height; a row
// drawn with another one would part from its links.
constexpr double kRow = 15;
// Room for the two heading lines, which BoxContent writes at heights 16 and 31.
constexpr double kHeader = 38;
constexpr double kPad = 9;

// The tops are distances from the upper edge of the box, not of the drawing, and follow each other
// downwards: pins, input parameters, output parameters, settings. CompositionSvg adds the box's
// place from the layout.
struct Box {
  double width = 0, height = 0;
  double pinsTop = 0, inTop = 0, outTop = 0, settingsTop = 0;
};

// An estimate made without the font: 10 bytes give 67 pixels. It counts bytes, so a character
// stored in two bytes counts twice.
double TextWidth(const std::string& text) { return kChar * static_cast<double>(text.size()); }

std::string Assigned(const json& p, const char* sign = " = ") {
  return p["name"].get<std::string>() + sign + p["value"].get<std::string>();
}

Box Measure(const json& instance) {
  Box box;
  // The name gets a tenth more room than its length alone would give.
  double widest = std::max(TextWidth(instance["name"]) * 1.1, TextWidth(instance["block"]));
  double left = 0, right = 0;
  for (const json& pin : instance["inputs"]) left = std::max(left, TextWidth(pin));
  for (const json& pin : instance["outputs"]) right = std::max(right, TextWidth(pin));
  // Inputs and outputs stand side by side, so their widest texts are added, with a pad at either
  // side and one between. Two texts of 67 pixels need 161, and the box becomes 179 wide with the
  // padding added below.
  widest = std::max(widest, left + right + 3 * kPad);
  for (const char* list : {"inputParameters", "outputParameters"}) {
    for (const json& p : instance[list]) widest = std::max(widest, TextWidth(Assigned(p)));
  }
  for (const json& p : instance["settings"])
    widest = std::max(widest, TextWidth(Assigned(p, ": ")));
  box.width = std::max(150.0, widest + 2 * kPad);
  // An input and an output share a row, so the longer of the two lists sets the number of pin
  // rows.
  const double pins =
      static_cast<double>(std::max(instance["inputs"].size(), instance["outputs"].size()));
  box.pinsTop = kHeader;
  // Two inputs, one output and one input parameter put the input parameters at 38 + 30 + 6 = 74
  // and both the output parameters and the settings at 89, for a height of 97. The gap of 6 is
  // left out when there are no pins.
  box.inTop = box.pinsTop + pins * kRow + (pins > 0 ? 6 : 0);
  box.outTop = box.inTop + static_cast<double>(instance["inputParameters"].size()) * kRow;
  box.settingsTop = box.outTop + static_cast<double>(instance["outputParameters"].size()) * kRow;
  box.height = box.settingsTop + static_cast<double>(instance["settings"].size()) * kRow + 8;
  return box;
}

std::string Number(double v) {
  // Coordinates are written with one decimal, so 12.34 becomes "12.3"; snprintf cuts what would
  // not fit and still ends the text.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// One row's text and its port (left: an input side, right: an output side).
void RowText(std::string& svg, const std::string& css, double x, double y, const std::string& text,
             const char* anchor, const std::string& title) {
  // The title element is what a browser shows when the pointer rests on the row. Text and title
  // are escaped here, while css and anchor go in as they are and must be plain words.
  svg += "<text class=\"" + css + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
         "\" text-anchor=\"" + anchor + "\"><title>" + EscapeMarkup(title) + "</title>" +
         EscapeMarkup(text) + "</text>";
}

void Port(std::string& svg, double x, double y) {
  // The centre lies on the box's edge, so half of the circle stands outside, where the links
  // arrive.
  svg += "<circle class=\"port\" cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"3\"/>";
}

// How far a link that runs back reaches out of its ports: within the
// drawing's margin, so that it stays inside the panel.
constexpr double kBackReach = 12;

// A link from a port on the right to one on the left. One that runs back
// (to its own box, or to a column before) goes round beneath, at below.
std::string Curve(double x1, double y1, double x2, double y2, double below) {
  // Less than 30 pixels to the right leaves no room for a forward curve. From x 200 back to x 50
  // the path swings out to 212, drops to below, runs left from 194 to 56, and comes up by 38 into
  // the port.
  if (x2 < x1 + 30) {
    const double out = x1 + kBackReach, in = x2 - kBackReach;
    return "M" + Number(x1) + "," + Number(y1) + " C" + Number(out) + "," + Number(y1) + " " +
           Number(out) + "," + Number(below) + " " + Number(x1 - kBackReach / 2) + "," +
           Number(below) + " L" + Number(x2 + kBackReach / 2) + "," + Number(below) + " C" +
           Number(in) + "," + Number(below) + " " + Number(in) + "," + Number(y2) + " " +
           Number(x2) + "," + Number(y2);
  }
  // The control points lie level with the ports, so the link leaves and arrives horizontally. From
  // x 100 to x 300 the bend is 100; over short distances it is held at 40 so that the curve still
  // shows.
  const double bend = std::max(40.0, std::abs(x2 - x1) / 2);
  return "M" + Number(x1) + "," + Number(y1) + " C" + Number(x1 + bend) + "," + Number(y1) + " " +
         Number(x2 - bend) + "," + Number(y2) + " " + Number(x2) + "," + Number(y2);
}

// A box's name, block, pins, parameters and settings, in its coordinates.
void BoxContent(std::string& svg, const json& instance, const Box& box) {
  const std::string name = instance["name"], block = instance["block"];
  std::string owner;
  // CompositionJson writes an empty string where there is no owner or target. Both are shown only
  // in the title of the name, as in "Door (owner Frame, target Lamp)", so they add nothing to the
  // width Measure takes.
  if (!instance["owner"].get<std::string>().empty())
    owner += "owner " + instance["owner"].get<std::string>();
  if (!instance["target"].get<std::string>().empty()) {
    owner += (owner.empty() ? "" : ", ") + ("target " + instance["target"].get<std::string>());
  }
  RowText(svg, "name", kPad, 16, name, "start", name + (owner.empty() ? "" : " (" + owner + ")"));
  RowText(svg, "block", kPad, 31, block, "start", block);
  for (size_t k = 0; k < instance["inputs"].size(); ++k) {
    // The middle of the row, by the same sum that CompositionSvg uses for link ends; change both
    // together or the links miss their ports. The text goes 4 lower because its y is the baseline.
    const double y = box.pinsTop + kRow * double(k) + kRow / 2;
    Port(svg, 0, y);
    RowText(svg, "pin", kPad, y + 4, instance["inputs"][k], "start", "input");
  }
  for (size_t k = 0; k < instance["outputs"].size(); ++k) {
    const double y = box.pinsTop + kRow * double(k) + kRow / 2;
    Port(svg, box.width, y);
    // The "end" anchor makes the text finish one pad inside the right edge, whatever its real
    // width.
    RowText(svg, "pin", box.width - kPad, y + 4, instance["outputs"][k], "end", "output");
  }
  for (size_t k = 0; k < instance["inputParameters"].size(); ++k) {
    const json& p = instance["inputParameters"][k];
    const double y = box.inTop + kRow * double(k) + kRow / 2;
    Port(svg, 0, y);
    RowText(svg, "parameter", kPad, y + 4, Assigned(p), "start",
            "input parameter, " + p["type"].get<std::string>());
  }
  for (size_t k = 0; k < instance["outputParameters"].size(); ++k) {
    const json& p = instance["outputParameters"][k];
    const double y = box.outTop + kRow * double(k) + kRow / 2;
    Port(svg, box.width, y);
    RowText(svg, "parameter", box.width - kPad, y + 4, Assigned(p), "end",
            "output parameter, " + p["type"].get<std::string>());
  }
  for (size_t k = 0; k < instance["settings"].size(); ++k) {
    const json& p = instance["settings"][k];
    const double y = box.settingsTop + kRow * double(k) + kRow / 2;
    // Settings have a text but no port, since no link is drawn to or from their rows.
    RowText(svg, "setting", kPad, y + 4, Assigned(p, ": "), "start",
            "setting, " + p["type"].get<std::string>());
  }
}

// The width of the columns alone, without the loose rows.
double LinkedWidth(const GraphLayout& layout, const std::vector<Box>& boxes) {
  double right = 0;
  for (size_t n = 0; n < boxes.size(); ++n) {
    // A negative column marks a loose box, which must not widen the part that the columns take up.
    if (layout.column[n] >= 0) right = std::max(right, layout.x[n] + boxes[n].width);
  }
  return right + GraphSpacing{}.margin;
}

}  // namespace

std::string CompositionSvg(const json& composition) {
  const json& instances = composition["instances"];
  // boxes, sizes and the layout's x, y and column all run parallel to instances: the same index
  // means the same box in each.
  std::vector<Box> boxes;
  std::vector<GraphBox> sizes;
  for (const json& instance : instances) {
    boxes.push_back(Measure(instance));
    sizes.push_back({boxes.back().width, boxes.back().height});
  }
  std::vector<GraphEdge> edges;
  // The layout only needs to know which boxes are joined, so the pin and row numbers are dropped
  // and both kinds of link count as edges.
  for (const json& link : composition["links"]) edges.push_back({link["from"][0], link["to"][0]});
  for (const json& link : composition["parameterLinks"]) {
    edges.push_back({link["from"][0], link["to"][0]});
  }
  const GraphLayout layout = LayOutGraph(sizes, edges);
  // Beneath both boxes, for a link that runs back.
  auto below = [&](int a, int b) {
    return std::max(layout.y[size_t(a)] + boxes[size_t(a)].height,
                    layout.y[size_t(b)] + boxes[size_t(b)].height) +
           10;
  };
  // The place in the drawing of a row's port, on the box's right or left edge. For a box at 20,20
  // that is 150 wide with pins from 38, row 1 on the right lies at 170, 80.5.
  auto at = [&](int i, bool right, double rowTop, int row) {
    const auto n = static_cast<size_t>(i);
    return std::pair<double, double>{layout.x[n] + (right ? boxes[n].width : 0),
                                     layout.y[n] + rowTop + kRow * row + kRow / 2};
  };
  const double height = layout.height + 14;  // room beneath for links that run back
  // The loose boxes (graph_layout.h) are laid out again by the page's script
  // to the page's width: it needs where they may start and how far apart.
  const GraphSpacing spacing;
  // With no linked part, zero is written for its width too, since LinkedWidth would still return
  // the margin. The data- attributes are for the page's script and take no part in the drawing
  // itself.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"composition\" width=\"" +
                    Number(layout.width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " +
                    Number(layout.width) + " " + Number(height) + "\" data-linked-width=\"" +
                    Number(layout.linkedHeight == 0 ? 0 : LinkedWidth(layout, boxes)) +
                    "\" data-linked-height=\"" + Number(layout.linkedHeight) + "\" data-margin=\"" +
                    Number(spacing.margin) + "\" data-gap=\"" + Number(spacing.looseGap) +
                    "\" data-row-gap=\"" + Number(spacing.rowGap) + "\">";
  // A link from a box to itself is drawn in the box's group, in its
  // coordinates, so that it goes where the box goes.
  std::vector<std::string> own(instances.size());
  auto link = [&](const char* kind, int from, int to, std::pair<double, double> start,
                  std::pair<double, double> end, const std::string& name,
                  const std::string& target) {
    const bool self = from == to;
    // The ends come in as places in the drawing. The box's own place is taken off because its
    // group is moved there as a whole; start and end are copies, so the caller's values stay as
    // they were.
    if (self) {
      for (auto* point : {&start, &end}) {
        point->first -= layout.x[size_t(from)];
        point->second -= layout.y[size_t(from)];
      }
    }
    // In the group's coordinates the box's lower edge is simply its height, so a box 97 high has
    // its own link turn at 105.
    const double under = self ? boxes[size_t(from)].height + 8 : below(from, to);
    (self ? own[size_t(from)] : svg) +=
        std::string("<path class=\"link ") + kind + "\" data-from=\"" + EscapeMarkup(name) +
        "\" data-to=\"" + EscapeMarkup(target) + "\" d=\"" +
        Curve(start.first, start.second, end.first, end.second, under) +
        "\" marker-end=\"url(#arrow)\"><title>" + EscapeMarkup(name + " -> " + target) +
        "</title></path>";
  };
  // The paths name this marker by its id, arrow, and orient="auto" turns it to the direction in
  // which each link ends.
  svg +=
      "<defs><marker id=\"arrow\" viewBox=\"0 0 8 8\" refX=\"7\" refY=\"4\" markerWidth=\"7\" "
      "markerHeight=\"7\" orient=\"auto\"><path d=\"M0,0 L8,4 L0,8 z\"/></marker></defs>";
  // Links under the boxes.
  for (const json& l : composition["links"]) {
    // SVG paints in the order of writing, so the paths must be added to svg before any box.
    const int from = l["from"][0], output = l["from"][1];
    const int to = l["to"][0], input = l["to"][1];
    const auto [x1, y1] = at(from, true, boxes[size_t(from)].pinsTop, output);
    const auto [x2, y2] = at(to, false, boxes[size_t(to)].pinsTop, input);
    const std::string name = instances[size_t(from)]["name"].get<std::string>() + "." +
                             instances[size_t(from)]["outputs"][size_t(output)].get<std::string>();
    const std::string target = instances[size_t(to)]["name"].get<std::string>() + "." +
                               instances[size_t(to)]["inputs"][size_t(input)].get<std::string>();
    link("pin", from, to, {x1, y1}, {x2, y2}, name, target);
  }
  for (const json& l : composition["parameterLinks"]) {
    const int from = l["from"][0], index = l["from"][2];
    const std::string list = l["from"][1];
    const int to = l["to"][0], input = l["to"][1];
    const Box& source = boxes[size_t(from)];
    // The third number of a source counts rows within its own list, so the list decides where
    // counting starts.
    const double top = list == "out" ? source.outTop : list == "in" ? source.inTop : 0;
    // Links start at the right edge, even from an input parameter whose port is on the left,
    // because Curve expects to leave to the right. A local has no row and starts at half the box's
    // height.
    const auto [x1, y1] = list == "local" ? std::pair{layout.x[size_t(from)] + source.width,
                                                      layout.y[size_t(from)] + source.height / 2}
                                          : at(from, true, top, index);
    const auto [x2, y2] = at(to, false, boxes[size_t(to)].inTop, input);
    const json& sourceList = instances[size_t(from)][list == "out"  ? "outputParameters"
                                                     : list == "in" ? "inputParameters"
                                                                    : "settings"];
    const std::string name =
        instances[size_t(from)]["name"].get<std::string>() + "." +
        (size_t(index) < sourceList.size() ? sourceList[size_t(index)]["name"].get<std::string>()
                                           : "?");
    const std::string target =
        instances[size_t(to)]["name"].get<std::string>() + "." +
        instances[size_t(to)]["inputParameters"][size_t(input)]["name"].get<std::string>();
    link("parameter", from, to, {x1, y1}, {x2, y2}, name, target);
  }
  for (size_t i = 0; i < instances.size(); ++i) {
    const json& instance = instances[i];
    const Box& box = boxes[i];
    // get_ref gives a reference into the JSON without a copy; it throws if the value is not a
    // string.
    const auto& name = instance["name"].get_ref<const std::string&>();
    const auto& block = instance["block"].get_ref<const std::string&>();
    svg += "<g class=\"instance\" data-instance=\"" + EscapeMarkup(name) + "\" data-block=\"" +
           EscapeMarkup(block) + "\"" + (layout.column[i] < 0 ? " data-loose=\"true\"" : "") +
           " data-width=\"" + Number(box.width) + "\" data-height=\"" + Number(box.height) +
           "\" transform=\"translate(" + Number(layout.x[i]) + "," + Number(layout.y[i]) + ")\">";
    // The box's own link comes before its rectangle, so that the box covers it as it covers the
    // other links.
    svg += own[i];
    // The rectangle is written before the content, or it would be painted over the texts.
    svg += "<rect class=\"box\" width=\"" + Number(box.width) + "\" height=\"" +
           Number(box.height) + "\" rx=\"5\"/>";
    BoxContent(svg, instance, box);
    svg += "</g>";
  }
  return svg + "</svg>";
}

namespace {

void Replace(std::string& page, const std::string& slot, const std::string& text) {
  // Only the first occurrence is filled, and a slot that the page does not have is passed over
  // without an error.
  const size_t at = page.find(slot);
  if (at != std::string::npos) page.replace(at, slot.size(), text);
}

}  // namespace

std::string ReportPage(const json& data, const json& composition, const std::string& title) {
  // Inside a script element "</script" or "<!--" would end or change it: every
  // "<" (found only inside JSON strings) is written as its escape. Texts from
  // blocks are 8-bit: what is not UTF-8 is replaced.
  const std::string dumped = data.dump(-1, ' ', false, json::error_handler_t::replace);
  std::string embedded;
  embedded.reserve(dumped.size());
  for (char c : dumped) {
    if (c == '<') {
      embedded += "\\u003c";
    } else {
      embedded += c;
    }
  }
  std::string page = kReportHtml;
  // The data and the script last: they are the largest, and nothing else
  // must be looked for in them.
  Replace(page, "{{TITLE}}", EscapeMarkup(title));
  Replace(page, "{{STYLE}}", kReportCss);
  // Without instances the slot is left empty. The test must come first, because CompositionSvg
  // reads that key from a const json, where operator[] requires it to exist.
  Replace(page, "{{COMPOSITION}}",
          composition.contains("instances") ? CompositionSvg(composition) : "");
  Replace(page, "{{SCRIPT}}", kReportJs);
  Replace(page, "{{DATA}}", embedded);
  return page;
}
