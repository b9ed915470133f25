// `tqplayer --list`: the plug-in info record, the flags types that start-up
// registered, and every declaration with its prototype, as readable text or
// as one JSON object for tools.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

#include "player/plugin_module.h"

nlohmann::json ListingJson(PluginSession& session);
void PrintListingText(PluginSession& session, std::ostream& out);
