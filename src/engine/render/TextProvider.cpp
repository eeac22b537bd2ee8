#include "engine/render/TextProvider.h"

#include "engine/ServiceState.h"

namespace Engine::Render {
namespace {
struct TextProviderState {
    TextProvider provider;
};
ServiceState<TextProviderState> s_state;
}  // namespace

void SetTextProvider(TextProvider provider) {
    s_state.Get().provider = std::move(provider);
}

const TextProvider& CurrentTextProvider() {
    return s_state.Get().provider;
}

}  // namespace Engine::Render
