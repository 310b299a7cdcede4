// SPDX-License-Identifier: Apache-2.0
#include "GraphvizMessages.h"

#include <cassert>

namespace qvl::render {

namespace {

// The hook receives only the text, so its destination has to be a global.
std::string* capturedMessages = nullptr;

int keepMessage(char* message) {
  if (capturedMessages != nullptr)
    capturedMessages->append(message);
  return 0;
}

} // namespace

// The hook is installed before capturedMessages is set; keepMessage drops what arrives without a
// target.
GraphvizMessages::GraphvizMessages() : previous(agseterrf(keepMessage)) {
  assert(capturedMessages == nullptr && "one GraphvizMessages at a time");
  capturedMessages = &messages;
}

GraphvizMessages::~GraphvizMessages() {
  capturedMessages = nullptr;
  agseterrf(previous);
}

std::string GraphvizMessages::firstLine(const std::string& fallback) const {
  // Without a newline, find gives npos and substr takes the whole text.
  const std::string line = messages.substr(0, messages.find('\n'));
  return line.empty() ? fallback : line;
}

} // namespace qvl::render
