// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>

#include <atomic>
#include <iostream>

namespace qvl {
namespace {
// Atomic so that a redirection on one thread is safe against a diagnostic on
// another; the stream itself is not synchronised.
std::atomic<std::ostream*> errorStream = nullptr;
std::atomic<std::ostream*> warningStream = nullptr;
} // namespace

std::ostream& error() {
  std::ostream* stream = errorStream;
  return stream != nullptr ? *stream : std::cerr;
}

std::ostream& warning() {
  std::ostream* stream = warningStream;
  return stream != nullptr ? *stream : std::cerr;
}

void setErrorStream(std::ostream* stream) {
  errorStream = stream;
}
void setWarningStream(std::ostream* stream) {
  warningStream = stream;
}

void detail::reportUnexpectedState(const char* signature) {
  error() << signature << "unexpected state value (serious bug)" << std::endl;
}

} // namespace qvl
