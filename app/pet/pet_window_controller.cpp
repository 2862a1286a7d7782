#include "app/pet/pet_window_controller.h"

#include "core/prefs/prefs.h"

namespace tocka {

PetConfig PetConfig::fromPrefs(const Prefs& prefs) {
    PetConfig config;
    config.companion = prefs.petCompanion;
    config.chatty = prefs.petChatty;
    switch (prefs.petSize) {
    case PetSize::small: config.size = 72; break;
    case PetSize::medium: config.size = 96; break;
    case PetSize::large: config.size = 128; break;
    }
    config.eyesFollow = prefs.petEyesFollowCursor;
    config.reacts = prefs.petReacts;
    config.dozeAfter = prefs.petDozeMinutes < 1 ? std::nullopt
                                                : std::optional<TimeInterval>(static_cast<double>(prefs.petDozeMinutes) * 60);
    config.alwaysOnTop = prefs.petAlwaysOnTop;
    return config;
}

PetWindowController& PetWindowController::shared() {
    static PetWindowController* controller = new PetWindowController;
    return *controller;
}

// The pet's window is not part of the program yet: these accept the calls and do nothing.
void PetWindowController::handleClick(MouseButton) {}
void PetWindowController::handleScroll(int) {}
void PetWindowController::applyConfig(const PetConfig&) {}
void PetWindowController::show() {}
void PetWindowController::hide() {}

} // namespace tocka
