#pragma once

// The limits the main window puts on the values it keeps between runs.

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

}  // namespace kestrava::settings
