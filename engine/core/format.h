// engine/core/format.h
//
// A small "{}" formatter for log lines and texts (the compiler we target has
// no <format> yet). "{}" takes the next argument; "{:.Nf}" prints a float with
// N decimals; "{{" and "}}" are literal braces.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace dravik {

namespace detail {

// The last resort in AppendArg, for types that only have a stream operator.
template <typename T>
concept Streamable = requires(std::ostream& os, const T& v) { os << v; };

template <typename T>
concept HasToString = requires(const T& v) {
    { v.ToString() } -> std::convertible_to<std::string>;
};

// Appends one argument as text. The order of the branches matters: bool is also an integral type
// and would print as 1 or 0 if tested later. A precision of -1 means none was given; only floats
// and the vectors built from them use it.
template <typename T>
void AppendArg(std::string& out, const T& v, int precision) {
    if constexpr (std::is_same_v<T, bool>) {
        out += v ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        char buf[64];
        if (precision >= 0)
            std::snprintf(buf, sizeof buf, "%.*f", precision, static_cast<double>(v));
        else
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        out += buf;
    } else if constexpr (std::is_integral_v<T>) {
        // char counts as integral too, so 'A' prints as 65.
        out += std::to_string(v);
    } else if constexpr (std::is_enum_v<T>) {
        out += std::to_string(static_cast<long long>(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(v);
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
        // No parentheses here, unlike vec3: "1, 2" against "(1, 2, 3)".
        AppendArg(out, v.x, precision), out += ", ", AppendArg(out, v.y, precision);
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
        out += '(';
        AppendArg(out, v.x, precision), out += ", ", AppendArg(out, v.y, precision);
        out += ", ", AppendArg(out, v.z, precision);
        out += ')';
    } else if constexpr (HasToString<T>) {
        out += v.ToString();
    } else if constexpr (Streamable<T>) {
        std::ostringstream os;
        os << v;
        out += os.str();
    } else {
        // The condition depends on T, so it fires only when an unsupported type is really passed,
        // not whenever the header is included.
        static_assert(sizeof(T) == 0, "Format: argument type has no text form");
    }
}

// Ends the recursion when no arguments are left: it only reduces doubled braces, and a "{}"
// without an argument is copied as it stands. It must be declared before the variadic overload,
// whose last call would not find it otherwise.
inline void FormatInto(std::string& out, std::string_view fmt) {
    for (size_t i = 0; i < fmt.size(); ++i) {
        if ((fmt[i] == '{' || fmt[i] == '}') && i + 1 < fmt.size() && fmt[i + 1] == fmt[i]) ++i;
        out += fmt[i];
    }
}

// Copies text up to the first placeholder, fills that with the first argument and hands the
// remaining text and arguments to the next call. Arguments beyond the last placeholder are
// ignored.
template <typename First, typename... Rest>
void FormatInto(std::string& out, std::string_view fmt, const First& first, const Rest&... rest) {
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if ((c == '{' || c == '}') && i + 1 < fmt.size() && fmt[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '{') {
            const size_t close = fmt.find('}', i);
            // A '{' that is never closed ends the output at that point.
            if (close == std::string_view::npos) break;
            int precision = -1;
            const std::string_view spec = fmt.substr(i + 1, close - i - 1);
            // For "{:.2f}" spec is ":.2f"; cutting two characters in front and one behind leaves
            // "2". Any other spec is ignored and the argument prints in its default form.
            if (spec.size() >= 3 && spec[0] == ':' && spec[1] == '.' && spec.back() == 'f')
                precision = std::atoi(std::string(spec.substr(2, spec.size() - 3)).c_str());
            AppendArg(out, first, precision);
            FormatInto(out, fmt.substr(close + 1), rest...);
            return;
        }
        out += c;
    }
}

}  // namespace detail

template <typename... Args>
std::string Format(std::string_view fmt, const Args&... args) {
    std::string out;
    // An estimate of 16 characters per argument, to save reallocations; longer text still fits.
    out.reserve(fmt.size() + 16 * sizeof...(Args));
    detail::FormatInto(out, fmt, args...);
    return out;
}

}  // namespace dravik
