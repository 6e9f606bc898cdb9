// The service's logic over the real SQLite store: sign-ins with the cache of
// verified passwords and the rate limits, uploads and their checks, sign-ups.

#include "service/site/cam_site.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "service/site/jpeg_header.h"
#include "service/store/sqlite_store.h"
#include "support/service/test_jpeg.h"
#include "support/work_dir.h"

namespace kestrava::service {
namespace {

using testsupport::WorkDir;

// The real store, counting the account look-ups that precede a password hash check.
class CountingStore final : public Store {
 public:
  // The database and picture folder live under the test's work folder, so a new CountingStore on
  // the same folder sees earlier data.
  explicit CountingStore(const std::filesystem::path& folder)
      : store_(folder / "service.db", folder / "pictures") {}
  CreateResult CreateAccount(const Account& account) override {
    return store_.CreateAccount(account);
  }
  // Only this look-up is counted; a sign-in answered from the password cache never reaches it.
  std::optional<Account> FindAccount(std::string_view name) override {
    ++lookups;
    return store_.FindAccount(name);
  }
  std::optional<std::int64_t> AddPicture(std::string_view name, const NewPicture& p) override {
    return store_.AddPicture(name, p);
  }
  std::vector<PictureInfo> History(std::string_view name) override { return store_.History(name); }
  std::optional<std::string> PictureJpeg(std::string_view name, std::int64_t id) override {
    return store_.PictureJpeg(name, id);
  }
  std::vector<LiveCam> CamsSince(std::int64_t sinceMs) override {
    return store_.CamsSince(sinceMs);
  }
  std::string InstanceTag() override { return store_.InstanceTag(); }

  std::atomic<int> lookups{0};

 private:
  SqliteStore store_;
};

class ServiceCamSiteTest : public testing::Test {
 protected:
  ServiceCamSiteTest() { Reopen(); }

  // The old site goes first, since it was built on the store about to be replaced. The same folder
  // is reopened, so accounts and pictures persist while the counter and the site's caches start
  // fresh.
  void Reopen(SiteSettings settings = {}) {
    site_.reset();
    store_ = std::make_unique<CountingStore>(work_.Path());
    site_ = std::make_unique<CamSite>(*store_, hasher_, settings);
  }

  void CreateBob() {
    ASSERT_EQ(site_->CreateAccount("bob", "secret1").kind, AccountOutcome::Kind::kCreated);
  }

  // Each picture is kept in jpegs_, a deque whose earlier strings stay in place as more are
  // pushed, so bytes given to earlier forms remain valid.
  UploadForm Form(std::string jpeg, std::string message = "hi") {
    jpegs_.push_back(std::move(jpeg));
    UploadForm form;
    form.user = "bob";
    form.password = "secret1";
    form.pictureNumber = 1;
    form.message = std::move(message);
    form.game = "Xonotic";
    form.version = "1.2";
    form.jpeg = jpegs_.back();
    return form;
  }

  WorkDir work_{"kestrava-site"};
  PasswordHasher hasher_;
  std::unique_ptr<CountingStore> store_;
  std::unique_ptr<CamSite> site_;
  std::deque<std::string> jpegs_;
};

// With a minimum of 1.2, the version is checked before the password: "1,3" counts as 1.3 and
// "1.10" ranks below 1.2. An empty or unreadable version asks for an upgrade even with a wrong
// password, and names match case-sensitively.
TEST_F(ServiceCamSiteTest, SignInAnswersValidInvalidOrUpgrade) {
  CreateBob();
  SiteSettings settings;
  settings.minimumVersion = ClientVersion::Parse("1.2");
  Reopen(settings);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "a"), SignInReply::kValid);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1,3", "a"), SignInReply::kValid);
  EXPECT_EQ(site_->SignIn("bob", "wrong!", "1.2", "a"), SignInReply::kInvalid);
  EXPECT_EQ(site_->SignIn("nobody", "secret1", "1.2", "a"), SignInReply::kInvalid);
  EXPECT_EQ(site_->SignIn("Bob", "secret1", "1.2", "a"), SignInReply::kInvalid);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.10", "a"), SignInReply::kUpgrade);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "", "a"), SignInReply::kUpgrade);
  EXPECT_EQ(site_->SignIn("bob", "wrong!", "junk", "a"), SignInReply::kUpgrade);
}

TEST_F(ServiceCamSiteTest, WithoutMinimumEveryVersionIsWelcome) {
  CreateBob();
  EXPECT_EQ(site_->SignIn("bob", "secret1", "", "a"), SignInReply::kValid);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "0.1", "a"), SignInReply::kValid);
}

TEST_F(ServiceCamSiteTest, AVerifiedPasswordIsCheckedWithoutTheSlowHashAfterwards) {
  CreateBob();
  // Reopen empties the site's caches and the counter, so the first sign-in below is the one full
  // check.
  Reopen();
  ASSERT_EQ(site_->SignIn("bob", "secret1", "1.2", "a"), SignInReply::kValid);
  EXPECT_EQ(store_->lookups, 1);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "a"), SignInReply::kValid);
    EXPECT_EQ(site_->Upload(Form(test::MakeJpeg(16, 16)), "a").kind, UploadOutcome::Kind::kStored);
  }
  // Five sign-ins and five uploads with the same password added no look-up.
  EXPECT_EQ(store_->lookups, 1);
  // Any other password goes to the real check, and fails there.
  EXPECT_EQ(site_->SignIn("bob", "secret2", "1.2", "a"), SignInReply::kInvalid);
  EXPECT_EQ(store_->lookups, 2);
  // The wrong password did not evict the cached one.
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "a"), SignInReply::kValid);
  EXPECT_EQ(store_->lookups, 2);
}

TEST_F(ServiceCamSiteTest, TenFailuresBlockTheNameThenTheWindowEnds) {
  CreateBob();
  auto now = RateLimiter::Clock::now();
  SiteSettings settings;
  // The injected clock lets the test move time without waiting; the lambda reads now by reference.
  settings.clock = [&now] { return now; };
  Reopen(settings);
  for (int i = 0; i < 10; ++i) {
    // Each from another address: only the name's count blocks.
    EXPECT_EQ(site_->SignIn("bob", "guess" + std::to_string(i), "1.2", std::to_string(i)),
              SignInReply::kInvalid);
  }
  const int lookups = store_->lookups;
  // A blocked name gets kInvalid even with the right password, and its uploads report
  // kTooManyFailures.
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "other"), SignInReply::kInvalid);
  EXPECT_EQ(site_->Upload(Form(test::MakeJpeg(8, 8)), "other").kind,
            UploadOutcome::Kind::kTooManyFailures);
  EXPECT_EQ(store_->lookups, lookups) << "a blocked name is not checked at all";
  // All ten failures happened at the same instant, so the block lasts exactly 60 seconds: it holds
  // at 59 and ends at 60.
  now += std::chrono::seconds(59);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "other"), SignInReply::kInvalid);
  now += std::chrono::seconds(1);
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "other"), SignInReply::kValid);
}

TEST_F(ServiceCamSiteTest, TenFailuresBlockTheAddressForEveryName) {
  CreateBob();
  ASSERT_EQ(site_->CreateAccount("ann", "secret2").kind, AccountOutcome::Kind::kCreated);
  // Ten failed names from one address block that address.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(site_->SignIn("user" + std::to_string(i), "guess", "1.2", "10.0.0.9"),
              SignInReply::kInvalid);
  }
  EXPECT_EQ(site_->SignIn("ann", "secret2", "1.2", "10.0.0.9"), SignInReply::kInvalid);
  // Signing in from another address works and caches the password, yet the blocked address still
  // refuses it.
  EXPECT_EQ(site_->SignIn("ann", "secret2", "1.2", "10.0.0.8"), SignInReply::kValid);
  // Not even a cached password passes from a blocked address.
  EXPECT_EQ(site_->SignIn("ann", "secret2", "1.2", "10.0.0.9"), SignInReply::kInvalid);
}

TEST_F(ServiceCamSiteTest, UploadStoresThePictureAsTheLatest) {
  CreateBob();
  const std::string jpeg = test::MakeJpeg(64, 48, 7);
  UploadForm form = Form(jpeg, "<b>hi</b>");
  form.pictureNumber = 3;
  // The stored number, message and game come back in the latest picture, along with the size read
  // from the JPEG.
  ASSERT_EQ(site_->Upload(form, "a").kind, UploadOutcome::Kind::kStored);
  const auto latest = site_->Latest("bob");
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->jpeg, jpeg);
  EXPECT_EQ(latest->Latest().number, 3);
  EXPECT_EQ(latest->Latest().message, "<b>hi</b>");
  EXPECT_EQ(latest->Latest().game, "Xonotic");
  EXPECT_EQ(latest->Latest().width, 64);
  EXPECT_EQ(latest->Latest().height, 48);
  // The etag starts with a double quote, as an HTTP entity tag does.
  EXPECT_EQ(latest->etag.front(), '"');
  EXPECT_EQ(site_->LiveCams().size(), 1u);
}

// A 64 KiB cap and a 1.2 minimum version give each case below one reason to fail. The oversized
// case is a run of 0xFF bytes, which is not a JPEG, yet it gets kTooLarge, so size is checked
// first. Each side may be at most 8192 pixels.
TEST_F(ServiceCamSiteTest, RefusedUploadsStoreNothing) {
  CreateBob();
  SiteSettings settings;
  settings.minimumVersion = ClientVersion::Parse("1.2");
  settings.maxPictureBytes = 64 * 1024;
  Reopen(settings);
  struct Case {
    UploadForm form;
    UploadOutcome::Kind kind;
  };
  std::vector<Case> cases;
  cases.push_back({Form("not a jpeg"), UploadOutcome::Kind::kNotJpeg});
  cases.push_back({Form(""), UploadOutcome::Kind::kNotJpeg});
  cases.push_back({Form(test::MakeJpeg(64, 48).substr(0, 20)), UploadOutcome::Kind::kNotJpeg});
  cases.push_back({Form(std::string(64 * 1024 + 1, '\xff')), UploadOutcome::Kind::kTooLarge});
  cases.push_back({Form(test::MakeJpeg(8193, 1)), UploadOutcome::Kind::kBadPicture});
  cases.push_back({Form(test::MakeJpeg(1, 8193)), UploadOutcome::Kind::kBadPicture});
  cases.push_back({Form(test::MakeJpeg(8, 8)), UploadOutcome::Kind::kBadAccount});
  cases.back().form.password = "wrong!";
  cases.push_back({Form(test::MakeJpeg(8, 8)), UploadOutcome::Kind::kUpgrade});
  cases.back().form.version = "1.1";
  for (const Case& c : cases) {
    const UploadOutcome outcome = site_->Upload(c.form, "a");
    EXPECT_EQ(outcome.kind, c.kind) << outcome.reason;
    // Every refusal carries a reason on a single line.
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(outcome.reason.find('\n'), std::string::npos);
  }
  // No refused upload left a picture behind.
  EXPECT_EQ(site_->Latest("bob"), nullptr);
  EXPECT_TRUE(store_->History("bob").empty());
  // The largest allowed picture passes.
  EXPECT_EQ(site_->Upload(Form(test::MakeJpeg(8192, 1)), "a").kind, UploadOutcome::Kind::kStored);
}

TEST_F(ServiceCamSiteTest, CachedHistoryFollowsTheStore) {
  CreateBob();
  // Twelve uploads, each with a different picture and message.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(site_
                  ->Upload(Form(test::MakeJpeg(8, 8, static_cast<std::uint8_t>(i)),
                                "m" + std::to_string(i)),
                           "a")
                  .kind,
              UploadOutcome::Kind::kStored);
  }
  const auto cached = site_->Latest("bob");
  ASSERT_NE(cached, nullptr);
  const auto stored = store_->History("bob");
  // The cached history matches the store entry for entry, by id and by message.
  ASSERT_EQ(cached->history.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(cached->history[i].id, stored[i].id);
    EXPECT_EQ(cached->history[i].message, stored[i].message);
  }
  EXPECT_EQ(cached->Latest().message, "m11");
  // A new run of the service reads the same from the store.
  Reopen();
  const auto reloaded = site_->Latest("bob");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->jpeg, cached->jpeg);
  EXPECT_EQ(reloaded->etag, cached->etag);
  // Of the twelve uploads, the history holds kHistoryLength entries; the store's last entry is the
  // third upload, made with seed 2.
  EXPECT_EQ(reloaded->history.size(), kHistoryLength);
  EXPECT_EQ(site_->PastPicture("bob", stored.back().id), test::MakeJpeg(8, 8, 2));
}

// Sign-up refuses mismatched repeats, a too-short password, and names that are empty or contain a
// blank. A taken name is found in any case, unlike the case-sensitive sign-in.
TEST_F(ServiceCamSiteTest, SignUpChecksRulesAndTakenNames) {
  struct Case {
    std::string user, password, repeated;
    AccountOutcome::Kind kind;
  };
  const std::vector<Case> cases = {
      {"bob", "secret1", "secret1", AccountOutcome::Kind::kCreated},
      {"bob", "secret1", "secret1", AccountOutcome::Kind::kNameTaken},
      {"BOB", "secret1", "secret1", AccountOutcome::Kind::kNameTaken},
      {"ann", "secret1", "secret2", AccountOutcome::Kind::kRefused},
      {"ann", "short", "short", AccountOutcome::Kind::kRefused},
      {"a n", "secret1", "secret1", AccountOutcome::Kind::kRefused},
      {"", "secret1", "secret1", AccountOutcome::Kind::kRefused},
  };
  for (const Case& c : cases) {
    const AccountOutcome outcome = site_->SignUp(c.user, c.password, c.repeated, "a");
    EXPECT_EQ(outcome.kind, c.kind) << c.user << ": " << outcome.reason;
    EXPECT_FALSE(outcome.reason.empty());
  }
  // The refused and duplicate attempts kept bob's first password and created no ann.
  EXPECT_EQ(site_->SignIn("bob", "secret1", "1.2", "a"), SignInReply::kValid);
  EXPECT_FALSE(site_->HasAccount("ann"));
}

TEST_F(ServiceCamSiteTest, SignUpsAreLimitedPerAddress) {
  // Refusals do not count; new accounts do.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(site_->SignUp("bad name", "secret1", "secret1", "10.0.0.1").kind,
              AccountOutcome::Kind::kRefused);
  }
  // One address may create ten accounts; the eleventh is refused and not created.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(site_->SignUp("user" + std::to_string(i), "secret1", "secret1", "10.0.0.1").kind,
              AccountOutcome::Kind::kCreated);
  }
  EXPECT_EQ(site_->SignUp("late", "secret1", "secret1", "10.0.0.1").kind,
            AccountOutcome::Kind::kTooMany);
  EXPECT_FALSE(site_->HasAccount("late"));
  // The limit is per address: the same name from another address is created.
  EXPECT_EQ(site_->SignUp("late", "secret1", "secret1", "10.0.0.2").kind,
            AccountOutcome::Kind::kCreated);
}

// Only complete JPEG data yields a size. Empty or truncated input, another format's header, a run
// of 0xFF bytes and a JPEG behind a foreign prefix all give nothing.
TEST(ServiceJpegHeaderTest, ReadsTheSizeOfRealJpegsOnly) {
  const std::string jpeg = test::MakeJpeg(64, 48);
  const auto size = ReadJpegSize(jpeg);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64);
  EXPECT_EQ(size->height, 48);
  EXPECT_FALSE(ReadJpegSize(""));
  EXPECT_FALSE(ReadJpegSize("\xff\xd8"));
  EXPECT_FALSE(ReadJpegSize(jpeg.substr(0, 100)));
  EXPECT_FALSE(ReadJpegSize("\x89PNG\r\n\x1a\n" + std::string(100, '\0')));
  EXPECT_FALSE(ReadJpegSize(std::string(1000, '\xff')));
  EXPECT_FALSE(ReadJpegSize("GIF89a" + jpeg));
}

TEST(ServiceRateLimiterTest, BlocksAfterTheLimitUntilTheWindowEnds) {
  // Three events per 60-second window.
  RateLimiter limiter({3, std::chrono::seconds(60)});
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(limiter.IsBlocked("k", start));
    limiter.Record("k", start + std::chrono::seconds(i));
  }
  // The window counts from the first event at start, not the last at start+2, so the key is
  // blocked at 59 seconds and free at 60 rather than 62.
  EXPECT_TRUE(limiter.IsBlocked("k", start + std::chrono::seconds(59)));
  EXPECT_FALSE(limiter.IsBlocked("other", start));
  EXPECT_FALSE(limiter.IsBlocked("k", start + std::chrono::seconds(60)));
  // A new window starts with the next event.
  limiter.Record("k", start + std::chrono::seconds(61));
  // The new window holds one event, below the limit of three.
  EXPECT_FALSE(limiter.IsBlocked("k", start + std::chrono::seconds(62)));
}

TEST(ServiceLatestPicturesTest, KeepsTheNewestAndEvictsTheOldestPastTheCap) {
  // The cache is capped at 250 bytes, and each picture below holds 100.
  LatestPictures cache(250);
  auto picture = [](std::string name, std::int64_t id, std::int64_t sentMs) {
    auto cam = std::make_shared<CamPicture>();
    cam->name = std::move(name);
    cam->history.push_back(PictureInfo{id, 1, "", "", sentMs, 1, 1});
    cam->bytes = std::make_shared<const std::string>(100, 'j');
    cam->jpeg = *cam->bytes;
    return cam;
  };
  cache.Offer(picture("a", 5, 500));
  cache.Offer(picture("a", 4, 400));  // older: ignored
  EXPECT_EQ(cache.Find("a")->Latest().id, 5);
  cache.Offer(picture("b", 6, 100));
  EXPECT_EQ(cache.Bytes(), 200u);
  cache.Offer(picture("c", 7, 700));  // 300 bytes: "b" sent longest ago goes
  // Eviction follows the newest picture's sent time: "b" was sent at 100 ms, before "a" at 500,
  // though "a" was offered first.
  EXPECT_EQ(cache.Find("b"), nullptr);
  EXPECT_NE(cache.Find("a"), nullptr);
  EXPECT_NE(cache.Find("c"), nullptr);
  EXPECT_EQ(cache.Bytes(), 200u);
}

}  // namespace
}  // namespace kestrava::service
