// The advert stand-in: outcomes, timing on the unscaled clock, one at a time.
#include "engine/ads/advertising.h"

#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"
#include "tests/testing/testing.h"

namespace dravik::testing {
namespace {

// Writes down each callback as a word, so a test can compare both which ones came and their order
// with a plain list.
class Counter : public Component, public RewardedVideoReceiver {
    DRAVIK_COMPONENT(Counter, Component)
public:
    std::vector<std::string> calls;
    void onRewardedVideoLoaded() override { calls.push_back("loaded"); }
    void onRewardedVideoFailedToLoad() override { calls.push_back("failed"); }
    void onRewardedVideoShown() override { calls.push_back("shown"); }
    void onRewardedVideoFinished(int amount, const std::string&) override {
        calls.push_back("finished " + std::to_string(amount));
    }
    void onRewardedVideoClosed() override { calls.push_back("closed"); }
};
DRAVIK_TYPE(Counter)

class AdsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Advertising::Reset();
        // At 10 frames per second a step is 0.1 s, so a few dozen steps outlast an advert.
        Application::targetFrameRate = 10;
        counter = GameObject::Create("ads")->AddComponent<Counter>();
        // The same object fills both parameters, being a component and a receiver at once.
        Advertising::SetRewardedVideoReceiver(counter, counter);
    }
    void TearDown() override {
        Advertising::Reset();
        // The frame rate is static and would carry over into the tests that follow, so it goes
        // back to 60.
        Application::targetFrameRate = 60;
        EngineTest::TearDown();
    }
    Counter* counter = nullptr;
};

TEST_F(AdsTest, EachOutcomeReportsItsCallbacksInOrder) {
    struct Case {
        AdOutcome outcome;
        bool shows;
        std::vector<std::string> calls;
    };
    // The return value tells only whether an advert shows: FailsToLoad and None both return false,
    // but FailsToLoad still reports "failed". An advert closed early differs from a completed one
    // only by the missing "finished", the call that carries the reward.
    const Case cases[] = {
        {AdOutcome::Completes, true, {"loaded", "shown", "finished 1", "closed"}},
        {AdOutcome::ClosedEarly, true, {"loaded", "shown", "closed"}},
        {AdOutcome::FailsToLoad, false, {"failed"}},
        {AdOutcome::None, false, {}},
    };
    for (const auto& c : cases) {
        // One counter serves all rows, so the calls of the row before have to go first.
        counter->calls.clear();
        Advertising::nextRewardedOutcome = c.outcome;
        EXPECT_EQ(Advertising::ShowRewardedVideo("home"), c.shows);
        Frame::Steps(30);  // 3 s, past any advert
        EXPECT_EQ(counter->calls, c.calls);
        EXPECT_FALSE(Advertising::isShowing());
    }
}

TEST_F(AdsTest, AnAdvertRunsOnUnscaledTimeAndOneAtATime) {
    // The 20 steps below are 2 s of unscaled time but only 0.0002 s of scaled time, so an advert
    // timed on the scaled clock would still be showing at the end.
    Time::timeScale = 0.0001f;  // a paused game
    ASSERT_TRUE(Advertising::ShowInterstitial("home"));
    EXPECT_EQ(Advertising::showing(), "interstitial");
    // Capturing starts after the interstitial is up, so the log holds what the two refused calls
    // say and nothing from the accepted one.
    LogCapture log;
    EXPECT_FALSE(Advertising::ShowRewardedVideo("home"));
    EXPECT_FALSE(Advertising::ShowMoreApps("home"));
    EXPECT_TRUE(log.ContainsPart("is refused")) << log.Dump();
    Frame::Steps(20);
    EXPECT_FALSE(Advertising::isShowing());
    // Refused calls don't count as shown.
    EXPECT_EQ(Advertising::shownCount(), 1);
    Time::timeScale = 1.f;
}

TEST_F(AdsTest, AGoneReceiverHearsNothing) {
    // The counter pointer must not be used from here on, which is why the checks below ask
    // Advertising alone. The advert still has to show and end without its receiver.
    Scene::Destroy(counter->gameObject());
    Frame::Step();
    ASSERT_TRUE(Advertising::ShowRewardedVideo("home"));
    Frame::Steps(30);  // no call reaches the destroyed receiver
    EXPECT_FALSE(Advertising::isShowing());
}

// Every build here lacks an advert network: outside test mode nothing shows,
// whatever the stand-in's outcome, and no callback comes.
TEST_F(AdsTest, WithoutAnAdvertNetworkNothingShowsAndNoCallbackComes) {
    Advertising::SetTestMode(false);
    EXPECT_FALSE(Advertising::available());
    // One outcome that would show an advert and one that would only report "failed": the empty
    // call list below proves that the failure callback stays away too.
    for (AdOutcome outcome : {AdOutcome::Completes, AdOutcome::FailsToLoad}) {
        Advertising::nextRewardedOutcome = outcome;
        EXPECT_FALSE(Advertising::ShowRewardedVideo("home"));
    }
    EXPECT_FALSE(Advertising::ShowInterstitial("home"));
    EXPECT_FALSE(Advertising::ShowMoreApps("home"));
    EXPECT_FALSE(Advertising::isShowing());
    // Callbacks can come frames after the call, so the list is checked only once 3 s have passed.
    Frame::Steps(30);
    EXPECT_TRUE(counter->calls.empty());
    EXPECT_EQ(Advertising::shownCount(), 0);
    EXPECT_EQ(GameObject::Find("Advert"), nullptr) << "no overlay made";
}

}  // namespace
}  // namespace dravik::testing
