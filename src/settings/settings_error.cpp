/*
 * Builds the settings-file error and turns its parts into the warning the user reads. That warning
 * gives the file, the line when known and the problem, then one closing sentence chosen by the
 * error's kind and by what became of the copy of the file.
 */
#include "settings/settings_error.h"

namespace kestrava::settings {

SettingsFileError::SettingsFileError(Kind kind, const std::string& message,
                                     std::filesystem::path file, int line, std::string problem)
    : std::runtime_error(message),
      kind_(kind),
      file_(std::move(file)),
      line_(line),
      problem_(std::move(problem)) {}

std::string SettingsFileError::UserText() const {
  std::string text = "Kestrava cannot read its settings file:\n" + file_.string();
  if (line_ > 0) text += " line " + std::to_string(line_);
  text += ": " + problem_ + "\n";
  // A Value error ends here, so its backup fields are never consulted.
  if (kind_ == Kind::Value) {
    // Close leaves what start-up could not read alone.
    return text +
           "Settings that could not be read stay in the file as they are, unless you "
           "change them.";
  }
  // A kept copy takes precedence over a failure reason. With neither set, the text only says a
  // copy is kept before anything replaces the file.
  if (!backup_.empty()) {
    return text + "A copy of the file is kept as " + backup_.string() +
           ". Settings you change are saved in a new file; the others stay in the copy.";
  }
  if (!backupFailure_.empty()) return text + "No copy of the file could be kept: " + backupFailure_;
  return text + "A copy of the file is kept beside it before anything replaces it.";
}

}  // namespace kestrava::settings
