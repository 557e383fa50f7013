#include "engine/net/resend_waits.h"

#include "engine/net/net_session.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>

namespace dravik {

namespace {
constexpr enet_uint8 kUrgent = static_cast<enet_uint8>(NetChannel::Urgent);
// The second copy of an urgent packet goes once this much has passed (ms),
// at the next service: a frame later in the game.
constexpr enet_uint32 kRepeatAfterMs = 1;
}  // namespace

// ENet gives each reliable packet its wait as it sends it. The packets
// sent since the last look sit at the end of the list of sent packets, in
// the order sent, so only those are looked at.
void ShortenResendWaits(ENetPeer& link, uint32_t marginMs, uint32_t since) {
    const enet_uint32 deviation = link.roundTripTimeVariance;
    const enet_uint32 base = link.roundTripTime + (marginMs ? std::max(marginMs, 2 * deviation) : 4 * deviation);
    ENetList& sent = link.sentReliableCommands;
    for (ENetListIterator it = enet_list_previous(enet_list_end(&sent)); it != enet_list_end(&sent);
         it = enet_list_previous(it)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        if (ENET_TIME_LESS(command->sentTime, since)) break;
        const bool urgent = command->command.header.channelID == kUrgent;
        const bool repeated = urgent && command->sendAttempts > 1;
        const unsigned resends = std::max<unsigned>(command->sendAttempts, 1) - 1 - repeated;
        const enet_uint32 wait = urgent && !repeated ? kRepeatAfterMs : base << std::min(resends, 8u);
        // ENet doubled the wait of the second copy: it gets the full one.
        if (wait >= command->roundTripTimeout && !repeated) continue;
        // ENet gives up on a link once a packet's wait reaches this.
        if (command->sendAttempts <= 1) command->roundTripTimeoutLimit = link.timeoutLimit * base;
        command->roundTripTimeout = wait;
        // ENet looks at its sent packets only from this time on.
        if (ENET_TIME_LESS(command->sentTime + wait, link.nextTimeout)) link.nextTimeout = command->sentTime + wait;
    }
}

}  // namespace dravik
