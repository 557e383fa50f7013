// apps/dravik-server/run_stats.h
//
// What a headless run measured, for its --stats file: how long each frame's
// own work took (the pacing sleep left out) and the CPU the process used,
// and for a host what it sent to each client per second, split by kind
// (chunk data, edits, roster, state streams, other), and what the shared
// world served or refused. The frame hooks only store numbers; the file is
// made once, at the end.
#pragma once

#include "engine/net/net_session.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// Nearest rank of a sorted list; 0 for an empty one.
double Percentile(const std::vector<float>& sorted, double p);
double Round3(double v);

class RunStats {
public:
    // Plugs into the first and the last phase of every frame, and names the
    // calls whose bytes count apart.
    void Install();
    // Frame work p50/p95/p99/max in ms and when in the run the longest began.
    nlohmann::json WorkJson() const;
    static double CpuSeconds();
    // The whole run as one JSON object; `hosting` adds the per-client and
    // shared-world figures.
    std::string ToJson(bool hosting, double wallSeconds) const;
    bool Write(const std::string& path, bool hosting, double wallSeconds) const;
    // From the frame the host is told to stop: leaving saves the whole
    // world, which is no frame of the game it served.
    void StopRecording() { recording = false; }
    std::string hostedLevel;  // a host ends in its menu scene; this names what it served

private:
    struct ClientTraffic {
        bool seen = false;
        double firstSeen = 0;  // wall clock, seconds
        double lastSeen = 0;
        uint64_t bytesSent = 0;
        uint64_t bytesByKind[kTrafficKinds] = {};
    };
    void FrameEnded();
    nlohmann::json HostJson() const;

    // Where a frame's time went, by the stretches between phases: the
    // network pump, fixed steps with physics, Update, the end-of-frame step,
    // destroys and the rest, the flush. Kept for the longest frame.
    enum Stretch { kPump, kFixed, kUpdate, kLate, kDestroys, kFlush, kStretches };
    void Mark(Stretch finished);
    double frameStart = 0, lastMark = 0;
    double stretches[kStretches] = {}, worstStretches[kStretches] = {};
    double firstFrameAt = 0, worstAt = 0;  // wall clock; the longest frame's start after the first's
    float worstMs = 0;
    bool recording = true;
    std::vector<float> frameWorkMs;
    std::vector<ClientTraffic> clients;  // by player id
};

}  // namespace dravik
