// engine/storage/wal_check.h
//
// Looks at the write-ahead log beside a preference store before SQLite
// opens it: SQLite skips a log whose header is bad, and every frame after a
// bad one, without a word, so a damaged log would lose preferences silently.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

// Why the bytes of a log are damaged, or "" when SQLite would read them
// whole. A log cut inside its last frames, or holding frames of a session
// before its last restart, is how a killed or reused log looks: not damage.
std::string WalDamage(std::string_view bytes);

}  // namespace dravik
