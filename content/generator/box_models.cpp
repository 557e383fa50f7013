#include "content/generator/box_models.h"

namespace dravik::content {

namespace {

Json Node(const Part& p) {
    Json o{{"name", p.name}, {"position", {p.position[0], p.position[1], p.position[2]}}};
    Json components = Json::array();
    Json children = Json::array();
    if (p.size[0] > 0) {
        // The box itself is a child scaled to size, so the bone keeps unit scale for what hangs on it.
        Json box{{"name", p.name + "Box"}, {"scale", {p.size[0], p.size[1], p.size[2]}},
                 {"components", {{{"type", "MeshFilter"}, {"mesh", "cube"}},
                                 {{"type", "MeshRenderer"}, {"materials", {{{"shader", "Diffuse"}, {"color", p.color}}}}}}}};
        children.push_back(box);
    }
    for (const Part& c : p.children) children.push_back(Node(c));
    if (!components.empty()) o["components"] = components;
    if (!children.empty()) o["children"] = children;
    return o;
}

Part Box(std::string name, float x, float y, float z, float w, float h, float d, std::string color, std::vector<Part> kids = {}) {
    Part p;
    p.name = std::move(name);
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    p.size[0] = w, p.size[1] = h, p.size[2] = d;
    p.color = std::move(color);
    p.children = std::move(kids);
    return p;
}

Part Bone(std::string name, float x, float y, float z, std::vector<Part> kids = {}) { return Box(std::move(name), x, y, z, 0, 0, 0, "", std::move(kids)); }

// A person: the spine carries the head with the first-person camera bone and the arms with hand bones.
std::vector<Part> Person(const std::string& shirt, const std::string& skin, const std::string& trousers, const std::string& hair) {
    return {Bone("Hips", 0, 0.9f, 0,
                 {Box("LeftLeg", -0.13f, -0.45f, 0, 0.22f, 0.9f, 0.24f, trousers),
                  Box("RightLeg", 0.13f, -0.45f, 0, 0.22f, 0.9f, 0.24f, trousers),
                  Bone("Spine", 0, 0.35f, 0,
                       {Box("Body", 0, 0, 0, 0.5f, 0.7f, 0.28f, shirt),
                        Box("Head", 0, 0.58f, 0, 0.42f, 0.42f, 0.42f, skin,
                            {Box("Hair", 0, 0.2f, -0.02f, 0.44f, 0.1f, 0.44f, hair), Bone("FPScamera", 0, 0.05f, 0.1f)}),
                        Box("LeftArm", -0.36f, 0, 0, 0.18f, 0.66f, 0.2f, shirt, {Bone("LeftHand", 0, -0.35f, 0)}),
                        Box("RightArm", 0.36f, 0, 0, 0.18f, 0.66f, 0.2f, shirt,
                            {Bone("RightHand", 0, -0.35f, 0, {Bone("ItemSticker", 0, -0.05f, 0.1f)})})})})};
}

std::vector<Part> Tree() {
    return {Box("Trunk", 0, 1.5f, 0, 0.4f, 3.f, 0.4f, "#6b4a2b"), Box("Leaves", 0, 3.6f, 0, 2.f, 1.8f, 2.f, "#2f6b2a"),
            Box("Top", 0, 4.8f, 0, 1.2f, 0.8f, 1.2f, "#3b7d33")};
}

std::vector<Part> Animal(const std::string& fur, const std::string& dark) {
    return {Bone("Spine", 0, 0.55f, 0,
                 {Box("Body", 0, 0, 0, 0.5f, 0.45f, 0.9f, fur), Box("Head", 0, 0.15f, 0.55f, 0.34f, 0.34f, 0.34f, fur),
                  Box("Snout", 0, 0.08f, 0.76f, 0.16f, 0.12f, 0.12f, dark), Box("LegFL", -0.16f, -0.4f, 0.32f, 0.12f, 0.4f, 0.12f, dark),
                  Box("LegFR", 0.16f, -0.4f, 0.32f, 0.12f, 0.4f, 0.12f, dark), Box("LegBL", -0.16f, -0.4f, -0.32f, 0.12f, 0.4f, 0.12f, dark),
                  Box("LegBR", 0.16f, -0.4f, -0.32f, 0.12f, 0.4f, 0.12f, dark)})};
}

std::vector<Part> Car() {
    return {Box("Chassis", 0, 0.55f, 0, 1.8f, 0.5f, 4.f, "#b02a2a"), Box("Cabin", 0, 1.1f, -0.2f, 1.6f, 0.6f, 2.f, "#8fb8d8"),
            Box("WheelFL", -0.95f, 0.35f, 1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"), Box("WheelFR", 0.95f, 0.35f, 1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"),
            Box("WheelBL", -0.95f, 0.35f, -1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"), Box("WheelBR", 0.95f, 0.35f, -1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"),
            Bone("DriverSeat", -0.4f, 0.9f, 0), Bone("PassengerSeat", 0.4f, 0.9f, 0)};
}

}  // namespace

Json ModelPrefab(const std::string& name, const std::vector<Part>& parts, Json rootComponents) {
    Json root{{"name", name}};
    Json children = Json::array();
    for (const Part& p : parts) children.push_back(Node(p));
    root["children"] = children;
    if (!rootComponents.empty()) root["components"] = rootComponents;
    return root;
}

std::vector<std::pair<std::string, Json>> AllModels() {
    std::vector<std::pair<std::string, Json>> out;
    // Five appearances in distinct colours: shirt, skin, trousers, hair.
    const char* looks[5][4] = {{"#3a6fb0", "#e0b48a", "#2d2f3a", "#4a3020"}, {"#b03a3a", "#c68e5f", "#3a3a2d", "#111111"},
                               {"#3ab05a", "#f1c9a5", "#2d3a4a", "#d8b050"}, {"#9a3ab0", "#8d5a3b", "#202020", "#2a1a10"},
                               {"#d08a20", "#e8c0a0", "#404a30", "#803020"}};
    for (int i = 0; i < 5; ++i)
        out.emplace_back("models/player_" + std::to_string(i), ModelPrefab("Player", Person(looks[i][0], looks[i][1], looks[i][2], looks[i][3])));
    out.emplace_back("models/zombie", ModelPrefab("Zombie", Person("#4f6b4a", "#7fa36f", "#3b3226", "#2b2b2b")));
    out.emplace_back("models/cow", ModelPrefab("Cow", Animal("#e8e2d8", "#3a2e26")));
    out.emplace_back("models/wolf", ModelPrefab("Wolf", Animal("#7a7a80", "#3a3a40")));
    out.emplace_back("models/tree", ModelPrefab("Tree", Tree()));
    out.emplace_back("models/car", ModelPrefab("Car", Car()));
    out.emplace_back("models/fps_hands",
                     ModelPrefab("FPSHands", {Box("LeftHand", -0.25f, -0.25f, 0.45f, 0.12f, 0.12f, 0.45f, "#e0b48a"),
                                              Box("RightHand", 0.25f, -0.25f, 0.45f, 0.12f, 0.12f, 0.45f, "#e0b48a",
                                                  {Bone("ItemSticker", 0, 0.08f, 0.2f)})}));
    out.emplace_back("models/pickaxe", ModelPrefab("Pickaxe", {Box("Handle", 0, 0, 0, 0.06f, 0.06f, 0.8f, "#7a5230"),
                                                                Box("Head", 0, 0, 0.38f, 0.6f, 0.08f, 0.1f, "#9aa0a8")}));
    out.emplace_back("models/block_marker", ModelPrefab("BlockMarker", {Box("Marker", 0, 0, 0, 1.02f, 1.02f, 1.02f, "#ffffff")}));
    out.emplace_back("models/muzzle_flash", ModelPrefab("MuzzleFlash", {Box("Flash", 0, 0, 0, 0.15f, 0.15f, 0.3f, "#ffd25a")}));
    out.emplace_back("models/hit_spark", ModelPrefab("HitSpark", {Box("Spark", 0, 0, 0, 0.1f, 0.1f, 0.1f, "#ffef9a")}));
    out.emplace_back("models/explosion", ModelPrefab("Explosion", {Box("Fireball", 0, 0, 0, 2.f, 2.f, 2.f, "#ff7a20")}));
    return out;
}

}  // namespace dravik::content
