// engine/net/network_view.h
//
// The component that makes an object networked: an id every peer agrees on,
// a communication group, the player that owns it and the one that controls
// it. Remote calls go out through it by method name and arrive at every
// component of the same object that registers that name as a remote call.
#pragma once

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/net/net_codec.h"
#include "engine/net/network_player.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace dravik {

namespace detail {
// Our wire types as handlers take them: ints become int32_t, doubles float,
// texts std::string; everything else passes by reference.
template <typename T>
decltype(auto) NetArg(const T& v) {
    if constexpr (std::is_same_v<T, bool>) return v;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return static_cast<int32_t>(v);
    else if constexpr (std::is_floating_point_v<T>) return static_cast<float>(v);
    else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::string>)
        return std::string(std::string_view(v));
    else return (v);
}
}  // namespace detail

class NetworkView : public Component {
    DRAVIK_COMPONENT(NetworkView, Component)
public:
    NetworkViewID viewID;
    int group = 0;                   // 0-31
    NetworkPlayer owner;             // the creator (the host for scene objects)
    NetworkPlayer controller{-1};    // named by the server when it creates the view; -1: none
    // Read on a template's root view: clients may create it across the
    // network (their shots and throws). Everything else only the server makes.
    bool clientsMayCreate = false;

    bool isMine() const;
    void SetGroup(int newGroup);     // out of range is refused with a line
    // Gives the view an id of its own choosing (an object made in code that
    // every peer makes the same way); refused when another view holds it.
    void SetViewID(NetworkViewID id);

    // To a target, or to one player. The sender's own copy runs at once when
    // the target includes it.
    template <typename... A>
    void RPC(std::string_view method, RpcTarget target, const A&... args) {
        Send(method, target, NetworkPlayer(-1), detail::NetArg(args)...);
    }
    template <typename... A>
    void RPC(std::string_view method, NetworkPlayer player, const A&... args) {
        Send(method, RpcTarget::Player, player, detail::NetArg(args)...);
    }

    static void Reflect(Reflector<NetworkView>& r) {
        r.Field("group", &NetworkView::group).Field("clientsMayCreate", &NetworkView::clientsMayCreate);
    }
    static NetworkView* Find(NetworkViewID id);

    void Awake() override;
    void OnDestroy() override;
    void OnLevelWasLoaded(int level) override;

private:
    template <typename... A>
    void Send(std::string_view method, RpcTarget target, NetworkPlayer player, const A&... args) {
        const ArgRef refs[sizeof...(A) + 1] = {ArgRef::Of(args)...};
        SendCall(method, target, player, refs, sizeof...(A));
    }
    void SendCall(std::string_view method, RpcTarget target, NetworkPlayer player, const ArgRef* args, size_t count);
};

}  // namespace dravik
