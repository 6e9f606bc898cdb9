// Two writers at once and writers killed at random moments: the file must
// always parse, hold one complete version and lose nobody's values.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "settings/registry.h"
#include "support/settings/temp_registry.h"

namespace kestrava::settings {
namespace {

constexpr const char* kKey = "\\Software\\Tallowmere\\Kestrava";
constexpr const char* kSubKey = "\\Software\\Tallowmere\\Kestrava\\Games";

using RegistryConcurrencyTest = TempRegistryTest;

// Runs `body` in a child process that ends with _exit: 0 on return, 2 on an
// exception, so a failure in the child shows as its exit status.
template <typename Body>
pid_t Spawn(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(RegistryConcurrencyTest, TwoKeysApplyOnlyTheirOwnChanges) {
  {
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("old1", "x");
    key.WriteString("old2", "x");
    key.Close();
  }
  Registry first(path_);
  Registry second(path_);
  RegistryKey a = first.OpenKey(kKey, true);
  RegistryKey b = second.OpenKey(kKey, true);
  a.WriteString("a", "from a");
  a.DeleteValue("old1");
  b.WriteString("b", "from b");
  b.WriteString("old2", "changed by b");
  a.Close();
  b.Close();  // b never saw a's changes, yet must keep them

  RegistryKey key = first.OpenKey(kKey, false);
  EXPECT_EQ(key.GetValueNames(), (std::vector<std::string>{"old2", "a", "b"}));
  EXPECT_EQ(key.ReadString("a"), "from a");
  EXPECT_EQ(key.ReadString("old2"), "changed by b");
}

TEST_F(RegistryConcurrencyTest, TwoProcessesWritingAtOnceKeepEachOthersValues) {
  constexpr int kRounds = 30;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    children.push_back(Spawn([&, child] {
      char start;
      if (::read(go[0], &start, 1) != 1) throw std::runtime_error("no start signal");
      Registry reg(path_);
      for (int i = 0; i < kRounds; ++i) {
        RegistryKey key = reg.OpenKey(kSubKey, true);
        key.WriteInteger("p" + std::to_string(child) + "-" + std::to_string(i), i);
        key.WriteInteger("last", child);
        key.Close();
      }
    }));
  }
  ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start together
  for (pid_t pid : children) EXPECT_EQ(WaitExit(pid), 0);
  ::close(go[0]);
  ::close(go[1]);

  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSubKey, false);
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kRounds; ++i) {
      std::string name = "p" + std::to_string(child) + "-" + std::to_string(i);
      ASSERT_TRUE(key.ValueExists(name)) << name << " was lost";
      EXPECT_EQ(key.ReadInteger(name), i);
    }
  }
  EXPECT_EQ(key.GetValueNames().size(), 2u * kRounds + 1);
}

// Two complete versions of the settings; a saver alternates between them.
// The blob makes each write long enough for kills to land inside it.
void SaveVersion(const std::filesystem::path& path, int version) {
  Registry reg(path);
  RegistryKey key = reg.OpenKey(kKey, true);
  for (int i = 0; i < 20; ++i) {
    key.WriteString(
        "text" + std::to_string(i),
        std::string(version == 0 ? "alpha " : "bravo, a longer text ") + std::to_string(i));
  }
  key.WriteInteger("version", version);
  key.WriteFloat("ver", 1.2);
  key.WriteString("blob", std::string(version == 0 ? 20000 : 30000, version == 0 ? 'a' : 'b'));
  key.Close();
}

// Which version the file holds in full, or -1.
int VersionInFile(const std::filesystem::path& path) {
  RegDocument doc = RegistryFile(path).Load();  // throws for a damaged file
  const RegSection* section = doc.FindSection("HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava");
  if (section == nullptr || section->values.size() != 23) return -1;
  Registry reg(path);
  RegistryKey key = reg.OpenKey(kKey, false);
  int version = key.ReadInteger("version");
  if (version != 0 && version != 1) return -1;
  for (int i = 0; i < 20; ++i) {
    std::string expected =
        std::string(version == 0 ? "alpha " : "bravo, a longer text ") + std::to_string(i);
    if (key.ReadString("text" + std::to_string(i)) != expected) return -1;
  }
  if (key.ReadString("blob") !=
      std::string(version == 0 ? 20000 : 30000, version == 0 ? 'a' : 'b')) {
    return -1;
  }
  return key.ReadFloat("ver") == 1.2 ? version : -1;
}

TEST_F(RegistryConcurrencyTest, AWriterKilledAtAnyMomentLeavesOneCompleteVersion) {
  constexpr int kKills = 200;
  SaveVersion(path_, 0);
  auto start = std::chrono::steady_clock::now();
  SaveVersion(path_, 1);
  SaveVersion(path_, 0);
  auto saveTime = (std::chrono::steady_clock::now() - start) / 2;
  auto maxDelay = std::chrono::duration_cast<std::chrono::microseconds>(4 * saveTime) +
                  std::chrono::microseconds(2000);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, maxDelay.count());
  std::filesystem::path temp = path_;
  temp += ".tmp";
  int seen[2] = {0, 0};
  int interrupted = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  for (int kill = 0; kill < kKills; ++kill) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << kill << " kills in time";
    pid_t pid = Spawn([&] {
      for (;;) {
        SaveVersion(path_, 1);
        SaveVersion(path_, 0);
      }
    });
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(WaitExit(pid), 128 + SIGKILL) << "the saver failed before it was killed";
    if (std::filesystem::exists(temp)) ++interrupted;

    int version = -1;
    ASSERT_NO_THROW(version = VersionInFile(path_)) << "after kill " << kill;
    ASSERT_NE(version, -1) << "after kill " << kill << " the file mixes versions";
    ++seen[version];
  }
  // The saver really wrote and was really cut off mid-write.
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(interrupted, 0);
  std::cout << "kills: " << kKills << ", version 0: " << seen[0] << ", version 1: " << seen[1]
            << ", cut off while writing: " << interrupted << '\n';

  // The dead writers left no lock behind, and nothing was taken for damage.
  SaveVersion(path_, 1);
  EXPECT_EQ(VersionInFile(path_), 1);
  std::filesystem::path damaged = path_;
  damaged += ".damaged";
  EXPECT_FALSE(std::filesystem::exists(damaged));
}

}  // namespace
}  // namespace kestrava::settings
