// The settings file at sizes a user can reach by pasting a registry export
// into it: parsing the text, the start-up's reading of the two keys and the
// close's write, on a real file in a temporary folder. Two shapes: many
// short keys with one value each, and an export of nested keys with texts,
// numbers and wrapped hex lists. The program's own keys come last, where a
// search from the front finds them latest.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/regedit_format.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "settings/stored_settings.h"

namespace kestrava::bench {
namespace {

using settings::Registry;
using settings::StoredSettings;

constexpr std::size_t kMiB = 1024 * 1024;

// "[HKEY_CURRENT_USER\Software\Short\k000001]" with one short text.
std::string ShortKeys(std::size_t size) {
  std::string text = "REGEDIT4\r\n\r\n";
  char line[96];
  for (int n = 0; text.size() < size; ++n) {
    std::snprintf(line, sizeof line,
                  "[HKEY_CURRENT_USER\\Software\\Short\\k%06d]\r\n\"v\"=\"%d\"\r\n\r\n", n, n % 10);
    text += line;
  }
  return text;
}

// What a registry export looks like: vendors, their products and the
// products' nested keys, each key listed with its parents; small keys of a
// value or two, some with wrapped hex lists, and lists of recent files.
std::string ExportLike(std::size_t size) {
  std::string text = "REGEDIT4\r\n\r\n";
  char line[200];
  auto add = [&](const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    text += line;
  };
  for (int vendor = 0; text.size() < size; ++vendor) {
    add("[HKEY_CURRENT_USER\\Software\\Vendor%d]\r\n@=\"\"\r\n\r\n", vendor);
    for (int product = 0; product < 20 && text.size() < size; ++product) {
      const std::string key = "HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(vendor) +
                              "\\Product" + std::to_string(product);
      add("[%s]\r\n\"Version\"=\"1.%d\"\r\n\"InstallDate\"=dword:%08x\r\n\r\n", key.c_str(),
          product, 0x5f000000 + vendor * 20 + product);
      add("[%s\\Settings]\r\n\r\n", key.c_str());
      for (int window = 0; window < 20; ++window) {
        add("[%s\\Settings\\Window%d]\r\n", key.c_str(), window);
        add("\"Title\"=\"Window %d of \\\"Product %d\\\"\"\r\n\"Left\"=dword:%08x\r\n", window,
            product, window * 40);
        if (window % 5 == 0) {
          text +=
              "\"Path\"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,49,00,4c,00,"
              "\\\r\n"
              "  45,00,25,00,5c,00,64,00,61,00,74,00,61,00,00,00\r\n"
              "\"Placement\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff,ff,ff,ff,\\\r\n"
              "  ff,ff,ff,ff,ff,ff,ff,ff,64,00,00,00,64,00,00,00,e4,02,00,00,14,02,00,00\r\n";
        }
        text += "\r\n";
      }
      add("[%s\\Recent]\r\n", key.c_str());
      for (int file = 0; file < 30; ++file) {
        add("\"File%d\"=\"C:\\\\Users\\\\ann\\\\Documents\\\\report %d.txt\"\r\n", file, file);
      }
      text += "\r\n";
    }
  }
  return text;
}

// The program's keys as a run with "Save Settings on Exit?" ticked leaves
// them, and two chosen games.
std::string ProgramKeys() {
  crypto::Blowfish cipher;
  auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  std::string text = "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n";
  text += "\"Save\"=\"Y\"\r\n\"SCap\"=\"N\"\r\n\"NoSend\"=\"N\"\r\n\"User\"=\"ann\"\r\n";
  text += "\"msg\"=\"gg\"\r\n\"pw\"=" +
          quoted(crypto::EncryptText(cipher, "secret",
                                     std::string("ann") + settings::kPasswordPassPhraseTail)) +
          "\r\n";
  text += "\"game\"=dword:00000001\r\n\"qual\"=dword:0000001e\r\n\"bri\"=dword:00000000\r\n";
  text += "\"hi\"=dword:0000019e\r\n\"wi\"=dword:000001ef\r\n\"hist\"=dword:00000003\r\n";
  text += "\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n\r\n";
  text += "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava\\Games]\r\n";
  for (const char* game : {"Quake", "Doom"}) {
    text += quoted(game) + "=" +
            quoted(crypto::EncryptText(cipher, std::string(game) + "Class",
                                       settings::kGameIdPassPhrase)) +
            "\r\n";
  }
  return text + "\r\n";
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrava-settings-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

struct Shape {
  const char* name;
  std::string (*make)(std::size_t);
};

void Register(const Shape& shape, std::size_t mebibytes) {
  const std::string suffix = std::string(shape.name) + "/" + std::to_string(mebibytes) + "MB";
  // Made once for the three benchmarks of this size, when the first runs.
  auto text = std::make_shared<std::string>();
  auto makeText = [shape, mebibytes, text]() -> const std::string& {
    if (text->empty()) *text = shape.make(mebibytes * kMiB) + ProgramKeys();
    return *text;
  };

  benchmark::RegisterBenchmark(
      ("parse/" + suffix).c_str(),
      [makeText](benchmark::State& state) {
        const std::string& file = makeText();
        for (auto _ : state) {
          benchmark::DoNotOptimize(settings::ParseRegedit(file, "registry.reg"));
        }
        state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  // Start-up: the game list, then the settings key, from one reading as the
  // cycle's start-up does.
  benchmark::RegisterBenchmark(
      ("start_up/" + suffix).c_str(),
      [makeText](benchmark::State& state) {
        TempFolder folder;
        const std::filesystem::path path = folder.Path() / "kestrava" / "registry.reg";
        WriteFile(path, makeText());
        crypto::Blowfish cipher;
        for (auto _ : state) {
          Registry registry(path);
          const auto reading = registry.HoldReading();
          std::vector<std::string> names, ids;
          settings::LoadGameList(registry, cipher, names, ids);
          settings::SettingsRead read = settings::ReadSettings(registry, cipher, "");
          if (read.error || names.size() != 3 || read.values.userName != "ann") {
            state.SkipWithError("the program's keys did not read back");
            break;
          }
        }
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();

  // Close: the settings key written into the file, lock and sync included.
  benchmark::RegisterBenchmark(("close/" + suffix).c_str(),
                               [makeText](benchmark::State& state) {
                                 TempFolder folder;
                                 const std::filesystem::path path =
                                     folder.Path() / "kestrava" / "registry.reg";
                                 WriteFile(path, makeText());
                                 crypto::Blowfish cipher;
                                 StoredSettings window{.pictureNumber = 4,
                                                       .saveOnExit = true,
                                                       .userName = "ann",
                                                       .message = "gg",
                                                       .gameIndex = 1,
                                                       .quality = 30,
                                                       .brightness = 0,
                                                       .windowHeight = settings::kMinWindowHeight,
                                                       .windowWidth = settings::kMinWindowWidth,
                                                       .password = "secret",
                                                       .captureMode = false,
                                                       .noSend = false};
                                 for (auto _ : state) {
                                   Registry registry(path);
                                   settings::WriteSettings(registry, cipher, window);
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace
}  // namespace kestrava::bench

int main(int argc, char** argv) {
  using namespace kestrava::bench;
  for (const Shape& shape : {Shape{"short_keys", ShortKeys}, Shape{"export", ExportLike}}) {
    for (std::size_t mebibytes : {1, 16}) Register(shape, mebibytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
