/*
 * Tests the text file writers: WriteTextFile replaces a file's content with one line,
 * AppendTextLine adds one at the end, and both end it with CR LF. When the file cannot be written,
 * both raise InOutError carrying a user message, the errno and the path. Each test gets a fresh
 * TempDir through the TempFolder fixture and reads files back whole, so the exact bytes, line ends
 * included, are compared.
 */
#include "text/text_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include "support/work_dir.h"

namespace kestrava::text {
namespace {

namespace fs = std::filesystem;

class TempFolder : public testing::Test {
 public:
  std::string PathOf(const std::string& name) const { return dir_ / name; }

 protected:
  // Binary mode reads the bytes unchanged, CR LF included.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  static void Create(const std::string& path, const std::string& content) {
    // Writes the content exactly, with no line end added, to set up what the writers find.
    std::ofstream(path, std::ios::binary) << content;
  }

  testsupport::TempDir dir_{"kestrava-text"};
};

using TextFileTest = TempFolder;

TEST_F(TextFileTest, WriteCreatesFileWithOneCrLfLine) {
  WriteTextFile("Y", PathOf("log.txt"));
  EXPECT_EQ(ReadAll(PathOf("log.txt")), "Y\r\n");
}

TEST_F(TextFileTest, WriteReplacesLongerContentWithOneLine) {
  Create(PathOf("log.txt"), "first reply that was long\r\nsecond\r\n");
  WriteTextFile("U", PathOf("log.txt"));
  EXPECT_EQ(ReadAll(PathOf("log.txt")), "U\r\n");
}

TEST_F(TextFileTest, AppendCreatesMissingFileThenAddsAtEnd) {
  AppendTextLine("13:05:09", PathOf("jpeg.txt"));
  EXPECT_EQ(ReadAll(PathOf("jpeg.txt")), "13:05:09\r\n");
  AppendTextLine("13:05:39", PathOf("jpeg.txt"));
  EXPECT_EQ(ReadAll(PathOf("jpeg.txt")), "13:05:09\r\n13:05:39\r\n");
}

TEST_F(TextFileTest, AppendKeepsContentWithoutFinalLineEnd) {
  Create(PathOf("error.log"), "old");
  AppendTextLine("new", PathOf("error.log"));
  // No separator is inserted: the new line runs straight on from "old".
  EXPECT_EQ(ReadAll(PathOf("error.log")), "oldnew\r\n");
}

TEST_F(TextFileTest, LineIsWrittenAsItIs) {
  // An error record holds LF CR pairs of its own; a reply may hold a NUL.
  const std::string record = std::string("Boom\n\rStatus\n\r12/07/26 13:05:09\n\r") + '\0' + "\xff";
  AppendTextLine(record, PathOf("error.log"));
  // An empty line still gets its CR LF, so the file holds just those two bytes.
  WriteTextFile("", PathOf("log.txt"));
  EXPECT_EQ(ReadAll(PathOf("error.log")), record + "\r\n");
  EXPECT_EQ(ReadAll(PathOf("log.txt")), "\r\n");
}

TEST_F(TextFileTest, RelativeNameFollowsCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::create_directory(PathOf("a"));
  fs::current_path(PathOf("a"));
  WriteTextFile("one", "log.txt");
  // The current directory is restored before the check so later tests resolve paths from where
  // they started.
  fs::current_path(before);
  EXPECT_EQ(ReadAll(PathOf("a/log.txt")), "one\r\n");
}

// Every failure carries the message the user will see and the errno behind it.
struct FailureCase {
  std::string label;
  std::string path;  // inside the test's folder unless absolute
  int errorCode;
  std::string message;
};

struct WriterCase {
  std::string label;
  void (*write)(const std::string&, const std::string&);
};

class TextFileFailureTest
    : public TempFolder,
      public testing::WithParamInterface<std::tuple<FailureCase, WriterCase>> {};

TEST_P(TextFileFailureTest, RaisesInOutErrorWithSystemMessage) {
  // Combine pairs each of the five failures with both writers, giving ten cases named like
  // MissingFolder_Write.
  const auto& [failure, writer] = GetParam();
  Create(PathOf("plain"), "x");
  fs::create_directory(PathOf("folder"));
  // Only an absolute path such as /dev/full is used as given.
  const std::string path = failure.path.starts_with("/") ? failure.path : PathOf(failure.path);
  try {
    writer.write("line", path);
    FAIL() << "no error for " << path;
  } catch (const InOutError& error) {
    EXPECT_STREQ(error.what(), failure.message.c_str());
    EXPECT_EQ(error.ErrorCode(), failure.errorCode);
    EXPECT_EQ(error.Path(), path);
  }
}

// ENOTDIR maps to the same message as ENOENT. An errno with no message of its own, here the one
// for a 300-byte name, falls back to "I/O error " followed by its number.
INSTANTIATE_TEST_SUITE_P(
    Failures, TextFileFailureTest,
    testing::Combine(
        testing::Values(FailureCase{"MissingFolder", "missing/log.txt", ENOENT, "File not found"},
                        FailureCase{"FolderIsAFile", "plain/log.txt", ENOTDIR, "File not found"},
                        FailureCase{"PathIsAFolder", "folder", EISDIR, "File access denied"},
                        // /dev/full accepts the open and fails every write with ENOSPC.
                        FailureCase{"DiskFull", "/dev/full", ENOSPC, "Disk full"},
                        FailureCase{"NameTooLong", std::string(300, 'n'), ENAMETOOLONG,
                                    "I/O error " + std::to_string(ENAMETOOLONG)}),
        testing::Values(WriterCase{"Write", &WriteTextFile},
                        WriterCase{"Append", &AppendTextLine})),
    [](const auto& paramInfo) {
      return std::get<0>(paramInfo.param).label + "_" + std::get<1>(paramInfo.param).label;
    });

// Root passes permission checks, so the read-only case runs as "nobody" in a
// child process when the tests run as root.
TEST_F(TextFileTest, ReadOnlyFolderIsAccessDenied) {
  const std::string folder = PathOf("readonly");
  fs::create_directory(folder);
  // The test folder gains group and others execute so a process running as another user can reach
  // readonly. The folder itself gets no write bit for anyone, and TempDir adds owner rights back
  // before removing it.
  fs::permissions(dir_.Path(),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec | fs::perms::group_read |
                              fs::perms::group_exec);
  const std::string path = folder + "/log.txt";

  // A non-root user meets the permission check directly in this process.
  if (::geteuid() != 0) {
    try {
      WriteTextFile("line", path);
      FAIL() << "no error";
    } catch (const InOutError& error) {
      EXPECT_STREQ(error.what(), "File access denied");
      EXPECT_EQ(error.ErrorCode(), EACCES);
    }
    return;
  }

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends its outcome through the pipe as "message|errno" or a fixed text, then leaves
  // with _exit, which skips the exit handlers and destructors of the test process copied by fork.
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string result = "setuid failed";
    // The group is dropped before the user, since after setuid the process could no longer change
    // its group.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
      try {
        WriteTextFile("line", path);
        result = "no error";
      } catch (const InOutError& error) {
        result = std::string(error.what()) + "|" + std::to_string(error.ErrorCode());
      }
    }
    (void)!::write(pipeFds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string result;
  char buffer[256];
  // Closing the write end above lets read return 0 once the child has exited, which ends this
  // loop.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Without privileges to drop, the case is skipped rather than failed.
  if (result == "setuid failed") GTEST_SKIP() << "cannot drop root privileges here";
  EXPECT_EQ(result, "File access denied|" + std::to_string(EACCES));
  // The failed open must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace kestrava::text
