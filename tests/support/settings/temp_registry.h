#pragma once

// A private temporary folder per test, removed afterwards, with the path of
// a settings file inside a not yet existing "kestrava" subfolder, as on a
// first start.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/work_dir.h"

class TempRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.Path() / "kestrava" / "registry.reg"; }

  // Puts `text` in the settings file as a user's editor would.
  void WriteFileText(const std::string& text) const {
    std::filesystem::create_directories(path_.parent_path());
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::string FileText() const { return ReadText(path_); }

  static std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  kestrava::testsupport::TempDir dir_{"kestrava-reg"};
  std::filesystem::path path_;
};
