#pragma once
// LogValue: the text of one value passed to Logger (and other "values joined with commas"
// formatting): strings as they are, null (nullptr, empty pointers and optionals) as the empty
// text, bool as True/False, numbers in their shortest round-trip form, anything with a
// ToString() member or an ostream operator through it, exceptions by their message, and
// other types by their type name.
#include <charconv>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/TypeName.h"

namespace Core {

std::string FloatText(double value, bool single);
// Appends the same text as FloatText to out.
void AppendFloatText(std::string& out, double value, bool single);

template <class T>
std::string LogValue(const T& value);

// Appends LogValue(value) to out; strings, numbers and the other common kinds are written in
// place, without a temporary text.
template <class T>
void AppendLogValue(std::string& out, const T& value);

namespace Detail {
template <class T>
concept HasToString = requires(const T& v) {
    { v.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
    os << v;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
}  // namespace Detail

template <class T>
std::string LogValue(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_same_v<V, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_same_v<V, char>) {
        return std::string(1, value);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return {};
        }
        return std::string(std::string_view(value));
    } else if constexpr (std::is_enum_v<V>) {
        return std::to_string(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (std::is_integral_v<V>) {
        return std::to_string(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return FloatText(static_cast<double>(value), std::is_same_v<V, float>);
    } else if constexpr (Detail::IsOptional<V>::value || std::is_pointer_v<V> ||
                         Detail::IsSmartPointer<V>::value) {
        return value ? LogValue(*value) : std::string();
    } else if constexpr (std::is_base_of_v<std::exception, V>) {
        return value.what();
    } else if constexpr (Detail::HasToString<V>) {
        return std::string(value.ToString());
    } else if constexpr (Detail::Streamable<V>) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else {
        return FullTypeName<V>();
    }
}

template <class T>
void AppendLogValue(std::string& out, const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, std::nullptr_t>) {
        return;
    } else if constexpr (std::is_same_v<V, bool>) {
        out += value ? "True" : "False";
    } else if constexpr (std::is_same_v<V, char>) {
        out += value;
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        if constexpr (std::is_pointer_v<V>) {
            if (value == nullptr) return;
        }
        out += std::string_view(value);
    } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
        char digits[24];
        using N = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>,
                                              std::type_identity<V>>::type;
        // Widened as std::to_string widens (the character types print as numbers too).
        using Wide = std::conditional_t<std::is_signed_v<N>, long long, unsigned long long>;
        const auto number = static_cast<Wide>(value);
        const auto result = std::to_chars(digits, digits + sizeof digits, number);
        out.append(digits, result.ptr);
    } else if constexpr (std::is_floating_point_v<V>) {
        AppendFloatText(out, static_cast<double>(value), std::is_same_v<V, float>);
    } else if constexpr (Detail::IsOptional<V>::value || std::is_pointer_v<V> ||
                         Detail::IsSmartPointer<V>::value) {
        if (value) AppendLogValue(out, *value);  // an empty optional or null pointer writes nothing
    } else {
        out += LogValue(value);
    }
}

}  // namespace Core
