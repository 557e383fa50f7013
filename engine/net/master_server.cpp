/*
 * Keeps one network session to the master server, over which a game registers itself and asks for
 * host lists. The session is opened by the first Send, and messages wait in `pending` until the
 * link is up. Pump drives the rest and has to be called regularly: it polls the session, refreshes
 * the registration and then tells the game the queued events. Answers are decoded in OnPacket,
 * which changes the shared MasterLink state and queues events instead of calling the game itself.
 */
#include "engine/net/master_server.h"

#include "engine/core/log.h"
#include "engine/net/network.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace dravik {

namespace {
constexpr const char* kDefaultMaster = "127.0.0.1:25100";

// The steady clock, so a change of the system's time neither hurries nor delays a refresh.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class MasterLink final : public NetSessionHandler {
public:
    std::unique_ptr<NetSession> session;
    // Replaced sessions live on until the next Pump: a failure reported from inside Poll notifies
    // the game, whose handler may call Send and replace the session that is still running.
    std::vector<std::unique_ptr<NetSession>> retired;
    std::string host;
    int port = 0;
    bool addressSet = false;
    bool linked = false;
    std::vector<uint8_t> pending;   // what waits for the link
    HostData registration;
    bool wantRegistration = false;
    bool registered = false;
    double refreshEvery = 20;
    double lastSent = 0;
    std::vector<HostData> hosts;
    std::vector<HostData> incoming, part;  // a list whose last part is still to come
    std::vector<MasterServerEvent> events;  // told at the next pump
    std::vector<uint8_t> out;

    // The environment variable is tried first; when it is unset or malformed the built-in address
    // is used. The choice then holds until addressSet is cleared.
    void EnsureAddress() {
        if (addressSet) return;
        const char* env = std::getenv("DRAVIK_MASTER");
        if (!env || !MasterServer::ParseAddress(env, host, port)) MasterServer::ParseAddress(kDefaultMaster, host, port);
        addressSet = true;
    }

    void Send(const std::vector<uint8_t>& message) {
        EnsureAddress();
        if (!session || !session->active()) {
            if (session) retired.push_back(std::move(session));
            session = std::make_unique<NetSession>(Network::settings());
            linked = false;
            // These bytes were meant for the old link; only the message being sent now goes to the
            // new one.
            pending.clear();
            incoming.clear();  // what a dropped link left half-sent
            const NetworkConnectionError error = session->Connect(host, port);
            if (error != NetworkConnectionError::NoError) {
                Fail(error);
                return;
            }
        }
        if (linked) session->Send(NetworkPlayer(0), message, NetChannel::Reliable);
        else pending.insert(pending.end(), message.begin(), message.end());
    }

    void Fail(NetworkConnectionError error) {
        const ArgRef arg = ArgRef::Of(error);
        Log::Warning("Net: cannot reach the master server at {}:{}: {}", host, port, NetworkConnectionErrorName(error));
        pending.clear();
        // Giving up the wish to register stops the refreshes; the game has to call RegisterHost
        // again after a failure.
        registered = wantRegistration = false;
        Network::Notify("OnFailedToConnectToMasterServer", &arg);
    }

    void OnConnectedToServer() override {
        linked = true;
        if (!pending.empty()) session->Send(NetworkPlayer(0), pending, NetChannel::Reliable);
        pending.clear();
    }
    void OnFailedToConnect(NetworkConnectionError error) override { Fail(error); }
    void OnDisconnected(NetworkDisconnection reason) override {
        linked = false;
        registered = false;
    }
    void OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) override;
};

MasterLink& L() {
    static MasterLink link;
    return link;
}

void Tell(MasterServerEvent event) {
    const ArgRef arg = ArgRef::Of(event);
    Network::Notify("OnMasterServerEvent", &arg);
}

// One packet may carry several messages. A body that doesn't decode is logged and skipped and the
// loop goes on to the next, while a failure of the splitter itself ends the loop and is logged
// after it.
void MasterLink::OnPacket(NetworkPlayer, std::span<const uint8_t> packet, NetChannel) {
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    while (split.Next(kind, body)) {
        DecodeFailure failure;
        if (kind == NetMessageKind::MasterRegisterResult) {
            MasterRegisterAnswer answer{};
            uint32_t expiry = 0;
            if (!(failure = DecodeRegisterAnswer(body, answer, expiry))) {
                // A success that arrives after UnregisterHost must not mark the host as registered
                // again.
                registered = answer == MasterRegisterAnswer::Succeeded && wantRegistration;
                // Three refreshes per expiry: an expiry of 60 seconds gives one every 20. Zero
                // keeps the interval in use.
                if (expiry > 0) refreshEvery = expiry / 3.0;
                events.push_back(registered ? MasterServerEvent::RegistrationSucceeded
                                            : MasterServerEvent::RegistrationFailedNoServer);
            }
        } else if (kind == NetMessageKind::MasterList || kind == NetMessageKind::MasterListPart) {
            // A long list comes in parts; it is received once its last part is.
            if (!(failure = DecodeList(body, part))) {
                incoming.insert(incoming.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
                if (kind == NetMessageKind::MasterList) {
                    hosts = std::move(incoming);
                    // A moved-from vector has no promised content, so it is cleared before the
                    // next list collects in it.
                    incoming.clear();
                    events.push_back(MasterServerEvent::HostListReceived);
                }
            }
        } else {
            failure = DecodeFailure{DecodeError::UnknownKind, NetArgType::Int, "kind", static_cast<uint64_t>(kind)};
        }
        if (failure) Log::Warning("Net: dropped malformed message from the master server: {}", failure.Describe());
    }
    if (split.failure()) Log::Warning("Net: dropped malformed message from the master server: {}", split.failure().Describe());
}

// Addresses a host reports besides the one the master sees.
std::vector<std::string> ReportedAddresses() {
    const std::string& bind = Network::settings().bindAddress;
    // A server bound to one address can be reached only there, so the machine's other interfaces
    // aren't worth reporting.
    if (bind != "0.0.0.0") return {bind};
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    // One slot stays free for the address the master sees and puts first: with a cap of 4, at most
    // 3 are reported.
    for (ifaddrs* a = list; a && out.size() < mastercaps::kAddresses - 1; a = a->ifa_next) {
        // An interface may come without an address, so the null check has to precede the look at
        // its family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string_view(text) != "127.0.0.1") out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

// Serves first registrations and refreshes alike. The port, player counts and password flag are
// read anew each time, so a refresh also brings the master's listing up to date.
void SendRegistration() {
    MasterLink& l = L();
    l.registration.port = Network::listenPort();
    l.registration.connectedPlayers = static_cast<int>(Network::connections().size());
    l.registration.playerLimit = Network::maxConnections;
    l.registration.passwordProtected = !Network::incomingPassword.empty();
    l.out.clear();
    EncodeRegister(l.out, l.registration);
    l.lastSent = NowSeconds();
    l.Send(l.out);
}
}  // namespace

const char* MasterServerEventName(MasterServerEvent event) {
    switch (event) {
        case MasterServerEvent::RegistrationSucceeded: return "RegistrationSucceeded";
        case MasterServerEvent::RegistrationFailedGameType: return "RegistrationFailedGameType";
        case MasterServerEvent::RegistrationFailedGameName: return "RegistrationFailedGameName";
        case MasterServerEvent::RegistrationFailedNoServer: return "RegistrationFailedNoServer";
        case MasterServerEvent::HostListReceived: return "HostListReceived";
    }
    return "Unknown";
}

// Splits at the last colon and takes the port only if every character after it is a digit of a
// number from 1 to 65535. "localhost:25100" passes; ":25100", "localhost:" and "localhost:80x" are
// refused. On false `host` and `port` keep their old values, which EnsureAddress and SetAddress
// count on.
bool MasterServer::ParseAddress(std::string_view text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    int value = 0;
    const std::string_view digits = text.substr(colon + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value <= 0 || value > 65535) return false;
    host = std::string(text.substr(0, colon));
    port = value;
    return true;
}

void MasterServer::SetAddress(std::string_view hostAndPort) {
    MasterLink& l = L();
    if (!ParseAddress(hostAndPort, l.host, l.port)) {
        Log::Error("Net: master server address '{}' is not HOST:PORT", std::string(hostAndPort));
        return;
    }
    l.addressSet = true;
    // The address is read only when a session connects, so the current one is closed and a later
    // Send connects to the new address.
    if (l.session) l.session->Disconnect();
}

// The address is worked out again at its next use, where DRAVIK_MASTER still comes before the
// built-in one.
void MasterServer::UseDefaultAddress() { L().addressSet = false; }
const std::string& MasterServer::ipAddress() { return L().EnsureAddress(), L().host; }
int MasterServer::port() { return L().EnsureAddress(), L().port; }

// Refusals are queued as events and reach the game at the next Pump, never from inside this call.
// The lengths are checked against the caps the master decodes with, since it would drop a longer
// text as malformed. An overlong comment has no event of its own and is reported as NoServer.
void MasterServer::RegisterHost(std::string_view gameType, std::string_view gameName, std::string_view comment) {
    MasterLink& l = L();
    if (gameType.empty() || gameType.size() > mastercaps::kGameType) return l.events.push_back(MasterServerEvent::RegistrationFailedGameType);
    if (gameName.empty() || gameName.size() > mastercaps::kGameName) return l.events.push_back(MasterServerEvent::RegistrationFailedGameName);
    if (!Network::isServer() || comment.size() > mastercaps::kComment)
        return l.events.push_back(MasterServerEvent::RegistrationFailedNoServer);
    l.registration = HostData{std::string(gameType), std::string(gameName), std::string(comment), ReportedAddresses()};
    l.wantRegistration = true;
    SendRegistration();
}

void MasterServer::UnregisterHost() {
    MasterLink& l = L();
    if (!l.wantRegistration) return;
    l.wantRegistration = l.registered = false;
    // Without a live session there is nobody to tell, and Send would open a new link just for
    // this.
    if (!l.session || !l.session->active()) return;
    l.out.clear();
    NetWriter w(l.out);
    w.Begin(NetMessageKind::MasterUnregister);
    w.End();
    l.Send(l.out);
    // Sent out at once, as a closing server may not reach another Pump.
    l.session->Flush();
}

void MasterServer::RequestHostList(std::string_view gameType) {
    MasterLink& l = L();
    l.out.clear();
    // Cut to the cap because the master refuses longer types; a type of 70 bytes asks for its
    // first 64.
    EncodeListRequest(l.out, gameType.substr(0, mastercaps::kGameType));
    l.Send(l.out);
}

// A copy of the last complete list. Parts of a newer one stay out of sight in `incoming` until its
// end arrives.
std::vector<HostData> MasterServer::PollHostList() { return L().hosts; }
void MasterServer::ClearHostList() { L().hosts.clear(); }
bool MasterServer::isRegistered() { return L().registered; }

void MasterServer::OnServerClosed() { UnregisterHost(); }

void MasterServer::Pump() {
    MasterLink& l = L();
    // Done before polling, when no callback of a retired session can still be running below this
    // call.
    l.retired.clear();
    if (l.session) l.session->Poll(l);
    if (l.wantRegistration && l.registered && NowSeconds() - l.lastSent > l.refreshEvery && Network::isServer())
        SendRegistration();
    // The queue is emptied before anything is told: a handler may call RegisterHost and queue a
    // new event, which then waits for the next Pump instead of changing the list being walked.
    const auto events = std::move(l.events);
    l.events.clear();
    for (MasterServerEvent e : events) Tell(e);
    // Last, so that what the handlers and the refresh have just sent leaves in this same Pump.
    if (l.session) l.session->Flush();
}

// The session is destroyed here and not retired, so this must not be called from one of its
// callbacks. Events not yet told are dropped.
void MasterServer::Reset() {
    MasterLink& l = L();
    if (l.session) l.session->Disconnect();
    l.session.reset();
    l.retired.clear();
    l.addressSet = l.linked = l.wantRegistration = l.registered = false;
    l.pending.clear();
    l.hosts.clear();
    l.incoming.clear();
    l.events.clear();
}

}  // namespace dravik
