// tests/world/kubrel_peer.cpp
//
// A real peer of a shared world for the multi-process tests: it plays a
// world scene headless as its host, or joins one on 127.0.0.1, and takes
// commands from a file the test appends to ("TAG COMMAND ARGS..." per line),
// answering each with one line "TAG: ANSWER". Log lines go to the output
// too. It stops by itself.
//
//   kubrel_peer --scene NAME --data DIR [--connect PORT] [--password P] --commands FILE [--seconds T]
//               [--untracked 1]
#include "engine/core/application.h"
#include "engine/core/core_types.h"
#include "engine/core/format.h"
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "engine/physics/physics_types.h"
#include "engine/render/render_types.h"
#include "meshing/meshing_types.h"
#include "world/chunk.h"
#include "world/chunk_manager.h"
#include "world/connection_initializer.h"
#include "world/engine.h"
#include "world/kubrel_client.h"
#include "world/kubrel_server.h"
#include "world/voxel.h"
#include "world/world_types.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace dravik;

namespace {

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Says why a join failed; the initializer is off by then.
class PeerConnectProbe : public Component {
    DRAVIK_COMPONENT(PeerConnectProbe, Component)
public:
    void OnFailedToConnect(NetworkConnectionError error) {
        Print(std::string("peer: failed to connect: ") + NetworkConnectionErrorName(error));
    }
};
DRAVIK_METHODS(PeerConnectProbe, Msg(&PeerConnectProbe::OnFailedToConnect))

struct Options {
    std::string scene, data, commands, password;
    int connect = 0;
    bool untracked = false;
    double seconds = 30;
};

std::vector<int> Ints(std::istringstream& in) {
    std::vector<int> out;
    for (int v; in >> v;) out.push_back(v);
    return out;
}

NetworkView* View() { return Engine::KubrelNetwork ? Engine::KubrelNetwork->GetComponent<NetworkView>() : nullptr; }

NetBytes FromHex(const std::string& hex) {
    NetBytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Chunk and voxel of the first six numbers, as "get" and the edits take them.
std::string WithVoxel(const std::vector<int>& v, const std::function<std::string(Chunk&, const Index&)>& then) {
    if (v.size() < 6) return "bad arguments";
    Chunk* c = ChunkManager::GetChunkComponent(v[3], v[4], v[5]);
    if (!c) return "missing";
    if (!c->VoxelsDone) return "nodata";
    return then(*c, Index(v[0], v[1], v[2]));
}

// The game flow's say on whose edits count: player N has no live character.
std::string Set(std::istringstream& in) {
    std::string word;
    in >> word;
    const std::vector<int> v = Ints(in);
    if (word != "dead" || v.empty()) return "unknown setting";
    KubrelServer::HasLiveCharacter = [id = v[0]](NetworkPlayer p) { return p.id != id; };
    return "ok";
}

// Edits through the editing calls, of a chunk this peer holds.
std::string Edit(const std::string& verb, std::istringstream& in) {
    const std::vector<int> v = Ints(in);
    const int id = v.size() > 6 ? v[6] : 0;
    return WithVoxel(v, [&](Chunk& c, const Index& i) {
        const VoxelInfo info(i, &c);
        if (verb == "place") Voxel::PlaceBlock(info, static_cast<BlockId>(id));
        else if (verb == "change") Voxel::ChangeBlock(info, static_cast<BlockId>(id));
        else Voxel::DestroyBlock(info);
        return std::string("ok");
    });
}

// Calls as a modified peer would send them.
std::string Forge(const std::string& verb, std::istringstream& in) {
    NetworkView* view = View();
    if (!view) return "no network";
    std::string word;
    if (verb == "raw") {
        // Any numbers to the host; the first is the player the call claims to come from.
        in >> word;
        const std::vector<int> v = Ints(in);
        if (v.empty()) return "bad arguments";
        const NetworkPlayer p(v[0]);
        if (v.size() == 4) view->RPC(word, RpcTarget::Server, p, v[1], v[2], v[3]);
        else if (v.size() == 2) view->RPC(word, RpcTarget::Server, p, v[1]);
        else if (v.size() == 8) view->RPC(word, RpcTarget::Server, p, v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        else return "bad arguments";
        return "ok";
    }
    // A host sending whatever bytes it likes as a chunk's data, to every client.
    int x = 0, y = 0, z = 0;
    in >> x >> y >> z >> word;
    for (const NetworkPlayer& p : Network::connections()) view->RPC("ReceiveVoxelData", p, x, y, z, FromHex(word));
    return "ok";
}

std::string Run(const std::string& verb, std::istringstream& in) {
    if (verb == "echo") return "echo";
    if (verb == "network") return View() ? "yes" : "no";
    if (verb == "requests") return Format("open {}", Chunk::CurrentChunkDataRequests);
    if (verb == "quit") return Application::Quit(), "ok";
    if (verb == "set") return Set(in);
    if (verb == "save") {
        // As the V key and the autosave ask: at once, then spread over frames.
        const bool written = Engine::SaveWorldInstant();
        Engine::SaveWorld();
        return written ? "saved" : "not saved";
    }
    if (verb == "move") {
        const std::vector<int> v = Ints(in);
        GameObject* player = GameObject::Find("Player");
        if (!player || v.size() < 3) return "no player";
        player->transform()->SetPosition(glm::vec3(v[0], v[1], v[2]));
        return "ok";
    }
    if (verb == "chunk") {
        const std::vector<int> v = Ints(in);
        if (v.size() < 3) return "bad arguments";
        const Chunk* c = ChunkManager::GetChunkComponent(v[0], v[1], v[2]);
        return !c ? "missing" : !c->VoxelsDone ? "nodata" : "done";
    }
    if (verb == "get") return WithVoxel(Ints(in), [](Chunk& c, const Index& i) { return std::to_string(c.GetVoxel(i)); });
    if (verb == "place" || verb == "change" || verb == "destroy") return Edit(verb, in);
    if (verb == "raw" || verb == "rogue") return Forge(verb, in);
    return "unknown command";
}

// Reads the lines appended since the last frame and answers each.
class CommandFile {
public:
    explicit CommandFile(std::string path) : path(std::move(path)) {}
    void Poll() {
        std::ifstream in(path);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(read));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line still being written
            read += line.size() + 1;
            std::istringstream words(line);
            std::string tag, verb;
            if (!(words >> tag >> verb)) continue;
            Print(tag + ": " + Run(verb, words));
        }
    }

private:
    std::string path;
    size_t read = 0;
};

int Usage(const char* why) {
    std::fprintf(stderr, "kubrel_peer: %s\nusage: kubrel_peer --scene NAME --data DIR [--connect PORT] [--password P] "
                         "--commands FILE [--seconds T] [--untracked 1]\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--scene") o.scene = value;
        else if (arg == "--data") o.data = value;
        else if (arg == "--commands") o.commands = value;
        else if (arg == "--password") o.password = value;
        else if (arg == "--connect") o.connect = std::atoi(value.c_str());
        else if (arg == "--seconds") o.seconds = std::atof(value.c_str());
        else if (arg == "--untracked") o.untracked = value == "1";
        else return Usage("unknown argument");
    }
    if (o.scene.empty() || o.data.empty() || o.commands.empty()) return Usage("--scene, --data and --commands are needed");

    Application::SetDataPath(o.data);
    Application::isHeadless = true;
    RegisterCoreTypes();
    RegisterPhysicsTypes();
    RegisterRenderTypes();
    RegisterNetTypes();
    RegisterWorldTypes();
    RegisterMeshingTypes();
    Types::Register<PeerConnectProbe>();
    Network::settings().bindAddress = "127.0.0.1";
    Network::settings().peerTimeoutMs = 3000;
    KubrelClient::LeaveWithMessage = [](const std::string& text) { Print("popup: " + text); };
    if (!Level::LoadNow(o.scene)) return Frame::ResetAll(), 1;  // what did load goes in order, not in static teardown
    for (ConnectionInitializer* init : Scene::FindObjectsOfType<ConnectionInitializer>()) {
        if (o.connect == 0) continue;
        init->StartServerOnAwake = false;
        init->ConnectToServerOnAwake = true;
        init->ServerIP = "127.0.0.1";
        init->Port = o.connect;
    }
    for (ConnectionInitializer* init : Scene::FindObjectsOfType<ConnectionInitializer>())
        if (!o.password.empty()) init->ServerPassword = o.password;
    if (o.untracked) Engine::MultiplayerTrackPosition = false;
    GameObject::Create("probe")->AddComponent<PeerConnectProbe>();

    CommandFile commands(o.commands);
    const double end = Time::WallClock() + o.seconds;
    Frame::AddHook(FramePhase::Input, [&] {
        commands.Poll();
        if (Time::WallClock() > end) Application::Quit();
    });
    Frame::Run(0, false);
    Print("peer: stopped");
    Frame::ResetAll();
    return 0;
}
