// engine/net/resend_waits.h
//
// When ENet sends a reliable packet of a link again: our waits in place of
// its own, and the quick second copy of an urgent packet. Only
// net_session.cpp uses it; the peer is ENet's.
#pragma once

#include <cstdint>

struct _ENetPeer;

namespace dravik {

// The packets `peer` sent at or after `since` (ENet's clock) wait the
// link's mean round trip plus `marginMs` (or twice its deviation, when
// that is more; 0: ENet's own four deviations) before they go again,
// doubling at each further try, where that is sooner than ENet's wait;
// a packet on the urgent channel goes a second time at the next service.
void ShortenResendWaits(_ENetPeer& peer, uint32_t marginMs, uint32_t since);

}  // namespace dravik
