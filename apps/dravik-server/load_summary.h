// apps/dravik-server/load_summary.h
//
// The few lines a load run ends with, made from the files its processes
// left in one folder: the host's stats ("host.json"), one report per bot
// ("bot-*.json") and the bot that joined at half time ("late.json").
#pragma once

#include <string>

namespace dravik {

// Prints the summary; 0 when every bot reported and none saw a desync,
// 3 on any desync, 1 when a file is missing or unreadable.
int PrintLoadSummary(const std::string& folder, int expectedBots);

}  // namespace dravik
