// engine/input/sdl_input.h
//
// The SDL backend: turns window events into input events in the Input phase,
// applies the cursor's lock and visibility, and quits when the window closes.
#pragma once

namespace dravik {

class SdlInput {
public:
    static void Install();  // once; needs the window's SDL video subsystem
};

}  // namespace dravik
