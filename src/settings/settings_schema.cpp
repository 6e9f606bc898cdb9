#include "settings/settings_schema.h"

#include <array>
#include <limits>

#include "settings/version.h"

namespace kestrava::settings {

namespace {

using S = StoredSettings;
constexpr std::int32_t kNoUpperLimit = std::numeric_limits<std::int32_t>::max();

// name, kind, field, when written, default, clamp on reading, restore step
const std::array<StoredValue, 14> kSchema{{
    {"Save", StoredKind::Flag, &S::saveOnExit, Written::Always, "N", {}, 2},
    {"SCap", StoredKind::Flag, &S::captureMode, Written::WhenSaved, "N", {}, 11},
    {"NoSend", StoredKind::Flag, &S::noSend, Written::WhenSaved, "N", {}, 12},
    // Never read; written as the file has always had it.
    {"Nobrit", StoredKind::Flag, {}, Written::WhenNotSaved, "N", {}, 0},
    {"User", StoredKind::Text, &S::userName, Written::WhenSaved, "", {}, 3},
    {"msg", StoredKind::Text, &S::message, Written::WhenSaved, "", {}, 4},
    {"pw", StoredKind::Password, &S::password, Written::WhenSaved, "", {}, 10},
    // An index past the list is the window's business: it knows the list.
    {"game", StoredKind::Integer, &S::gameIndex, Written::WhenSaved, 0, {}, 5},
    {"qual", StoredKind::Integer, &S::quality, Written::WhenSaved, kDefaultQuality,
     IntRange{kQualityMin, kQualityMax}, 6},
    {"bri", StoredKind::Integer, &S::brightness, Written::WhenSaved, 0,
     IntRange{kBrightnessMin, kBrightnessMax}, 7},
    {"hi", StoredKind::Integer, &S::windowHeight, Written::WhenSaved, kMinWindowHeight,
     IntRange{kMinWindowHeight, kNoUpperLimit}, 8},
    {"wi", StoredKind::Integer, &S::windowWidth, Written::WhenSaved, kMinWindowWidth,
     IntRange{kMinWindowWidth, kNoUpperLimit}, 9},
    // So is a picture number outside the upload round.
    {"hist", StoredKind::Integer, &S::pictureNumber, Written::Always, {}, {}, 1},
    {"ver", StoredKind::Float, {}, Written::Constant, kVersion, {}, 0},
}};

}  // namespace

std::span<const StoredValue> SettingsSchema() {
  return kSchema;
}

}  // namespace kestrava::settings
