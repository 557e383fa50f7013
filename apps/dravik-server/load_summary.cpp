#include "apps/dravik-server/load_summary.h"

#include "engine/core/file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace dravik {

namespace {

using nlohmann::json;

std::optional<json> ReadJson(const std::filesystem::path& path) {
    const std::optional<std::string> text = File::ReadAll(path.string());
    if (!text) return std::nullopt;
    json out = json::parse(*text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) return std::nullopt;
    return out;
}

double Number(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

struct Spread {
    double median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

}  // namespace

int PrintLoadSummary(const std::string& folder, int expectedBots) {
    namespace fs = std::filesystem;
    const std::optional<json> host = ReadJson(fs::path(folder) / "host.json");
    std::vector<json> bots;
    std::vector<std::string> unreadable;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("bot-", 0) != 0 || e.path().extension() != ".json") continue;
        if (std::optional<json> report = ReadJson(e.path())) bots.push_back(std::move(*report));
        else unreadable.push_back(name);
    }
    const std::optional<json> late = ReadJson(fs::path(folder) / "late.json");

    int64_t desyncs = 0, sent = 0, echoed = 0, failed = 0;
    std::vector<double> views, joins;
    std::string desyncedBots;
    const auto count = [&](const json& bot) {
        const int64_t d = static_cast<int64_t>(Number(bot, "desyncs"));
        desyncs += d;
        if (d > 0) desyncedBots += " " + bot.value("name", std::string("?")) + " " + bot.value("desyncChunks", json::array()).dump();
        failed += bot.value("exitCode", 1) != 0;
        sent += static_cast<int64_t>(Number(bot, "editsSent"));
        echoed += static_cast<int64_t>(Number(bot, "editsEchoed"));
    };
    for (const json& bot : bots) {
        count(bot);
        views.push_back(Number(bot, "firstFullViewMs"));
        joins.push_back(Number(bot, "joinMs"));
    }
    if (late) count(*late);
    const int reported = static_cast<int>(bots.size()) + (late ? 1 : 0);

    const json hostJson = host.value_or(json::object());
    const json work = hostJson.value("frameWorkMs", json::object());
    const json traffic = hostJson.value("bytesPerClientPerSecond", json::object());
    const json edits = hostJson.value("edits", json::object());
    const json requests = hostJson.value("requests", json::object());
    const Spread view = SpreadOf(views), join = SpreadOf(joins);
    std::printf("loadtest: %d of %d bots reported, %lld did not finish cleanly\n", reported, expectedBots,
                static_cast<long long>(failed));
    std::printf("desyncs: %lld%s\n", static_cast<long long>(desyncs), desyncedBots.c_str());
    std::printf("host frame work ms: p50 %.3f  p95 %.3f  p99 %.3f  max %.3f\n", Number(work, "p50"), Number(work, "p95"),
                Number(work, "p99"), Number(work, "max"));
    std::printf("bytes per client per second: mean %.0f  max %.0f  (%d clients)\n", Number(traffic, "mean"),
                Number(traffic, "max"), static_cast<int>(Number(hostJson, "clients")));
    std::printf("first full view ms: median %.1f  max %.1f  (chunks %d); late bot %.1f (chunks %d); join ms median %.1f  max %.1f\n",
                view.median, view.max, bots.empty() ? 0 : static_cast<int>(Number(bots[0], "firstViewChunks")),
                late ? Number(*late, "firstFullViewMs") : -1.0,
                late ? static_cast<int>(Number(*late, "firstViewChunks")) : 0, join.median, join.max);
    std::printf("edits: sent %lld  echoed %lld; host served %lld  refused %lld; chunk requests served %lld  refused %lld\n",
                static_cast<long long>(sent), static_cast<long long>(echoed),
                static_cast<long long>(Number(edits, "served")), static_cast<long long>(Number(edits, "refused")),
                static_cast<long long>(Number(requests, "served")), static_cast<long long>(Number(requests, "refused")));
    for (const std::string& name : unreadable) std::printf("unreadable report: %s\n", name.c_str());
    if (!host) std::printf("no host stats in %s\n", folder.c_str());
    std::fflush(stdout);
    if (desyncs > 0) return 3;
    return host && unreadable.empty() && reported == expectedBots && failed == 0 ? 0 : 1;
}

}  // namespace dravik
