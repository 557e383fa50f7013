// content/generator/box_models.h
//
// The box models of the game as data: named trees of coloured boxes with the
// bones the scripts look for. Written out in the template format, so every
// model is a prefab the engine instantiates.
#pragma once

#include "engine/core/json.h"

#include <string>
#include <vector>

namespace dravik::content {

struct Part {
    std::string name;
    float position[3] = {0, 0, 0};  // local to the parent part, metres
    float size[3] = {0, 0, 0};      // a box; zero is an empty bone
    std::string color;              // "#rrggbb"
    std::vector<Part> children;
    bool collider = false;  // a box collider of the box's size on the part
    float mass = 0;         // kg; above zero the part also gets a rigid body
    std::string id;         // for references from other parts of the same model (a joint's body)
    std::string layer;      // by name; empty is the default layer
    Json components = Json::array();  // more components on the part, after its collider and body
};

// The prefab JSON of a model whose root carries `rootComponents`.
Json ModelPrefab(const std::string& name, const std::vector<Part>& parts, Json rootComponents = Json::array());

// Every model of the game by file name ("models/zombie").
std::vector<std::pair<std::string, Json>> AllModels();

// An icon of every model ("textures/icons/zombie.png" and its PNG bytes),
// painted from the same parts the model is made of.
std::vector<std::pair<std::string, std::string>> AllIcons();

}  // namespace dravik::content
