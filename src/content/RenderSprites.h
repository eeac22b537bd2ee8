#pragma once
// RenderSprites: gives the renderer the content's pixels. Once installed, a location an Image
// or RawImage names is looked up in the asset packages first (an atlas sprite: its texture,
// its rect turned to bottom-left origin, its nine-patch border; a texture: the whole image),
// then among the built-in resources. An asset that exists but does not load draws the
// placeholder. Main thread; the client installs it once at start.
namespace Core {

void InstallRenderSprites();

}  // namespace Core
