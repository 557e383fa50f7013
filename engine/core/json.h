// engine/core/json.h
//
// The JSON type scene files, templates and settings are read with.
#pragma once

#include <nlohmann/json.hpp>

namespace dravik {
using Json = nlohmann::json;
}
