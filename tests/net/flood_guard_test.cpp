// The rule for peers that have not joined, on a clock of our own: one line
// per address and kind per window with the count held back, and the cut-off
// at the hundredth malformed message of one window.
#include "engine/net/flood_guard.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(FloodGuard, OneLinePerAddressAndKindPerWindowWithWhatWasHeldBack) {
    FloodGuard guard;
    const uint64_t t = 1'000'000;
    EXPECT_EQ(guard.Admit("10.0.0.1", "malformed", t), 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(guard.Admit("10.0.0.1", "malformed", t + 1000 * i), -1);
    // Another kind, another address: their own windows.
    EXPECT_EQ(guard.Admit("10.0.0.1", "cut off", t + 10), 0);
    EXPECT_EQ(guard.Admit("10.0.0.2", "malformed", t + 10), 0);
    EXPECT_EQ(guard.Admit("10.0.0.1", "malformed", t + FloodGuard::kWindowMs - 1), -1);
    EXPECT_EQ(guard.Admit("10.0.0.1", "malformed", t + FloodGuard::kWindowMs), 6);
    EXPECT_EQ(guard.Admit("10.0.0.1", "malformed", t + FloodGuard::kWindowMs + 1), -1);
    EXPECT_EQ(FloodGuard::HeldBack(6), " (6 more like it held back)");
    EXPECT_EQ(FloodGuard::HeldBack(0), "");
}

TEST(FloodGuard, TheHundredthMalformedMessageOfOneWindowCutsThePeerOff) {
    FloodGuard::PeerCount peer;
    uint64_t t = 500;
    for (int i = 1; i < FloodGuard::kMalformedLimit; ++i) ASSERT_FALSE(FloodGuard::CountMalformed(peer, t += 50)) << i;
    // 99 in the window; the window ends before the hundredth, so counting starts again.
    t = peer.since + FloodGuard::kWindowMs;
    for (int i = 1; i < FloodGuard::kMalformedLimit; ++i) ASSERT_FALSE(FloodGuard::CountMalformed(peer, t)) << i;
    EXPECT_TRUE(FloodGuard::CountMalformed(peer, t + 1));
}

}  // namespace
}  // namespace dravik
