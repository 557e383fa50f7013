// registry/peer_text.h
//
// The caps on every text a peer or the master server hands the game: names
// and teams, game keys, user ids and character keys, player ids, record
// texts and positions. A call that breaks one is ignored with one line that
// names the sender and the field; these checks say which.
#pragma once

#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik::peertext {

inline constexpr size_t kMaxName = 24;          // characters, names and teams
inline constexpr size_t kMaxGameKey = 64;       // characters
inline constexpr size_t kMaxRecord = 16 * 1024; // bytes of a record text
inline constexpr int kRecordFields = 11;
inline constexpr float kMaxCoordinate = 1e6f;   // metres from the origin, per axis

// 1-24 characters (an empty name is allowed where `allowEmpty`), no "^" and
// no control characters.
bool IsName(std::string_view text, bool allowEmpty = true);
bool IsGameKey(std::string_view text);
// Three groups of 1-8 hexadecimal digits joined by "-" ("1A-2B3C-4D").
bool IsHexId(std::string_view text);
// The decimal id the host gave a peer ("0", "12").
bool IsPlayerId(std::string_view text);
// The number of a player id; -1 for a text that is not one.
int PlayerNumber(std::string_view text);
// At most 16 KiB and exactly 11 fields joined by "^".
bool IsRecordText(std::string_view text);
bool IsPosition(const glm::vec3& p);

// The text with control characters replaced, cut to 64 bytes: for log lines
// that quote a peer.
std::string Printable(std::string_view text);

}  // namespace dravik::peertext
