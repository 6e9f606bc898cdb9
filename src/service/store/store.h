#pragma once

// What the service keeps: accounts and the last pictures of every cam. One
// interface, so that a site that outgrows one machine can put a networked
// database behind it; SqliteStore is the embedded one.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::service {

// Pictures kept per account, the latest included.
inline constexpr std::size_t kHistoryLength = 10;

// Times are milliseconds since the Unix epoch.
struct Account {
  std::string name;
  std::string passwordHash;
  std::int64_t createdMs = 0;
};

// A stored picture without its bytes.
struct PictureInfo {
  std::int64_t id = 0;  // increases with every picture; never reused
  int number = 0;       // the picture number the program sent
  std::string game;
  std::string message;
  std::int64_t sentMs = 0;
  int width = 0;
  int height = 0;
};

struct NewPicture {
  int number = 0;
  std::string_view game;
  std::string_view message;
  std::int64_t sentMs = 0;
  int width = 0;
  int height = 0;
  std::string_view jpeg;
};

struct LiveCam {
  std::string name;
  PictureInfo latest;
};

// A failure of the storage itself (disk full, damaged file, lost server).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;

  enum class CreateResult { kCreated, kNameTaken };
  // Names are unique without regard to ASCII case.
  virtual CreateResult CreateAccount(const Account& account) = 0;
  // The account with exactly this name.
  virtual std::optional<Account> FindAccount(std::string_view name) = 0;

  // Stores the picture as the account's latest and drops its pictures beyond
  // the newest kHistoryLength, in one step. Returns the new picture's id, or
  // nothing when no account has this name.
  virtual std::optional<std::int64_t> AddPicture(std::string_view name,
                                                 const NewPicture& picture) = 0;
  // The account's pictures, newest first, at most kHistoryLength.
  virtual std::vector<PictureInfo> History(std::string_view name) = 0;
  // The JPEG bytes of one of the account's pictures.
  virtual std::optional<std::string> PictureJpeg(std::string_view name, std::int64_t id) = 0;
  // Every account whose latest picture was sent at sinceMs or later, newest first.
  virtual std::vector<LiveCam> CamsSince(std::int64_t sinceMs) = 0;

  // A random text chosen when the store was created. Picture ids start again
  // in a new store; tags made from both never repeat.
  virtual std::string InstanceTag() = 0;
};

}  // namespace kestrava::service
