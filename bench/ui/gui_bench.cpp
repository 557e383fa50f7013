// The immediate-mode GUI's cost per frame: one input event and the repaint.
#include "engine/core/frame.h"
#include "engine/core/game_object.h"
#include "engine/core/type_info.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/font.h"
#include "engine/ui/gui.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dravik {
namespace {

// OnGUI indexes labels without a bounds check, so the list must hold 200 entries before the first
// frame runs. The buttons reuse the first 50 texts.
class BusyScreen : public Component {
    DRAVIK_COMPONENT(BusyScreen, Component)
public:
    std::vector<std::string> labels;
    void OnGUI() override {
        // Four columns 300 pixels apart, rows of 14: label 199 lands at x 910, y 696, so the last
        // row still ends inside the 720-pixel height.
        for (int i = 0; i < 200; ++i) GUI::Label({10.f + (i % 4) * 300.f, 10.f + (i / 4) * 14.f, 290, 14}, labels[static_cast<size_t>(i)]);
        for (int i = 0; i < 50; ++i)
            if (GUI::Button({1000, 10.f + i * 14.f, 120, 13}, labels[static_cast<size_t>(i)])) benchmark::DoNotOptimize(i);
    }
};
DRAVIK_TYPE(BusyScreen)

void BM_GuiFrame200Labels50Buttons(benchmark::State& state) {
    std::string error;
    if (!Font::LoadDefaults(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Screen::SetResolution(1280, 720);
    auto* screen = GameObject::Create("Screen")->AddComponent<BusyScreen>();
    for (int i = 0; i < 200; ++i) screen->labels.push_back("Label number " + std::to_string(i) + " of the board");
    Frame::Step();  // starts the component
    InputEvent move;
    move.type = InputEventType::MouseMove;
    for (auto _ : state) {
        Input::BeginFrame();
        // Creeps one pixel right per iteration and wraps after passing 600 (600, 601, 0), so each
        // event differs from the one before.
        move.position.x = move.position.x > 600 ? 0.f : move.position.x + 1.f;
        Input::Feed(move);
        GUI::RunFrame();
    }
    state.counters["records"] = static_cast<double>(GUI::Records().size());
    // The library may call this function several times to settle its iteration count; resetting
    // keeps one run's Screen out of the next.
    Frame::ResetAll();
}
BENCHMARK(BM_GuiFrame200Labels50Buttons)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
}  // namespace dravik
