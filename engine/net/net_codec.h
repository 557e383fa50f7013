// engine/net/net_codec.h
//
// The bytes peers exchange. A packet holds one or more messages, each
// [length][u8 kind][body], little-endian; the length is a varint (seven bits
// a byte, low first, at most five bytes), as are a call's view id, the
// header fields it does not leave out and the lengths of its arguments, so
// a state stream sent for every character many times a second stays small.
// The writer appends to a buffer
// the caller keeps and reuses; the reader checks every tag and length against
// the bytes left and against the caps, and answers with an error code. A
// peer's bytes are never trusted: nothing here allocates, throws or reads past
// the end of what it was given.
#pragma once

#include "engine/core/methods.h"
#include "engine/net/network_player.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// A networked view, by the number every peer agrees on.
struct NetworkViewID {
    uint32_t id = 0;
    constexpr NetworkViewID() = default;
    constexpr explicit NetworkViewID(uint32_t value) : id(value) {}
    std::string ToString() const { return std::to_string(id); }
    constexpr bool operator==(const NetworkViewID&) const = default;
    constexpr auto operator<=>(const NetworkViewID&) const = default;
};

// Handed to a handler whose last parameter asks for it: who the server got
// the call from (never a field the sending client wrote) and the view.
struct NetworkMessageInfo {
    NetworkPlayer sender;
    NetworkViewID networkView;
};

namespace netcaps {
inline constexpr uint32_t kMethodName = 64;          // bytes
inline constexpr uint32_t kString = 32 * 1024;       // bytes
inline constexpr uint32_t kBytes = 256 * 1024;       // bytes
inline constexpr uint32_t kVectors = 1024;           // entries
inline constexpr uint32_t kArgs = 16;
inline constexpr uint32_t kMessage = 512 * 1024;     // bytes, also the ENet packet limit
inline constexpr uint32_t kShortText = 256;          // passwords, template names, master texts
}  // namespace netcaps

enum class NetArgType : uint8_t { Int = 1, Float, Bool, String, Bytes, Vector, Quaternion, Player, ViewId, VectorList };
const char* NetArgTypeName(NetArgType type);

enum class NetMessageKind : uint8_t {
    Hello = 1,      // client → server: protocol, password
    Welcome,        // server → client: the client's id
    Refuse,         // server → client: why the connection is refused
    Call,           // a remote call
    Create,         // a networked creation
    Destroy,        // a networked destruction
    Goodbye,        // either way: the reason the link ends
    ReplayDone,     // server → client: the buffered replay is over
    MasterRegister = 32,
    MasterRegisterResult,
    MasterUnregister,
    MasterListRequest,
    MasterList,
    MasterListPart,  // a list too long for one message: records that more follow (the last comes as MasterList)
};

enum class RpcTarget : uint8_t { Server, Others, All, OthersBuffered, AllBuffered, Player };

enum class DecodeError : uint8_t {
    None,
    Truncated,       // a length or value runs past the bytes left
    UnknownKind,
    UnknownTag,      // an argument tag, target or enumeration out of range
    OverCap,         // a length over its cap
    Overlong,        // a varint longer than five bytes or past 32 bits
    NonFinite,       // a float that is NaN or infinite
    BadBool,         // a bool other than 0 or 1
    TrailingBytes,   // the body is longer than its fields
};

// Why a message was refused, with the numbers for the log line.
struct DecodeFailure {
    DecodeError error = DecodeError::None;
    NetArgType type = NetArgType::Int;  // for OverCap of an argument
    const char* what = "";              // the field ("method name", "argument", ...)
    uint64_t got = 0;
    uint64_t cap = 0;
    explicit operator bool() const { return error != DecodeError::None; }
    std::string Describe() const;  // "string of 70000 bytes over cap 32768"
};

// One argument as it sits in the packet: a view, nothing copied.
struct NetArgView {
    NetArgType type = NetArgType::Int;
    uint32_t count = 0;            // bytes of a string or byte array, entries of a vector list
    const uint8_t* data = nullptr; // the value's bytes
};

struct DecodedCall {
    NetworkViewID view;
    uint32_t argsOffset = 0;  // where the arguments start in the body
    std::string_view method;
    RpcTarget target = RpcTarget::All;
    NetworkPlayer sender;     // stamped by the server; a client's value is ignored
    NetworkPlayer player;     // for RpcTarget::Player
    int32_t levelPrefix = 0;
    uint8_t group = 0;
    uint8_t argCount = 0;
    NetArgView args[netcaps::kArgs];
};

struct DecodedCreate {
    NetworkViewID firstView;
    uint8_t viewCount = 0;
    std::string_view templateName;
    glm::vec3 position{};
    glm::quat rotation{1, 0, 0, 0};
    uint8_t group = 0;
    NetworkPlayer owner;
    NetworkPlayer controller;
    int32_t levelPrefix = 0;
};

struct DecodedDestroy {
    NetworkViewID view;
    int32_t levelPrefix = 0;
};

// Appends messages to a buffer the caller owns (cleared and reused, so the
// steady state allocates nothing).
class NetWriter {
public:
    explicit NetWriter(std::vector<uint8_t>& out) : buf(out) {}
    void Begin(NetMessageKind kind);  // opens a message; End closes it
    void End();
    void SetKind(NetMessageKind kind);  // of the open message

    void U8(uint8_t v) { buf.push_back(v); }
    void U32(uint32_t v);
    void Var(uint32_t v);  // one to five bytes
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void Text(std::string_view s);  // u32 length + bytes

    // Tagged arguments of a call.
    void Arg(int32_t v);
    void Arg(float v);
    void Arg(bool v);
    void Arg(std::string_view v);
    void Arg(const std::string& v) { Arg(std::string_view(v)); }
    void Arg(const char* v) { Arg(std::string_view(v)); }
    void Arg(std::span<const uint8_t> v);
    void Arg(const std::vector<uint8_t>& v) { Arg(std::span<const uint8_t>(v)); }
    void Arg(const glm::vec3& v);
    void Arg(const glm::quat& v);
    void Arg(NetworkPlayer v);
    void Arg(NetworkViewID v);
    void Arg(const std::vector<glm::vec3>& v);
    // An argument handed over type-erased; false for a type the wire lacks.
    bool Arg(const ArgRef& ref);

    // Sender, level prefix and group are left out when zero, the player
    // when it is none (-1), as every call not for one player names it.
    void CallHeader(NetworkViewID view, std::string_view method, RpcTarget target, NetworkPlayer sender,
                    NetworkPlayer player, int32_t levelPrefix, uint8_t group, uint8_t argCount);
    // The whole message of a decoded call again, naming `sender` as the one
    // who sent it; `body` is the body the call was decoded from.
    void Restamped(const DecodedCall& call, std::span<const uint8_t> body, NetworkPlayer sender);
    void Create(const DecodedCreate& c);
    void Destroy(const DecodedDestroy& d);

    std::vector<uint8_t>& buffer() { return buf; }

private:
    std::vector<uint8_t>& buf;
    size_t open = 0;
};

// Reads fields of one message body, checking each against the bytes left.
class NetReader {
public:
    explicit NetReader(std::span<const uint8_t> body) : bytes(body) {}
    bool U8(uint8_t& v);
    bool U32(uint32_t& v);
    bool I32(int32_t& v);
    bool F32(float& v);  // finite only
    bool Var(uint32_t& v);
    bool Text(std::string_view& s, uint32_t cap, const char* what);
    bool AtEnd();        // sets TrailingBytes when bytes are left
    size_t left() const { return bytes.size() - pos; }
    const DecodeFailure& failure() const { return fail; }
    bool Fail(DecodeError e, const char* what, uint64_t got = 0, uint64_t cap = 0);
    bool FailCap(NetArgType type, uint64_t got, uint64_t cap);
    // The next n bytes, or null (Truncated) when fewer are left.
    const uint8_t* Take(size_t n, const char* what);

private:
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    DecodeFailure fail;
};

// Splits a packet into its messages. Next gives false at the end or on a
// frame that lies about its length (then failure() says why).
class NetMessageSplitter {
public:
    explicit NetMessageSplitter(std::span<const uint8_t> packet) : bytes(packet) {}
    bool Next(NetMessageKind& kind, std::span<const uint8_t>& body);
    // The whole frame (length and kind included) of the last message.
    std::span<const uint8_t> lastFrame() const { return frame; }
    const DecodeFailure& failure() const { return fail; }

private:
    std::span<const uint8_t> bytes;
    std::span<const uint8_t> frame;
    size_t pos = 0;
    DecodeFailure fail;
};

// The body of one whole message frame, as the splitter handed it over.
std::span<const uint8_t> MessageBody(std::span<const uint8_t> frame);

DecodeFailure DecodeCall(std::span<const uint8_t> body, DecodedCall& out);
DecodeFailure DecodeCreate(std::span<const uint8_t> body, DecodedCreate& out);
DecodeFailure DecodeDestroy(std::span<const uint8_t> body, DecodedDestroy& out);

// The C++ type a handler takes for each wire type.
using NetBytes = std::vector<uint8_t>;
using NetVectorList = std::vector<glm::vec3>;

// Decoded arguments made ready for MethodEntry::Invoke. The pack is kept and
// reused, so strings and arrays keep their capacity and the steady state
// allocates nothing.
class NetArgPack {
public:
    // False when an argument is over the call's own caps (failure says which).
    bool Bind(const DecodedCall& call, const ArgCaps& caps, DecodeFailure& failure);
    const ArgRef* refs() const { return slots; }
    size_t count() const { return used; }
    // Puts NetworkMessageInfo right after the arguments, not counted: a
    // handler that ends with it is invoked with count() + 1.
    void SetInfo(const NetworkMessageInfo& info);
    std::string Signature() const;  // "(int, string)" for error texts

private:
    struct Slot {
        int32_t i = 0;
        float f = 0;
        bool b = false;
        std::string s;
        NetBytes bytes;
        glm::vec3 v{};
        glm::quat q{1, 0, 0, 0};
        NetworkPlayer player;
        NetworkViewID view;
        NetVectorList list;
    };
    Slot values[netcaps::kArgs];
    NetworkMessageInfo info;
    ArgRef slots[netcaps::kArgs + 1];
    size_t used = 0;
};

// "(int, string)" of type-erased arguments, for error texts.
std::string ArgSignature(const ArgRef* args, size_t count);

// Names our argument types in error texts ("network player"); once per process.
void NameNetArgTypes();

}  // namespace dravik
