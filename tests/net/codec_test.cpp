// tests/net/codec_test.cpp
//
// The wire form: every argument type survives a round trip, every lie a peer
// can tell (lengths, tags, caps, numbers) is refused with its reason, and a
// long seeded fuzz over real messages never crashes or reads past the end.
#include "engine/net/master_protocol.h"
#include "engine/net/net_codec.h"
#include "engine/net/net_session.h"

#include "tests/testing/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace dravik {
namespace {

// One encoded call with the given argument writer; returns the whole frame.
template <typename Fn>
std::vector<uint8_t> EncodeCall(std::string_view method, Fn&& writeArgs, uint8_t argc) {
    // The header values (view 7, sender 3, prefix 2, group 5) are fixed here, and
    // EveryArgumentTypeRoundTrips checks them one by one, so a change here must be made there too.
    // `argc` goes into the header before any argument is written; the caller has to count its own
    // Arg calls, since nothing here compares the two.
    std::vector<uint8_t> out;
    NetWriter w(out);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(NetworkViewID(7), method, RpcTarget::OthersBuffered, NetworkPlayer(3), NetworkPlayer(0), 2, 5, argc);
    writeArgs(w);
    w.End();
    return out;
}

// Splits a one-message packet and decodes the call in it.
DecodeFailure DecodeOnly(const std::vector<uint8_t>& packet, DecodedCall& call) {
    // Looks at the first message only. A frame the splitter refuses comes back as the splitter's
    // own failure, so a case can expect a framing error or a call error through the same helper. A
    // DecodeFailure tests true when something went wrong, which is why callers wanting success
    // write ASSERT_FALSE.
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    if (!split.Next(kind, body)) return split.failure();
    EXPECT_EQ(kind, NetMessageKind::Call);
    return DecodeCall(body, call);
}

// ArgRef carries an untyped pointer beside its type_info, and a static_cast from it cannot check
// anything. The typeid comparison is what ties the two together, and it wants the exact type, not
// a convertible one.
template <typename T>
const T& As(const ArgRef& ref) {
    EXPECT_EQ(*ref.type, typeid(T));
    return *static_cast<const T*>(ref.value);
}

TEST(NetCodec, EveryArgumentTypeRoundTrips) {
    // 8192 bytes need a length of more than one byte and stay far below the byte array cap. The
    // step of 31 is odd, so the pattern (7, 38, 69, ...) runs through all 256 byte values before
    // repeating, and a shifted or swapped stretch shows up in the comparison.
    NetBytes chunk(8 * 1024);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 31 + 7);
    const NetVectorList directions = {{1, 0, 0}, {0, -1.5f, 2}};
    const glm::quat turn = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    const auto packet = EncodeCall(
        "doDamage",
        [&](NetWriter& w) {
            // The explicit types matter: the argument's C++ type decides what is written, and
            // As<T> later asks for that same type. Strings, byte arrays and vector lists each
            // appear once filled and once empty, so a length of zero is covered for all three.
            w.Arg(int32_t(-123456));
            w.Arg(3.25f);
            w.Arg(true);
            w.Arg(std::string("héllo wörld"));
            w.Arg(std::string());
            w.Arg(chunk);
            w.Arg(NetBytes{});
            w.Arg(glm::vec3(1, 2, 3));
            w.Arg(turn);
            w.Arg(NetworkPlayer(9));
            w.Arg(NetworkViewID(4242));
            w.Arg(directions);
            w.Arg(NetVectorList{});
        },
        13);
    DecodedCall call;
    // The second DecodeOnly runs only if the assertion fails, to put the reason in the message.
    ASSERT_FALSE(DecodeOnly(packet, call)) << DecodeOnly(packet, call).Describe();
    EXPECT_EQ(call.view, NetworkViewID(7));
    EXPECT_EQ(call.method, "doDamage");
    EXPECT_EQ(call.target, RpcTarget::OthersBuffered);
    EXPECT_EQ(call.sender, NetworkPlayer(3));
    EXPECT_EQ(call.levelPrefix, 2);
    EXPECT_EQ(call.group, 5);

    NetArgPack pack;
    DecodeFailure failure;
    // Decoding the call and binding its arguments are separate steps: DecodeCall reads the header
    // and checks the arguments, Bind turns them into typed values under the caps it is given. The
    // 13 arguments here stay under the cap of 16.
    ASSERT_TRUE(pack.Bind(call, ArgCaps{}, failure));
    ASSERT_EQ(pack.count(), 13u);
    const ArgRef* a = pack.refs();
    EXPECT_EQ(As<int32_t>(a[0]), -123456);
    EXPECT_EQ(As<float>(a[1]), 3.25f);
    EXPECT_EQ(As<bool>(a[2]), true);
    EXPECT_EQ(As<std::string>(a[3]), "héllo wörld");
    EXPECT_EQ(As<std::string>(a[4]), "");
    EXPECT_EQ(As<NetBytes>(a[5]), chunk);
    EXPECT_TRUE(As<NetBytes>(a[6]).empty());
    EXPECT_EQ(As<glm::vec3>(a[7]), glm::vec3(1, 2, 3));
    // Floats are compared exactly, here and above: the wire has to return the same values, not
    // near ones.
    EXPECT_EQ(As<glm::quat>(a[8]), turn);
    EXPECT_EQ(As<NetworkPlayer>(a[9]), NetworkPlayer(9));
    EXPECT_EQ(As<NetworkViewID>(a[10]), NetworkViewID(4242));
    EXPECT_EQ(As<NetVectorList>(a[11]), directions);
    EXPECT_TRUE(As<NetVectorList>(a[12]).empty());
}

// Header fields are varints, left out when zero: every value a field can
// hold comes back, at either end of its range, and a relayed copy names its
// new sender with the arguments untouched.
TEST(NetCodec, HeaderFieldsRoundTripAtTheEndsOfTheirRangeAndARestampKeepsTheRest) {
    struct Case {
        uint32_t view;
        int32_t sender, player, prefix;
        uint8_t group;
    };
    // The first row is all zeros, so every optional field is left out of the header. The later
    // rows mix the largest view, negative players and the smallest prefix, which a varint that
    // lost the sign or the top bit would not bring back.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {1u << 20, 0, -1, 0, 0},  // no player: a call for everyone
        {0xffffffffu, -1, kMaxPlayerId, std::numeric_limits<int32_t>::min(), 31},
        {0x80000000u, std::numeric_limits<int32_t>::max(), -7, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        std::vector<uint8_t> packet;
        NetWriter w(packet);
        w.Begin(NetMessageKind::Call);
        w.CallHeader(NetworkViewID(c.view), "Move", RpcTarget::Player, NetworkPlayer(c.sender), NetworkPlayer(c.player),
                     c.prefix, c.group, 2);
        // 300 is written as 0xAC 0x02: the low seven bits (44) with the continuation bit set, then
        // 300 >> 7 = 2.
        w.Arg(std::string(300, 'x'));  // a length of two bytes
        w.Arg(int32_t(-5));
        w.End();
        DecodedCall call;
        ASSERT_FALSE(DecodeOnly(packet, call)) << DecodeOnly(packet, call).Describe();
        EXPECT_EQ(call.view, NetworkViewID(c.view));
        EXPECT_EQ(call.method, "Move");
        EXPECT_EQ(call.target, RpcTarget::Player);
        EXPECT_EQ(call.sender, NetworkPlayer(c.sender));
        EXPECT_EQ(call.player, NetworkPlayer(c.player));
        EXPECT_EQ(call.levelPrefix, c.prefix);
        EXPECT_EQ(call.group, c.group);

        std::vector<uint8_t> relayed;
        // The new sender must differ from the old one or the check would prove nothing, hence the
        // switch to 6 should a case ever use 5. In the first two rows the old sender is 0 and was
        // left out, so the copy's header gains a field and the arguments move; binding them again
        // below shows they came through intact.
        NetWriter(relayed).Restamped(call, MessageBody(packet), NetworkPlayer(c.sender == 5 ? 6 : 5));
        DecodedCall again;
        ASSERT_FALSE(DecodeOnly(relayed, again));
        EXPECT_EQ(again.sender, NetworkPlayer(c.sender == 5 ? 6 : 5));
        EXPECT_EQ(again.view, call.view);
        EXPECT_EQ(again.player, call.player);
        EXPECT_EQ(again.levelPrefix, call.levelPrefix);
        EXPECT_EQ(again.group, call.group);
        NetArgPack pack;
        DecodeFailure failure;
        ASSERT_TRUE(pack.Bind(again, ArgCaps{}, failure));
        EXPECT_EQ(As<std::string>(pack.refs()[0]), std::string(300, 'x'));
        EXPECT_EQ(As<int32_t>(pack.refs()[1]), -5);
    }
}

// Writes the call header by hand up to the arguments, so a case can lie.
std::vector<uint8_t> RawCall(std::string_view method, uint8_t argc, const std::vector<uint8_t>& args) {
    // The raw bytes go straight into the buffer behind the writer, before End closes the frame.
    // The frame length therefore covers them and is honest, so whatever is refused is refused for
    // the arguments, their declared count or the method name.
    std::vector<uint8_t> out;
    NetWriter w(out);
    w.Begin(NetMessageKind::Call);
    w.CallHeader(NetworkViewID(1), method, RpcTarget::All, NetworkPlayer(0), NetworkPlayer(0), 0, 0, argc);
    out.insert(out.end(), args.begin(), args.end());
    w.End();
    return out;
}

// Low byte first, whatever the byte order of the machine: 1 becomes 01 00 00 00.
std::vector<uint8_t> Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A length as the wire writes it: seven bits a byte, low first.
std::vector<uint8_t> Var(uint32_t v) {
    // The cast to a byte drops all but the low eight bits, and the 0x80 marks that more follow.
    // 70000 becomes F0 A2 04: 112 + 34 * 128 + 4 * 16384. Zero skips the loop and still gives one
    // byte.
    std::vector<uint8_t> out;
    for (; v >= 0x80; v >>= 7) out.push_back(uint8_t(v | 0x80));
    out.push_back(uint8_t(v));
    return out;
}
// Takes a braced list, so a case can mix literal bytes with the results of Var and FloatBytes.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies the bits instead of converting the value, so NaN and infinity reach the packet as they
// are; 1.0f gives 00 00 80 3F.
std::vector<uint8_t> FloatBytes(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return Le32(bits);
}

TEST(NetCodec, LiesAreRefusedWithTheirReason) {
    const uint8_t S = uint8_t(NetArgType::String), B = uint8_t(NetArgType::Bytes), L = uint8_t(NetArgType::VectorList);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // `error` is compared in every case; `text`, where given, must match the whole of Describe(),
    // numbers included.
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        DecodeError error;
        std::string text;  // empty: not checked
    };
    // Seventeen well-formed bools, 34 bytes in all, so the count is the one thing wrong with that
    // call.
    std::vector<uint8_t> many;
    for (int i = 0; i < 17; ++i) many.insert(many.end(), {uint8_t(NetArgType::Bool), 0});
    // The over-cap lengths come with no payload, so the cap must be tested before the bytes left,
    // or the answer would be Truncated. In the overlong case four bytes carry 28 bits and the
    // fifth has room for four more; 0x1f sets a fifth bit, the 33rd. Six bytes are refused even
    // though they spell zero. The cases starting with Var(5) build the frame by hand: the length
    // counts the kind byte and the four after it, and the byte 0x80, 6 or 0x40 holds the call
    // flags and the target together.
    const Case cases[] = {
        {"string over cap", RawCall("X", 1, Cat({{S}, Var(70000)})), DecodeError::OverCap,
         "string of 70000 bytes over cap 32768"},
        {"byte array over cap", RawCall("X", 1, Cat({{B}, Var(256 * 1024 + 1)})), DecodeError::OverCap,
         "byte array of 262145 bytes over cap 262144"},
        {"vector list over cap", RawCall("X", 1, Cat({{L}, Var(1025)})), DecodeError::OverCap,
         "vector list of 1025 entries over cap 1024"},
        {"string longer than the packet", RawCall("X", 1, Cat({{S}, Var(10), {'a', 'b'}})), DecodeError::Truncated, ""},
        {"vector list longer than the packet", RawCall("X", 1, Cat({{L}, Var(2), FloatBytes(1)})),
         DecodeError::Truncated, ""},
        {"length past 32 bits", RawCall("X", 1, {S, 0xff, 0xff, 0xff, 0xff, 0x1f}), DecodeError::Overlong,
         "number is encoded past 32 bits"},
        {"length of six bytes", RawCall("X", 1, {S, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}), DecodeError::Overlong, ""},
        {"length cut off mid-number", RawCall("X", 1, {S, 0x80}), DecodeError::Truncated, ""},
        {"unused call flag", Cat({Var(5), {uint8_t(NetMessageKind::Call), 1, 0, 0x80, 0}}), DecodeError::UnknownTag,
         "unknown call flags 128"},
        {"target past the last", Cat({Var(5), {uint8_t(NetMessageKind::Call), 1, 0, 6, 0}}), DecodeError::UnknownTag,
         "unknown target 6"},
        {"group flagged but missing", Cat({Var(5), {uint8_t(NetMessageKind::Call), 1, 0, 0x40, 0}}),
         DecodeError::Truncated, ""},
        {"seventeen arguments", RawCall("X", 17, many), DecodeError::OverCap, "argument count of 17 over cap 16"},
        {"fewer arguments than declared", RawCall("X", 2, {uint8_t(NetArgType::Bool), 1}), DecodeError::Truncated, ""},
        {"bytes after the last argument", RawCall("X", 1, {uint8_t(NetArgType::Bool), 1, 0}),
         DecodeError::TrailingBytes, ""},
        {"unknown tag", RawCall("X", 1, {99, 0, 0, 0, 0}), DecodeError::UnknownTag, "unknown argument tag 99"},
        {"tag zero", RawCall("X", 1, {0}), DecodeError::UnknownTag, ""},
        {"bool of two", RawCall("X", 1, {uint8_t(NetArgType::Bool), 2}), DecodeError::BadBool, "bool of value 2"},
        {"NaN float", RawCall("X", 1, Cat({{uint8_t(NetArgType::Float)}, FloatBytes(nan)})), DecodeError::NonFinite, ""},
        {"infinite vector", RawCall("X", 1, Cat({{uint8_t(NetArgType::Vector)}, FloatBytes(0), FloatBytes(inf), FloatBytes(0)})),
         DecodeError::NonFinite, ""},
        {"NaN inside a vector list", RawCall("X", 1, Cat({{L}, Var(1), FloatBytes(0), FloatBytes(0), FloatBytes(nan)})),
         DecodeError::NonFinite, ""},
        {"method name over cap", RawCall(std::string(65, 'm'), 0, {}), DecodeError::OverCap,
         "method name of 65 over cap 64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedCall call;
        // There is no Bind here: DecodeCall alone has to apply the default caps and refuse bad
        // bools and non-finite floats, before any argument is turned into a value.
        const DecodeFailure f = DecodeOnly(c.packet, call);
        EXPECT_EQ(f.error, c.error) << f.Describe();
        if (!c.text.empty()) {
            EXPECT_EQ(f.Describe(), c.text);
        }
    }
}

TEST(NetCodec, ACallMayDeclareLowerCaps) {
    const auto packet = EncodeCall("Say", [](NetWriter& w) { w.Arg(std::string(200, 'x')); }, 1);
    DecodedCall call;
    ASSERT_FALSE(DecodeOnly(packet, call));
    NetArgPack pack;
    DecodeFailure failure;
    // 200 bytes pass DecodeCall, whose string cap is 32768, and fail only at Bind's 128. The same
    // pack then binds the same call under the default caps, so a refused Bind must leave both of
    // them usable.
    ArgCaps tight;
    tight.maxString = 128;
    EXPECT_FALSE(pack.Bind(call, tight, failure));
    EXPECT_EQ(failure.Describe(), "string of 200 bytes over cap 128");
    EXPECT_TRUE(pack.Bind(call, ArgCaps{}, failure));
}

TEST(NetCodec, SplitterWalksMessagesAndStopsAtALyingFrame) {
    // One writer puts two messages back to back in one buffer, and the splitter has to find the
    // border from the frame lengths alone.
    std::vector<uint8_t> packet;
    NetWriter w(packet);
    w.Destroy({NetworkViewID(5), 1});
    w.Create({NetworkViewID(1u << 20), 2, "zombie", {1, 2, 3}, {1, 0, 0, 0}, 2, NetworkPlayer(1), NetworkPlayer(1), 1});
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    ASSERT_TRUE(split.Next(kind, body));
    DecodedDestroy d;
    EXPECT_EQ(kind, NetMessageKind::Destroy);
    EXPECT_FALSE(DecodeDestroy(body, d));
    EXPECT_EQ(d.view, NetworkViewID(5));
    ASSERT_TRUE(split.Next(kind, body));
    DecodedCreate c;
    EXPECT_EQ(kind, NetMessageKind::Create);
    EXPECT_FALSE(DecodeCreate(body, c));
    EXPECT_EQ(c.templateName, "zombie");
    EXPECT_EQ(c.viewCount, 2);
    EXPECT_EQ(c.owner, NetworkPlayer(1));
    // Next returns false both at the end of the packet and on a bad frame. Only failure() tells
    // them apart, so both are checked.
    EXPECT_FALSE(split.Next(kind, body));
    EXPECT_FALSE(split.failure());

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        DecodeError error;
    };
    // A length of zero counts as OverCap, since a message needs at least its kind byte. The length
    // over the message cap has a single byte behind it, yet must be reported as over the cap and
    // not as truncated. In {0x81} the continuation bit promises a byte that is not there.
    const Case lies[] = {
        {"length past the packet", Cat({Var(50), {uint8_t(NetMessageKind::Call), 1, 2}}), DecodeError::Truncated},
        {"zero length", Var(0), DecodeError::OverCap},
        {"length over the message cap", Cat({Var(netcaps::kMessage + 1), {4}}), DecodeError::OverCap},
        {"unknown kind", Cat({Var(1), {200}}), DecodeError::UnknownKind},
        {"half a length", {0x81}, DecodeError::Truncated},
        {"length past 32 bits", {0xff, 0xff, 0xff, 0xff, 0x7f, 4}, DecodeError::Overlong},
    };
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.name);
        NetMessageSplitter s(lie.packet);
        EXPECT_FALSE(s.Next(kind, body));
        EXPECT_EQ(s.failure().error, lie.error);
    }
}

// Real messages of every kind, the seeds of the fuzz; the first three are one call each.
std::vector<std::vector<uint8_t>> SeedPackets() {
    // Order matters: the fuzz test takes an index below 3 to mean a packet of one message. New
    // seeds with several messages belong at the end.
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(EncodeCall("UpdatePlayerPosition", [](NetWriter& w) {
        // The comma operator runs its operands left to right, so the arguments are written in the
        // order they read.
        w.Arg(NetworkPlayer(2)), w.Arg(int32_t(1)), w.Arg(int32_t(2)), w.Arg(int32_t(3));
    }, 4));
    seeds.push_back(EncodeCall("ReceiveChunk", [](NetWriter& w) {
        w.Arg(NetBytes(600, 9)), w.Arg(std::string("chunk")), w.Arg(glm::vec3(1, 2, 3));
    }, 3));
    seeds.push_back(EncodeCall("doDamage", [](NetWriter& w) {
        w.Arg(NetVectorList{{1, 2, 3}, {4, 5, 6}}), w.Arg(glm::quat(1, 0, 0, 0)), w.Arg(NetworkViewID(3)), w.Arg(true),
            w.Arg(0.5f);
    }, 5));
    // Three messages in one packet, the last copied whole from the first seed; frames can be
    // joined because each carries its own length.
    std::vector<uint8_t> mixed;
    NetWriter w(mixed);
    w.Create({NetworkViewID(1u << 21), 1, "car", {0, 1, 0}, {1, 0, 0, 0}, 0, NetworkPlayer(1), NetworkPlayer(2), 0});
    w.Destroy({NetworkViewID(77), 0});
    mixed.insert(mixed.end(), seeds[0].begin(), seeds[0].end());
    seeds.push_back(mixed);
    // The master server's messages go through the same reader.
    const HostData host{"DK_coop", "World one", "comment", {"10.0.0.2", "192.168.1.4"}, 25000, 3, 32, true};
    std::vector<uint8_t> master;
    EncodeRegister(master, host);
    // EncodeList takes pointers, so the same host can stand in the list twice. Its return value,
    // how many hosts it took, is not needed for a list this short.
    const std::vector<const HostData*> two{&host, &host};
    EncodeList(master, two);
    EncodeListRequest(master, "DK_coop");
    seeds.push_back(master);
    return seeds;
}

// Walks and decodes a packet the way a receiving peer does; returns how many
// messages decoded whole.
int DecodeLikeAPeer(std::span<const uint8_t> packet, NetArgPack& pack) {
    // A bad frame ends the loop, because the start of the next message is then unknown. A bad body
    // inside a good frame costs that message only, and the walk goes on. The pack comes from the
    // caller so that one pack lives through all the fuzz rounds, failed binds included.
    NetMessageSplitter split(packet);
    NetMessageKind kind;
    std::span<const uint8_t> body;
    int good = 0;
    while (split.Next(kind, body)) {
        DecodeFailure f;
        if (kind == NetMessageKind::Call) {
            DecodedCall call;
            f = DecodeCall(body, call);
            if (!f && !pack.Bind(call, ArgCaps{}, f)) continue;
        } else if (kind == NetMessageKind::Create) {
            DecodedCreate c;
            f = DecodeCreate(body, c);
        } else if (kind == NetMessageKind::Destroy) {
            DecodedDestroy d;
            f = DecodeDestroy(body, d);
        } else if (kind == NetMessageKind::MasterRegister) {
            HostData host;
            f = DecodeRegister(body, host);
        } else if (kind == NetMessageKind::MasterList || kind == NetMessageKind::MasterListPart) {
            std::vector<HostData> hosts;
            f = DecodeList(body, hosts);
        } else if (kind == NetMessageKind::MasterListRequest) {
            std::string_view type;
            f = DecodeListRequest(body, type);
        }
        // A kind without a branch above, such as MasterUnregister, leaves `f` unset and counts as
        // decoded.
        if (!f) ++good;
    }
    return good;
}

// A list longer than one message goes as parts, each under the cap, the
// last of them a MasterList; read back in order they are the whole list.
TEST(NetCodec, AListOverTheMessageCapGoesInPartsAndArrivesWhole) {
    // Records of about 420 bytes: some 1,240 fit in one message.
    std::vector<HostData> all;
    // The number in the name and the port make every record different, so a lost, doubled or
    // swapped host shows in the final comparison.
    for (int i = 0; i < 3000; ++i)
        all.push_back({"DK_coop", std::string(120, 'n') + std::to_string(i), std::string(256, 'c'), {"127.0.0.1"}, i, 1, 32,
                       false});
    struct Case {
        size_t hosts;
        size_t messages;
    };
    // With about 1,240 hosts to a message, 1300 need two and 3000 need three (1240 + 1240 + 520).
    // No hosts still means one message, an empty MasterList, or the asker would wait for an
    // answer.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{1000, 1}, Case{1300, 2}, Case{3000, 3}}) {
        SCOPED_TRACE(c.hosts);
        std::vector<const HostData*> list;
        for (size_t i = 0; i < c.hosts; ++i) list.push_back(&all[i]);
        std::span<const HostData* const> rest(list);
        std::vector<HostData> got;
        size_t messages = 0;
        // The bound of 10 ends the loop if EncodeList should ever take no hosts from a list that
        // still has some.
        for (bool last = false; !last && messages < 10; ++messages) {
            std::vector<uint8_t> out;
            // EncodeList returns how many hosts went into this message; what is left starts the
            // next one.
            rest = rest.subspan(EncodeList(out, rest));
            ASSERT_LE(out.size(), netcaps::kMessage);
            NetMessageSplitter split(out);
            NetMessageKind kind;
            std::span<const uint8_t> body;
            ASSERT_TRUE(split.Next(kind, body));
            // Whether this was the last part is known only after encoding, once nothing remains,
            // and the kind on the wire has to agree.
            last = rest.empty();
            EXPECT_EQ(kind, last ? NetMessageKind::MasterList : NetMessageKind::MasterListPart);
            std::vector<HostData> part;
            ASSERT_FALSE(DecodeList(body, part));
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(got, std::vector<HostData>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.hosts)));
    }
}

TEST(NetCodec, FuzzedPacketsNeverCrashOrReadPastTheEnd) {
    const auto seeds = SeedPackets();
    // Sanitized builds run far slower, so they get a tenth of the rounds.
    const int rounds = testing::Sanitized() ? 100'000 : 1'000'000;
    // A fixed seed replays the same packets on every run. The raw generator with % is used because
    // its output is laid down by the C++ standard, while the library distributions may differ
    // between implementations.
    std::mt19937 rng(20261223);
    NetArgPack pack;
    int decoded = 0, truncatedDecoded = 0;
    for (int i = 0; i < rounds; ++i) {
        const size_t which = rng() % seeds.size();
        const auto& seed = seeds[which];
        const bool singleMessage = which < 3;
        std::vector<uint8_t> bytes;
        switch (rng() % 3) {
            case 0: {  // random bytes, sometimes behind a plausible frame header
                bytes.resize(rng() % 64);
                for (auto& b : bytes) b = static_cast<uint8_t>(rng());
                if (rng() % 2 && bytes.size() > 2) {
                    // The length leaves itself out: 40 bytes in all give a first byte of 39. With
                    // a matching length and a low kind number, the random bytes get past the
                    // splitter and reach the body decoders.
                    bytes[0] = static_cast<uint8_t>(bytes.size() - 1);  // under 128: one byte
                    bytes[1] = static_cast<uint8_t>(1 + rng() % 8);
                }
                break;
            }
            case 1: {  // truncated real messages: a lone message cut short never decodes
                // `keep` runs from 0 to size - 1, so at least one byte is missing. In a packet of
                // several messages the early ones may survive the cut whole, which is why only
                // single-message seeds count as an error.
                const size_t keep = rng() % seed.size();
                bytes.assign(seed.begin(), seed.begin() + keep);
                // Exactly sized, so a read past the end is a sanitizer error.
                bytes.shrink_to_fit();
                if (DecodeLikeAPeer(bytes, pack) > 0 && singleMessage) ++truncatedDecoded;
                continue;
            }
            default: {  // bit flips in a real message
                bytes = seed;
                const int flips = 1 + rng() % 4;
                // One to four flips anywhere, frame lengths and kind bytes included.
                for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            }
        }
        bytes.shrink_to_fit();
        // Counts messages, not packets: the mixed seed alone can add three. Truncated rounds went
        // on to the next round above and are not in this sum.
        decoded += DecodeLikeAPeer(bytes, pack);
    }
    EXPECT_EQ(truncatedDecoded, 0);
    // Bit flips in values (not lengths or tags) still decode: the loop really
    // exercised the decoder's success paths, not only its first check.
    EXPECT_GT(decoded, rounds / 20);
}

}  // namespace
}  // namespace dravik
