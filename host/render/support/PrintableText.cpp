// SPDX-License-Identifier: Apache-2.0
#include "PrintableText.h"

#include "Utf8.h"

namespace qvl::render {

namespace {

// Whether the sequence of length bytes at text[i] is a control character a
// terminal may act on: C0, DEL, and C1 (U+0080 to U+009F, which some
// terminals take as CSI and the like even in UTF-8).
bool isControl(std::string_view text, std::size_t i, std::size_t length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (length == 1)
    return lead < 0x20 || lead == 0x7F;
  return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

} // namespace

std::string printableLine(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decodeUtf8(text, i).length;
    if (length == 0 || isControl(text, i, length)) {
      // Every byte of a bad or control sequence, so none of it survives raw.
      for (const std::size_t end = i + (length == 0 ? 1 : length); i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        line += {'\\', 'x', HEX[c >> 4], HEX[c & 0xF]};
      }
      continue;
    }
    line.append(text.substr(i, length));
    i += length;
  }
  return line;
}

PrintableLineBuffer::~PrintableLineBuffer() {
  if (!line.empty()) {
    const std::string last = printableLine(line);
    target->sputn(last.data(), std::streamsize(last.size()));
  }
  target->pubsync();
}

void PrintableLineBuffer::take(std::string_view bytes) {
  for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
    line.append(bytes.substr(0, end));
    const std::string printable = printableLine(line) + '\n';
    target->sputn(printable.data(), std::streamsize(printable.size()));
    line.clear();
    bytes.remove_prefix(end + 1);
  }
  line.append(bytes);
}

PrintableLineBuffer::int_type PrintableLineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof()))
    return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  const std::lock_guard lock(mutex);
  take(std::string_view(&byte, 1));
  return c;
}

std::streamsize PrintableLineBuffer::xsputn(const char* s, std::streamsize n) {
  const std::lock_guard lock(mutex);
  take(std::string_view(s, std::size_t(n)));
  return n;
}

int PrintableLineBuffer::sync() {
  return target->pubsync();
}

} // namespace qvl::render
