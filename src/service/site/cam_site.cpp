/*
 * Holds the service's logic between HTTP and the store. Sign-ins and uploads share CheckAccount,
 * which consults the per-name and per-address failure limiters, then the cache of verified
 * passwords, and only then the store and the slow hash; each failure feeds both limiters. Uploads
 * check the JPEG, store it under a per-cam lock and refresh the cache of latest pictures. The
 * history for that cache comes from the previous cached entry or from the store. Sign-ups add a
 * per-address limit on top of CreateAccount, and etags join the store's instance tag with the
 * picture id.
 */
#include "service/site/cam_site.h"

#include <algorithm>
#include <functional>

#include "service/site/account_rules.h"
#include "service/site/jpeg_header.h"

namespace kestrava::service {

// Members are initialised in header declaration order; instanceTag_ and the limiters read store_
// and settings_, which are declared before them and so are already set.
CamSite::CamSite(Store& store, PasswordHasher& hasher, SiteSettings settings)
    : store_(store),
      hasher_(hasher),
      settings_(std::move(settings)),
      instanceTag_(store_.InstanceTag()),
      failuresByName_(settings_.failedSignIns),
      failuresByAddress_(settings_.failedSignIns),
      signUpsByAddress_(settings_.signUps),
      latest_(settings_.cachedPictureBytes) {}

std::int64_t CamSite::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool CamSite::BelowMinimum(std::string_view version) const {
  if (!settings_.minimumVersion) return false;
  // A version that is not a number cannot be shown to be new enough.
  const auto parsed = ClientVersion::Parse(version);
  // With a minimum of 1.2, "1.10" and "abc" both give true, while "1.2" and "2" give false.
  return !parsed || *parsed < *settings_.minimumVersion;
}

CamSite::AccountCheck CamSite::CheckAccount(std::string_view user, std::string_view password,
                                            std::string_view client) {
  const auto now = settings_.clock();
  // A blocked check does no lookup and records nothing, so it costs no hash and does not lengthen
  // the block.
  if (failuresByName_.IsBlocked(user, now) || failuresByAddress_.IsBlocked(client, now)) {
    return AccountCheck::kLimited;
  }
  // A cache hit skips both the store and the hash.
  if (verified_.Matches(user, password)) return AccountCheck::kValid;
  bool valid = false;
  // A name that breaks the account rules, or a password over the maximum, is never looked up or
  // hashed, but still counts as a failure below.
  if (!CheckAccountName(user) && password.size() <= kMaxPasswordLength) {
    const auto account = store_.FindAccount(user);
    valid = account && hasher_.Verify(account->passwordHash, password);
  }
  if (valid) {
    verified_.Remember(user, password);
    return AccountCheck::kValid;
  }
  failuresByName_.Record(user, now);
  failuresByAddress_.Record(client, now);
  return AccountCheck::kInvalid;
}

SignInReply CamSite::SignIn(std::string_view user, std::string_view password,
                            std::string_view version, std::string_view client) {
  if (BelowMinimum(version)) return SignInReply::kUpgrade;
  return CheckAccount(user, password, client) == AccountCheck::kValid ? SignInReply::kValid
                                                                      : SignInReply::kInvalid;
}

std::string CamSite::EtagOf(std::int64_t id) const {
  return "\"" + instanceTag_ + "-" + std::to_string(id) + "\"";
}

UploadOutcome CamSite::Upload(const UploadForm& form, std::string_view client) {
  using Kind = UploadOutcome::Kind;
  if (BelowMinimum(form.version)) return {Kind::kUpgrade, "U"};
  switch (CheckAccount(form.user, form.password, client)) {
    case AccountCheck::kValid:
      break;
    case AccountCheck::kInvalid:
      return {Kind::kBadAccount, "unknown user name or wrong password"};
    case AccountCheck::kLimited:
      return {Kind::kTooManyFailures, "too many failed sign-ins; try again in a minute"};
  }
  // The byte size is checked before the header is parsed, so an oversized picture is refused
  // without being read.
  if (form.jpeg.size() > settings_.maxPictureBytes) {
    return {Kind::kTooLarge, "picture larger than 4 MiB"};
  }
  const auto size = ReadJpegSize(form.jpeg);
  if (!size) return {Kind::kNotJpeg, "userfile is not a JPEG picture"};
  if (size->width > settings_.maxPictureSide || size->height > settings_.maxPictureSide) {
    return {Kind::kBadPicture, "picture larger than 8192 x 8192 pixels"};
  }

  // The picture is kept in the request body it came in, or in a copy.
  std::shared_ptr<const std::string> bytes = form.body;
  std::string_view jpeg = form.jpeg;
  // form.body is kept as the owner only when jpeg lies wholly inside it; otherwise the bytes are
  // copied so the view held in the cache keeps valid storage.
  if (bytes == nullptr || jpeg.data() < bytes->data() ||
      jpeg.data() + jpeg.size() > bytes->data() + bytes->size()) {
    bytes = std::make_shared<const std::string>(form.jpeg);
    jpeg = *bytes;
  }
  NewPicture picture;
  picture.number = form.pictureNumber;
  picture.game = form.game;
  picture.message = form.message;
  picture.sentMs = NowMs();
  picture.width = size->width;
  picture.height = size->height;
  picture.jpeg = jpeg;

  // The lock spans storing the picture and updating the cache, so two uploads of one cam cannot
  // enter the cache out of store order.
  std::lock_guard lock(UploadLockOf(form.user));
  const auto id = store_.AddPicture(form.user, picture);
  // When AddPicture yields no id, the upload is answered as an unknown account.
  if (!id) return {Kind::kBadAccount, "unknown user name or wrong password"};

  auto cam = std::make_shared<CamPicture>();
  cam->name = form.user;
  cam->jpeg = jpeg;
  cam->bytes = std::move(bytes);
  cam->etag = EtagOf(*id);
  const auto previous = latest_.Find(form.user);
  if (previous != nullptr) {
    cam->history.push_back(PictureInfo{*id, picture.number, form.game, form.message, picture.sentMs,
                                       picture.width, picture.height});
    // The new history is this picture followed by at most kHistoryLength - 1 older entries; were
    // kHistoryLength 3, a cached history of 3 would become the new entry plus the first 2.
    const std::size_t kept = std::min(previous->history.size(), kHistoryLength - 1);
    cam->history.insert(cam->history.end(), previous->history.begin(),
                        previous->history.begin() + static_cast<std::ptrdiff_t>(kept));
  } else {
    // With no cached entry, the history is read from the store, which already holds the new
    // picture.
    cam->history = store_.History(form.user);
  }
  // The entry is offered only when its history begins with this upload's id; otherwise the cache
  // is left as it was.
  if (!cam->history.empty() && cam->history.front().id == *id) latest_.Offer(std::move(cam));
  return {Kind::kStored, "OK"};
}

std::mutex& CamSite::UploadLockOf(std::string_view name) {
  // Names whose hashes agree modulo kUploadLocks share a mutex, which only makes their uploads
  // wait for each other.
  return uploadMutexes_[std::hash<std::string_view>{}(name) % kUploadLocks];
}

AccountOutcome CamSite::CreateAccount(std::string_view user, std::string_view password) {
  using Kind = AccountOutcome::Kind;
  if (auto problem = CheckAccountName(user)) return {Kind::kRefused, *problem};
  if (auto problem = CheckPassword(password)) return {Kind::kRefused, *problem};
  const std::string taken = "The name " + std::string(user) + " is taken; please choose another.";
  // Looking the name up first avoids the slow hash for a taken name; the check on CreateAccount's
  // result covers a name taken between the lookup and the insert.
  if (store_.FindAccount(user)) return {Kind::kNameTaken, taken};
  Account account{std::string(user), hasher_.Hash(password), NowMs()};
  if (store_.CreateAccount(account) == Store::CreateResult::kNameTaken) {
    return {Kind::kNameTaken, taken};
  }
  return {Kind::kCreated, "Account " + std::string(user) + " created."};
}

AccountOutcome CamSite::SignUp(std::string_view user, std::string_view password,
                               std::string_view repeated, std::string_view client) {
  const auto now = settings_.clock();
  // The limit is checked before the rules, so a blocked address gets kTooMany even for invalid
  // input.
  if (signUpsByAddress_.IsBlocked(client, now)) {
    return {AccountOutcome::Kind::kTooMany,
            "Too many sign-ups from your address; please try again in a minute."};
  }
  if (auto problem = CheckAccountName(user)) return {AccountOutcome::Kind::kRefused, *problem};
  if (auto problem = CheckPassword(password)) return {AccountOutcome::Kind::kRefused, *problem};
  if (password != repeated) {
    return {AccountOutcome::Kind::kRefused, "The two passwords differ; please type them again."};
  }
  // Only new accounts count: each costs a slow hash; refusals cost nothing.
  AccountOutcome outcome = CreateAccount(user, password);
  if (outcome.kind == AccountOutcome::Kind::kCreated) signUpsByAddress_.Record(client, now);
  return outcome;
}

// On a cache miss, builds the entry from the store's history and the newest picture's bytes, then
// offers it. Returns nullptr when there is no history or that picture's bytes cannot be read.
std::shared_ptr<const CamPicture> CamSite::Latest(std::string_view name) {
  if (auto cached = latest_.Find(name)) return cached;
  auto history = store_.History(name);
  if (history.empty()) return nullptr;
  auto jpeg = store_.PictureJpeg(name, history.front().id);
  if (!jpeg) return nullptr;
  auto cam = std::make_shared<CamPicture>();
  cam->name = std::string(name);
  cam->etag = EtagOf(history.front().id);
  cam->history = std::move(history);
  cam->bytes = std::make_shared<const std::string>(std::move(*jpeg));
  cam->jpeg = *cam->bytes;
  latest_.Offer(cam);
  return cam;
}

bool CamSite::HasAccount(std::string_view name) {
  return store_.FindAccount(name).has_value();
}

std::vector<LiveCam> CamSite::LiveCams() {
  // The cutoff is now minus liveWindow in wall-clock milliseconds: at now = 1,000,000 with the
  // default two minutes, it is 880,000.
  return store_.CamsSince(NowMs() - settings_.liveWindow.count());
}

std::optional<std::string> CamSite::PastPicture(std::string_view name, std::int64_t id) {
  return store_.PictureJpeg(name, id);
}

}  // namespace kestrava::service
