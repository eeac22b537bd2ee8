#pragma once
// RegisterAllComponents: registers every component type the shipped scenes and prefabs name
// (core services, UI, application shell, content front end, sound, presenters). Safe to call
// more than once; an executable calls it before loading its first scene.
namespace Startup {

void RegisterAllComponents();

}  // namespace Startup
