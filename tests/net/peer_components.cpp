/*
 * Turns what happens to a network peer into lines of text that a test can match. The method tables
 * set who may send each remote call, and the handlers format their arguments and pass the line to
 * Say, which adds it to one journal shared by the whole process. LoadLevel and OnConnectedToServer
 * also stop the message queue and set resumeAt, and Update restarts it once that time has passed.
 * BuildPeerScene gives the scene objects fixed view ids, so peers agree on them without exchanging
 * anything.
 */
#include "tests/net/peer_components.h"

#include "engine/core/format.h"
#include "engine/core/game_object.h"
#include "engine/core/level.h"
#include "engine/core/templates.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/type_info.h"
#include "engine/net/network.h"

#include <cstdio>
#include <numeric>

namespace dravik::testing {

// Rpc entries carry the sender rule, and where needed a place to run, an argument cap or a
// delivery mode. Msg entries have no sender rule because they are local messages; moving one to
// Rpc would open it to the network.
DRAVIK_METHODS(PeerProbe,
    Rpc(&PeerProbe::Chat, Sender::AnyClient),
    Rpc(&PeerProbe::ServerOnly, Sender::Server),
    Rpc(&PeerProbe::OwnerOnly, Sender::Owner),
    Rpc(&PeerProbe::ControllerOnly, Sender::Controller),
    Rpc(&PeerProbe::OnServer, Sender::AnyClient, RunsOn::Server),
    Rpc(&PeerProbe::Guarded, Sender::AnyClient),
    Rpc(&PeerProbe::Everything, Sender::AnyClient),
    Rpc(&PeerProbe::Tight, Sender::AnyClient, ArgCaps{16}),
    Rpc(&PeerProbe::Stream, Sender::AnyClient, Delivery::StateStream),
    Rpc(&PeerProbe::LoadLevel, Sender::Server),
    Msg(&PeerProbe::Secret),
    Msg(&PeerProbe::OnServerInitialized),
    Msg(&PeerProbe::OnPlayerConnected),
    Msg(&PeerProbe::OnPlayerDisconnected),
    Msg(&PeerProbe::OnConnectedToServer),
    Msg(&PeerProbe::OnDisconnectedFromServer),
    Msg(&PeerProbe::OnFailedToConnect),
    Msg(&PeerProbe::OnFailedToConnectToMasterServer),
    Msg(&PeerProbe::OnMasterServerEvent));

DRAVIK_METHODS(SecondEar, Rpc(&SecondEar::Chat, Sender::AnyClient));

// The static is built on the first call, so the journal is usable however early a line is written.
// Callers get the live vector, not a copy.
std::vector<std::string>& PeerJournal() {
    static std::vector<std::string> lines;
    return lines;
}

void Say(const std::string& line) {
    PeerJournal().push_back(line);
    if (printPeerLines) {
        std::printf("%s\n", line.c_str());
        // Stdout is normally block-buffered when it goes to a pipe, so without the flush a test
        // waiting for a line could miss its deadline.
        std::fflush(stdout);
    }
}

namespace {
// Only the manager object speaks for notifications, so each is one line.
bool Speaks(const PeerProbe& p) { return p.gameObject()->name == "Manager"; }
// Tests match this text directly, as in "Chat hello from=1", so its wording and order must stay
// stable.
std::string From(const NetworkMessageInfo& info) { return Format("from={} view={}", info.sender.id, info.networkView.id); }
}  // namespace

void PeerProbe::Awake() {
    const auto* view = gameObject()->GetComponent<NetworkView>();
    // The two scene objects are left out, so a "created" line stands for an object made from the
    // template.
    if (view && gameObject()->name != "Manager" && gameObject()->name != "Field")
        Say(Format("created x={} view={} owner={} controller={} group={}", transform()->position().x, view->viewID.id,
                   view->owner.id, view->controller.id, view->group));
}

void PeerProbe::Chat(std::string text, NetworkMessageInfo info) { Say("Chat " + text + " " + From(info)); }
void PeerProbe::ServerOnly(int32_t v, NetworkMessageInfo info) { Say(Format("ServerOnly {} {}", v, From(info))); }
void PeerProbe::OwnerOnly(int32_t v, NetworkMessageInfo info) { Say(Format("OwnerOnly {} {}", v, From(info))); }
void PeerProbe::ControllerOnly(int32_t v, NetworkMessageInfo info) { Say(Format("ControllerOnly {} {}", v, From(info))); }
void PeerProbe::OnServer(int32_t v, NetworkMessageInfo info) { Say(Format("OnServer {} {}", v, From(info))); }
bool PeerProbe::Guarded(int32_t v, NetworkMessageInfo info) {
    // Written before the verdict, so a refused value still shows where it was checked: -1 leaves a
    // line and returns false, while 0 passes.
    Say(Format("Guarded {} {}", v, From(info)));
    return v >= 0;
}

void PeerProbe::Everything(int32_t i, float f, bool b, std::string s, NetBytes bytes, glm::vec3 v, glm::quat q,
                           NetworkPlayer p, NetworkViewID id, NetVectorList list, NetworkMessageInfo info) {
    // The 0u start makes the sum unsigned int, wide enough for the test's 8192 bytes: 0 to 255
    // repeated 32 times gives 1044480. An empty array gives 0.
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    Say(Format("Everything {} {} {} '{}' bytes={}:{} v={},{},{} q={},{},{},{} player={} id={} list={} {}", i, f, b, s,
               bytes.size(), sum, v.x, v.y, v.z, q.w, q.x, q.y, q.z, p.id, id.id, list.size(), From(info)));
}

void PeerProbe::Tight(std::string text) { Say("Tight " + text); }
void PeerProbe::Stream(int32_t sequence, NetworkMessageInfo info) { Say(Format("Stream {} {}", sequence, From(info))); }

void PeerProbe::LoadLevel(std::string level) {
    // Stopped before the load so that calls queued behind this one wait for Update. The pause
    // happens even when the load fails.
    Network::SetMessageQueueRunning(false);
    const bool loaded = Level::Load(level);
    Say(Format("LoadLevel '{}' loaded={} paused", level, loaded));
    resumeAt = Time::WallClock() + 0.5;
}

void PeerProbe::Update() {
    // A negative resumeAt means no pause is pending. The wait is in wall time, and the first
    // Update at or after it ends the pause.
    if (resumeAt >= 0 && Time::WallClock() >= resumeAt) {
        resumeAt = -1;
        // Written before the queue restarts, so the held calls' lines come after it.
        Say("resumed");
        if (pausedGroup < 0) Network::SetMessageQueueRunning(true);
        else Network::SetMessageQueueRunning(pausedGroup, true);
    }
}

void PeerProbe::Secret(int32_t value) { Say(Format("Secret {}", value)); }

void PeerProbe::OnServerInitialized() {
    if (Speaks(*this)) Say(Format("server-initialized port={}", Network::listenPort()));
}
void PeerProbe::OnPlayerConnected(NetworkPlayer p) {
    if (Speaks(*this)) Say(Format("player-connected {} {}", p.id, Network::IpAddress(p)));
}
void PeerProbe::OnPlayerDisconnected(NetworkPlayer p) {
    if (Speaks(*this)) Say(Format("player-disconnected {}", p.id));
}
void PeerProbe::OnConnectedToServer() {
    // Leaving here also keeps the other probes from pausing, so one connection gives one pause.
    if (!Speaks(*this)) return;
    Say(Format("connected as {}", Network::player().id));
    if (pauseOnConnect == PauseOnConnect::None) return;
    // Manager's view is in group 1 and Field's in group 0, so pausing group 0 holds Field's calls
    // while Manager's still run.
    pausedGroup = pauseOnConnect == PauseOnConnect::All ? -1 : 0;
    if (pausedGroup < 0) Network::SetMessageQueueRunning(false);
    else Network::SetMessageQueueRunning(0, false);
    Say("paused");
    resumeAt = Time::WallClock() + 0.6;
}
void PeerProbe::OnDisconnectedFromServer(NetworkDisconnection reason) {
    if (Speaks(*this)) Say(Format("disconnected {}", NetworkDisconnectionName(reason)));
}
void PeerProbe::OnFailedToConnect(NetworkConnectionError error) {
    if (Speaks(*this)) Say(Format("failed {}", NetworkConnectionErrorName(error)));
}
void PeerProbe::OnFailedToConnectToMasterServer(NetworkConnectionError error) {
    if (Speaks(*this)) Say(Format("master-failed {}", NetworkConnectionErrorName(error)));
}
void PeerProbe::OnMasterServerEvent(MasterServerEvent event) {
    if (Speaks(*this)) Say(Format("master-event {}", MasterServerEventName(event)));
}

void SecondEar::Chat(std::string text) { Say("ear Chat " + text); }

void RegisterPeerTypes() {
    RegisterNetTypes();
    Types::Register<PeerProbe>();
    Types::Register<SecondEar>();
}

namespace {
// The view is added before the probe because PeerProbe::Awake looks it up. Each sceneId must be
// unique, as it becomes part of the view id.
GameObject* MakeNetworked(const char* name, uint32_t sceneId, int group) {
    GameObject* object = GameObject::Create(name);
    auto* view = object->AddComponent<NetworkView>();
    view->SetViewID(NetworkViewID(kSceneViewBase | sceneId));
    view->SetGroup(group);
    // Player 0 is the server, so scene objects belong to it on each peer.
    view->owner = NetworkPlayer(0);
    object->AddComponent<PeerProbe>();
    return object;
}
}  // namespace

void BuildPeerScene() {
    MakeNetworked("Manager", 1, 1)->AddComponent<SecondEar>();
    MakeNetworked("Field", 2, 0);
    GameObject* box = Templates::Create("probe_box");
    box->AddComponent<NetworkView>()->clientsMayCreate = true;
    box->AddComponent<PeerProbe>();
}

// The 1 here and the 2 below must match the scene ids given in BuildPeerScene.
NetworkView* ManagerView() { return Network::FindView(NetworkViewID(kSceneViewBase | 1)); }
NetworkView* FieldView() { return Network::FindView(NetworkViewID(kSceneViewBase | 2)); }

}  // namespace dravik::testing
