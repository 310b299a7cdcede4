// SPDX-License-Identifier: Apache-2.0
// The file an image is written to, so that the output path never holds a
// partial file and never lets anyone else choose where the bytes land.
//
// An OutputFile checks its path when it is made, before any rendering: an
// existing output that is not a regular file (a symbolic link, whatever it
// points to, a device, a FIFO, a folder, a socket), or that is the input file
// itself, is refused, and so is a folder where no file can be made. It then
// creates a temporary file beside the output with mkstemp and writes every
// byte through that descriptor; commit() flushes it to the disk (fsync) and
// renames it over the output (commitTogether, many files with one flush of
// their file system, then each rename). Until then the output is as it was, and the
// temporary is removed on every way out: commit's failure, the destructor,
// and SIGINT, SIGTERM and SIGHUP (the process then dies of the signal, as
// it would have without the file). The name "-" means standard output,
// written as the bytes come, for pipelines; it has no temporary.
//
// The file keeps an existing output's permission bits (without set-user-ID,
// set-group-ID and sticky); a new one gets 0666 less the umask.
#ifndef QUORVEL_RENDER_OUTPUTFILE_H
#define QUORVEL_RENDER_OUTPUTFILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvl::render {

// Where an encoder writes the bytes of one output, in order.
class OutputSink {
public:
  virtual ~OutputSink() = default;
  // Writes all size bytes, or throws std::runtime_error saying why.
  virtual void write(const void* data, std::size_t size) = 0;
};

class OutputFile final : public OutputSink {
public:
  // The output name that means standard output.
  static constexpr std::string_view STANDARD_OUTPUT = "-";
  // How many output files (of any threads) may be open at once; one more is
  // refused ("Too many open files"). Each holds a slot the signal handler
  // reads its temporary's name from.
  static constexpr int MAX_OPEN = 64;

  // Opens path for writing, as above; input, when given, names the file the
  // output is made from. Throws std::runtime_error with one line
  // ("cannot write PATH: why") when path is refused or no temporary can be
  // made beside it.
  explicit OutputFile(std::string path, const std::optional<std::string>& input = std::nullopt);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary unless commit() succeeded.
  ~OutputFile() override;

  // Appends to the temporary (or standard output); throws std::runtime_error
  // ("cannot write PATH: why") on failure, and after commit().
  void write(const void* data, std::size_t size) override;
  // Makes what was written the output: fsync, then rename over path. Throws
  // std::runtime_error, leaving the output as it was and no temporary, when
  // that fails or when the temporary's name no longer names the file written.
  void commit();
  // Commits each of files as commit() does, but with one flush to the disk
  // of each file system they lie on (syncfs) for all of them, before any
  // rename: for many small files. Throws as commit() does at the first
  // failure; the files before it are committed, the others are not.
  static void commitTogether(const std::vector<OutputFile*>& files);

  const std::string& path() const { return outputPath; }
  bool isStandardOutput() const { return outputPath == STANDARD_OUTPUT; }
  // The descriptor the bytes go to, for libraries that write to one.
  int descriptor() const { return fd; }
  // The temporary's name while it exists (empty for standard output and
  // after commit), so that tests can tamper with it.
  const std::string& temporaryPath() const { return temporary; }

private:
  // commit()'s steps: the bytes to the disk, then the rename.
  void flushToDisk();
  void renameIntoPlace();
  [[noreturn]] void fail(std::string_view why) const;
  [[noreturn]] void failWithErrno(int error) const;
  void discardTemporary();

  std::string outputPath;
  std::string temporary;
  int fd = -1;
  int signalSlot = -1;
  bool committed = false;
};

} // namespace qvl::render

#endif
