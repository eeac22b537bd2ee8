#pragma once
// Result<T>: the value of an operation that can fail on bad input, or the reason it failed.
#include <optional>
#include <string>
#include <utility>

namespace Packages {

template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    static Result Fail(std::string error) {         // NOLINT(performance-unnecessary-value-param): moved on
        Result r;
        r.m_error = std::move(error);
        return r;
    }
    bool Ok() const { return m_value.has_value(); }
    explicit operator bool() const { return Ok(); }
    T& Value() { return *m_value; }
    const T& Value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    const std::string& Error() const { return m_error; }

private:
    Result() = default;
    std::optional<T> m_value;
    std::string m_error;
};

// Outcome of a step with no value.
struct Status {
    bool ok = true;
    std::string error;
    static Status Success() { return {}; }
    static Status Failure(std::string text) { return {false, std::move(text)}; }
};

}  // namespace Packages
