/*
 * Writes call and creation messages into a byte buffer with NetWriter and hands them to the
 * session as raw frames for player 0. RawCall reads key=value options, then a method name, then
 * tagged arguments; ViewOf and TargetNamed turn the option words into a view and an RpcTarget.
 * RawCreate builds a creation from a template name and a position, with view ids from this peer's
 * range. Both send as their last step, so a message that could not be written in full never
 * leaves.
 */
#include "tests/game/peer_raw.h"

#include "engine/core/game_object.h"
#include "engine/core/templates.h"
#include "engine/net/net_codec.h"
#include "engine/net/network.h"
#include "engine/net/network_view.h"
#include "game/game_manager.h"
#include "registry/dravik.h"
#include "saves/player_save.h"
#include "tests/game/peer_combat.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <sstream>

namespace dravik::peer {
namespace {

// Checks no part: text that is not a number counts as 0, so callers can test only how many came
// out. "1,2,3" gives three and an empty string none.
std::vector<float> Floats(const std::string& text) {
    std::vector<float> out;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) out.push_back(std::strtof(part.c_str(), nullptr));
    return out;
}

// One tagged argument; false for a form it does not know.
bool WriteArg(NetWriter& w, const std::string& a) {
    // The length is tested first so that a[1] exists. A bare "s:" passes and is an empty string,
    // just as "s:-" is.
    if (a.size() < 2 || a[1] != ':') return false;
    const std::string v = a.substr(2);
    switch (a[0]) {
        case 's':
            w.Arg(v == "-" ? std::string() : v);
            return true;
        case 'i':
            w.Arg(static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)));
            return true;
        case 'f':
            w.Arg(std::strtof(v.c_str(), nullptr));
            return true;
        case 'b':
            // Whatever is not exactly "1" is false.
            w.Arg(v == "1");
            return true;
        default:
            break;
    }
    // The single values have returned by now; the forms left are built from lists of numbers.
    const std::vector<float> f = Floats(v);
    // With the wrong count this falls through to the test for 'l' below and is refused there.
    if (a[0] == 'v' && f.size() == 3) return w.Arg(glm::vec3(f[0], f[1], f[2])), true;
    // The glm constructor takes w first, so q:1,0,0,0 is no rotation.
    if (a[0] == 'q' && f.size() == 4) return w.Arg(glm::quat(f[0], f[1], f[2], f[3])), true;
    if (a[0] != 'l') return false;
    std::vector<glm::vec3> list;
    // For "-" the stream is empty and the loop does not run, which leaves the empty list.
    // "1,2,3|4,5,6" gives two points.
    std::istringstream in(v == "-" ? std::string() : v);
    for (std::string part; std::getline(in, part, '|');) {
        const std::vector<float> p = Floats(part);
        if (p.size() != 3) return false;
        list.emplace_back(p[0], p[1], p[2]);
    }
    w.Arg(list);
    return true;
}

// "manager" and "save" are taken before Target is asked, so scene objects with those names cannot
// be reached here. Null when the service, the object or its view is missing.
NetworkView* ViewOf(const std::string& who) {
    if (who == "manager") {
        GameManager* gm = Dravik::gameManager.get();
        return gm ? gm->ManagerView() : nullptr;
    }
    if (who == "save") {
        PlayerSave* save = PlayerSave::Current();
        return save ? save->networkViewer.get() : nullptr;
    }
    GameObject* target = Target(who);
    return target ? target->GetComponent<NetworkView>() : nullptr;
}

// The match is exact, case included, and `out` keeps its value when nothing matches.
bool TargetNamed(const std::string& name, RpcTarget& out) {
    static const std::pair<const char*, RpcTarget> kTargets[] = {{"Server", RpcTarget::Server},
                                                                 {"All", RpcTarget::All},
                                                                 {"Others", RpcTarget::Others},
                                                                 {"AllBuffered", RpcTarget::AllBuffered},
                                                                 {"OthersBuffered", RpcTarget::OthersBuffered},
                                                                 {"Player", RpcTarget::Player}};
    for (const auto& [n, t] : kTargets)
        if (name == n) return out = t, true;
    return false;
}

}  // namespace

std::string RawCall(const std::vector<std::string>& w) {
    std::string viewName = "manager";
    RpcTarget target = RpcTarget::Server;
    NetworkPlayer sender = Network::player(), player(0);
    // Word 0 is the command itself.
    size_t at = 1;
    for (; at < w.size(); ++at) {
        // The first word without '=' ends the options and is the method; later words may hold '='
        // freely, as they are read as arguments.
        const size_t eq = w[at].find('=');
        if (eq == std::string::npos) break;
        const std::string key = w[at].substr(0, eq), value = w[at].substr(eq + 1);
        // A valid "to" is stored by TargetNamed inside its own condition and then matches no later
        // branch. Unknown keys are passed over.
        if (key == "view")
            viewName = value;
        else if (key == "to" && !TargetNamed(value, target))
            return "bad target " + value;
        else if (key == "from")
            sender = NetworkPlayer(std::atoi(value.c_str()));
        else if (key == "player")
            player = NetworkPlayer(std::atoi(value.c_str()));
    }
    if (at >= w.size()) return "no method";
    NetworkView* view = ViewOf(viewName);
    if (!view) return "no view " + viewName;
    std::vector<uint8_t> out;
    NetWriter writer(out);
    writer.Begin(NetMessageKind::Call);
    // The argument count is written ahead of the arguments, so it must equal the number of words
    // after the method: for "rpc view=save M i:1 i:2" that is 5 - 2 - 1 = 2. It is one byte wide,
    // so 255 is the most it can hold.
    writer.CallHeader(view->viewID, w[at], target, sender, player, Network::levelPrefix(),
                      static_cast<uint8_t>(view->group), static_cast<uint8_t>(w.size() - at - 1));
    for (size_t i = at + 1; i < w.size(); ++i)
        if (!WriteArg(writer, w[i])) return "bad argument " + w[i];
    writer.End();
    // "ok" says that the session took the frames, not that the call was carried out.
    return Network::SendRawFrames(NetworkPlayer(0), out, NetChannel::Reliable) ? "ok" : "not connected";
}

std::string RawCreate(const std::vector<std::string>& w) {
    if (w.size() < 5) return "bad arguments";
    // Far into this peer's range: ids its own network will not hand out in a test.
    static uint32_t next = kViewsPerPlayer / 2;
    const glm::vec3 at(std::strtof(w[2].c_str(), nullptr), std::strtof(w[3].c_str(), nullptr),
                       std::strtof(w[4].c_str(), nullptr));
    const auto group = static_cast<uint8_t>(w.size() > 5 ? std::atoi(w[5].c_str()) : 0);
    // As many views as the template has, so the host looks no further than who may create it.
    const GameObject* original = Templates::Find(w[1]);
    // An unknown template counts as one view, so its creation is still written and sent.
    const auto views = static_cast<uint8_t>(original ? original->GetComponentsInChildren<NetworkView>(true).size() : 1);
    std::vector<uint8_t> out;
    // The second creation's first id is 16 above the first one's. {1, 0, 0, 0} is the rotation
    // with w first, so the object is made unturned.
    NetWriter(out).Create({NetworkViewID(FirstViewOf(Network::player()) + next),
                           views,
                           w[1],
                           at,
                           {1, 0, 0, 0},
                           group,
                           Network::player(),
                           Network::player(),
                           Network::levelPrefix()});
    // Moves on whether or not the send succeeds, so no id is used twice.
    next += 16;  // room for a template with several views
    return Network::SendRawFrames(NetworkPlayer(0), out, NetChannel::Reliable) ? "ok" : "not connected";
}

}  // namespace dravik::peer
