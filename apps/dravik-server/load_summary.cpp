/*
 * Turns the JSON reports of one load run into a printed summary and an exit code. ReadRun gathers
 * the folder into a LoadRun, whose Count adds one bot's totals at a time; Print and PrintCosts
 * then only read it. Numbers absent from a report mostly read as 0, so a partial run still prints
 * in full, and PrintLoadSummary decides separately whether it was complete.
 */
#include "apps/dravik-server/load_summary.h"
#include "apps/dravik-server/run_stats.h"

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
    // The false turns exceptions off: broken text comes back as a discarded value, which the next
    // line treats like a missing file.
    json out = json::parse(*text, nullptr, false);
    if (out.is_discarded() || !out.is_object()) return std::nullopt;
    return out;
}

// Gives 0 for a key that is absent or not a number, so a printed 0 can also mean that the report
// lacked the field.
double Number(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : 0.0;
}

struct Spread {
    double median = 0, max = 0;
};

// Takes its own copy because it sorts. With an even count the median is the upper of the two
// middle values: 1, 2, 3, 4 gives index 2, so 3. No values give zeros.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

}  // namespace

namespace {

// What the files of one run say.
struct LoadRun {
    std::optional<json> host;
    std::vector<json> bots;
    std::optional<json> late;
    // Names of bot files that exist but hold no JSON object. A bad host or late file is not listed
    // here; it just leaves its optional empty.
    std::vector<std::string> unreadable;
    int64_t desyncs = 0, sent = 0, echoed = 0, failed = 0;
    std::string desyncedBots;
    std::vector<float> echoMs;  // every bot's, pooled

    int reported() const { return static_cast<int>(bots.size()) + (late ? 1 : 0); }
    void Count(const json& bot) {
        const int64_t d = static_cast<int64_t>(Number(bot, "desyncs"));
        desyncs += d;
        if (d > 0)
            desyncedBots += " " + bot.value("name", std::string("?")) + " " + bot.value("desyncChunks", json::array()).dump();
        // A report without an exit code counts as failed, since the default is 1.
        failed += bot.value("exitCode", 1) != 0;
        sent += static_cast<int64_t>(Number(bot, "editsSent"));
        echoed += static_cast<int64_t>(Number(bot, "editsEchoed"));
        const json echoes = bot.value("editEchoMs", json::object()).value("all", json::array());
        for (const json& ms : echoes)
            if (ms.is_number()) echoMs.push_back(ms.get<float>());
    }
};

LoadRun ReadRun(const std::string& folder) {
    namespace fs = std::filesystem;
    LoadRun run;
    run.host = ReadJson(fs::path(folder) / "host.json");
    // With the error code, a folder that cannot be opened makes the loop empty instead of
    // throwing; the run then has no bots and ends as incomplete.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Position 0 makes rfind a prefix test. "bot-7.json" passes, while "bot-7.json.tmp" has
        // the extension ".tmp" and is skipped.
        if (name.rfind("bot-", 0) != 0 || e.path().extension() != ".json") continue;
        if (std::optional<json> report = ReadJson(e.path())) run.bots.push_back(std::move(*report));
        else run.unreadable.push_back(name);
    }
    // Kept apart from the other bots, so its join and view times do not shift their medians. Its
    // desyncs, edits and echoes still go into the totals through Count.
    run.late = ReadJson(fs::path(folder) / "late.json");
    for (const json& bot : run.bots) run.Count(bot);
    if (run.late) run.Count(*run.late);
    return run;
}

// Where the host's bytes went, and what the bots themselves cost: a run
// whose bots had no core to spare measured the bots, not the host.
void PrintCosts(const LoadRun& run, const json& host) {
    const json kinds = host.value("bytesPerClientPerSecondByKind", json::object());
    std::printf("bytes per client per second by kind:");
    for (const char* kind : {"chunkData", "edits", "roster", "stateStreams", "other"})
        std::printf("  %s %.0f", kind, Number(kinds, kind));
    std::printf("\n");
    std::vector<double> p50, p99, busy;
    double cpu = 0, wall = 0;
    for (const json& bot : run.bots) {
        const json work = bot.value("frameWorkMs", json::object());
        p50.push_back(Number(work, "p50"));
        p99.push_back(Number(work, "p99"));
        cpu += Number(bot, "cpuSeconds");
        // The longest bot run is the common time base for the cores figure below: four bots with
        // 30 CPU seconds each and a longest run of 60 s make 120 / 60 = 2.00 cores.
        wall = std::max(wall, Number(bot, "wallSeconds"));
        const double w = Number(bot, "wallSeconds");
        // A bot's own share uses its own wall time: 30 CPU seconds in 120 s is 25%. A missing wall
        // time gives 0 instead of a division by zero.
        busy.push_back(w > 0 ? 100.0 * Number(bot, "cpuSeconds") / w : 0.0);
    }
    const Spread median = SpreadOf(p50), tail = SpreadOf(p99), share = SpreadOf(busy);
    std::printf("bot frame work ms: p50 median %.3f; p99 median %.3f  max %.3f; bot CPU %% of a core: median %.1f  "
                "max %.1f; all bots %.2f cores\n",
                median.median, tail.median, tail.max, share.median, share.max, wall > 0 ? cpu / wall : 0.0);
    const double hostWall = Number(host, "wallSeconds");
    std::printf("host CPU: %.1f s in %.1f s (%.0f%% of a core)\n", Number(host, "cpuSeconds"), hostWall,
                hostWall > 0 ? 100.0 * Number(host, "cpuSeconds") / hostWall : 0.0);
}

void Print(const LoadRun& run, int expectedBots) {
    std::vector<double> views, joins;
    for (const json& bot : run.bots) {
        views.push_back(Number(bot, "firstFullViewMs"));
        joins.push_back(Number(bot, "joinMs"));
    }
    // An empty object stands in for a missing host report, so each host figure below prints as 0;
    // the line "no host stats" at the end tells the two cases apart.
    const json host = run.host.value_or(json::object());
    const json work = host.value("frameWorkMs", json::object());
    const json traffic = host.value("bytesPerClientPerSecond", json::object());
    const json edits = host.value("edits", json::object());
    const json requests = host.value("requests", json::object());
    const Spread view = SpreadOf(views), join = SpreadOf(joins);
    const json late = run.late.value_or(json::object());
    std::printf("loadtest: %d of %d bots reported, %lld did not finish cleanly\n", run.reported(), expectedBots,
                static_cast<long long>(run.failed));
    std::printf("desyncs: %lld%s\n", static_cast<long long>(run.desyncs), run.desyncedBots.c_str());
    std::printf("host frame work ms: p50 %.3f  p95 %.3f  p99 %.3f  max %.3f (%.1f s in; %s)\n", Number(work, "p50"),
                Number(work, "p95"), Number(work, "p99"), Number(work, "max"), Number(work, "maxAtSeconds"),
                work.value("maxBy", json::object()).dump().c_str());
    std::printf("bytes per client per second: mean %.0f  max %.0f  (%d clients)\n", Number(traffic, "mean"),
                Number(traffic, "max"), static_cast<int>(Number(host, "clients")));
    // The chunk count comes from the first bot alone. A late time of -1.0 means there was no late
    // report, which 0 could not show.
    std::printf("first full view ms: median %.1f  max %.1f  (chunks %d); late bot %.1f (chunks %d); "
                "join ms median %.1f  max %.1f\n",
                view.median, view.max, run.bots.empty() ? 0 : static_cast<int>(Number(run.bots[0], "firstViewChunks")),
                run.late ? Number(late, "firstFullViewMs") : -1.0, static_cast<int>(Number(late, "firstViewChunks")),
                join.median, join.max);
    std::printf("edits: sent %lld  echoed %lld; host served %lld  refused %lld; chunk requests served %lld  refused %lld\n",
                static_cast<long long>(run.sent), static_cast<long long>(run.echoed),
                static_cast<long long>(Number(edits, "served")), static_cast<long long>(Number(edits, "refused")),
                static_cast<long long>(Number(requests, "served")), static_cast<long long>(Number(requests, "refused")));
    PrintCosts(run, host);
    // Percentile needs ascending input, and the run is const, so a copy is sorted.
    std::vector<float> echoes = run.echoMs;
    std::sort(echoes.begin(), echoes.end());
    std::printf("edit echo ms: p50 %.1f  p99 %.1f  max %.1f  (%zu edits)\n", Percentile(echoes, 50),
                Percentile(echoes, 99), echoes.empty() ? 0.0 : echoes.back(), echoes.size());
    // Where the tail lies: a resend on a delayed link costs a round trip or more.
    constexpr float kBins[] = {200, 300, 400, 600, 1000};
    // One count more than there are edges: below the first, between each pair, and from the last
    // upwards.
    size_t counts[std::size(kBins) + 1] = {};
    // upper_bound finds the first edge above the value, so an edge belongs to the bin it opens:
    // 199 ms goes to bin 0, 200 ms to bin 1 and 1000 ms to bin 5.
    for (const float ms : echoes) counts[std::upper_bound(std::begin(kBins), std::end(kBins), ms) - std::begin(kBins)]++;
    std::printf("edit echo ms spread:");
    for (size_t i = 0; i <= std::size(kBins); ++i) {
        if (i == 0) std::printf("  <%.0f", kBins[0]);
        else if (i == std::size(kBins)) std::printf("  >=%.0f", kBins[i - 1]);
        else std::printf("  %.0f-%.0f", kBins[i - 1], kBins[i]);
        std::printf(" %zu", counts[i]);
    }
    std::printf("; host held %lld forwards behind chunk replies, mean %.1f ms, max %.1f ms\n",
                static_cast<long long>(Number(edits, "forwardsHeld")), Number(edits, "heldMsMean"),
                Number(edits, "heldMsMax"));
    for (const std::string& name : run.unreadable) std::printf("unreadable report: %s\n", name.c_str());
    if (!run.host) std::printf("no host stats\n");
    std::fflush(stdout);
}

}  // namespace

int PrintLoadSummary(const std::string& folder, int expectedBots) {
    const LoadRun run = ReadRun(folder);
    Print(run, expectedBots);
    // Desyncs are tested first, so 3 is returned even when reports are missing as well.
    if (run.desyncs > 0) return 3;
    // The expected number includes the late bot: nine bot files and a late one satisfy 10. A bot
    // that reported but failed also makes the run incomplete.
    const bool complete = run.host && run.unreadable.empty() && run.reported() == expectedBots && run.failed == 0;
    return complete ? 0 : 1;
}

}  // namespace dravik
