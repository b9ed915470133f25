// The report's page (see report.h): the composition read from the engine
// and drawn as SVG by the player, and the page put together from its parts
// (player/report/: the HTML skeleton, the style sheet and the script, built
// into the player, so the page needs no other file and no network).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine_interface.h"

// The instances as built: block, owner, target, pins, parameters with their
// values, settings; the pin links and the parameter links between them.
nlohmann::json CompositionJson(TQContext& context);

// The composition laid out in columns by its links (graph_layout.h): one box
// per instance with its pins and parameters, pin links solid, parameter
// links dashed. Elements carry their names in data- attributes.
std::string CompositionSvg(const nlohmann::json& composition);

// The whole page: data is ReportCollector::Data().
std::string ReportPage(const nlohmann::json& data, const nlohmann::json& composition,
                       const std::string& title);

// Text for HTML and SVG, with & < > " escaped.
std::string EscapeMarkup(const std::string& text);
