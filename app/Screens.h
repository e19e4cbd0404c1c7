#pragma once
// Where the screens meet. A screen names the screen to go to; the application's entry, which knows how
// to build each one (entry/Screens.cpp), builds it, so screens never include each other to change the
// scene.
namespace engine {
class Scene;
}

enum class Screen { Splash, CrossAds, MainMenu, WorldSelection, LevelSelection };

// How the next scene comes: slid in from the right over half a second, or at once.
enum class Arrival { SlideIn, AtOnce };

// Replaces the running scene with a new one holding the screen. A screen that cannot be made leaves
// the running scene as it is (the screen logs why).
void goToScreen(Screen screen, Arrival arrival = Arrival::SlideIn);
// Replaces the running scene with SCENE, as goToScreen does.
void showScene(engine::Scene* scene, Arrival arrival = Arrival::SlideIn);
