/*
 * Plays one scripted client from the menu to an exit code. Run goes through its stages in order:
 * load the menu, join, wait for the spawn area, walk and edit until the stop time, let the echoes
 * arrive, then compare chunks with the host. Each wait goes through StepUntil, which keeps the
 * game's frames running, and so its networking and menus, while a condition is tested between
 * them. Every way out passes through Finish, which writes the report and disconnects.
 */
#include "apps/dravik-server/bot.h"

#include "apps/dravik-server/bot_world.h"
#include "apps/dravik-server/run_stats.h"
#include "building/char_control.h"
#include "building/spawn_hold.h"
#include "characters/character_system.h"
#include "characters/motor/character_motor.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/net/network.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/canvas.h"
#include "game/connection_panel.h"
#include "game/game_client.h"
#include "game/game_manager.h"
#include "game/game_server.h"
#include "game/main_menu_manager.h"
#include "game/player_manager.h"
#include "registry/dravik.h"
#include "saves/character_creator_canvas.h"
#include "world/chunk.h"
#include "world/engine.h"
#include "world/voxel.h"
#include "world/voxel_info.h"

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <thread>

namespace dravik {

namespace {

constexpr double kJoinSeconds = 30;       // from the connect until our character stands in the level
constexpr double kFirstViewSeconds = 30;  // waiting at the spawn for its whole area
constexpr double kEditInterval = 0.2;     // about five edits a second
constexpr double kEchoSeconds = 10;       // most we wait for the host to send our edits back
constexpr double kSettleSeconds = 2;      // then this long, for everyone else's last edits
constexpr double kCheckSeconds = 25;      // most we wait for the fresh copies
constexpr float kWalkSpeed = 5.f;         // m/s, the building player's own speed
constexpr float kRoam = 40.f;             // m around the spawn point: bots keep crossing each other's chunks
constexpr int kPathPoints = 32;

// System time rather than Time::WallClock, because a stop time has to mean the same moment to bots
// in different processes.
double UnixNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Seconds to milliseconds with one decimal: 1.23456 s becomes 12346 tenths, then 1234.6 ms.
double Ms(double seconds) { return std::round(seconds * 10000.0) / 10.0; }

// A loop of points around the spawn, each far enough from the last that
// every leg crosses at least one chunk border.
std::vector<glm::vec3> MakePath(std::mt19937& rng, const glm::vec3& spawn) {
    std::uniform_real_distribution<float> offset(-kRoam, kRoam);
    // One and a half sides is more than the square root of two, so even a diagonal leg covers over
    // one side along x or z. With a side of 16 a leg is at least 24 long, or 17 on each axis.
    const float minLeg = 1.5f * static_cast<float>(std::max(Engine::ChunkSideLength, 1));
    std::vector<glm::vec3> path;
    glm::vec3 last = spawn;
    while (path.size() < kPathPoints) {
        const glm::vec3 p(spawn.x + offset(rng), spawn.y, spawn.z + offset(rng));
        if (glm::distance(p, last) < minLeg) continue;
        path.push_back(p);
        last = p;
    }
    return path;
}

// One run's state, used for a single call of Run. The random generator is seeded from the options,
// so the same seed and spawn point give the same path.
class Bot {
public:
    Bot(const BotOptions& o, const volatile std::sig_atomic_t& stop) : options(o), stopSignal(stop), rng(o.seed) {}
    int Run();

private:
    bool EnterWorld();
    bool Joined() const;
    void TakeCharacter();
    void Walk();
    void EditWhenDue();
    void Step();
    bool StepUntil(const std::function<bool()>& done, double seconds);
    bool Lost() const { return !Network::isClient(); }
    int Finish(int code, const std::string& error);

    // Both references belong to the caller and must outlive the run; the stop flag is read again
    // before each step of a wait, since a signal may set it at any moment.
    const BotOptions& options;
    const volatile std::sig_atomic_t& stopSignal;
    std::mt19937 rng;
    std::string name;
    double lastStep = 0;
    double connectAt = 0;
    // Unix time, to be compared with UnixNow; lastStep, connectAt, nextEditAt and startedAt are on
    // Time::WallClock, and the two must not be mixed.
    double stopAt = 0;
    Ref<GameObject> character;
    std::vector<glm::vec3> path;
    size_t nextPoint = 0;
    std::optional<EditPicker> picker;
    double nextEditAt = 0;
    ChunkCheck check;

    // The report; the frame work is measured as the host's is.
    RunStats frames;
    double startedAt = 0;
    // Left at -1 in the report when the run ends before that point is reached.
    double joinMs = -1, firstViewMs = -1;
    SpawnAreaWatch firstView;
    int64_t editsSent = 0, editsOnBorders = 0, editsInSharedChunks = 0;
};

// Paced as the game paces its frames.
void Bot::Step() {
    const double frame = 1.0 / std::max(1, Application::targetFrameRate);
    const double elapsed = Time::WallClock() - lastStep;
    if (elapsed < frame) std::this_thread::sleep_for(std::chrono::duration<double>(frame - elapsed));
    const double now = Time::WallClock();
    // A long stall is passed on as at most a quarter of a second, so neither the game nor Walk,
    // which moves by the frame's time, leaps ahead after it.
    Frame::Step(std::min(now - lastStep, 0.25));
    lastStep = now;
    // The network object comes with the level; our echo counter rides on it.
    if (GameObject* network = Engine::KubrelNetwork.get(); network && !network->GetComponent<EditEchoCounter>())
        network->AddComponent<EditEchoCounter>();
}

// The condition is tested before the signal and the deadline, so one met by the very last step
// still counts. False means either a timeout or a stop signal; callers that care must look at the
// state themselves.
bool Bot::StepUntil(const std::function<bool()>& done, double seconds) {
    const double deadline = Time::WallClock() + seconds;
    for (;;) {
        if (done()) return true;
        if (stopSignal || Time::WallClock() > deadline) return false;
        Step();
    }
}

// Through the canvas main menu, as a player goes: the address panel, a
// new character and its row, then into the world.
bool Bot::EnterWorld() {
    auto* menu = Scene::FindObjectOfType<MainMenuManager>();
    if (!menu || !Dravik::gameManager) {
        Log::Error("Bot: the menu scene '{}' has no main menu", Level::loadedLevelName());
        return false;
    }
    menu->OpenPanelByName("ConnectIP");
    // The panel is only looked for after a frame has run, which gives the menu time to bring it
    // up; the steps after ConnectIP do the same for the character creator.
    Step();
    auto* address = Scene::FindObjectOfType<ConnectionInfo>();
    if (!address) {
        Log::Error("Bot: the main menu has no address panel");
        return false;
    }
    address->SetServerIP(options.host);
    address->SetPort(std::to_string(options.port));
    menu->ConnectIP();
    Step();
    Step();
    auto* creator = Scene::FindObjectOfType<CharacterCreatorCanvas>();
    if (!creator || !creator->NameField) {
        Log::Error("Bot: the main menu has no character creator");
        return false;
    }
    // Spreads the bots over presets 0 to 4: seed 7 takes preset 2.
    creator->SelectPreset(std::to_string(options.seed % 5));
    creator->NameField->text = name;
    creator->CreateFromNameField();
    // Searches afresh at each call, because the pointer leads into the creator's own list and the
    // frames run while waiting may change that list.
    const auto ours = [&]() -> const CharacterSaveData* {
        for (const CharacterSaveData& c : creator->Characters)
            if (c.PlayerName == name) return &c;
        return nullptr;
    };
    if (!StepUntil([&] { return ours() != nullptr; }, 5)) {
        Log::Error("Bot: the character '{}' was not made", name);
        return false;
    }
    creator->SelectCharacter(*ours());
    // Taken just before the menu acts, so both the join time and the first view time include the
    // connect itself.
    connectAt = Time::WallClock();
    menu->EnterWorld();
    return true;
}

// Being connected is not enough: the level must have finished loading, and the network object and
// our character must exist, since TakeCharacter and the edits use them straight away.
bool Bot::Joined() const {
    const PlayerManager* players = Dravik::playerManager.get();
    return Network::isClient() && !Level::isLoadingLevel() && Engine::KubrelNetwork && players &&
           players->playingCharacter;
}

// The character stops being a body: the bot carries it along its path.
void Bot::TakeCharacter() {
    GameObject* go = Dravik::playerManager->playingCharacter->gameObject();
    character = go;
    if (auto* hold = go->GetComponent<SpawnHold>()) hold->SetEnabled(false);
    if (auto* control = go->GetComponent<CharControl>()) control->SetEnabled(false);
    // Neither the motor's gravity nor the capsule's sweep may fight the path.
    if (auto* motor = go->GetComponent<CharacterMotor>()) motor->SetEnabled(false);
    if (auto* capsule = go->GetComponent<CharacterController>()) capsule->SetEnabled(false);
    if (auto* body = go->GetComponent<Rigidbody>()) body->isKinematic = true;
    // Read only after the components that could move the character are off. The path and the
    // picker's shared chunks are both laid out around this point.
    const glm::vec3 spawn = go->transform()->position();
    path = MakePath(rng, spawn);
    picker.emplace(options.seed, Engine::PositionToChunkIndex(spawn));
}

void Bot::Walk() {
    if (!character || path.empty()) return;
    Transform* t = character->transform();
    // The distance this frame may cover, spent across as many points as it reaches. With 1.25 m to
    // go and a point 0.5 m ahead, the bot lands on the point and walks the other 0.75 m along the
    // next leg. After the last point it heads for the first again.
    float step = kWalkSpeed * Time::deltaTime();
    glm::vec3 here = t->position();
    while (step > 0.f) {
        const glm::vec3 to = path[nextPoint] - here;
        const float left = glm::length(to);
        if (left > step) {
            here += to * (step / left);
            break;
        }
        here = path[nextPoint];
        step -= left;
        nextPoint = (nextPoint + 1) % path.size();
    }
    t->SetPosition(here);
}

void Bot::EditWhenDue() {
    const double now = Time::WallClock();
    if (now < nextEditAt || !character || !picker) return;
    // A stalled frame does not turn into a burst of edits.
    nextEditAt = std::max(nextEditAt + kEditInterval, now - kEditInterval);
    const EditPicker::Pick pick = picker->Next(Engine::PositionToChunkIndex(character->transform()->position()));
    // From here on an early return gives up this turn, as the next due time is already set.
    if (!pick.chunk) return;
    const VoxelInfo info(pick.voxel, pick.chunk);
    const BlockId current = info.GetVoxel();
    if (current == kIndestructibleBlock) return;
    if (current == kEmptyBlock) Voxel::PlaceBlock(info, picker->NextBlock());
    else Voxel::DestroyBlock(info);
    // Noted only for an edit really made, under the same voxel and chunk index that its echo will
    // carry. The count below has to agree with this, since Run waits for as many echoes as there
    // were edits.
    EditEchoCounter::Sent(pick.voxel, pick.chunk->ChunkIndex);
    ++editsSent;
    editsOnBorders += pick.border;
    editsInSharedChunks += pick.shared;
}

// The echo times at a glance, and every one of them for the run's summary
// to pool with the other bots'.
nlohmann::json EchoFigures() {
    // Sorted in a copy for the percentiles; the original stays in order of arrival.
    std::vector<float> sorted = EditEchoCounter::EchoMs;
    std::sort(sorted.begin(), sorted.end());
    nlohmann::json all = nlohmann::json::array();
    for (const float ms : EditEchoCounter::EchoMs) all.push_back(Round3(ms));
    return {{"p50", Round3(Percentile(sorted, 50))}, {"p99", Round3(Percentile(sorted, 99))},
            {"max", Round3(sorted.empty() ? 0.0 : sorted.back())}, {"all", all}};
}

int Bot::Finish(int code, const std::string& error) {
    // Comes first so that no late reply reaches the check while its results are being read.
    check.Stop();
    // Read while the connection is still up; the disconnect waits until the report is out.
    const NetTraffic traffic = Network::Traffic(NetworkPlayer(0));
    nlohmann::json desyncs = nlohmann::json::array();
    for (const Index& i : check.Desyncs()) desyncs.push_back(i.ToString());
    nlohmann::json report = {
        {"name", name},
        {"seed", options.seed},
        {"player", Network::player().id},
        {"joinMs", joinMs},
        {"firstFullViewMs", firstViewMs},
        {"firstViewChunks", firstView.Total()},
        {"firstViewChunksWithData", firstView.WithData()},
        {"spawnDistance", Engine::ChunkSpawnDistance},
        {"chunksHeld", check.Checked()},
        {"chunksUnanswered", check.Unanswered()},
        {"desyncs", check.Desyncs().size()},
        {"desyncChunks", desyncs},
        {"editsSent", editsSent},
        {"editsEchoed", EditEchoCounter::Echoed},
        {"editEchoMs", EchoFigures()},
        {"editsOnBorders", editsOnBorders},
        {"editsInSharedChunks", editsInSharedChunks},
        {"bytesSent", traffic.bytesSent},
        {"bytesReceived", traffic.bytesReceived},
        {"frameWorkMs", frames.WorkJson()},
        {"cpuSeconds", RunStats::CpuSeconds()},
        {"wallSeconds", Time::WallClock() - startedAt},
        {"exitCode", code},
    };
    // The key is there only for a run that failed outright; a desync shows in the exit code and
    // the chunk list instead.
    if (!error.empty()) report["error"] = error;
    const std::string text = report.dump() + "\n";
    std::fputs(("bot report " + text).c_str(), stdout);
    std::fflush(stdout);
    std::string writeError;
    // A report that cannot be written is logged but leaves the exit code alone, as the same text
    // has already gone to stdout.
    if (!options.report.empty() && !File::WriteAtomic(options.report, text, &writeError))
        Log::Error("Bot: cannot write the report: {}", writeError);
    if (Network::isClient()) Network::Disconnect();
    return code;
}

int Bot::Run() {
    // Keeps at most six digits: seed 1234567 plays as Bot234567. Bots on one host need seeds that
    // differ in those digits to have names of their own.
    name = "Bot" + std::to_string(options.seed % 1000000);
    stopAt = options.stopAt > 0 ? options.stopAt : UnixNow() + options.seconds;
    lastStep = startedAt = Time::WallClock();
    frames.Install();
    const std::string menuScene = Level::NameOf(0);
    if (menuScene.empty() || !Level::LoadNow(menuScene)) return Finish(1, "the menu scene did not load");
    Step();
    Step();
    if (!EnterWorld()) return Finish(1, "the menus did not take us into the world");
    // A refused or unanswered connect ends the attempt; the menu says why.
    const auto refused = [] { return Dravik::gameClient && !Dravik::gameClient->isConnecting && !Network::isClient(); };
    // The wait also ends on a refusal, so Joined is asked once more to tell the two apart.
    if (!StepUntil([&] { return Joined() || refused(); }, kJoinSeconds) || !Joined())
        return Finish(1, "did not join the host");
    joinMs = Ms(Time::WallClock() - connectAt);
    TakeCharacter();

    firstView = SpawnAreaWatch(Engine::PositionToChunkIndex(character->transform()->position()));
    // The bot stands still here, so the watched area stays the one around it. Running out of time
    // is no failure: the first view time stays -1 and the bot goes on to walk.
    const bool viewed = StepUntil([&] {
        firstView.Update();
        return Lost() || firstView.Complete() || UnixNow() >= stopAt;
    }, kFirstViewSeconds);
    if (Lost()) return Finish(1, "lost the host before the first view");
    if (viewed && firstView.Complete()) firstViewMs = Ms(Time::WallClock() - connectAt);
    Log::Info("Bot: joined in {} ms; the first view of {} chunks in {} ms", joinMs, firstView.Total(), firstViewMs);

    nextEditAt = Time::WallClock();
    // The condition does the playing: each round walks, edits if due and returns false, after
    // which StepUntil runs the frame. The stop time normally ends it, and the extra five seconds
    // are only an upper bound.
    StepUntil([&] {
        if (Lost() || UnixNow() >= stopAt) return true;
        Walk();
        EditWhenDue();
        return false;
    }, std::max(0.0, stopAt - UnixNow()) + 5);
    if (Lost()) return Finish(1, "lost the host while playing");

    // Halted: our edits come back, then everyone else's last ones.
    StepUntil([&] { return Lost() || EditEchoCounter::Echoed >= editsSent; }, kEchoSeconds);
    const double settleUntil = Time::WallClock() + kSettleSeconds;
    // The limit is a second longer than the pause, so the condition and not the timeout ends it.
    StepUntil([&] { return Lost() || Time::WallClock() >= settleUntil; }, kSettleSeconds + 1);
    if (Lost()) return Finish(1, "lost the host before the check");

    check.Start();
    // Update runs every frame because each answer makes room for another request.
    if (!StepUntil([&] {
            check.Update();
            return Lost() || check.Done();
        }, kCheckSeconds) || Lost())
        return Finish(1, "the host did not answer every check");
    return Finish(check.Desyncs().empty() ? 0 : 3, "");
}

}  // namespace

int RunBot(const BotOptions& options, const volatile std::sig_atomic_t& stop) {
    Bot bot(options, stop);
    return bot.Run();
}

}  // namespace dravik
