// tests/server/netfuzz.cpp
//
// A peer that never joins: it opens ENet links to a server on 127.0.0.1 and
// sends seeded random packets instead of a handshake, opening a new link
// whenever the server closes one, until it has sent them all. It prints
// what it saw on one line and stops by itself.
//
//   netfuzz --port P --packets N [--seed S] [--seconds T] [--rate PACKETS_PER_SECOND]
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct Run {
    long sent = 0, links = 0, cutOff = 0, firstCut = -1;
    double firstCutSeconds = -1;
};

// Waits for the link to come up; false when the server does not answer.
bool Connect(ENetHost* host, const ENetAddress& address, ENetPeer*& peer) {
    peer = enet_host_connect(host, &address, 2, 0);
    if (!peer) return false;
    ENetEvent event;
    const double end = Now() + 3;
    while (Now() < end)
        if (enet_host_service(host, &event, 10) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) return true;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) return false;
        }
    enet_peer_reset(peer);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    long packets = 0;
    unsigned seed = 1;
    double seconds = 120, rate = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--port") port = std::atoi(argv[i + 1]);
        else if (arg == "--packets") packets = std::atol(argv[i + 1]);
        else if (arg == "--seed") seed = static_cast<unsigned>(std::atol(argv[i + 1]));
        else if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (arg == "--rate") rate = std::atof(argv[i + 1]);
    }
    if (port <= 0 || packets <= 0) {
        std::fprintf(stderr, "usage: netfuzz --port P --packets N [--seed S] [--seconds T] [--rate N]\n");
        return 2;
    }
    if (enet_initialize() != 0) return 1;
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes;
    Run run;
    const double start = Now(), end = start + seconds;
    ENetPeer* peer = nullptr;
    bool up = false;
    while (run.sent < packets && Now() < end) {
        if (!up) {
            up = Connect(host, address, peer);
            run.links += up;
            if (!up) continue;
            if (run.links == 1) std::printf("netfuzz: link 1 up\n");
            std::fflush(stdout);
        }
        // At most `rate` a second, so a flood lasts long enough to join during it.
        if (rate > 0 && run.sent > rate * (Now() - start)) {
            enet_host_service(host, nullptr, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A burst, then whatever the server said.
        for (int i = 0; i < 32 && run.sent < packets; ++i) {
            const size_t size = random() % 8 == 0 ? random() % 4096 : random() % 64 + 1;
            bytes.resize(size);
            for (auto& b : bytes) b = static_cast<unsigned char>(random());
            const bool reliable = random() % 2 == 0;
            ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
            ++run.sent;
        }
        ENetEvent event;
        while (up && enet_host_service(host, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type != ENET_EVENT_TYPE_DISCONNECT) continue;
            up = false;
            if (++run.cutOff == 1) run.firstCut = run.sent, run.firstCutSeconds = Now() - start;
        }
    }
    if (up) enet_peer_reset(peer);
    enet_host_destroy(host);
    enet_deinitialize();
    std::printf("netfuzz: sent %ld packets in %.1f s over %ld links; cut off %ld times, the first after %ld packets "
                "(%.2f s)\n",
                run.sent, Now() - start, run.links, run.cutOff, run.firstCut, run.firstCutSeconds);
    return run.sent == packets ? 0 : 1;
}
