#include "content/generator/box_models.h"

#include "content/generator/textures.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace dravik::content {

namespace {

Json Node(const Part& p) {
    Json o{{"name", p.name}, {"position", {p.position[0], p.position[1], p.position[2]}}};
    if (!p.id.empty()) o["id"] = p.id;
    if (!p.layer.empty()) o["layer"] = p.layer;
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
    // On the part itself, so a pose copied by child name moves the body with it.
    if (p.collider) components.push_back({{"type", "BoxCollider"}, {"size", {p.size[0], p.size[1], p.size[2]}}});
    if (p.mass > 0) components.push_back({{"type", "Rigidbody"}, {"mass", p.mass}});
    for (const Json& c : p.components) components.push_back(c);
    if (!components.empty()) o["components"] = components;
    if (!children.empty()) o["children"] = children;
    return o;
}

// The position is the box's centre, relative to the parent's centre: a trunk at y = 1.5 and 3 high
// stands from 0 to 3.
Part Box(std::string name, float x, float y, float z, float w, float h, float d, std::string color, std::vector<Part> kids = {}) {
    Part p;
    p.name = std::move(name);
    p.position[0] = x, p.position[1] = y, p.position[2] = z;
    p.size[0] = w, p.size[1] = h, p.size[2] = d;
    p.color = std::move(color);
    p.children = std::move(kids);
    return p;
}

// The zero size is what Node, CollectBlocks and WithBodies read as having no box.
Part Bone(std::string name, float x, float y, float z, std::vector<Part> kids = {}) { return Box(std::move(name), x, y, z, 0, 0, 0, "", std::move(kids)); }

// A person: the spine carries the head with the first-person camera bone and the arms with hand bones.
std::vector<Part> Person(const std::string& shirt, const std::string& skin, const std::string& trousers, const std::string& hair) {
    // Heights add up along the tree. The hips are at 0.9 and the legs hang 0.9 below them, so the
    // feet stand at 0; the spine is at 1.25 and the head's centre at 1.83. Left is negative x. The
    // zombie and the ragdoll come from this function too, so renaming a part here renames it in
    // all of them.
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

// The boxes overlap so that no gap shows: the trunk ends at 3.0 and the leaves start at 2.7, the
// leaves end at 4.5 and the top starts at 4.4.
std::vector<Part> Tree() {
    return {Box("Trunk", 0, 1.5f, 0, 0.4f, 3.f, 0.4f, "#6b4a2b"), Box("Leaves", 0, 3.6f, 0, 2.f, 1.8f, 2.f, "#2f6b2a"),
            Box("Top", 0, 4.8f, 0, 1.2f, 0.8f, 1.2f, "#3b7d33")};
}

// Forward is positive z: the head ends at 0.72 and the snout stands out to 0.82. The colour named
// dark goes to the snout and legs.
std::vector<Part> Animal(const std::string& fur, const std::string& dark) {
    return {Bone("Spine", 0, 0.55f, 0,
                 {Box("Body", 0, 0, 0, 0.5f, 0.45f, 0.9f, fur), Box("Head", 0, 0.15f, 0.55f, 0.34f, 0.34f, 0.34f, fur),
                  Box("Snout", 0, 0.08f, 0.76f, 0.16f, 0.12f, 0.12f, dark), Box("LegFL", -0.16f, -0.4f, 0.32f, 0.12f, 0.4f, 0.12f, dark),
                  Box("LegFR", 0.16f, -0.4f, 0.32f, 0.12f, 0.4f, 0.12f, dark), Box("LegBL", -0.16f, -0.4f, -0.32f, 0.12f, 0.4f, 0.12f, dark),
                  Box("LegBR", 0.16f, -0.4f, -0.32f, 0.12f, 0.4f, 0.12f, dark)})};
}

// Wheels 0.7 high with their centres at 0.35 touch the ground at 0. The seats are bones, so they
// add places to the prefab but nothing to the icon.
std::vector<Part> Car() {
    return {Box("Chassis", 0, 0.55f, 0, 1.8f, 0.5f, 4.f, "#b02a2a"), Box("Cabin", 0, 1.1f, -0.2f, 1.6f, 0.6f, 2.f, "#8fb8d8"),
            Box("WheelFL", -0.95f, 0.35f, 1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"), Box("WheelFR", 0.95f, 0.35f, 1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"),
            Box("WheelBL", -0.95f, 0.35f, -1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"), Box("WheelBR", 0.95f, 0.35f, -1.3f, 0.3f, 0.7f, 0.7f, "#1c1c1c"),
            Bone("DriverSeat", -0.4f, 0.9f, 0), Bone("PassengerSeat", 0.4f, 0.9f, 0)};
}

}  // namespace

// The root has no box or position of its own; it holds the parts as children and carries the
// components that act on the whole model.
Json ModelPrefab(const std::string& name, const std::vector<Part>& parts, Json rootComponents) {
    Json root{{"name", name}};
    Json children = Json::array();
    for (const Part& p : parts) children.push_back(Node(p));
    root["children"] = children;
    if (!rootComponents.empty()) root["components"] = rootComponents;
    return root;
}

namespace {

// Every box of a part tree as corners in the model's space, with its colour.
struct Block {
    glm::vec3 lo, hi;
    Rgba color;
};

Rgba Hex(const std::string& hex) {
    // Expects a # and six digits; a string of another length comes out magenta. For "#b02a2a" red
    // is 0xb0 = 176, or 0.69.
    const long v = hex.size() == 7 ? std::strtol(hex.c_str() + 1, nullptr, 16) : 0xff00ff;
    return {((v >> 16) & 255) / 255.f, ((v >> 8) & 255) / 255.f, (v & 255) / 255.f, 1.f};
}

void CollectBlocks(const Part& p, glm::vec3 parent, std::vector<Block>& out) {
    // Only offsets are added, as parts have no rotation, so blocks stay aligned with the axes. The
    // ray test in PaintIcon depends on that.
    const glm::vec3 at = parent + glm::vec3(p.position[0], p.position[1], p.position[2]);
    const glm::vec3 half = glm::vec3(p.size[0], p.size[1], p.size[2]) * 0.5f;
    if (p.size[0] > 0) out.push_back({at - half, at + half, Hex(p.color)});
    for (const Part& c : p.children) CollectBlocks(c, at, out);
}

// Seen from the front, right and above, without perspective: each pixel
// looks along one ray and takes the nearest box face it meets, lit by face.
std::string PaintIcon(const std::vector<Part>& parts, int side) {
    std::vector<Block> blocks;
    for (const Part& p : parts) CollectBlocks(p, glm::vec3(0.f), blocks);
    // No component may be zero, because the ray test divides by each of them, and the direction
    // may not be vertical, or the cross product below would have no length to normalise.
    const glm::vec3 look = glm::normalize(glm::vec3(-0.55f, -0.5f, -0.7f));
    // Together these two span the picture plane. Positive x falls on the left of the picture, as
    // the model faces the viewer.
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), look)), up = glm::cross(look, right);
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const Block& b : blocks)
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner pick the low or high side of each axis: corner 5 is high x,
            // low y, high z.
            const glm::vec3 c{corner & 1 ? b.hi.x : b.lo.x, corner & 2 ? b.hi.y : b.lo.y, corner & 4 ? b.hi.z : b.lo.z};
            const float u = glm::dot(c, right), v = glm::dot(c, up);
            lo[0] = std::min(lo[0], u), hi[0] = std::max(hi[0], u), lo[1] = std::min(lo[1], v), hi[1] = std::max(hi[1], v);
        }
    // The larger extent serves both directions, which keeps proportions. An extent of 2 becomes
    // about 2.2, leaving roughly 0.1 free at each side, and the small addend keeps a flat extent
    // from giving zero.
    const float span = std::max(hi[0] - lo[0], hi[1] - lo[1]) * 1.1f + 1e-3f;
    const float midU = (lo[0] + hi[0]) * 0.5f, midV = (lo[1] + hi[1]) * 0.5f;
    const glm::vec3 light = glm::normalize(glm::vec3(0.35f, 1.f, 0.55f));
    return Paint(side, side, [&](int x, int y) {
        // The half aims at the pixel's centre. v falls as y grows, so row 0 is the top of the
        // model.
        const float u = midU + ((x + 0.5f) / side - 0.5f) * span, v = midV - ((y + 0.5f) / side - 0.5f) * span;
        // Starting 100 back along the view puts the models, a few metres in size, wholly in front
        // of the ray.
        const glm::vec3 origin = right * u + up * v - look * 100.f;
        float nearest = std::numeric_limits<float>::max();
        Rgba seen{0, 0, 0, 0};
        for (const Block& b : blocks) {
            float enter = -1e9f, leave = 1e9f;
            int axis = 0;
            for (int a = 0; a < 3; ++a) {
                // The ray is between the box's two planes on this axis from the smaller to the
                // larger of these distances. It is inside the box where all three ranges overlap:
                // 99 to 101, 98 to 100.5 and 99.5 to 102 give enter 99.5 and leave 100.5, a hit on
                // the third axis's face.
                const float t0 = (b.lo[a] - origin[a]) / look[a], t1 = (b.hi[a] - origin[a]) / look[a];
                if (std::min(t0, t1) > enter) enter = std::min(t0, t1), axis = a;
                leave = std::min(leave, std::max(t0, t1));
            }
            // Skips a box the ray misses or one no nearer than the hit already found; at equal
            // distance the earlier block stays.
            if (enter > leave || enter >= nearest) continue;
            nearest = enter;
            glm::vec3 normal(0.f);
            // The face that is hit looks back against the ray.
            normal[axis] = look[axis] > 0 ? -1.f : 1.f;
            // Half the light is constant, so no face goes below 0.5. With this light the top gets
            // about 0.92, the front 0.73 and the side 0.65.
            const float k = 0.5f + 0.5f * std::max(0.f, glm::dot(normal, light));
            seen = {b.color.r * k, b.color.g * k, b.color.b * k, 1};
        }
        return seen;
    });
}

// Every part with a box gets a collider and a share of the mass by its volume.
std::vector<Part> WithBodies(std::vector<Part> parts, float kgPerCubicMetre) {
    for (Part& p : parts) {
        // At 400 kg per cubic metre the body of 0.5 x 0.7 x 0.28 weighs 39.2 kg. The floor of 0.5
        // keeps tiny boxes from becoming almost weightless.
        if (p.size[0] > 0) p.collider = true, p.mass = std::max(0.5f, p.size[0] * p.size[1] * p.size[2] * kgPerCubicMetre);
        // Outside the size test, so boxes that hang under a bone are reached as well.
        p.children = WithBodies(std::move(p.children), kgPerCubicMetre);
    }
    return parts;
}

Part* FindPart(std::vector<Part>& parts, const std::string& name) {
    for (Part& p : parts) {
        if (p.name == name) return &p;
        if (Part* found = FindPart(p.children, name)) return found;
    }
    return nullptr;
}

// The boxes a shot can land on, with what each does to the damage: a head
// shot doubles it, a limb takes a little less than the trunk.
struct HitZone {
    const char* part;
    float mult;
};
constexpr HitZone kHitZones[] = {{"Head", 2.f},       {"Body", 1.f},     {"LeftArm", 0.75f},
                                 {"RightArm", 0.75f}, {"LeftLeg", 0.75f}, {"RightLeg", 0.75f}};

// A player as others see it: every zone a collider on the zone layer that
// passes its hits to the character at the root without being pushed by
// them, and the flashlight on the head, off until it is switched on.
std::vector<Part> PlayerPerson(const std::string& shirt, const std::string& skin, const std::string& trousers,
                               const std::string& hair) {
    std::vector<Part> parts = Person(shirt, skin, trousers, hair);
    for (const HitZone& zone : kHitZones) {
        Part* p = FindPart(parts, zone.part);
        p->collider = true;
        p->layer = "HitZone";
        p->components.push_back({{"type", "HitMark"}, {"DamageMult", zone.mult}, {"Freeze", true},
                                 {"HitFX", {{"template", "hit_spark"}}}});
    }
    Part light = Bone("Flashlight", 0, 0.05f, 0.22f);
    light.components.push_back({{"type", "Light"}, {"enabled", false}, {"lightType", "Spot"}, {"intensity", 1.6},
                                {"range", 24}, {"spotAngle", 50}, {"color", {1, 0.97, 0.85, 1}}});
    FindPart(parts, "Head")->children.push_back(light);
    return parts;
}

// The limbs and the head hang from the trunk by cone joints at their ends;
// the hair is part of the head's box, so it rides on the head's body.
struct Hang {
    const char* part;
    float anchorY;  // on the part, from its centre: the end that meets the trunk
    float axisY;    // the limb's own axis, from the trunk outwards
    float swing, twist;  // degrees
};
constexpr Hang kHangs[] = {{"LeftLeg", 0.45f, -1.f, 50.f, 15.f}, {"RightLeg", 0.45f, -1.f, 50.f, 15.f},
                           {"Head", -0.21f, 1.f, 35.f, 40.f},    {"LeftArm", 0.3f, -1.f, 80.f, 30.f},
                           {"RightArm", 0.3f, -1.f, 80.f, 30.f}};

std::vector<Part> RagdollPerson(std::vector<Part> parts) {
    Part* hair = FindPart(parts, "Hair");
    hair->collider = false, hair->mass = 0;
    FindPart(parts, "Body")->id = "Trunk";
    for (const Hang& h : kHangs)
        FindPart(parts, h.part)->components.push_back({{"type", "CharacterJoint"}, {"connectedBody", {{"ref", "Trunk"}}},
                                                       {"anchor", {0, h.anchorY, 0}}, {"axis", {0, h.axisY, 0}},
                                                       {"swingLimit", h.swing}, {"twistLimit", h.twist}});
    return parts;
}

// The file is a path without extension, and its last part also names the icon; root is the name of
// the prefab's top object.
struct Model {
    std::string file;
    std::string root;
    std::vector<Part> parts;
    Json rootComponents = Json::array();
};

// A model of every kind of item: weapons, tools, what is placed, food,
// ammunition, what is worn. A held model's "MuzzlePoint" or "Tip" bone marks
// where its effect starts; what is placed or thrown has a collider.
std::vector<Model> Items() {
    Part crate = Box("Crate", 0, 0.4f, 0, 0.8f, 0.8f, 0.8f, "#8a6238", {Box("Band", 0, 0.2f, 0, 0.84f, 0.08f, 0.84f, "#5a3e22")});
    crate.collider = true;
    Part grenade = Box("Shell", 0, 0, 0, 0.1f, 0.13f, 0.1f, "#4a5a38", {Box("Pin", 0, 0.08f, 0, 0.03f, 0.04f, 0.03f, "#b8b8b0")});
    grenade.collider = true, grenade.mass = 0.4f;
    Part pack = Box("Pack", 0, 0.3f, 0, 0.5f, 0.6f, 0.3f, "#5e6b3a", {Box("Flap", 0, 0.22f, 0.02f, 0.52f, 0.16f, 0.32f, "#4a552e")});
    pack.collider = true;
    // A wall of three planks 2 m wide and 2 m high, held by two battens on its back.
    Part wall = Box("Wall", 0, 1.f, 0, 2.f, 2.f, 0.2f, "#9a7446",
                    {Box("LowSeam", 0, -0.34f, 0.005f, 2.01f, 0.03f, 0.2f, "#5e4428"),
                     Box("HighSeam", 0, 0.33f, 0.005f, 2.01f, 0.03f, 0.2f, "#5e4428"),
                     Box("LeftBatten", -0.7f, 0, -0.12f, 0.14f, 1.9f, 0.05f, "#7a5a34"),
                     Box("RightBatten", 0.7f, 0, -0.12f, 0.14f, 1.9f, 0.05f, "#7a5a34")});
    wall.collider = true;
    // A ring of stones round a crossed stack of logs and the glow between them.
    Part fire = Box("Hearth", 0, 0.05f, 0, 0.8f, 0.1f, 0.8f, "#6e6a64",
                    {Box("LogX", 0, 0.1f, 0, 0.6f, 0.1f, 0.1f, "#6a4626"),
                     Box("LogZ", 0, 0.2f, 0, 0.1f, 0.1f, 0.6f, "#5a3a1e"),
                     Box("Glow", 0, 0.17f, 0, 0.3f, 0.16f, 0.3f, "#ff9a2a", {Box("Flame", 0, 0.14f, 0, 0.14f, 0.2f, 0.14f, "#ffd050")})});
    fire.collider = true;
    return {
        {"models/gun", "Gun", {Box("Body", 0, 0, 0, 0.08f, 0.14f, 0.5f, "#2f3236",
                                   {Box("Barrel", 0, 0.03f, 0.38f, 0.04f, 0.04f, 0.3f, "#1f2124", {Bone("MuzzlePoint", 0, 0, 0.16f)}),
                                    Box("Grip", 0, -0.14f, -0.12f, 0.07f, 0.16f, 0.08f, "#5a3c24")})}},
        {"models/pistol", "Pistol", {Box("Body", 0, 0, 0, 0.04f, 0.08f, 0.2f, "#33363a",
                                         {Box("Barrel", 0, 0.02f, 0.13f, 0.03f, 0.03f, 0.08f, "#1f2124", {Bone("MuzzlePoint", 0, 0, 0.05f)}),
                                          Box("Grip", 0, -0.09f, -0.06f, 0.035f, 0.12f, 0.05f, "#2a2620")})}},
        {"models/rifle", "Rifle", {Box("Body", 0, 0, 0, 0.07f, 0.12f, 0.6f, "#3a3d33",
                                       {Box("Barrel", 0, 0.02f, 0.5f, 0.035f, 0.035f, 0.45f, "#1f2124", {Bone("MuzzlePoint", 0, 0, 0.23f)}),
                                        Box("Stock", 0, -0.03f, -0.45f, 0.06f, 0.14f, 0.3f, "#6a4a2c"),
                                        Box("Magazine", 0, -0.13f, 0.08f, 0.04f, 0.16f, 0.08f, "#26282a"),
                                        Box("Grip", 0, -0.12f, -0.12f, 0.05f, 0.14f, 0.06f, "#5a3c24")})}},
        {"models/flashlight", "Flashlight", {Box("Tube", 0, 0, 0, 0.05f, 0.05f, 0.22f, "#2e3440",
                                                 {Box("Head", 0, 0, 0.12f, 0.07f, 0.07f, 0.05f, "#3a4250",
                                                      {Box("Lens", 0, 0, 0.026f, 0.055f, 0.055f, 0.01f, "#fff6c8", {Bone("Tip", 0, 0, 0.01f)})}),
                                                  Box("Switch", 0, 0.03f, 0.02f, 0.015f, 0.01f, 0.03f, "#c0c4c8")})}},
        {"models/axe", "Axe", {Box("Handle", 0, 0, 0, 0.05f, 0.05f, 0.7f, "#7a5230", {Box("Blade", 0.1f, 0, 0.3f, 0.2f, 0.04f, 0.16f, "#a8aeb6")})}},
        {"models/crate", "Crate", {crate}},
        {"models/grenade", "Grenade", {grenade}},
        {"models/meat", "Meat", {Box("Meat", 0, 0, 0, 0.22f, 0.12f, 0.16f, "#b0463c", {Box("Bone", 0.14f, 0, 0, 0.1f, 0.04f, 0.04f, "#ece4d0")})}},
        {"models/wood", "Wood", {Box("Log", 0, 0.06f, 0, 0.12f, 0.12f, 0.6f, "#6a4626",
                                     {Box("SecondLog", 0.13f, 0, 0.02f, 0.12f, 0.12f, 0.56f, "#7a5230"),
                                      Box("CutEnd", 0, 0, 0.301f, 0.1f, 0.1f, 0.01f, "#c8a070")})}},
        {"models/medkit", "Medkit", {Box("Case", 0, 0.07f, 0, 0.3f, 0.14f, 0.2f, "#e8e8e4",
                                         {Box("CrossAcross", 0, 0.071f, 0, 0.14f, 0.01f, 0.04f, "#c82828"),
                                          Box("CrossAlong", 0, 0.071f, 0, 0.04f, 0.01f, 0.14f, "#c82828"),
                                          Box("Handle", 0, 0.09f, 0, 0.1f, 0.03f, 0.02f, "#9a9a96")})}},
        {"models/bottle", "Bottle", {Box("Bottle", 0, 0.12f, 0, 0.1f, 0.24f, 0.1f, "#5aa0d8", {Box("Cap", 0, 0.14f, 0, 0.05f, 0.04f, 0.05f, "#e8e8e8")})}},
        {"models/ammo_box", "AmmoBox", {Box("Box", 0, 0.08f, 0, 0.24f, 0.16f, 0.14f, "#55603a", {Box("Lid", 0, 0.09f, 0, 0.25f, 0.03f, 0.15f, "#3e4629")})}},
        {"models/backpack", "Backpack", {pack}},
        {"models/helmet", "Helmet", {Box("Dome", 0, 0.1f, 0, 0.46f, 0.2f, 0.46f, "#56603e", {Box("Brim", 0, -0.1f, 0.04f, 0.5f, 0.04f, 0.52f, "#474f33")})}},
        {"models/armor", "Armor", {Box("Vest", 0, 0, 0, 0.54f, 0.62f, 0.32f, "#3c4a5a", {Box("Plate", 0, 0.05f, 0.17f, 0.4f, 0.36f, 0.04f, "#2c3642")})}},
        {"models/boots", "Boots", {Box("LeftBoot", -0.13f, 0.08f, 0.03f, 0.2f, 0.16f, 0.3f, "#3a2a1c"),
                                   Box("RightBoot", 0.13f, 0.08f, 0.03f, 0.2f, 0.16f, 0.3f, "#3a2a1c")}},
        {"models/wall", "Wall", {wall}},
        {"models/campfire", "Campfire", {fire}},
    };
}

std::vector<Model> Models() {
    std::vector<Model> out;
    // Five appearances in distinct colours: shirt, skin, trousers, hair.
    const char* looks[5][4] = {{"#3a6fb0", "#e0b48a", "#2d2f3a", "#4a3020"}, {"#b03a3a", "#c68e5f", "#3a3a2d", "#111111"},
                               {"#3ab05a", "#f1c9a5", "#2d3a4a", "#d8b050"}, {"#9a3ab0", "#8d5a3b", "#202020", "#2a1a10"},
                               {"#d08a20", "#e8c0a0", "#404a30", "#803020"}};
    for (int i = 0; i < 5; ++i)
        out.push_back({"models/player_" + std::to_string(i), "Player", PlayerPerson(looks[i][0], looks[i][1], looks[i][2], looks[i][3])});
    out.push_back({"models/zombie", "Zombie", Person("#4f6b4a", "#7fa36f", "#3b3226", "#2b2b2b")});
    // A body that falls: the person's parts by the same names, each with a collider and a rigid body, jointed.
    out.push_back({"models/ragdoll", "Ragdoll", RagdollPerson(WithBodies(Person("#3a6fb0", "#e0b48a", "#2d2f3a", "#4a3020"), 400.f))});
    out.push_back({"models/cow", "Cow", Animal("#e8e2d8", "#3a2e26")});
    out.push_back({"models/wolf", "Wolf", Animal("#7a7a80", "#3a3a40")});
    out.push_back({"models/tree", "Tree", Tree()});
    out.push_back({"models/car", "Car", Car()});
    // The swing clip moves "RightHand" and sends "OnSwing" to the root, where EventHands passes it on.
    out.push_back({"models/fps_hands", "FPSHands",
                   {Box("LeftHand", -0.25f, -0.25f, 0.45f, 0.12f, 0.12f, 0.45f, "#e0b48a"),
                    Box("RightHand", 0.25f, -0.25f, 0.45f, 0.12f, 0.12f, 0.45f, "#e0b48a", {Bone("ItemSticker", 0, 0.08f, 0.2f)})},
                   {{{"type", "Animator"}, {"controller", "fps_hands"}}, {{"type", "EventHands"}}}});
    out.push_back({"models/pickaxe", "Pickaxe", {Box("Handle", 0, 0, 0, 0.06f, 0.06f, 0.8f, "#7a5230"), Box("Head", 0, 0, 0.38f, 0.6f, 0.08f, 0.1f, "#9aa0a8")}});
    for (Model& item : Items()) out.push_back(std::move(item));
    out.push_back({"models/block_marker", "BlockMarker", {Box("Marker", 0, 0, 0, 1.02f, 1.02f, 1.02f, "#ffffff")}});
    out.push_back({"models/muzzle_flash", "MuzzleFlash", {Box("Flash", 0, 0, 0, 0.15f, 0.15f, 0.3f, "#ffd25a")}});
    out.push_back({"models/hit_spark", "HitSpark", {Box("Spark", 0, 0, 0, 0.1f, 0.1f, 0.1f, "#ffef9a")}});
    out.push_back({"models/explosion", "Explosion", {Box("Fireball", 0, 0, 0, 2.f, 2.f, 2.f, "#ff7a20")}});
    // A streak half a metre long along its flight; a shot's tracer has no body.
    out.push_back({"models/tracer", "Tracer", {Box("Streak", 0, 0, 0, 0.03f, 0.03f, 0.5f, "#fff2a0")}});
    // The drum stands on its base; its body and collider belong to the object that uses it.
    out.push_back({"models/barrel", "Barrel",
                   {Box("Drum", 0, 0.45f, 0, 0.6f, 0.9f, 0.6f, "#a8321e",
                        {Box("TopHoop", 0, 0.28f, 0, 0.62f, 0.06f, 0.62f, "#5a1a10"),
                         Box("BottomHoop", 0, -0.28f, 0, 0.62f, 0.06f, 0.62f, "#5a1a10"),
                         Box("Label", 0, 0.05f, 0.305f, 0.3f, 0.2f, 0.01f, "#e8c020")})}});
    return out;
}

}  // namespace

std::vector<std::pair<std::string, Json>> AllModels() {
    std::vector<std::pair<std::string, Json>> out;
    for (const Model& m : Models()) out.emplace_back(m.file, ModelPrefab(m.root, m.parts, m.rootComponents));
    return out;
}

std::vector<std::pair<std::string, std::string>> AllIcons() {
    std::vector<std::pair<std::string, std::string>> out;
    // Keeps what follows the first slash: "models/crate" becomes "textures/icons/crate.png".
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept. Two models must not share
    // that last part, or their icons would have the same path.
    for (const Model& m : Models()) out.emplace_back("textures/icons/" + m.file.substr(m.file.find('/') + 1) + ".png", PaintIcon(m.parts, 64));
    return out;
}

}  // namespace dravik::content
