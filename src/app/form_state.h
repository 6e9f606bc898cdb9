#pragma once

// The main window's controls and run-time state, kept apart from any
// toolkit so the cycle can be tested headless.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap.h"
#include "capture/grabber.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"

namespace kestrava {

class View;

// The controls take what the settings keep: the same last game entry,
// slider ranges and smallest window.
using settings::kAddRemoveGames;
using settings::kBrightnessMax;
using settings::kBrightnessMin;
using settings::kMinWindowHeight;
using settings::kMinWindowWidth;
using settings::kQualityMax;
using settings::kQualityMin;

struct FormState {
  // --- controls ---------------------------------------------------------
  std::string userName;          // user name
  std::string password;          // password
  std::string message = "None";  // message, at most 150 characters
  bool userNameEnabled = true;
  bool passwordEnabled = true;
  bool loginEnabled = true;            // "Login"
  bool saveSettingsChecked = true;     // "Save Settings on Exit?"
  bool captureModeChecked = false;     // "Screen Capture Mode"
  bool noSendChecked = false;          // "Do not send to web"
  std::vector<std::string> gameItems;  // the game selector, last item "Add/Remove games"
  int gameIndex = -1;
  int quality = settings::kDefaultQuality;  // quality slider
  std::string qualityHint = std::to_string(settings::kDefaultQuality);
  std::string qualityLabel;        // " = " and the quality
  int brightness = 0;              // brightness slider
  bool brightnessEnabled = false;  // the brightness slider and its label
  std::string brightnessHint;
  bool awayVisible = true;  // "Away From Game"
  std::string status;       // the status line
  std::string caption;      // window title
  // The preview: the shown frame of the last grab that found the game. Not
  // a copy: the frame is named, and its pixels read back from `frames`
  // (ShownPixels) as long as no later grab rewrites them; the view keeps its
  // own drawing. Always 24 bits a pixel here, so the activation repair only
  // has to make sure a picture exists.
  std::optional<ShownFrame> preview;
  bool previewStretch = true;
  int windowWidth = kMinWindowWidth;
  int windowHeight = kMinWindowHeight;

  // --- run-time state -----------------------------------------------------
  bool inGame = false;
  bool loggedIn = false;
  bool captureMode = false;
  bool noSend = false;
  bool cycleIdle = true;
  int pictureNumber = 1;
  std::string startDir;
  std::string captionText;
  std::vector<std::string> gameIds;
  // The grabbed and the shown frame with their fill. Created at start-up;
  // may be missing when start-up stopped early, so users create them on
  // demand.
  GrabFrames frames;
  // The JPEG of the current tick. Shared so that an upload that is reading it
  // keeps it alive even if the exception hook or close drops it meanwhile.
  std::shared_ptr<std::vector<unsigned char>> captureStream;

  View* view = nullptr;

  // Sets the status line and tells the view at once.
  void SetStatus(const std::string& text);
};

}  // namespace kestrava
