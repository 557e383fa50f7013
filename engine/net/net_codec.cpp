/*
 * Turns messages into bytes and back for the peers' packets. On the way out, NetWriter opens a
 * frame, appends fields and patches the length in at the end; on the way in, NetMessageSplitter
 * cuts a packet into frames and a Decode function walks each body with a NetReader. Decoded
 * structs hold views into the packet, so the packet must outlive them; NetArgPack::Bind is the
 * step that copies a call's arguments into storage of its own. The reader's methods pass failure
 * along as false, and the reader keeps the first reason, which the Decode functions return. Write
 * and read order must agree field by field.
 */
#include "engine/net/net_codec.h"

#include "engine/core/format.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace dravik {

namespace {
// Built from single bytes, so the result does not depend on the host's byte order and p may sit at
// any alignment, as it does inside a packet. The casts come before the shifts so that a high byte
// never lands in a signed int's sign bit.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float LoadF32(const uint8_t* p) {
    // The bits go through an integer so that byte order is settled before they are copied into the
    // float; memcpy does that without breaking the aliasing rules.
    const uint32_t bits = LoadU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
glm::vec3 LoadVec3(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)}; }
// Takes a number of floats, not of bytes, and gives true for zero of them. ReadArg runs it at
// decode time, which is why Bind can load floats without testing them again.
bool AllFinite(const uint8_t* p, size_t floats) {
    for (size_t i = 0; i < floats; ++i)
        if (!std::isfinite(LoadF32(p + 4 * i))) return false;
    return true;
}

// Signed header fields as varints: small of either sign stay one byte.
uint32_t Zigzag(int32_t v) { return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31); }
// Undoes Zigzag, where 0, 1, 2, 3 stand for 0, -1, 1, -2. For u = 3 the shift gives 1, the low bit
// gives a mask of all ones, and the xor gives -2.
int32_t Unzigzag(uint32_t u) { return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1u))); }

// A call's flags byte: the target in the low bits, then which of the
// header fields that are mostly zero follow it.
constexpr uint8_t kTargetBits = 0x07;
// Each of these four bits announces one optional field. The fields follow the flags byte in the
// order of the bits: sender, player, prefix, group.
constexpr uint8_t kHasSender = 1u << 3;
constexpr uint8_t kHasPlayer = 1u << 4;
constexpr uint8_t kHasPrefix = 1u << 5;
constexpr uint8_t kHasGroup = 1u << 6;
// CallHeader leaves this bit clear, and DecodeCall refuses a call that has it set.
constexpr uint8_t kUnusedFlags = 0x80;
// What a call that is not for one player names as its player.
constexpr int32_t kNoPlayer = -1;
}  // namespace

// Returns string literals, and has to: ReadArg passes the result on as the `what` of a
// DecodeFailure, which stores only the pointer.
const char* NetArgTypeName(NetArgType type) {
    switch (type) {
        case NetArgType::Int: return "int";
        case NetArgType::Float: return "float";
        case NetArgType::Bool: return "bool";
        case NetArgType::String: return "string";
        case NetArgType::Bytes: return "byte array";
        case NetArgType::Vector: return "vector";
        case NetArgType::Quaternion: return "quaternion";
        case NetArgType::Player: return "network player";
        case NetArgType::ViewId: return "view id";
        case NetArgType::VectorList: return "vector list";
    }
    return "unknown";
}

std::string DecodeFailure::Describe() const {
    switch (error) {
        case DecodeError::None: return "no error";
        case DecodeError::Truncated: return Format("{} runs past the end", what);
        case DecodeError::UnknownKind: return Format("unknown message kind {}", got);
        case DecodeError::UnknownTag: return Format("unknown {} {}", what, got);
        case DecodeError::OverCap:
            // The text itself selects this branch: FailCap and NetArgPack::Bind both write exactly
            // "argument", and only then does `type` mean something. An "argument count" takes the
            // general line below, as in "argument count of 20 over cap 16".
            if (std::string_view(what) == "argument") {
                const char* unit = type == NetArgType::VectorList ? "entries" : "bytes";
                return Format("{} of {} {} over cap {}", NetArgTypeName(type), got, unit, cap);
            }
            return Format("{} of {} over cap {}", what, got, cap);
        case DecodeError::Overlong: return Format("{} is encoded past 32 bits", what);
        case DecodeError::NonFinite: return Format("{} is not a finite number", what);
        case DecodeError::BadBool: return Format("bool of value {}", got);
        case DecodeError::TrailingBytes: return Format("{} bytes after the last field", got);
    }
    return "unknown error";
}

// ---- writer ----

void NetWriter::Begin(NetMessageKind kind) {
    // Messages already in the buffer stay as they are, since the new one starts at its end. There
    // is a single `open`, so one message must be ended before the next begins.
    open = buf.size();
    U8(0);  // the length's first byte; End makes room for the rest
    U8(static_cast<uint8_t>(kind));
}

void NetWriter::End() {
    // The length counts the kind byte and the body but not itself. A body of 200 bytes gives 201,
    // written as C9 01. That needs one byte more than Begin reserved, so the insert shifts kind
    // and body up by one before the length is copied in. Messages with a length under 128 fit the
    // reserved byte and nothing moves.
    uint32_t length = static_cast<uint32_t>(buf.size() - open - 1);
    uint8_t bytes[5];
    size_t n = 0;
    for (; length >= 0x80; length >>= 7) bytes[n++] = static_cast<uint8_t>(length | 0x80);
    bytes[n++] = static_cast<uint8_t>(length);
    if (n > 1) buf.insert(buf.begin() + static_cast<std::ptrdiff_t>(open + 1), n - 1, uint8_t(0));
    std::memcpy(buf.data() + open, bytes, n);
}

// Must be called between Begin and End: once End has widened the length, the byte at open + 1
// belongs to the length and no longer to the kind.
void NetWriter::SetKind(NetMessageKind kind) { buf[open + 1] = static_cast<uint8_t>(kind); }

// Seven bits a byte, low ones first, with the top bit set while more follow: 300 becomes AC 02.
// The cast to uint8_t drops the bits that later rounds write.
void NetWriter::Var(uint32_t v) {
    for (; v >= 0x80; v >>= 7) buf.push_back(static_cast<uint8_t>(v | 0x80));
    buf.push_back(static_cast<uint8_t>(v));
}

void NetWriter::U32(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    buf.insert(buf.end(), b, b + 4);
}

void NetWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

// The length is a fixed four bytes here, unlike that of a string argument, which is a varint.
// NetReader::Text is the matching reader, and it applies a cap that this side does not check.
void NetWriter::Text(std::string_view s) {
    U32(static_cast<uint32_t>(s.size()));
    buf.insert(buf.end(), s.begin(), s.end());
}

// Every argument starts with its tag byte, from which ReadArg works out how many bytes follow.
void NetWriter::Arg(int32_t v) { U8(uint8_t(NetArgType::Int)), I32(v); }
void NetWriter::Arg(float v) { U8(uint8_t(NetArgType::Float)), F32(v); }
void NetWriter::Arg(bool v) { U8(uint8_t(NetArgType::Bool)), U8(v ? 1 : 0); }
void NetWriter::Arg(std::string_view v) {
    U8(uint8_t(NetArgType::String));
    Var(static_cast<uint32_t>(v.size()));
    buf.insert(buf.end(), v.begin(), v.end());
}
void NetWriter::Arg(std::span<const uint8_t> v) {
    U8(uint8_t(NetArgType::Bytes));
    Var(static_cast<uint32_t>(v.size()));
    buf.insert(buf.end(), v.begin(), v.end());
}
void NetWriter::Arg(const glm::vec3& v) {
    U8(uint8_t(NetArgType::Vector));
    F32(v.x), F32(v.y), F32(v.z);
}
// The wire order is x, y, z, w. Bind depends on it when it takes w from offset 12.
void NetWriter::Arg(const glm::quat& q) {
    U8(uint8_t(NetArgType::Quaternion));
    F32(q.x), F32(q.y), F32(q.z), F32(q.w);
}
void NetWriter::Arg(NetworkPlayer v) { U8(uint8_t(NetArgType::Player)), I32(v.id); }
void NetWriter::Arg(NetworkViewID v) { U8(uint8_t(NetArgType::ViewId)), U32(v.id); }
// The count is in entries, not bytes; ReadArg multiplies it by 12 to get the size.
void NetWriter::Arg(const std::vector<glm::vec3>& list) {
    U8(uint8_t(NetArgType::VectorList));
    Var(static_cast<uint32_t>(list.size()));
    for (const auto& v : list) F32(v.x), F32(v.y), F32(v.z);
}

// Matches the exact type, with no conversions, so a type missing from this chain gives false. In
// that case nothing has been appended for the argument.
bool NetWriter::Arg(const ArgRef& ref) {
    const std::type_info& t = *ref.type;
    if (t == typeid(int32_t)) Arg(*static_cast<const int32_t*>(ref.value));
    else if (t == typeid(float)) Arg(*static_cast<const float*>(ref.value));
    else if (t == typeid(bool)) Arg(*static_cast<const bool*>(ref.value));
    else if (t == typeid(std::string)) Arg(*static_cast<const std::string*>(ref.value));
    else if (t == typeid(NetBytes)) Arg(*static_cast<const NetBytes*>(ref.value));
    else if (t == typeid(glm::vec3)) Arg(*static_cast<const glm::vec3*>(ref.value));
    else if (t == typeid(glm::quat)) Arg(*static_cast<const glm::quat*>(ref.value));
    else if (t == typeid(NetworkPlayer)) Arg(*static_cast<const NetworkPlayer*>(ref.value));
    else if (t == typeid(NetworkViewID)) Arg(*static_cast<const NetworkViewID*>(ref.value));
    else if (t == typeid(NetVectorList)) Arg(*static_cast<const NetVectorList*>(ref.value));
    else return false;
    return true;
}

// DecodeCall reads these fields back in this same order. The name's length takes one byte and the
// reader refuses names over kMethodName, so callers must keep within that cap. The caller then
// appends exactly argCount arguments. A call to view 5 of a four-letter method, with no optional
// field, has a header of 8 bytes: view, length, four letters, flags, count.
void NetWriter::CallHeader(NetworkViewID view, std::string_view method, RpcTarget target, NetworkPlayer sender,
                           NetworkPlayer player, int32_t levelPrefix, uint8_t group, uint8_t argCount) {
    Var(view.id);
    U8(static_cast<uint8_t>(method.size()));
    buf.insert(buf.end(), method.begin(), method.end());
    uint8_t flags = static_cast<uint8_t>(target) & kTargetBits;
    if (sender.id != 0) flags |= kHasSender;
    if (player.id != kNoPlayer) flags |= kHasPlayer;
    if (levelPrefix != 0) flags |= kHasPrefix;
    if (group != 0) flags |= kHasGroup;
    U8(flags);
    // These conditions must stay the same as those that set the flags above; a field written
    // without its flag would shift everything the reader takes after it.
    if (sender.id != 0) Var(Zigzag(sender.id));
    if (player.id != kNoPlayer) Var(Zigzag(player.id));
    if (levelPrefix != 0) Var(Zigzag(levelPrefix));
    if (group != 0) U8(group);
    U8(argCount);
}

// The header is built anew, because a different sender can add or remove a field and change the
// length. The arguments are copied as raw bytes from argsOffset on, without decoding them. `body`
// must not lie in this writer's own buffer, since growing the buffer could move the bytes that
// `body` and call.method point to.
void NetWriter::Restamped(const DecodedCall& call, std::span<const uint8_t> body, NetworkPlayer sender) {
    Begin(NetMessageKind::Call);
    CallHeader(call.view, call.method, call.target, sender, call.player, call.levelPrefix, call.group, call.argCount);
    const std::span<const uint8_t> args = body.subspan(call.argsOffset);
    buf.insert(buf.end(), args.begin(), args.end());
    End();
}

// Numbers here have fixed widths, unlike those in a call header, and DecodeCreate reads them in
// the same order. A group above 31 would be written but refused on reading.
void NetWriter::Create(const DecodedCreate& c) {
    Begin(NetMessageKind::Create);
    U32(c.firstView.id);
    U8(c.viewCount);
    Text(c.templateName);
    F32(c.position.x), F32(c.position.y), F32(c.position.z);
    F32(c.rotation.x), F32(c.rotation.y), F32(c.rotation.z), F32(c.rotation.w);
    U8(c.group);
    I32(c.owner.id);
    I32(c.controller.id);
    I32(c.levelPrefix);
    End();
}

// The body is 8 bytes, so the length is 9 and the whole frame takes 10.
void NetWriter::Destroy(const DecodedDestroy& d) {
    Begin(NetMessageKind::Destroy);
    U32(d.view.id);
    I32(d.levelPrefix);
    End();
}

// ---- reader ----

const uint8_t* NetReader::Take(size_t n, const char* what) {
    // Comparing with what is left, instead of adding n to pos, cannot overflow for a huge n. A
    // failed take leaves pos where it was; taking zero bytes succeeds even at the end.
    if (n > left()) {
        Fail(DecodeError::Truncated, what);
        return nullptr;
    }
    const uint8_t* p = bytes.data() + pos;
    pos += n;
    return p;
}

// Only the first failure is kept, so a later one cannot hide the cause. The return value is always
// false, which lets callers fail and return in one expression. `what` is stored as a pointer and
// must outlive the failure; a literal does.
bool NetReader::Fail(DecodeError e, const char* what, uint64_t got, uint64_t cap) {
    if (!fail) fail = DecodeFailure{e, NetArgType::Int, what, got, cap};
    return false;
}

bool NetReader::FailCap(NetArgType type, uint64_t got, uint64_t cap) {
    if (!fail) fail = DecodeFailure{DecodeError::OverCap, type, "argument", got, cap};
    return false;
}

bool NetReader::U8(uint8_t& v) {
    const uint8_t* p = Take(1, "field");
    // The comma expression makes the result true whatever value was read; without it a byte of 0
    // would look like a failure. On failure v is left untouched.
    return p && ((v = *p), true);
}
bool NetReader::U32(uint32_t& v) {
    const uint8_t* p = Take(4, "field");
    return p && ((v = LoadU32(p)), true);
}
bool NetReader::I32(int32_t& v) {
    uint32_t u;
    return U32(u) && ((v = static_cast<int32_t>(u)), true);
}
// Each byte adds seven bits above the earlier ones: AC 02 gives 0x2C + (2 << 7) = 300. v is set
// only on success.
bool NetReader::Var(uint32_t& v) {
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const uint8_t* p = Take(1, "field");
        if (!p) return false;
        value |= static_cast<uint32_t>(*p & 0x7f) << (7 * i);
        if (!(*p & 0x80)) {
            // The fifth byte holds the top four bits only.
            if (i == 4 && *p > 0x0f) return Fail(DecodeError::Overlong, "number");
            v = value;
            return true;
        }
    }
    // Reached when the fifth byte still announces another one.
    return Fail(DecodeError::Overlong, "number");
}

bool NetReader::F32(float& v) {
    const uint8_t* p = Take(4, "field");
    if (!p) return false;
    v = LoadF32(p);
    // v already holds the bad value when this fails, so callers have to go by the result.
    return std::isfinite(v) || Fail(DecodeError::NonFinite, "float");
}

bool NetReader::Text(std::string_view& s, uint32_t cap, const char* what) {
    uint32_t n;
    if (!U32(n)) return false;
    // Tested before the bytes are taken, so an oversized length is reported as over its cap even
    // when the packet is also too short. The resulting text is a view into the body.
    if (n > cap) return Fail(DecodeError::OverCap, what, n, cap);
    const uint8_t* p = Take(n, what);
    return p && ((s = std::string_view(reinterpret_cast<const char*>(p), n)), true);
}

bool NetReader::AtEnd() { return left() == 0 || Fail(DecodeError::TrailingBytes, "body", left()); }

bool NetMessageSplitter::Next(NetMessageKind& kind, std::span<const uint8_t>& body) {
    // A clean end leaves `fail` unset, which is how a caller tells it from a broken frame. After a
    // failure pos has not moved, so calling again meets the same frame.
    if (pos >= bytes.size()) return false;
    NetReader r(bytes.subspan(pos));
    uint32_t length = 0;
    uint8_t k = 0;
    if (!r.Var(length)) return (fail = r.failure()), false;
    const size_t head = bytes.size() - pos - r.left();  // the length's own bytes
    // A length of 0 has no room for the kind byte, and length - 1 below would wrap around.
    if (length == 0 || length > netcaps::kMessage) {
        fail = DecodeFailure{DecodeError::OverCap, NetArgType::Int, "message", length, netcaps::kMessage};
        return false;
    }
    if (length > r.left()) {
        fail = DecodeFailure{DecodeError::Truncated, NetArgType::Int, "message"};
        return false;
    }
    // Cannot fail: the checks above leave at least one byte to read.
    r.U8(k);
    // The valid kinds form two ranges, 1 to 8 and 32 to 37. A kind added after ReplayDone or
    // MasterListPart is refused until the bound here is moved.
    const bool known = (k >= uint8_t(NetMessageKind::Hello) && k <= uint8_t(NetMessageKind::ReplayDone)) ||
                       (k >= uint8_t(NetMessageKind::MasterRegister) && k <= uint8_t(NetMessageKind::MasterListPart));
    if (!known) {
        fail = DecodeFailure{DecodeError::UnknownKind, NetArgType::Int, "kind", k};
        return false;
    }
    kind = static_cast<NetMessageKind>(k);
    // With a 200-byte body, length is 201 and head is 2: the frame spans 203 bytes and the body
    // starts at its offset 3.
    frame = bytes.subspan(pos, head + length);
    body = bytes.subspan(pos + head + 1, length - 1);
    pos += head + length;
    return true;
}

// Gives an empty span for a malformed frame as well as for a message without a body, so the result
// does not tell the two apart. If more messages follow the first, they are ignored.
std::span<const uint8_t> MessageBody(std::span<const uint8_t> frame) {
    NetMessageSplitter split(frame);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    return split.Next(kind, body) ? body : std::span<const uint8_t>();
}

namespace {
// One tagged argument; sizes are checked before any read.
bool ReadArg(NetReader& r, NetArgView& arg) {
    uint8_t tag;
    if (!r.U8(tag)) return false;
    // Checked before the cast, so the switch below sees only declared types.
    if (tag < uint8_t(NetArgType::Int) || tag > uint8_t(NetArgType::VectorList))
        return r.Fail(DecodeError::UnknownTag, "argument tag", tag);
    arg.type = static_cast<NetArgType>(tag);
    arg.count = 0;
    // Four bytes is the size of Int, Float, Player and ViewId; the other types replace it.
    size_t size = 4, floats = 0;
    switch (arg.type) {
        case NetArgType::Float: floats = 1; break;
        case NetArgType::Bool: size = 1; break;
        case NetArgType::Vector: size = 12, floats = 3; break;
        case NetArgType::Quaternion: size = 16, floats = 4; break;
        case NetArgType::String:
        case NetArgType::Bytes:
        case NetArgType::VectorList: {
            uint32_t n;
            if (!r.Var(n)) return false;
            const bool list = arg.type == NetArgType::VectorList;
            const uint32_t cap = arg.type == NetArgType::String ? netcaps::kString
                                 : list                         ? netcaps::kVectors
                                                                : netcaps::kBytes;
            // Capping n first keeps the size small: at most 1024 entries of 12 bytes, or 12288
            // bytes, for a vector list.
            if (n > cap) return r.FailCap(arg.type, n, cap);
            arg.count = n;
            size = list ? size_t(n) * 12 : n;
            floats = list ? size_t(n) * 3 : 0;
            break;
        }
        default: break;
    }
    arg.data = r.Take(size, NetArgTypeName(arg.type));
    if (!arg.data) return false;
    // `floats` stays 0 for types without floats and for an empty list, which need no scan.
    if (floats && !AllFinite(arg.data, floats)) return r.Fail(DecodeError::NonFinite, NetArgTypeName(arg.type));
    if (arg.type == NetArgType::Bool && *arg.data > 1) return r.Fail(DecodeError::BadBool, "bool", *arg.data);
    return true;
}
}  // namespace

// Fills `out` as it goes, so after a failure it may be half written and must not be used. The
// method name and the argument views point into `body`. Entries of `args` from argCount on are not
// touched.
DecodeFailure DecodeCall(std::span<const uint8_t> body, DecodedCall& out) {
    NetReader r(body);
    uint8_t nameLength, flags, argc;
    if (!r.Var(out.view.id) || !r.U8(nameLength)) return r.failure();
    if (nameLength > netcaps::kMethodName) {
        r.Fail(DecodeError::OverCap, "method name", nameLength, netcaps::kMethodName);
        return r.failure();
    }
    const uint8_t* name = r.Take(nameLength, "method name");
    if (!name || !r.U8(flags)) return r.failure();
    // A field left out is zero, the player none.
    uint32_t sender = 0, player = Zigzag(kNoPlayer), prefix = 0;
    uint8_t group = 0;
    // The reads run left to right and stop at the first failure, so the order of the conditions is
    // the order on the wire.
    if (((flags & kHasSender) && !r.Var(sender)) || ((flags & kHasPlayer) && !r.Var(player)) ||
        ((flags & kHasPrefix) && !r.Var(prefix)) || ((flags & kHasGroup) && !r.U8(group)) || !r.U8(argc))
        return r.failure();
    out.method = std::string_view(reinterpret_cast<const char*>(name), nameLength);
    out.sender.id = Unzigzag(sender);
    // Without its flag, `player` is still 1, which unzigzags to -1, the value for no player.
    out.player.id = Unzigzag(player);
    out.levelPrefix = Unzigzag(prefix);
    const uint8_t target = flags & kTargetBits;
    // These checks come before the casts and before the argument loop: argc must be within kArgs
    // or the loop would write past out.args.
    if (flags & kUnusedFlags) r.Fail(DecodeError::UnknownTag, "call flags", flags);
    else if (target > uint8_t(RpcTarget::Player)) r.Fail(DecodeError::UnknownTag, "target", target);
    else if (group > 31) r.Fail(DecodeError::UnknownTag, "group", group);
    else if (argc > netcaps::kArgs) r.Fail(DecodeError::OverCap, "argument count", argc, netcaps::kArgs);
    if (r.failure()) return r.failure();
    out.target = static_cast<RpcTarget>(target);
    out.group = group;
    out.argCount = argc;
    // Everything up to the argument count has been read by now, so this is the offset of the first
    // tag, where Restamped starts copying.
    out.argsOffset = static_cast<uint32_t>(body.size() - r.left());
    for (uint8_t i = 0; i < argc; ++i)
        if (!ReadArg(r, out.args[i])) return r.failure();
    r.AtEnd();
    return r.failure();
}

DecodeFailure DecodeCreate(std::span<const uint8_t> body, DecodedCreate& out) {
    NetReader r(body);
    glm::vec3& p = out.position;
    glm::quat& q = out.rotation;
    // The chain follows the order of NetWriter::Create and stops at the first field that fails.
    if (r.U32(out.firstView.id) && r.U8(out.viewCount) && r.Text(out.templateName, netcaps::kShortText, "template name") &&
        r.F32(p.x) && r.F32(p.y) && r.F32(p.z) && r.F32(q.x) && r.F32(q.y) && r.F32(q.z) && r.F32(q.w) &&
        r.U8(out.group) && r.I32(out.owner.id) && r.I32(out.controller.id) && r.I32(out.levelPrefix)) {
        // Groups run from 0 to 31, the same limit as in DecodeCall.
        if (out.group > 31) r.Fail(DecodeError::UnknownTag, "group", out.group);
        else r.AtEnd();
    }
    return r.failure();
}

DecodeFailure DecodeDestroy(std::span<const uint8_t> body, DecodedDestroy& out) {
    NetReader r(body);
    // Accepts a body of exactly 8 bytes; fewer are Truncated, more are TrailingBytes.
    if (r.U32(out.view.id) && r.I32(out.levelPrefix)) r.AtEnd();
    return r.failure();
}

// ---- argument pack ----

bool NetArgPack::Bind(const DecodedCall& call, const ArgCaps& caps, DecodeFailure& failure) {
    // Grows by one for each accepted argument, so after a refusal count() covers only those before
    // the refused one. The loop relies on DecodeCall having held argCount to kArgs.
    used = 0;
    for (uint8_t i = 0; i < call.argCount; ++i) {
        const NetArgView& a = call.args[i];
        Slot& s = values[i];
        // These are the caps of the single call, applied on top of those ReadArg has already
        // enforced. Fixed-size types have a count of 0 and pass.
        const uint32_t cap = a.type == NetArgType::String ? caps.maxString
                             : a.type == NetArgType::Bytes ? caps.maxBytes
                             : a.type == NetArgType::VectorList ? caps.maxVectors
                                                                : UINT32_MAX;
        if (a.count > cap) {
            failure = DecodeFailure{DecodeError::OverCap, a.type, "argument", a.count, cap};
            return false;
        }
        // The reference leads into this pack's own slot, not into the packet, so it holds only
        // until the next Bind reuses the slot.
        ArgRef& ref = slots[used++];
        switch (a.type) {
            case NetArgType::Int: s.i = static_cast<int32_t>(LoadU32(a.data)), ref = ArgRef::Of(s.i); break;
            case NetArgType::Float: s.f = LoadF32(a.data), ref = ArgRef::Of(s.f); break;
            case NetArgType::Bool: s.b = *a.data == 1, ref = ArgRef::Of(s.b); break;
            case NetArgType::String:
                s.s.assign(reinterpret_cast<const char*>(a.data), a.count), ref = ArgRef::Of(s.s);
                break;
            case NetArgType::Bytes: s.bytes.assign(a.data, a.data + a.count), ref = ArgRef::Of(s.bytes); break;
            case NetArgType::Vector: s.v = LoadVec3(a.data), ref = ArgRef::Of(s.v); break;
            case NetArgType::Quaternion:
                // The glm constructor takes w first while the wire has it last, hence offset 12
                // before 0, 4 and 8.
                s.q = glm::quat(LoadF32(a.data + 12), LoadF32(a.data), LoadF32(a.data + 4), LoadF32(a.data + 8));
                ref = ArgRef::Of(s.q);
                break;
            case NetArgType::Player: s.player.id = static_cast<int32_t>(LoadU32(a.data)), ref = ArgRef::Of(s.player); break;
            case NetArgType::ViewId: s.view.id = LoadU32(a.data), ref = ArgRef::Of(s.view); break;
            case NetArgType::VectorList:
                s.list.resize(a.count);
                for (uint32_t k = 0; k < a.count; ++k) s.list[k] = LoadVec3(a.data + 12 * k);
                ref = ArgRef::Of(s.list);
                break;
        }
    }
    return true;
}

// Must follow Bind, which decides `used` and fills the slots from the start. The message is copied
// into a member first, because the slot refers to it. With 16 arguments it lands in slots[16], the
// extra element the array has for this.
void NetArgPack::SetInfo(const NetworkMessageInfo& message) {
    info = message;
    slots[used] = ArgRef::Of(info);
}

std::string NetArgPack::Signature() const { return ArgSignature(slots, used); }

// Gives "()" when there are no arguments.
std::string ArgSignature(const ArgRef* args, size_t count) {
    std::string out = "(";
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += MethodEntry::TypeName(*args[i].type);
    }
    return out + ")";
}

// call_once makes this harmless to call repeatedly and from several threads. The names of the five
// wire types are worded as in NetArgTypeName, so both kinds of error text agree.
void NameNetArgTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        MethodEntry::NameType(typeid(NetBytes), "byte array");
        MethodEntry::NameType(typeid(glm::quat), "quaternion");
        MethodEntry::NameType(typeid(NetworkPlayer), "network player");
        MethodEntry::NameType(typeid(NetworkViewID), "view id");
        MethodEntry::NameType(typeid(NetVectorList), "vector list");
        MethodEntry::NameType(typeid(NetworkMessageInfo), "message info");
    });
}

}  // namespace dravik
