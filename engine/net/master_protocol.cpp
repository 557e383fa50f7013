/*
 * Turns host records and the master server's messages into bytes and back. Each encoder appends
 * one framed message to the caller's buffer, and each decoder takes a message body and returns the
 * reader's failure, which is empty when all went well. Registrations and lists share one record
 * layout, so WriteHostRecord and ReadHostRecord must keep the same field order. The caps are
 * checked on reading; apart from the number of addresses, the writer leaves them to its caller.
 */
#include "engine/net/master_protocol.h"

namespace dravik {

void WriteHostRecord(NetWriter& w, const HostData& host) {
    w.Text(host.gameType);
    w.Text(host.gameName);
    w.Text(host.comment);
    // Extra addresses are dropped here, since the reader refuses a whole record whose count is
    // over the cap: six addresses go out as the first four.
    const auto count = static_cast<uint8_t>(std::min<size_t>(host.ip.size(), mastercaps::kAddresses));
    w.U8(count);
    for (uint8_t i = 0; i < count; ++i) w.Text(host.ip[i]);
    w.U32(static_cast<uint32_t>(host.port));
    w.I32(host.connectedPlayers);
    w.I32(host.playerLimit);
    w.U8(host.passwordProtected ? 1 : 0);
}

bool ReadHostRecord(NetReader& r, HostData& host) {
    std::string_view type, name, comment, address;
    uint8_t count = 0, password = 0;
    uint32_t port = 0;
    if (!r.Text(type, mastercaps::kGameType, "game type") || !r.Text(name, mastercaps::kGameName, "game name") ||
        !r.Text(comment, mastercaps::kComment, "comment") || !r.U8(count))
        return false;
    // Checked before the loop, so a count byte of 200 never leads to 200 reads.
    if (count > mastercaps::kAddresses) return r.Fail(DecodeError::OverCap, "address count", count, mastercaps::kAddresses);
    host.ip.clear();
    for (uint8_t i = 0; i < count; ++i) {
        if (!r.Text(address, mastercaps::kAddress, "address")) return false;
        host.ip.emplace_back(address);
    }
    if (!r.U32(port) || !r.I32(host.connectedPlayers) || !r.I32(host.playerLimit) || !r.U8(password)) return false;
    if (port > 65535) return r.Fail(DecodeError::OverCap, "port", port, 65535);
    if (password > 1) return r.Fail(DecodeError::BadBool, "password flag", password);
    // The texts and the port are stored only after every check, but the addresses and player
    // counts are already in `host` by then: after a false return the record is partly overwritten
    // and must not be used.
    host.gameType = type;
    host.gameName = name;
    host.comment = comment;
    host.port = static_cast<int>(port);
    host.passwordProtected = password == 1;
    return true;
}

void EncodeRegister(std::vector<uint8_t>& out, const HostData& host) {
    NetWriter w(out);
    w.Begin(NetMessageKind::MasterRegister);
    WriteHostRecord(w, host);
    w.End();
}

DecodeFailure DecodeRegister(std::span<const uint8_t> body, HostData& host) {
    NetReader r(body);
    // AtEnd's result can be ignored because the reader keeps its failure, which the next line
    // returns.
    if (ReadHostRecord(r, host)) r.AtEnd();
    return r.failure();
}

void EncodeRegisterAnswer(std::vector<uint8_t>& out, MasterRegisterAnswer answer, uint32_t expirySeconds) {
    NetWriter w(out);
    w.Begin(NetMessageKind::MasterRegisterResult);
    w.U8(static_cast<uint8_t>(answer));
    w.U32(expirySeconds);
    w.End();
}

DecodeFailure DecodeRegisterAnswer(std::span<const uint8_t> body, MasterRegisterAnswer& answer, uint32_t& expirySeconds) {
    NetReader r(body);
    uint8_t value = 0;
    if (r.U8(value) && r.U32(expirySeconds) && r.AtEnd()) {
        // `answer` is assigned even for an unknown value, so callers must look at the returned
        // failure before they use it.
        if (value != 1 && value != 2) r.Fail(DecodeError::UnknownTag, "answer", value);
        answer = static_cast<MasterRegisterAnswer>(value);
    }
    return r.failure();
}

void EncodeListRequest(std::vector<uint8_t>& out, std::string_view gameType) {
    NetWriter w(out);
    w.Begin(NetMessageKind::MasterListRequest);
    w.Text(gameType);
    w.End();
}

DecodeFailure DecodeListRequest(std::span<const uint8_t> body, std::string_view& gameType) {
    NetReader r(body);
    if (r.Text(gameType, mastercaps::kGameType, "game type")) r.AtEnd();
    return r.failure();
}

size_t EncodeList(std::vector<uint8_t>& out, std::span<const HostData* const> hosts) {
    NetWriter w(out);
    // The buffer may already hold other bytes, so the message's size is measured from here and not
    // from the start of `out`.
    const size_t start = out.size();
    w.Begin(NetMessageKind::MasterList);
    const size_t countAt = out.size();
    // A placeholder: how many records fit is known only after the loop.
    w.U32(0);
    uint32_t written = 0;
    for (const HostData* host : hosts) {
        const size_t before = out.size();
        WriteHostRecord(w, *host);
        // The whole frame under the cap, its length's varint (three bytes at
        // this size, one of them written already) included.
        if (out.size() - start + 2 > netcaps::kMessage) {
            out.resize(before);  // this message ends where the cap falls; the next one goes on
            w.SetKind(NetMessageKind::MasterListPart);
            break;
        }
        ++written;
    }
    // The count goes over the placeholder low byte first: 300 records become the bytes 44, 1, 0,
    // 0.
    for (int i = 0; i < 4; ++i) out[countAt + i] = static_cast<uint8_t>(written >> (8 * i));
    w.End();
    return written;
}

DecodeFailure DecodeList(std::span<const uint8_t> body, std::vector<HostData>& hosts) {
    NetReader r(body);
    uint32_t count = 0;
    hosts.clear();
    if (!r.U32(count)) return r.failure();
    // Each record takes at least 26 bytes: a count larger than the body can hold is a lie.
    if (count > r.left() / 26) {
        r.Fail(DecodeError::Truncated, "host list");
        return r.failure();
    }
    for (uint32_t i = 0; i < count; ++i) {
        HostData host;
        if (!ReadHostRecord(r, host)) return r.failure();
        hosts.push_back(std::move(host));
    }
    r.AtEnd();
    return r.failure();
}

}  // namespace dravik
