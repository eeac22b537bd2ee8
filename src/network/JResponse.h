#pragma once
// Handlers of the main channel, registered under a response name. A handler marked IsOnce is
// removed when it first fires, before it runs. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "engine/Json.h"

namespace Network {

class JResponse {
public:
    static constexpr const char* RESPONSE_NAME = "RESPONSE_NAME";

    explicit JResponse(std::string name) : m_name(std::move(name)) {}
    virtual ~JResponse() = default;

    const std::string& Name() const { return m_name; }
    bool IsOnce = false;

    virtual void OnResponse(const std::optional<std::string>& result) = 0;

private:
    std::string m_name;
};

// Calls a callback without arguments; ignores the payload.
class EmptyResponse : public JResponse {
public:
    EmptyResponse(std::string name, std::function<void()> onResponse)
        : JResponse(std::move(name)), _onResponse(std::move(onResponse)) {}
    void OnResponse(const std::optional<std::string>&) override {
        if (_onResponse) _onResponse();
    }

private:
    std::function<void()> _onResponse;
};

// Hands the payload text over as it came (none for a null result).
class ClassResponse : public JResponse {
public:
    using JResponse::JResponse;
    std::function<void(const std::optional<std::string>&)> onResponse;
    void OnResponse(const std::optional<std::string>& result) override {
        if (onResponse) onResponse(result);
    }
};

// Parses the payload as a JSON object and adds the member "RESPONSE_NAME" holding Name. A
// payload that is not a JSON object is logged as an error and the callback is not called.
class JsonDataResponse : public JResponse {
public:
    using JResponse::JResponse;
    std::function<void(const Engine::Json&)> onResponse;
    void OnResponse(const std::optional<std::string>& result) override;
};

}  // namespace Network
