// SPDX-License-Identifier: Apache-2.0
// OutputFile on real files in a temporary folder: what it refuses before
// anything is written, that the bytes reach the output only through its own
// descriptor, the permissions it gives, and that no temporary outlives it,
// not even when a signal ends the process.
#include "OutputFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::render::OutputFile;

std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The message of the std::runtime_error that f throws, or "" when none.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

class OutputFileTest : public testing::Test {
protected:
  std::string at(const char* name) const { return (folder.path / name).string(); }

  TemporaryFolder folder;
};

TEST_F(OutputFileTest, CommitPutsTheBytesInPlaceAndLeavesNoTemporary) {
  const mode_t previous = umask(027);
  {
    OutputFile output(at("out.png"));
    EXPECT_EQ(folder.names().size(), 1u) << "the temporary, beside the output";
    EXPECT_EQ(fs::path(output.temporaryPath()).parent_path(), folder.path);
    output.write("hello, ", 7);
    output.write("world", 5);
    EXPECT_FALSE(fs::exists(at("out.png"))) << "nothing at the output before commit";
    output.commit();
    EXPECT_EQ(output.temporaryPath(), "");
    EXPECT_EQ(failure([&] { output.write("x", 1); }),
              "cannot write " + at("out.png") + ": the file is already complete");
  }
  umask(previous);
  EXPECT_EQ(readText(at("out.png")), "hello, world");
  EXPECT_EQ(modeOf(at("out.png")), 0640u) << "0666 less the umask";
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.png"}));
}

// Many files written at once from many threads, as a tile pyramid's are:
// each is made whole, with 0666 less the umask, and the umask stays.
TEST_F(OutputFileTest, ManyThreadsWriteFilesAtOnce) {
  const mode_t previous = umask(027);
  constexpr int THREADS = 24, FILES = 40;
  std::atomic<int> open{0}, mostOpen{0};
  // Each thread holds its first file open until every thread has one open
  // (or a few seconds pass, so that files that cannot all be open at once
  // fail the check below rather than hang), whatever the scheduler does.
  std::mutex gate;
  std::condition_variable allOpen;
  int firstOpen = 0;
  std::vector<std::string> failures(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([&, t] {
      try {
        for (int i = 0; i < FILES; ++i) {
          const std::string name = "f" + std::to_string(t) + "-" + std::to_string(i);
          qvl::render::OutputFile file((folder.path / name).string());
          const int now = ++open;
          for (int seen = mostOpen.load();
               seen < now && !mostOpen.compare_exchange_weak(seen, now);)
            ;
          if (i == 0) {
            std::unique_lock lock(gate);
            if (++firstOpen == THREADS)
              allOpen.notify_all();
            allOpen.wait_for(lock, std::chrono::seconds(5), [&] { return firstOpen == THREADS; });
          }
          file.write(name.data(), name.size());
          std::this_thread::yield();
          --open;
          file.commit();
        }
      } catch (const std::exception& e) {
        failures[size_t(t)] = e.what();
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  const mode_t now = umask(previous);
  EXPECT_EQ(now, mode_t(027)) << "the umask is as it was";
  for (const std::string& failure : failures)
    EXPECT_EQ(failure, "");
  EXPECT_GT(mostOpen.load(), 8) << "more files open at once than the old slots held";
  for (int t = 0; t < THREADS; ++t)
    for (int i = 0; i < FILES; ++i) {
      const std::string name = "f" + std::to_string(t) + "-" + std::to_string(i);
      ASSERT_EQ(readText(folder.path / name), name);
      ASSERT_EQ(modeOf(folder.path / name), 0640u) << name;
    }
}

TEST_F(OutputFileTest, AnExistingOutputKeepsItsPermissionsButNotItsSpecialBits) {
  const struct {
    mode_t before, after;
  } cases[] = {{0600, 0600}, {0644, 0644}, {0751, 0751}, {04755, 0755}, {02640, 0640}};
  for (const auto& c : cases) {
    writeText(at("out.png"), "earlier");
    ASSERT_EQ(chmod(at("out.png").c_str(), c.before), 0);
    OutputFile output(at("out.png"));
    output.write("new", 3);
    output.commit();
    EXPECT_EQ(readText(at("out.png")), "new");
    EXPECT_EQ(modeOf(at("out.png")), c.after) << std::oct << c.before;
  }
}

TEST_F(OutputFileTest, WithoutCommitTheOutputStaysAsItWasAndTheTemporaryGoes) {
  writeText(at("out.png"), "earlier");
  {
    OutputFile output(at("out.png"));
    output.write("partial", 7);
  }
  EXPECT_EQ(readText(at("out.png")), "earlier");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"out.png"}));
}

// What an output name may stand for, and the one line that refuses it; the
// file the name stands for is never touched and no temporary is made.
struct RefusedCase {
  const char* name;
  std::function<std::string(const fs::path& folder)> make; // returns the output path
  const char* why;
};

const RefusedCase kRefused[] = {
    {"SymbolicLinkToAFile",
     [](const fs::path& folder) {
       writeText(folder / "victim", "victim");
       fs::create_symlink(folder / "victim", folder / "out.png");
       return (folder / "out.png").string();
     },
     "it is a symbolic link, not a regular file"},
    {"DanglingSymbolicLink",
     [](const fs::path& folder) {
       fs::create_symlink(folder / "absent", folder / "out.png");
       return (folder / "out.png").string();
     },
     "it is a symbolic link, not a regular file"},
    {"Folder",
     [](const fs::path& folder) {
       fs::create_directory(folder / "out.png");
       return (folder / "out.png").string();
     },
     "it is a folder, not a regular file"},
    {"Fifo",
     [](const fs::path& folder) {
       EXPECT_EQ(mkfifo((folder / "out.png").c_str(), 0600), 0);
       return (folder / "out.png").string();
     },
     "it is a FIFO, not a regular file"},
    {"Device", [](const fs::path&) { return std::string("/dev/null"); },
     "it is a device, not a regular file"},
    {"Socket",
     [](const fs::path& folder) {
       const int s = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = (folder / "out.png").string();
       path.copy(address.sun_path, sizeof address.sun_path - 1);
       EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       close(s);
       return path;
     },
     "it is a socket, not a regular file"},
    {"TheInputFile",
     [](const fs::path& folder) {
       writeText(folder / "in.json", "{}");
       return (folder / "in.json").string();
     },
     "it is the input file"},
    {"TheInputFileByAnotherName",
     [](const fs::path& folder) {
       writeText(folder / "in.json", "{}");
       fs::create_directory(folder / "sub");
       return (folder / "sub/../in.json").string();
     },
     "it is the input file"},
    {"AHardLinkToTheInput",
     [](const fs::path& folder) {
       writeText(folder / "in.json", "{}");
       fs::create_hard_link(folder / "in.json", folder / "out.png");
       return (folder / "out.png").string();
     },
     "it is the input file"},
    {"InAMissingFolder",
     [](const fs::path& folder) { return (folder / "absent/out.png").string(); },
     "No such file or directory"},
    {"UnderARegularFile",
     [](const fs::path& folder) {
       writeText(folder / "file", "");
       return (folder / "file/out.png").string();
     },
     "Not a directory"},
};

class RefusedOutputTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOutputTest, IsRefusedBeforeAnythingIsWritten) {
  TemporaryFolder folder;
  const std::string path = GetParam().make(folder.path);
  const std::set<std::string> before = folder.names();
  const std::string victim = fs::exists(folder.path / "victim") ? "victim" : "";
  EXPECT_EQ(failure([&] { OutputFile output(path, (folder.path / "in.json").string()); }),
            "cannot write " + path + ": " + GetParam().why);
  EXPECT_EQ(folder.names(), before);
  if (!victim.empty()) {
    EXPECT_EQ(readText(folder.path / victim), "victim");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedOutputTest, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer in the same folder swaps the temporary's name for a symbolic link
// to its victim between creation and writing: the bytes still go to the file
// that was created, never through the link, and the swap is reported.
TEST_F(OutputFileTest, TemporarySwappedForALinkNeitherWritesThroughItNorRenamesIt) {
  writeText(at("victim"), "victim");
  OutputFile output(at("out.png"));
  const std::string temporary = output.temporaryPath();
  ASSERT_EQ(unlink(temporary.c_str()), 0);
  fs::create_symlink(at("victim"), temporary);
  output.write("image bytes", 11);
  EXPECT_EQ(failure([&] { output.commit(); }), "cannot write " + at("out.png") +
                                                   ": the temporary file was replaced while it was "
                                                   "written");
  EXPECT_EQ(readText(at("victim")), "victim");
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("out.png"))));
  EXPECT_EQ(folder.names(), (std::set<std::string>{"victim"}));
}

// Files committed together: all in place after one flush; one whose
// temporary was replaced is refused, the files before it are in place and
// those after it are not.
TEST_F(OutputFileTest, FilesCommittedTogetherAreEachCommittedOrLeftOut) {
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<OutputFile*> together;
  for (const char* name : {"a.png", "b.json", "c.js", "d.png"}) {
    files.push_back(std::make_unique<OutputFile>(at(name)));
    files.back()->write(name, std::strlen(name));
    together.push_back(files.back().get());
  }
  OutputFile::commitTogether({together[0], together[1]});
  EXPECT_EQ(readText(at("a.png")), "a.png");
  EXPECT_EQ(readText(at("b.json")), "b.json");
  const std::string swapped = files[3]->temporaryPath();
  ASSERT_EQ(unlink(swapped.c_str()), 0);
  writeText(swapped, "someone else's");
  EXPECT_EQ(failure([&] {
              OutputFile::commitTogether({together[2], together[3]});
            }),
            "cannot write " + at("d.png") +
                ": the temporary file was replaced while it was "
                "written");
  files.clear();
  EXPECT_EQ(readText(at("c.js")), "c.js");
  EXPECT_EQ(folder.names(), (std::set<std::string>{"a.png", "b.json", "c.js"}))
      << "no temporary stays, and the refused file is not in place";
}

TEST_F(OutputFileTest, StandardOutputTakesTheBytesAsTheyCome) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedOutput = dup(STDOUT_FILENO);
  ASSERT_EQ(dup2(pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);
  {
    OutputFile output("-");
    EXPECT_TRUE(output.isStandardOutput());
    EXPECT_EQ(output.temporaryPath(), "");
    output.write("streamed", 8);
    char got[8] = {};
    EXPECT_EQ(read(pipeEnds[0], got, sizeof got), 8) << "before commit";
    EXPECT_EQ(std::string(got, 8), "streamed");
    output.commit();
  }
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// A child process makes an output, writes part of it, says so through a
// pipe and waits; the signal sent to it must end it as the signal does and
// take the temporary with it.
struct SignalCase {
  const char* name;
  int signal;
  bool ignoreHangUp; // as under nohup: SIGHUP stays ignored
};

const SignalCase kSignals[] = {
    {"Interrupt", SIGINT, false},
    {"Terminate", SIGTERM, false},
    {"HangUp", SIGHUP, false},
    {"TerminateUnderNohup", SIGTERM, true},
};

class SignalRemovesTemporaryTest : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalRemovesTemporaryTest, AndTheProcessDiesOfIt) {
  TemporaryFolder folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (GetParam().ignoreHangUp)
      signal(SIGHUP, SIG_IGN);
    try {
      OutputFile output((folder.path / "out.png").string());
      output.write("partial", 7);
      (void)!::write(ready[1], "r", 1);
      for (;;)
        pause();
    } catch (...) {
      _exit(3);
    }
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(folder.names().size(), 1u);
  if (GetParam().ignoreHangUp)
    kill(child, SIGHUP);
  kill(child, GetParam().signal);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_TRUE(folder.names().empty());
  close(ready[0]);
  close(ready[1]);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalRemovesTemporaryTest, testing::ValuesIn(kSignals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
