#include "engine/render/TextProvider.h"

#include "engine/ServiceState.h"
#include "engine/text/TextProviderImpl.h"

namespace Engine::Render {
namespace {
// Starts with the text engine's provider, after every reset too.
struct TextProviderState {
    TextProvider provider = TextRender::MakeProvider();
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
