#pragma once
// IEventMessage: marker base of every message carried by EventManager.
namespace Core {

class IEventMessage {
public:
    virtual ~IEventMessage() = default;
};

}  // namespace Core
