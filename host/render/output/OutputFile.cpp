// SPDX-License-Identifier: Apache-2.0
#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace qvl::render {

namespace detail {

// The temporaries that a fatal signal must remove, in fixed slots that the
// handler reads without allocating or locking: a slot's path is read only
// while its state is ARMED, and written only while the slot is CLAIMED.
constexpr int SLOT_COUNT = OutputFile::MAX_OPEN;
enum SlotState : int { FREE, CLAIMED, ARMED };
struct TemporarySlot {
  std::atomic<int> state{FREE};
  char path[PATH_MAX];
};
TemporarySlot temporarySlots[SLOT_COUNT];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

constexpr int REMOVING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: unlink, signal and raise only. The disposition was reset
// to the default on entry (SA_RESETHAND); the signal raised again is blocked
// until the handler returns, and then ends the process as it would have.
extern "C" void removeTemporariesAndDie(int signal) {
  for (TemporarySlot& slot : temporarySlots)
    if (slot.state.load() == ARMED)
      unlink(slot.path);
  raise(signal);
}

// Installs the handler for each signal that is not ignored (a nohup'ed run
// stays immune to SIGHUP).
void installHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : REMOVING_SIGNALS) {
      struct sigaction previous {};
      if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        continue;
      struct sigaction action {};
      action.sa_handler = removeTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      for (const int other : REMOVING_SIGNALS)
        sigaddset(&action.sa_mask, other);
      action.sa_flags = SA_RESETHAND;
      sigaction(signal, &action, nullptr);
    }
  });
}

// Blocks the removing signals in this thread for its lifetime, so that a
// temporary is never both on the disk and out of the slots.
class RemovingSignalsBlocked {
public:
  RemovingSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : REMOVING_SIGNALS)
      sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  }
  RemovingSignalsBlocked(const RemovingSignalsBlocked&) = delete;
  RemovingSignalsBlocked& operator=(const RemovingSignalsBlocked&) = delete;
  ~RemovingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

private:
  sigset_t previous;
};

// A slot holding path, armed; -1 when every slot is taken.
int armSlot(const std::string& path) {
  for (int i = 0; i < SLOT_COUNT; ++i) {
    int expected = FREE;
    if (!temporarySlots[i].state.compare_exchange_strong(expected, CLAIMED))
      continue;
    std::memcpy(temporarySlots[i].path, path.c_str(), path.size() + 1);
    temporarySlots[i].state.store(ARMED);
    return i;
  }
  return -1;
}

void releaseSlot(int slot) {
  if (slot < 0)
    return;
  temporarySlots[slot].state.store(CLAIMED);
  temporarySlots[slot].state.store(FREE);
}

// The process's umask, read without changing it (umask() can only be read
// by setting it, which would race with files other threads make meanwhile):
// from /proc/self/status, else, where that is missing, by setting it back
// under a lock.
mode_t currentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found)
      return mode_t(mask);
  }
  static std::mutex settingBack;
  const std::lock_guard lock(settingBack);
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t newFileMode() {
  return 0666 & ~currentUmask();
}

// What an existing file that is not a regular one is.
const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode))
    return "a symbolic link";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "a special file";
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace detail

OutputFile::OutputFile(std::string path, const std::optional<std::string>& input)
    : outputPath(std::move(path)) {
  if (isStandardOutput()) {
    fd = STDOUT_FILENO;
    return;
  }
  mode_t mode = detail::newFileMode();
  struct stat existing {};
  if (lstat(outputPath.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode))
      fail(std::string("it is ") + detail::kindOf(existing.st_mode) + ", not a regular file");
    struct stat source {};
    if (input && stat(input->c_str(), &source) == 0 && detail::sameFile(existing, source))
      fail("it is the input file");
    mode = existing.st_mode & 0777;
  } else if (errno != ENOENT) {
    failWithErrno(errno);
  }
  std::string name = outputPath + ".tmp-XXXXXX";
  if (name.size() >= PATH_MAX)
    failWithErrno(ENAMETOOLONG);
  detail::installHandlers();
  const detail::RemovingSignalsBlocked blocked;
  fd = mkstemp(name.data());
  if (fd < 0)
    failWithErrno(errno);
  temporary = std::move(name);
  signalSlot = detail::armSlot(temporary);
  if (signalSlot < 0 || fchmod(fd, mode) != 0) {
    const int error = signalSlot < 0 ? EMFILE : errno;
    discardTemporary();
    failWithErrno(error);
  }
}

OutputFile::~OutputFile() {
  if (!committed && !isStandardOutput())
    discardTemporary();
}

void OutputFile::write(const void* data, std::size_t size) {
  if (committed || fd < 0)
    fail("the file is already complete");
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      failWithErrno(errno);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OutputFile::commit() {
  if (committed)
    return;
  flushToDisk();
  renameIntoPlace();
}

void OutputFile::commitTogether(const std::vector<OutputFile*>& files) {
  std::vector<dev_t> flushed; // the file systems synced
  for (OutputFile* file : files) {
    struct stat status {};
    if (file->committed || file->isStandardOutput() || fstat(file->fd, &status) != 0)
      continue; // committing reports what fstat would
    if (std::find(flushed.begin(), flushed.end(), status.st_dev) != flushed.end())
      continue;
    if (syncfs(file->fd) != 0) {
      const int error = errno;
      file->discardTemporary();
      file->failWithErrno(error);
    }
    flushed.push_back(status.st_dev);
  }
  for (OutputFile* file : files)
    if (!file->committed)
      file->renameIntoPlace();
}

void OutputFile::flushToDisk() {
  if (isStandardOutput())
    return;
  if (fsync(fd) != 0) {
    const int error = errno;
    discardTemporary();
    failWithErrno(error);
  }
}

void OutputFile::renameIntoPlace() {
  if (isStandardOutput()) {
    committed = true;
    return;
  }
  // Our descriptor's file must still be the one under the temporary's name,
  // or the rename would put someone else's file (or link) in place.
  struct stat written {
  }, named{};
  if (fstat(fd, &written) != 0 || lstat(temporary.c_str(), &named) != 0 ||
      !detail::sameFile(written, named)) {
    discardTemporary();
    fail("the temporary file was replaced while it was written");
  }
  const detail::RemovingSignalsBlocked blocked;
  if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
    const int error = errno;
    discardTemporary();
    failWithErrno(error);
  }
  detail::releaseSlot(signalSlot);
  signalSlot = -1;
  close(fd);
  fd = -1;
  temporary.clear();
  committed = true;
}

void OutputFile::discardTemporary() {
  if (fd >= 0 && fd != STDOUT_FILENO)
    close(fd);
  fd = -1;
  if (temporary.empty())
    return;
  const detail::RemovingSignalsBlocked blocked;
  unlink(temporary.c_str());
  detail::releaseSlot(signalSlot);
  signalSlot = -1;
  temporary.clear();
}

void OutputFile::fail(std::string_view why) const {
  throw std::runtime_error("cannot write " + outputPath + ": " + std::string(why));
}

void OutputFile::failWithErrno(int error) const {
  fail(std::strerror(error));
}

} // namespace qvl::render
