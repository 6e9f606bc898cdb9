#pragma once

// The main window's values that outlive a run, and the limits the window
// puts on them. Reading fills only what the settings file holds; writing
// takes all of them.

#include <optional>
#include <string>

namespace kestrava::settings {

// The main window's smallest outer size; also what the file keeps when the
// settings are not saved.
inline constexpr int kMinWindowWidth = 495;
inline constexpr int kMinWindowHeight = 414;

// The JPEG quality slider, and its position before anything is restored.
inline constexpr int kQualityMin = 25;
inline constexpr int kQualityMax = 75;
inline constexpr int kDefaultQuality = 30;

// The brightness slider.
inline constexpr int kBrightnessMin = -125;
inline constexpr int kBrightnessMax = 125;

// One field for each value of the settings key that the window has. An
// empty field is a value the file does not hold: the window then leaves its
// control as it is. Fields start empty, so a caller names only those it
// means. They are listed in the order start-up restores them, which is the
// order the window applies them in.
struct StoredSettings {
  std::optional<int> pictureNumber{};     // the next picture to upload
  std::optional<bool> saveOnExit{};       // "Save Settings on Exit?"; false keeps nothing else
  std::optional<std::string> userName{};  // as typed, blanks included
  std::optional<std::string> message{};
  std::optional<int> gameIndex{};  // the game selector; -1 for none
  std::optional<int> quality{};
  std::optional<int> brightness{};
  std::optional<int> windowHeight{};  // outer size in pixels
  std::optional<int> windowWidth{};
  std::optional<std::string> password{};  // in the clear
  std::optional<bool> captureMode{};      // "Screen Capture Mode"
  std::optional<bool> noSend{};           // "Do not send to web"

  bool operator==(const StoredSettings&) const = default;
};

}  // namespace kestrava::settings
