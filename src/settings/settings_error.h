#pragma once

// An error in the settings file that the user can mend by editing it: the
// file does not parse, or a value has a type, size or content the program
// cannot read. what() is the text the error log records, the registry's own
// message; the parts say where and what, for the warning the user sees.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrava::settings {

class SettingsFileError : public std::runtime_error {
 public:
  enum class Kind {
    Damaged,  // the whole file does not parse
    Value,    // the file parses; one value cannot be read
  };

  SettingsFileError(Kind kind, const std::string& message, std::filesystem::path file, int line,
                    std::string problem);

  Kind GetKind() const { return kind_; }
  const std::filesystem::path& File() const { return file_; }
  // The line the problem is on; 0 when it is not known.
  int Line() const { return line_; }
  // What is wrong there, e.g. "\"qual\" holds text where a number (dword:) belongs".
  const std::string& Problem() const { return problem_; }

  // Where a copy of the damaged file was kept, or why none could be.
  const std::filesystem::path& Backup() const { return backup_; }
  const std::string& BackupFailure() const { return backupFailure_; }
  void SetBackup(std::filesystem::path backup) { backup_ = std::move(backup); }
  void SetBackupFailure(std::string reason) { backupFailure_ = std::move(reason); }

  // The warning the user sees: the file, the line, what is wrong there, and
  // what became of the settings.
  std::string UserText() const;

 private:
  Kind kind_;
  std::filesystem::path file_;
  int line_;
  std::string problem_;
  std::filesystem::path backup_;
  std::string backupFailure_;
};

}  // namespace kestrava::settings
