#pragma once

// What the service does, apart from HTTP: sign-ins, uploads, sign-ups and
// the cams' pictures, over a store, the password hashes, the cache of
// verified passwords, the rate limits and the cache of latest pictures.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/site/client_version.h"
#include "service/site/latest_pictures.h"
#include "service/site/password_hasher.h"
#include "service/site/rate_limiter.h"
#include "service/site/upload_form.h"
#include "service/site/verified_passwords.h"
#include "service/store/store.h"

namespace kestrava::service {

struct SiteSettings {
  // Clients below it are told to upgrade; none: every version is welcome.
  std::optional<ClientVersion> minimumVersion;
  // Failed sign-ins, counted per account name and per client address.
  RateLimiter::Limits failedSignIns;
  // New accounts created, per client address.
  RateLimiter::Limits signUps;
  // A cam is live while its latest picture is younger than this.
  std::chrono::milliseconds liveWindow{std::chrono::minutes(2)};
  // Time for the rate limits.
  std::function<RateLimiter::Clock::time_point()> clock = [] { return RateLimiter::Clock::now(); };
  std::size_t cachedPictureBytes = 32 * 1024 * 1024;
  std::size_t maxPictureBytes = 4 * 1024 * 1024;
  int maxPictureSide = 8192;
};

enum class SignInReply { kValid, kUpgrade, kInvalid };

struct UploadOutcome {
  enum class Kind {
    kStored,
    kUpgrade,
    kBadAccount,
    kTooManyFailures,
    kTooLarge,
    kNotJpeg,
    kBadPicture,
  };
  Kind kind = Kind::kStored;
  std::string reason;  // one line for the client
};

struct AccountOutcome {
  enum class Kind { kCreated, kRefused, kNameTaken, kTooMany };
  Kind kind = Kind::kCreated;
  std::string reason;  // for the person signing up
};

class CamSite {
 public:
  CamSite(Store& store, PasswordHasher& hasher, SiteSettings settings);

  SignInReply SignIn(std::string_view user, std::string_view password, std::string_view version,
                     std::string_view client);
  // Throws StoreError when the store fails; nothing is then stored.
  UploadOutcome Upload(const UploadForm& form, std::string_view client);
  // The sign-up page: rules, matching passwords, a limit per client address.
  AccountOutcome SignUp(std::string_view user, std::string_view password, std::string_view repeated,
                        std::string_view client);
  // The administrator's way: rules only.
  AccountOutcome CreateAccount(std::string_view user, std::string_view password);

  // The cam's latest picture; nullptr when it has none or no such account exists.
  std::shared_ptr<const CamPicture> Latest(std::string_view name);
  bool HasAccount(std::string_view name);
  // Cams whose latest picture is younger than the live window, newest first.
  std::vector<LiveCam> LiveCams();
  std::optional<std::string> PastPicture(std::string_view name, std::int64_t id);

  static std::int64_t NowMs();

 private:
  enum class AccountCheck { kValid, kInvalid, kLimited };
  AccountCheck CheckAccount(std::string_view user, std::string_view password,
                            std::string_view client);
  bool BelowMinimum(std::string_view version) const;
  std::string EtagOf(std::int64_t id) const;

  Store& store_;
  PasswordHasher& hasher_;
  const SiteSettings settings_;
  const std::string instanceTag_;
  VerifiedPasswords verified_;
  RateLimiter failuresByName_;
  RateLimiter failuresByAddress_;
  RateLimiter signUpsByAddress_;
  LatestPictures latest_;
  // One upload of a cam at a time stores its picture and updates the cached
  // history, so the cache sees each cam's pictures in the store's order.
  // Cams share these by a hash of their name: uploads of different cams
  // mostly run beside each other (their picture files are written at once).
  static constexpr std::size_t kUploadLocks = 64;
  std::mutex& UploadLockOf(std::string_view name);
  std::array<std::mutex, kUploadLocks> uploadMutexes_;
};

}  // namespace kestrava::service
