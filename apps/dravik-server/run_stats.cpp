/*
 * Times the work of each frame and, on a host, samples the bytes sent to each client, then writes
 * it all as one JSON object. Install hooks into the frame's phases; the hooks call Mark, which
 * splits the frame into stretches, and FrameEnded closes the frame and stores its figures while
 * recording is on. At the end Write builds the text through ToJson, which draws on WorkJson and,
 * for a host, HostJson.
 */
#include "apps/dravik-server/run_stats.h"

#include "engine/core/file.h"
#include "engine/core/format.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/net/network.h"
#include "world/kubrel_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace dravik {

namespace {

// A client that stayed less than this is rated over this long, so a bot
// that joined in the last frames does not show its first burst as a rate.
constexpr double kMinClientSeconds = 1.0;

}  // namespace

// Nearest rank, so the result is always a value from the list. The input must be ascending. With
// 10 values, p50 gives rank 5 and p99 gives ceil(9.9) = 10, the largest; the clamp keeps p = 0 on
// the first.
double Percentile(const std::vector<float>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

namespace {

// What the host's bytes to a client were, by the calls that carried them.
enum TrafficKind : uint8_t { kOther, kChunkData, kEdits, kRoster, kStateStreams, kKindCount };
// Indexed by TrafficKind, so both must keep the same order. The load summary looks these names up
// as JSON keys; a renamed one would print as 0 there.
constexpr const char* kKindNames[kKindCount] = {"other", "chunkData", "edits", "roster", "stateStreams"};

}  // namespace

// User and system time of the whole process since it started, so loading counts too, not just the
// recorded frames.
double RunStats::CpuSeconds() {
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The hooks keep a pointer to this object, so it must outlive the last frame that runs them.
void RunStats::Install() {
    Network::CountTrafficAs("ReceiveVoxelData", kChunkData);
    Network::CountTrafficAs("ReceivePlaceBlock", kEdits);
    Network::CountTrafficAs("ReceiveChangeBlock", kEdits);
    Network::CountTrafficAs("UpdatePlayerInfo", kRoster);
    Network::CountTrafficAs("UpdateTransform", kStateStreams);
    // Room for 65536 frames up front, so that storing a sample does not reallocate before then.
    frameWorkMs.reserve(1 << 16);
    Frame::AddHook(FramePhase::Input, [this] {
        frameStart = lastMark = Time::WallClock();
        std::fill(std::begin(stretches), std::end(stretches), 0.0);
    }, INT_MIN);
    Frame::AddHook(FramePhase::Network, [this] { Mark(kPump); }, INT_MAX);
    // Fixed steps: from the end of the pump (or the last step) to the end of the step's callbacks.
    Frame::AddHook(FramePhase::PhysicsCallbacks, [this] { Mark(kFixed); }, INT_MAX);
    // A mark at the start of a phase charges the time to what ran before it, so the Animation hook
    // closes the update stretch.
    Frame::AddHook(FramePhase::Animation, [this] { Mark(kUpdate); }, INT_MIN);
    Frame::AddHook(FramePhase::Audio, [this] { Mark(kLate); }, INT_MIN);
    Frame::AddHook(FramePhase::Flush, [this] { Mark(kDestroys); }, INT_MIN);
    Frame::AddHook(FramePhase::Flush, [this] { FrameEnded(); }, INT_MAX);
}

// Adds instead of assigning because a stretch can end several times in a frame: fixed steps of 2
// ms and 3 ms make 5 ms. Moving lastMark each time leaves no gap, so the stretches add up to the
// frame's work.
void RunStats::Mark(Stretch finished) {
    const double now = Time::WallClock();
    stretches[finished] += now - lastMark;
    lastMark = now;
}

void RunStats::FrameEnded() {
    if (!recording) return;
    Mark(kFlush);
    // The time of the mark just made, so the total and the stretches end at the same instant.
    const double now = lastMark;
    const float work = static_cast<float>((now - frameStart) * 1000.0);
    // Must come before the push below, as an empty list is what identifies the first recorded
    // frame. worstAt is counted from that frame, not from process start.
    if (frameWorkMs.empty()) firstFrameAt = frameStart;
    if (frameWorkMs.empty() || work > worstMs) {
        worstMs = work, worstAt = frameStart - firstFrameAt;
        std::copy(std::begin(stretches), std::end(stretches), worstStretches);
    }
    frameWorkMs.push_back(work);
    if (!Network::isServer()) return;
    for (const NetworkPlayer& p : Network::connections()) {
        if (p.id < 0 || p.id > kMaxPlayerId) continue;
        // The player id is the index, so ids not met yet leave entries with seen false, which
        // HostJson skips.
        if (clients.size() <= static_cast<size_t>(p.id)) clients.resize(static_cast<size_t>(p.id) + 1);
        ClientTraffic& c = clients[static_cast<size_t>(p.id)];
        if (!c.seen) c.firstSeen = now;
        c.seen = true;
        c.lastSeen = now;
        const NetTraffic traffic = Network::Traffic(p);
        // Overwritten at each sample, not summed. A client that has left keeps the figures of its
        // last sample.
        c.bytesSent = traffic.bytesSent;
        std::copy(std::begin(traffic.bytesSentByKind), std::end(traffic.bytesSentByKind), c.bytesByKind);
    }
}

nlohmann::json RunStats::WorkJson() const {
    // Sorts a copy, leaving the samples in frame order.
    std::vector<float> sorted = frameWorkMs;
    std::sort(sorted.begin(), sorted.end());
    return {{"p50", Round3(Percentile(sorted, 50))},
            {"p95", Round3(Percentile(sorted, 95))},
            {"p99", Round3(Percentile(sorted, 99))},
            {"max", Round3(sorted.empty() ? 0.0 : sorted.back())},
            {"maxAtSeconds", Round3(worstAt)},
            {"maxBy", {{"pump", Round3(worstStretches[kPump] * 1000)},
                       {"fixedSteps", Round3(worstStretches[kFixed] * 1000)},
                       {"update", Round3(worstStretches[kUpdate] * 1000)},
                       {"endOfFrame", Round3(worstStretches[kLate] * 1000)},
                       {"destroys", Round3(worstStretches[kDestroys] * 1000)},
                       {"flush", Round3(worstStretches[kFlush] * 1000)}}}};
}

std::string RunStats::ToJson(bool hosting, double wallSeconds) const {
    using nlohmann::json;
    // The first fields keep the layout scripts already read.
    std::string text = Format("{{\"frames\": {}, \"gameSeconds\": {:.3f}, \"wallSeconds\": {:.3f}, \"scene\": {}, "
                              "\"frameWorkMs\": {}, \"cpuSeconds\": {:.3f}",
                              Time::frameCount(), Time::timeAsDouble(), wallSeconds,
                              json(Level::loadedLevelName()).dump(), WorkJson().dump(), CpuSeconds());
    // Joins two objects into one: the text so far has no closing brace, and substr(1) drops the
    // host object's opening one, whose own closing brace then ends the whole.
    if (hosting) text += ", " + HostJson().dump().substr(1, std::string::npos);
    else text += "}";
    return text + "\n";
}

nlohmann::json RunStats::HostJson() const {
    using nlohmann::json;
    json perClient = json::array();
    double sum = 0, max = 0;
    double kindSum[kKindCount] = {};
    for (size_t id = 0; id < clients.size(); ++id) {
        const ClientTraffic& c = clients[id];
        if (!c.seen) continue;
        const double seconds = std::max(c.lastSeen - c.firstSeen, kMinClientSeconds);
        const double rate = static_cast<double>(c.bytesSent) / seconds;
        sum += rate;
        max = std::max(max, rate);
        json byKind = json::object();
        for (size_t k = 0; k < kKindCount; ++k) {
            const double kindRate = static_cast<double>(c.bytesByKind[k]) / seconds;
            kindSum[k] += kindRate;
            byKind[kKindNames[k]] = std::round(kindRate);
        }
        // "seconds" is the real stay, while the rates use at least kMinClientSeconds: 500 bytes in
        // 0.2 s are listed as 0.2 s and 500 bytes per second, not 2500.
        perClient.push_back({{"player", id}, {"seconds", Round3(c.lastSeen - c.firstSeen)},
                             {"bytesSent", c.bytesSent}, {"bytesPerSecond", std::round(rate)},
                             {"bytesPerSecondByKind", std::move(byKind)}});
    }
    const size_t count = perClient.size();
    // Averages the clients' rates, each with equal weight however long it stayed: 100 and 300 give
    // 200. Without clients the mean is 0.
    const auto mean = [&](double total) { return count ? std::round(total / static_cast<double>(count)) : 0.0; };
    json out;
    out["level"] = hostedLevel;
    out["clients"] = count;
    out["bytesPerClientPerSecond"] = {{"mean", mean(sum)}, {"max", std::round(max)}};
    json meanByKind = json::object();
    for (size_t k = 0; k < kKindCount; ++k) meanByKind[kKindNames[k]] = mean(kindSum[k]);
    out["bytesPerClientPerSecondByKind"] = std::move(meanByKind);
    out["perClient"] = std::move(perClient);
    const KubrelServerStats& k = KubrelServer::Stats;
    out["requests"] = {{"served", k.requestsServed}, {"refused", k.requestsRefused}};
    // Held times are kept in seconds and written in milliseconds: 0.5 s over 20 held edits is a
    // mean of 25.
    out["edits"] = {{"served", k.editsServed},
                    {"refused", k.editsRefused},
                    {"forwardsHeld", k.editsHeld},
                    {"heldMsMean", Round3(k.editsHeld > 0 ? 1000.0 * k.heldSeconds / k.editsHeld : 0.0)},
                    {"heldMsMax", Round3(1000.0 * k.heldSecondsMax)}};
    out["worldBytesSent"] = k.bytesSent;
    return out;
}

// A failure is logged here and returned as false, which the caller turns into exit code 1.
bool RunStats::Write(const std::string& path, bool hosting, double wallSeconds) const {
    std::string error;
    if (File::WriteAtomic(path, ToJson(hosting, wallSeconds), &error)) return true;
    Log::Error("Server: cannot write stats: {}", error);
    return false;
}

}  // namespace dravik
