// engine/net/master_protocol.h
//
// The host records the master server keeps and the messages that carry
// them, on the same codec as the game: registrations, their answers, list
// requests and lists. Shared by the MasterServer client and dravik-master.
#pragma once

#include "engine/net/net_codec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dravik {

// A hosted game as the master server lists it.
struct HostData {
    std::string gameType;
    std::string gameName;
    std::string comment;
    std::vector<std::string> ip;  // the address the master saw first, then the reported ones
    int port = 0;
    int connectedPlayers = 0;
    int playerLimit = 0;
    bool passwordProtected = false;
    bool operator==(const HostData&) const = default;
};

namespace mastercaps {
inline constexpr uint32_t kGameType = 64;   // bytes
inline constexpr uint32_t kGameName = 128;  // bytes
inline constexpr uint32_t kComment = 256;   // bytes
inline constexpr uint32_t kAddresses = 4;   // reported addresses
inline constexpr uint32_t kAddress = 64;    // bytes of one address text
}  // namespace mastercaps

enum class MasterRegisterAnswer : uint8_t { Succeeded = 1, Failed = 2 };

void WriteHostRecord(NetWriter& w, const HostData& host);
bool ReadHostRecord(NetReader& r, HostData& host);

void EncodeRegister(std::vector<uint8_t>& out, const HostData& host);
DecodeFailure DecodeRegister(std::span<const uint8_t> body, HostData& host);
void EncodeRegisterAnswer(std::vector<uint8_t>& out, MasterRegisterAnswer answer, uint32_t expirySeconds);
DecodeFailure DecodeRegisterAnswer(std::span<const uint8_t> body, MasterRegisterAnswer& answer, uint32_t& expirySeconds);
void EncodeListRequest(std::vector<uint8_t>& out, std::string_view gameType);
DecodeFailure DecodeListRequest(std::span<const uint8_t> body, std::string_view& gameType);
// One message of the list: as many of `hosts` as fit under the message
// cap, as MasterList when that is all of them, else as MasterListPart (the
// rest go in the next messages). Returns how many it took.
size_t EncodeList(std::vector<uint8_t>& out, std::span<const HostData* const> hosts);
// The body of either kind; `hosts` holds that message's records.
DecodeFailure DecodeList(std::span<const uint8_t> body, std::vector<HostData>& hosts);

}  // namespace dravik
