// `tqplayer --list`: the plug-in info record, the flags types that start-up
// registered, and every declaration with its prototype, as readable text or
// as one JSON object for tools; and one block's reference.
//
// With several modules the text gives each module in turn ("module 'PATH'",
// its plug-in info, its declarations) and the flags types last; the JSON
// object keeps "plugin" for the first module's record and "declarations"
// for every module's, and "modules" gives each module's path, plug-in
// record and the names of its declarations, in the order given.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "player/run/plugin_module.h"

nlohmann::json ListingJson(PluginSession& session);
void PrintListingText(PluginSession& session, std::ostream& out);

// `--list --block NAME`: the block's section of the block reference
// (docs/blocks.md, built into the player) as terminal text wrapped to width
// (markdown_text.h), or, for a block the reference does not describe, its
// declaration as --list shows it. False, with the reason in error, when no
// module has a block of that name.
bool PrintBlockReference(PluginSession& session, const std::string& name, size_t width,
                         std::ostream& out, std::string& error);
