// items/items_types.h
//
// Registers the item components by name, so templates can name them.
#pragma once

namespace dravik {
void RegisterItemTypes();
}
