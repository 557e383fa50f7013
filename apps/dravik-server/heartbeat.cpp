/*
 * Logs progress from a routine that Start launches and that loops without an end of its own.
 */
#include "apps/dravik-server/heartbeat.h"

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/type_info.h"

namespace dravik {

void Heartbeat::Reflect(Reflector<Heartbeat>& r) { r.Field("IntervalSeconds", &Heartbeat::IntervalSeconds); }

void Heartbeat::Start() {
    // Corrected before the routine starts, because a wait of zero or less would not space out the
    // lines.
    if (IntervalSeconds <= 0.f) {
        Log::Warning("Heartbeat: interval {} is not positive; using 1 s", IntervalSeconds);
        IntervalSeconds = 1.f;
    }
    StartRoutine(Beat());
}

Routine Heartbeat::Beat() {
    for (;;) {
        // Waits first, so the first line comes one interval after the start.
        co_await WaitSeconds{IntervalSeconds};
        Log::Info("Heartbeat: frame {} at {:.1f} s", Time::frameCount(), Time::time());
    }
}

void Heartbeat::OnApplicationQuit() { Log::Info("Heartbeat: quitting at frame {}", Time::frameCount()); }

DRAVIK_TYPE(Heartbeat)

}  // namespace dravik
