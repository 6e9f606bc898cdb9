#pragma once

// The main window's controls and run-time state, kept apart from any
// toolkit so the cycle and the capture pipeline can be tested headless.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap.h"

namespace kestrava {

class View;

inline constexpr const char* kAddRemoveGames = "Add/Remove games";
inline constexpr int kQualityMin = 25;
inline constexpr int kQualityMax = 75;
inline constexpr int kBrightnessMin = -125;
inline constexpr int kBrightnessMax = 125;
inline constexpr int kMinWindowWidth = 495;
inline constexpr int kMinWindowHeight = 414;

struct FormState {
  // --- controls ---------------------------------------------------------
  std::string edit1;            // user name
  std::string edit3;            // password
  std::string edit2 = "None";   // message, at most 150 characters
  bool edit1Enabled = true;
  bool edit3Enabled = true;
  bool button1Enabled = true;   // "Login"
  bool checkBox1 = true;        // "Save Settings on Exit?"
  bool checkBox2 = false;       // "Screen Capture Mode"
  bool checkBox3 = false;       // "Do not send to web"
  std::vector<std::string> glItems;  // game selector GL, last item "Add/Remove games"
  int glIndex = -1;
  int quality = 30;             // TrackBar2, 25..75
  std::string trackBar2Hint = "30";
  std::string label7;           // " = " and the quality
  int brightness = 0;           // TrackBar, -125..125
  bool brightnessEnabled = false;  // TrackBar and its label Label3
  std::string trackBarHint;
  bool label1Visible = true;    // "Away From Game"
  std::string status;           // SB
  std::string caption;          // window title
  // Image3: its own copy of the last ShowBitmap. Always 24 bits a pixel here,
  // so the activation repair only has to make sure a picture exists.
  std::optional<Bitmap> preview;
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
  // Created at start-up; may be missing when start-up stopped early, so
  // users create them on demand.
  std::optional<Bitmap> grabBitmap;
  std::optional<Bitmap> showBitmap;
  // The canvas brush of GrabBitmap: white until the first grab, then black.
  Rgb grabBrush{255, 255, 255};
  // The JPEG of the current tick. Shared so that an upload that is reading it
  // keeps it alive even if the exception hook or close drops it meanwhile.
  std::shared_ptr<std::vector<unsigned char>> captureStream;

  View* view = nullptr;

  // Sets the status line and tells the view at once.
  void SetStatus(const std::string& text);
};

}  // namespace kestrava
