/*
 * Builds a content folder of symbolic links around one rewritten scene list, then resets
 * process-wide engine state onto it for each test. FlowTest::SetUp clears the network,
 * preferences, registry and input and sets the content path before MenuFlowTest::SetUp loads a
 * scene by name. TearDown clears the input, network and registry ahead of the base fixture's own
 * teardown.
 */
#include "tests/game/flow_content.h"

#include "apps/shared/all_types.h"
#include "apps/shared/game_layers.h"
#include "engine/core/application.h"
#include "engine/core/file.h"
#include "engine/core/frame.h"
#include "engine/core/level.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/net/network.h"
#include "engine/storage/player_prefs.h"
#include "game/game_server.h"
#include "registry/dravik.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dravik::testing {

namespace fs = std::filesystem;

std::string MakeFlowContent(const TempDir& temp) {
    const fs::path real = ContentDir();
    const fs::path overlay = temp / "content";
    // A real directory rather than a link, with build.json left out below, so the final write
    // lands in the temporary folder and not in the real content.
    fs::create_directories(overlay / "scenes");
    for (const auto& entry : fs::directory_iterator(real))
        if (entry.path().filename() != "scenes") fs::create_directory_symlink(entry.path(), overlay / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(real / "scenes"))
        if (entry.path().filename() != "build.json") fs::create_symlink(entry.path(), overlay / "scenes" / entry.path().filename());
    std::ifstream in(real / "scenes/build.json");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a missing or malformed file gives a discarded value that is_object
    // turns down, leaving the two flow scenes and the folder scan.
    nlohmann::json build = nlohmann::json::parse(text.str(), nullptr, false);
    nlohmann::json scenes = nlohmann::json::array({"flow_menu", "flow_level"});
    // A list of flow_level, A becomes flow_menu, flow_level, A, so A gets index 2.
    if (build.is_object() && build["scenes"].is_array())
        for (const auto& name : build["scenes"])
            if (name != "flow_menu" && name != "flow_level") scenes.push_back(name);
    // Scenes of the folder the build does not list yet (the menus) come last.
    for (const auto& entry : fs::directory_iterator(real / "scenes")) {
        // Directory order is unspecified, so no test should rely on the index of a scene appended
        // here.
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".json" && name != "build" &&
            std::find(scenes.begin(), scenes.end(), name) == scenes.end())
            scenes.push_back(name);
    }
    File::WriteAtomic((overlay / "scenes/build.json").string(), nlohmann::json{{"scenes", scenes}}.dump());
    return overlay.string();
}

void FlowTest::SetUp() {
    EngineTest::SetUp();
    // Runs once per process and keeps its result, so a failed install fails every later test here
    // too.
    static const bool registered = [] {
        RegisterAllTypes();
        std::string error;
        return InstallGameLayers(false, error);
    }();
    ASSERT_TRUE(registered) << "the game layers need the default fonts";
    Network::Reset();
    Network::settings().bindAddress = "127.0.0.1";
    PlayerPrefs::Close();
    Dravik::Clear();
    content = MakeFlowContent(temp);
    Application::SetContentPath(content);
    ScriptedInput::Clear();
    Input::Reset();
}

void FlowTest::TearDown() {
    ScriptedInput::Clear();
    Input::Reset();
    Network::Reset();
    Dravik::Clear();
    EngineTest::TearDown();
    PlayerPrefs::Close();
}

void MenuFlowTest::SetUp() {
    FlowTest::SetUp();
    ASSERT_TRUE(Level::LoadNow("flow_menu"));
    Frame::Step();
    // A borrowed pointer, read after the load because FlowTest::SetUp emptied the registry.
    gm = Dravik::gameManager.get();
    ASSERT_NE(gm, nullptr);
    Dravik::gameServer->Port = 0;
    Dravik::gameServer->LanOnly = true;
}

}  // namespace dravik::testing
