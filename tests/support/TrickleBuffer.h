// SPDX-License-Identifier: Apache-2.0
// A stream buffer that hands out its bytes a few at a time and never says how
// many remain, like a pipe or a socket.
#ifndef QUORVEL_TESTS_TRICKLEBUFFER_H
#define QUORVEL_TESTS_TRICKLEBUFFER_H

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>

class TrickleBuffer : public std::streambuf {
public:
  // Delivers bytes in pieces of at most piece bytes.
  TrickleBuffer(std::string bytes, std::size_t piece) : bytes(std::move(bytes)), piece(piece) {}

protected:
  int_type underflow() override {
    if (offset == bytes.size())
      return traits_type::eof();
    char* first = bytes.data() + offset;
    const std::size_t length = std::min(piece, bytes.size() - offset);
    offset += length;
    setg(first, first, first + length);
    return traits_type::to_int_type(*first);
  }

private:
  std::string bytes;
  std::size_t piece;
  std::size_t offset = 0;
};

#endif
