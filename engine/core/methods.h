// engine/core/methods.h
//
// One method table per component class: a name, the member function and its
// argument types. Messages by name (GameObject::SendMessage) and remote calls
// (engine/net) both go through it. A message with no receiver does nothing;
// a call with the wrong arguments is refused and logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace dravik {

class Component;

// One argument handed to a method: its exact (decayed) type and where it is.
struct ArgRef {
    const std::type_info* type = nullptr;
    const void* value = nullptr;
    template <typename T>
    static ArgRef Of(const T& v) {
        return {&typeid(T), &v};
    }
};

// Who may send a remote call, where it runs, how it travels and its caps.
// The network layer enforces it; for plain messages it is unused.
enum class Sender : uint8_t { Server, Owner, Controller, AnyClient };
enum class RunsOn : uint8_t { Anywhere, Server };
// Bulk: reliable, beside the ordered stream of the other calls (NetChannel::Bulk).
// Urgent: reliable and ordered among the urgent calls, beside the other
// calls, each packet sent twice (NetChannel::Urgent): for small calls a
// player waits on, which must not sit a resend behind a lost packet.
enum class Delivery : uint8_t { Reliable, StateStream, Bulk, Urgent };
struct ArgCaps {
    uint32_t maxString = 32 * 1024;       // bytes
    uint32_t maxBytes = 256 * 1024;       // bytes in a byte array
    uint32_t maxVectors = 1024;           // entries of a vector list
};

struct RemoteCallPolicy {
    Sender sender = Sender::Server;
    RunsOn runsOn = RunsOn::Anywhere;
    Delivery delivery = Delivery::Reliable;
    ArgCaps caps;
};

enum class InvokeResult : uint8_t {
    Done,          // the handler ran
    Refused,       // the handler ran and returned false (a server refusing a call)
    BadArguments,  // types or count did not match; nothing ran
};

class MethodEntry {
public:
    std::string name;
    std::vector<const std::type_info*> params;  // decayed parameter types
    bool isRemote = false;
    RemoteCallPolicy policy;

    virtual ~MethodEntry() = default;
    virtual InvokeResult Invoke(Component& target, const ArgRef* args, size_t count) const = 0;

    // "(int, string)" for error texts.
    std::string Signature() const;
    static std::string TypeName(const std::type_info& type);
    // Lets a layer give its argument types readable names ("network player").
    static void NameType(const std::type_info& type, std::string name);
};

template <typename Class, typename R, typename... P>
class MethodEntryImpl final : public MethodEntry {
public:
    using Fn = R (Class::*)(P...);
    explicit MethodEntryImpl(Fn fn) : fn(fn) { params = {&typeid(std::remove_cvref_t<P>)...}; }

    InvokeResult Invoke(Component& target, const ArgRef* args, size_t count) const override {
        if (count != sizeof...(P)) return InvokeResult::BadArguments;
        if (!Matches(args, std::index_sequence_for<P...>{})) return InvokeResult::BadArguments;
        return Call(static_cast<Class&>(target), args, std::index_sequence_for<P...>{});
    }

private:
    template <size_t... I>
    bool Matches(const ArgRef* args, std::index_sequence<I...>) const {
        return ((*args[I].type == typeid(std::remove_cvref_t<P>)) && ...);
    }
    template <size_t... I>
    InvokeResult Call(Class& target, const ArgRef* args, std::index_sequence<I...>) const {
        if constexpr (std::is_same_v<R, bool>) {
            const bool accepted = (target.*fn)(*static_cast<const std::remove_cvref_t<P>*>(args[I].value)...);
            return accepted ? InvokeResult::Done : InvokeResult::Refused;
        } else {
            (target.*fn)(*static_cast<const std::remove_cvref_t<P>*>(args[I].value)...);
            return InvokeResult::Done;
        }
    }
    Fn fn;
};

namespace detail {
std::string_view MethodNameFromExpression(std::string_view expression);  // "&Class::Fn" -> "Fn"

inline void ApplyPolicy(RemoteCallPolicy& p, Sender s) { p.sender = s; }
inline void ApplyPolicy(RemoteCallPolicy& p, RunsOn r) { p.runsOn = r; }
inline void ApplyPolicy(RemoteCallPolicy& p, Delivery d) { p.delivery = d; }
inline void ApplyPolicy(RemoteCallPolicy& p, ArgCaps c) { p.caps = c; }

template <typename Class, typename R, typename... P>
std::shared_ptr<MethodEntry> MakeEntry(std::string_view expression, R (Class::*fn)(P...)) {
    auto entry = std::make_shared<MethodEntryImpl<Class, R, P...>>(fn);
    entry->name = std::string(MethodNameFromExpression(expression));
    return entry;
}

template <typename Class, typename R, typename... P, typename... Policy>
std::shared_ptr<MethodEntry> MakeRemoteEntry(std::string_view expression, R (Class::*fn)(P...), Policy... parts) {
    auto entry = MakeEntry(expression, fn);
    entry->isRemote = true;
    (ApplyPolicy(entry->policy, parts), ...);
    return entry;
}
}  // namespace detail

class MethodTable {
public:
    MethodTable(std::string_view className, const MethodTable* base,
                std::initializer_list<std::shared_ptr<MethodEntry>> entries);

    // This class's entries first, then its base's (a derived class overrides by name).
    const MethodEntry* Find(std::string_view name) const;
    const std::string& ClassName() const { return className; }
    const std::vector<std::shared_ptr<MethodEntry>>& Entries() const { return entries; }

private:
    std::string className;
    const MethodTable* base;
    std::vector<std::shared_ptr<MethodEntry>> entries;
};

}  // namespace dravik

// Entries of DRAVIK_METHODS: a plain message, and a remote call with its policy.
#define Msg(fn) ::dravik::detail::MakeEntry(#fn, fn)
#define Rpc(fn, ...) ::dravik::detail::MakeRemoteEntry(#fn, fn __VA_OPT__(, ) __VA_ARGS__)
