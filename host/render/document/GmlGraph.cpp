// SPDX-License-Identifier: Apache-2.0
#include "GmlGraph.h"

#include "JsonAttributes.h"
#include "PrintableText.h"
#include "RecordValues.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace qvl::render {

namespace {

// The bytes read from the input at once.
constexpr std::size_t CHUNK = std::size_t(1) << 16;

// A fault of the document at a place; the reader stops on it.
struct GmlFault {
  // Both count from 1 and are copied from the token at fault, so a message points at where that
  // token begins, not at where reading stopped.
  std::size_t line, column;
  std::string message;
};

// End has two uses: the lexer returns it when the input is exhausted, and a default Token carries
// it, which Placed reads as "no value".
enum class TokenKind { Key, Integer, Real, String, Open, Close, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text; // a key's name, a number as written, a string decoded
  std::size_t line = 0, column = 0;

  // A Close, End or Key token is never a value. Open is tested separately by callers, because a
  // list has to be read or skipped by its own loop.
  bool scalar() const {
    return kind == TokenKind::Integer || kind == TokenKind::Real || kind == TokenKind::String;
  }
  // The value as JSON text: a number in its shortest form, a string quoted.
  std::string json() const {
    if (kind == TokenKind::String)
      return jsonQuoted(text);
    // JSON has no literal for INF or NAN, so a number without a finite value is passed on as a
    // quoted string and the result stays valid JSON.
    const std::optional<double> number = finiteNumber(text);
    return number ? numberJson(*number) : jsonQuoted(text);
  }
};

// Words a token for a message. A string's text is left out, since it can run to MAX_GML_TOKEN
// bytes.
std::string describe(const Token& token) {
  switch (token.kind) {
  case TokenKind::Key:
    return "the key " + shortQuoted(token.text);
  case TokenKind::Integer:
  case TokenKind::Real:
    return "the number " + token.text;
  case TokenKind::String:
    return "a string";
  case TokenKind::Open:
    return "\"[\"";
  case TokenKind::Close:
    return "\"]\"";
  case TokenKind::End:
    break;
  }
  return "the end of the input";
}

// Appends code point to text in UTF-8; false for one that is not a
// character (a surrogate, past U+10FFFF, or 0).
bool appendUtf8(std::string& text, unsigned long code) {
  // The test comes before anything is appended, so on false the text is untouched and
  // decodeReferences can still copy the reference as written.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return false;
  if (code < 0x80) {
    text += char(code);
  } else if (code < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29
    // = A9.
    text += char(0xC0 | (code >> 6));
    text += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+20AC, for example, gives E2 (top four bits 2), 82 (middle six bits 2) and AC (low six bits
    // 0x2C).
    text += char(0xE0 | (code >> 12));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  } else {
    text += char(0xF0 | (code >> 18));
    text += char(0x80 | ((code >> 12) & 0x3F));
    text += char(0x80 | ((code >> 6) & 0x3F));
    text += char(0x80 | (code & 0x3F));
  }
  return true;
}

// A string's text with its character references (&amp; &quot; &lt; &gt;
// &apos; &#N; &#xN;) decoded; anything else after "&" stays as written.
std::string decodeReferences(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
    // A reference has its semicolon at most 10 bytes after the "&". The longest plain code points
    // fit: in &#x10FFFF; and &#1114111; it stands 9 bytes on. Without this bound a stray "&" would
    // be paired with a semicolon far along the text.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      text += raw[i];
      continue;
    }
    const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
    static constexpr std::pair<std::string_view, char> NAMED[] = {
        {"amp", '&'}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
    bool decoded = false;
    for (const auto& [entity, c] : NAMED)
      if (name == entity) {
        text += c;
        decoded = true;
      }
    // The size test also guarantees that name[1], read next, exists; a bare "&#;" stays as
    // written.
    if (!decoded && name.size() > 1 && name.front() == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long code = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // appendUtf8 must come last in the chain, as it changes text: it may run only once the
      // digits are known to be there and used up in full. "&#65x;" stops at the x and is left
      // undecoded.
      decoded = !digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
                appendUtf8(text, code);
    }
    // On success i moves to the semicolon and the loop steps past it, so decoded text is not
    // scanned again: "&amp;lt;" becomes "&lt;", not "<". Otherwise only the "&" is copied and the
    // bytes after it are still examined, so "&&amp;" becomes "&&".
    if (decoded)
      i = semicolon;
    else
      text += raw[i];
  }
  return text;
}

// The tokens of a GML text, read chunk by chunk, each with its place.
class GmlLexer {
public:
  explicit GmlLexer(ChunkSource source) : source(std::move(source)), buffer(CHUNK) {}

  // The next token; throws GmlFault on a byte no token begins with, an
  // unterminated string, or a token past its bound.
  Token next();
  // How many bytes have been read.
  std::size_t consumed() const { return bytesRead; }

private:
  // Looks at the next byte without taking it, fetching a new chunk when the current one is used
  // up. The cast to unsigned char keeps byte 0xFF apart from the -1 that marks the end, and keeps
  // the argument valid for std::isalpha and its kin.
  int peek() {
    if (at == filled && !refill())
      return -1;
    return static_cast<unsigned char>(buffer[at]);
  }
  int get();
  bool refill();
  void skipSpaceAndComments();
  void readWord(Token& token);
  void readString(Token& token);
  void readNumber(Token& token);
  [[noreturn]] void failAt(const Token& token, std::string message) const {
    throw GmlFault{token.line, token.column, std::move(message)};
  }

  ChunkSource source;
  std::vector<char> buffer;
  // The bytes not yet taken are buffer[at] up to buffer[filled - 1]. bytesRead counts bytes taken
  // by get(), not bytes fetched from the source.
  std::size_t at = 0, filled = 0, bytesRead = 0;
  // Once the source has returned 0 it is not called again, however often peek() asks at the end.
  bool ended = false;
  std::size_t line = 1, column = 1;
};

// Overwrites the whole buffer, so it may be called only when at == filled; peek() is its one
// caller and checks this. Tokens that span two chunks survive because their bytes are copied into
// the token as they are taken.
bool GmlLexer::refill() {
  if (ended)
    return false;
  filled = source(buffer.data(), buffer.size());
  at = 0;
  ended = filled == 0;
  return !ended;
}

// Every byte is taken here, which keeps line, column and bytesRead in step. Moving at directly
// would misplace all later messages. At the end of the input nothing advances and -1 is returned.
int GmlLexer::get() {
  const int c = peek();
  if (c < 0)
    return c;
  ++at;
  ++bytesRead;
  if (c == '\n') {
    ++line;
    column = 1;
  } else if ((c & 0xC0) != 0x80) { // a column per character, not per UTF-8 byte
    ++column;
  }
  return c;
}

void GmlLexer::skipSpaceAndComments() {
  for (int c = peek(); c >= 0; c = peek()) {
    if (c == '#') {
      // Stops in front of the newline, which the outer loop then takes as a blank, so a comment
      // that ends with the input needs no special case.
      while (c >= 0 && c != '\n')
        c = (get(), peek());
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (bytesRead == 0 && c == 0xEF)) {
      if (c == 0xEF) { // a byte order mark, at the very start only
        get();
        // The calls run left to right and take the mark's second and third bytes. A mark cut short
        // by the end of the input fails as well, since get() then gives -1.
        if (get() != 0xBB || get() != 0xBF)
          throw GmlFault{1, 1, "a byte that begins no GML token: 0xEF"};
        // bytesRead is 3 from here on, so a second mark is not skipped.
        continue;
      }
      get();
    } else {
      return;
    }
  }
}

// The place is recorded after blanks and comments are skipped and before the token is read, so it
// is that of the token's first byte. At the end of the input the default End kind is returned with
// the place where the text stops.
Token GmlLexer::next() {
  skipSpaceAndComments();
  Token token;
  token.line = line;
  token.column = column;
  const int c = peek();
  if (c < 0)
    return token;
  if (c == '[' || c == ']') {
    get();
    token.kind = c == '[' ? TokenKind::Open : TokenKind::Close;
  } else if (c == '"') {
    readString(token);
  } else if (std::isdigit(c) || c == '-' || c == '+' || c == '.') {
    // A signed "-INF" arrives here by its sign, while a bare "INF" starts with a letter and is
    // read as a key; expectValue turns that one into a number.
    readNumber(token);
  } else if (std::isalpha(c) || c == '_') {
    readWord(token);
  } else {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", unsigned(c));
    // Visible ASCII is shown as itself and any other byte in hexadecimal, so that a control byte
    // can be recognised in the message.
    failAt(token, std::string("a byte that begins no GML token: ") +
                      (c >= 0x21 && c < 0x7F ? "\"" + std::string(1, char(c)) + "\"" : byte));
  }
  return token;
}

void GmlLexer::readWord(Token& token) {
  token.kind = TokenKind::Key;
  // Ends at the first byte that cannot belong to a key and leaves it unread, so "graph[" yields a
  // key and then an opening bracket.
  for (int c = peek(); c >= 0 && (std::isalnum(c) || c == '_'); c = peek()) {
    // Tested before the byte is added: a key of exactly MAX_GML_WORD bytes passes and one more
    // fails, which bounds the memory a key can take.
    if (token.text.size() == MAX_GML_WORD)
      failAt(token, "a key of more than " + std::to_string(MAX_GML_WORD) + " bytes");
    token.text += char(get());
  }
}

void GmlLexer::readNumber(Token& token) {
  bool real = false;
  // Letters are taken along on purpose: "12abc" is then refused as one malformed number rather
  // than read as 12 followed by the key abc.
  for (int c = peek(); c >= 0 && (std::isalnum(c) || c == '-' || c == '+' || c == '.');
       c = peek()) {
    if (token.text.size() == MAX_GML_WORD)
      failAt(token, "a number of more than " + std::to_string(MAX_GML_WORD) + " bytes");
    // A point or an exponent makes a real, even for a whole value such as 3.0 or 3e2. This matters
    // later, as idKey and "directed" accept integers only.
    real = real || c == '.' || c == 'e' || c == 'E';
    token.text += char(get());
  }
  // A number in full: digits, a fraction, an exponent; and networkx's
  // spelling of the infinite and undefined reals (INF, -INF, NAN).
  const std::string_view text(token.text);
  // std::from_chars takes no leading "+", so the sign is cut off before the check; token.text
  // keeps it.
  const std::string_view magnitude =
      text.starts_with('-') || text.starts_with('+') ? text.substr(1) : text;
  if (magnitude == "INF" || magnitude == "NAN" || magnitude == "inf" || magnitude == "nan") {
    token.kind = TokenKind::Real;
    return;
  }
  // Only the syntax is checked with this value, which is then dropped; users convert token.text
  // themselves.
  double value = 0;
  const char* first = magnitude.data();
  const auto [end, error] = std::from_chars(first, first + magnitude.size(), value);
  // The last test refuses a second sign, as in "--5", which from_chars would accept once the first
  // is cut off, and words such as "-infinity". A well-formed number beyond a double's range, such
  // as 1e999, passes here; its users decide about it.
  if (magnitude.empty() || error == std::errc::invalid_argument ||
      end != first + magnitude.size() || !(std::isdigit(magnitude.front()) || magnitude[0] == '.'))
    failAt(token, "\"" + printableLine(token.text) + "\" is not a number");
  token.kind = real ? TokenKind::Real : TokenKind::Integer;
}

void GmlLexer::readString(Token& token) {
  token.kind = TokenKind::String;
  get(); // the opening quote
  std::string raw;
  for (;;) {
    const int c = get();
    if (c < 0)
      failAt(token, "a string without its closing quote");
    // A quote always ends the string, since a backslash has no special meaning; a quote inside is
    // written &quot;.
    if (c == '"')
      break;
    // The bound applies to the bytes as written, before references are decoded.
    if (raw.size() == MAX_GML_TOKEN)
      failAt(token, "a string of more than " + std::to_string(MAX_GML_TOKEN >> 20) + " MiB");
    raw += char(c);
  }
  // Decoding waits until the closing quote has been found, so a decoded &quot; cannot end the
  // string early.
  token.text = decodeReferences(raw);
}

// Heterogeneous lookup by std::string_view.
struct TextHash {
  using is_transparent = void;
  // Together with std::equal_to<>, the is_transparent tag lets the node table be searched with a
  // string_view, without building a std::string.
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

// The value of a drawn attribute of a record, kept with its place until the
// record is read whole.
struct Placed {
  Token token;
  // False for a key the record did not have. Only scalar values are stored, so a stored token can
  // never be of kind End.
  explicit operator bool() const { return token.kind != TokenKind::End; }
};

// A node or edge being read: its drawn values and the named attributes.
struct RecordValues {
  // id, label, source, target and weight come from the record itself, the others from its
  // "graphics" list. A repeated key overwrites the earlier value, so the last one counts.
  Placed id, label, x, y, z, w, h, fill, source, target, weight, width;
  // Name and value in the order of the text; a repeated name is kept each time and applied in
  // turn.
  std::vector<std::pair<std::string, Token>> named;
};

// Reads one document with one method per kind of list. Each list method is entered after its "["
// has been taken, raises depth, and lowers it once the "]" is taken. Edges are stored with their
// ends open until the whole text is read. A fault is thrown as GmlFault and caught in read()
// alone, so methods need not restore depth on failure. read() moves the results out, so a reader
// serves for one call.
class GmlReader {
public:
  GmlReader(ChunkSource source, std::string_view sourceName, const DocumentOptions& options,
            const ReadProgress& progress)
      : lexer(std::move(source)), sourceName(sourceName), named(options), progress(progress) {}

  ParseOutcome read();

private:
  std::optional<Token> nextKey(const Token& open);
  Token expectValue(const Token& key);
  void readTopLevel();
  void readGraph(const Token& open);
  void readRecord(const Token& open, bool isNode);
  void readGraphics(const Token& open, RecordValues& values);
  void skipList(const Token& open);
  void finishNode(const Token& open, RecordValues& values);
  void finishEdge(const Token& open, RecordValues& values);
  std::string idKey(const Token& id, const std::string& record) const;
  double numberOf(const Placed& value, const std::string& record, const char* name) const;
  Color colorOf(const Placed& fill, const std::string& record) const;
  void resolveEnds();
  void warn(const Token& at, std::string message);
  [[noreturn]] void failAt(const Token& token, std::string message) const {
    throw GmlFault{token.line, token.column, std::move(message)};
  }

  GmlLexer lexer;
  std::string sourceName;
  NamedProperties named;
  // Held by reference, so the caller's object must outlive the reader.
  const ReadProgress& progress;
  std::vector<std::string> warnings;
  // depth is the number of lists now open, skipped ones included. graphsRead counts every
  // top-level graph list, of which only the first is drawn.
  std::size_t depth = 0, graphsRead = 0;
  GraphDocument document;
  // Maps an id in the form idKey gives it to the node's position in document.nodes.
  boost::unordered_flat_map<std::string, std::size_t, TextHash, std::equal_to<>> nodeIndex;
  // Entry i holds the ends of document.links[i]: the keys for the lookup, and the tokens so that
  // an unknown end can be reported at its place.
  struct PendingEnds {
    std::string source, target;
    Token sourceToken, targetToken;
  };
  std::vector<PendingEnds> pendingEnds;
};

void GmlReader::warn(const Token& at, std::string message) {
  warnings.push_back(sourceName + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                     ": " + printableLine(message));
}

// The next key of the list that open opens; empty at its close.
std::optional<Token> GmlReader::nextKey(const Token& open) {
  Token key = lexer.next();
  if (key.kind == TokenKind::Close)
    return std::nullopt;
  // Reported at the opening bracket, which helps more than the end of the input does.
  if (key.kind == TokenKind::End)
    failAt(open, "a list without its closing \"]\"");
  if (key.kind != TokenKind::Key)
    failAt(key, "expected a key, got " + describe(key));
  return key;
}

// The value after key, which must be there.
Token GmlReader::expectValue(const Token& key) {
  Token value = lexer.next();
  // networkx's spelling of the infinite and undefined reals.
  if (value.kind == TokenKind::Key &&
      (value.text == "INF" || value.text == "NAN" || value.text == "inf" || value.text == "nan"))
    value.kind = TokenKind::Real;
  // Every list is the value of some key, so this one test covers read and skipped lists alike. At
  // depth 255 one more list may open, the 256th; at depth 256 the next is refused.
  if (value.kind == TokenKind::Open && depth >= MAX_GML_DEPTH)
    failAt(value, "lists nested more than " + std::to_string(MAX_GML_DEPTH) + " deep");
  // Callers rely on this: whatever is returned is either a scalar or an opening bracket.
  if (!value.scalar() && value.kind != TokenKind::Open)
    failAt(value, "the key " + shortQuoted(key.text) + " has no value: " + describe(value) +
                      " follows it");
  return value;
}

// Skips nested lists with a counter instead of recursion, so depth of nesting uses no stack. What
// is skipped must still be well-formed: keys, values and brackets are checked as elsewhere.
void GmlReader::skipList(const Token& open) {
  const std::size_t outer = depth;
  ++depth;
  while (depth > outer) {
    const Token token = lexer.next();
    if (token.kind == TokenKind::End)
      failAt(open, "a list without its closing \"]\"");
    if (token.kind == TokenKind::Close) {
      --depth;
      continue;
    }
    if (token.kind != TokenKind::Key)
      failAt(token, "expected a key, got " + describe(token));
    if (expectValue(token).kind == TokenKind::Open)
      ++depth;
  }
}

void GmlReader::readTopLevel() {
  for (Token key = lexer.next(); key.kind != TokenKind::End; key = lexer.next()) {
    if (key.kind != TokenKind::Key)
      failAt(key, "expected a key, got " + describe(key));
    const Token value = expectValue(key);
    // The increment stands last so that it runs only for a key "graph" that holds a list; "graph
    // 3" is not counted. A second list finds the count at 1 and goes to the branch below.
    if (key.text == "graph" && value.kind == TokenKind::Open && graphsRead++ == 0) {
      readGraph(value);
    } else if (value.kind == TokenKind::Open) {
      if (key.text == "graph")
        warn(key, "a second graph is left out: only the first is drawn");
      skipList(value);
    }
  }
}

void GmlReader::readGraph(const Token& open) {
  ++depth;
  while (const std::optional<Token> next = nextKey(open)) {
    const Token& key = *next;
    const Token value = expectValue(key);
    const bool list = value.kind == TokenKind::Open;
    // A "node" or "edge" with a scalar value is no record and is passed over.
    if ((key.text == "node" || key.text == "edge") && list) {
      readRecord(value, key.text == "node");
    } else if (key.text == "directed" && !list) {
      // The text is compared as written, so 1.0, +1 and the string "1" are all refused.
      if (value.kind != TokenKind::Integer || (value.text != "0" && value.text != "1"))
        failAt(value, "\"directed\": expected 0 or 1, got " + shortQuoted(value.text));
      document.directed = value.text == "1";
    } else if (list) {
      skipList(value);
    }
  }
  --depth;
}

void GmlReader::readRecord(const Token& open, bool isNode) {
  ++depth;
  RecordValues values;
  while (const std::optional<Token> next = nextKey(open)) {
    const Token& key = *next;
    Token value = expectValue(key);
    if (value.kind == TokenKind::Open) {
      if (key.text == "graphics")
        readGraphics(value, values);
      else
        skipList(value);
      continue;
    }
    const std::string_view name = key.text;
    // The drawn keys copy the token rather than move it, because the same value may also be wanted
    // by an attribute option below, which then takes it by move.
    if (name == "id")
      values.id.token = value;
    else if (name == "label")
      values.label.token = value;
    else if (name == "source")
      values.source.token = value;
    else if (name == "target")
      values.target.token = value;
    else if (name == "weight")
      values.weight.token = value;
    // Asked for every scalar, so a drawn key such as "weight" can serve an attribute option too.
    // Values inside "graphics" do not come this way.
    if (named.wanted(name))
      values.named.emplace_back(key.text, std::move(value));
  }
  --depth;
  // The record is built only after its closing bracket, so its keys may stand in any order, and a
  // syntax fault inside it is reported before a bad value.
  if (isNode)
    finishNode(open, values);
  else
    finishEdge(open, values);
  // Each record adds exactly one node or link, so the total passes every multiple of 4096 once. An
  // empty progress function is allowed.
  if (progress && (document.nodes.size() + document.links.size()) % 4096 == 0)
    progress(lexer.consumed());
}

void GmlReader::readGraphics(const Token& open, RecordValues& values) {
  ++depth;
  while (const std::optional<Token> next = nextKey(open)) {
    const Token& key = *next;
    Token value = expectValue(key);
    if (value.kind == TokenKind::Open) {
      skipList(value);
      continue;
    }
    const std::string_view name = key.text;
    // A name that is not drawn gives a null slot, and its value is dropped.
    Placed* slot = name == "x"       ? &values.x
                   : name == "y"     ? &values.y
                   : name == "z"     ? &values.z
                   : name == "w"     ? &values.w
                   : name == "h"     ? &values.h
                   : name == "fill"  ? &values.fill
                   : name == "width" ? &values.width
                                     : nullptr;
    if (slot)
      slot->token = std::move(value);
  }
  --depth;
}

// The key of an id in the node index: an integer's digits, a string
// quoted, so that the integer 3 and the string "3" are two ids.
std::string GmlReader::idKey(const Token& id, const std::string& record) const {
  // The quotes keep the two kinds of id apart: the string "3" has the key "3" with its quotes, the
  // integer 3 the bare digit.
  if (id.kind == TokenKind::String)
    return jsonQuoted(id.text);
  long long whole = 0;
  const auto [end, error] = std::from_chars(id.text.data(), id.text.data() + id.text.size(), whole);
  // Reals are refused, and so are integers that do not fit a long long.
  if (id.kind != TokenKind::Integer || error != std::errc() ||
      end != id.text.data() + id.text.size())
    failAt(id, record + "expected an integer or a string for an id, got " + describe(id));
  // Written anew from the value, so 007 and 7 are the same id.
  return std::to_string(whole);
}

double GmlReader::numberOf(const Placed& value, const std::string& record, const char* name) const {
  // A string is refused even when it spells a number.
  const std::optional<double> number =
      value.token.kind == TokenKind::String ? std::nullopt : finiteNumber(value.token.text);
  if (!number)
    failAt(value.token, record + "\"" + name + "\": " + shortQuoted(value.token.text) +
                            " is not a finite number");
  return *number;
}

// The colour that a "fill" holds, a string #rrggbb or #rrggbbaa.
Color GmlReader::colorOf(const Placed& fill, const std::string& record) const {
  const std::optional<Color> color = parseColorText(fill.token.text);
  if (!color || fill.token.kind != TokenKind::String)
    failAt(fill.token, record + "\"fill\": " + shortQuoted(fill.token.text) +
                           " is not a colour (#rrggbb or #rrggbbaa)");
  return *color;
}

void GmlReader::finishNode(const Token& open, RecordValues& values) {
  // Until the id is known, messages name the node by its position, counted from 0; after that, by
  // its id.
  std::string record = "node #" + std::to_string(document.nodes.size()) + ": ";
  if (!values.id)
    failAt(open, record + "no \"id\"");
  std::string key = idKey(values.id.token, record);
  record = "node " + key + ": ";
  // Added before its values are checked. That leaves no half-filled node behind, because a fault
  // discards the whole document.
  NodeRecord& node = document.nodes.emplace_back();
  node.id = key;
  // emplace leaves the table alone when the id is already there and reports it by false. node.id
  // was copied first, as key is moved from here.
  if (!nodeIndex.emplace(std::move(key), document.nodes.size() - 1).second)
    failAt(values.id.token, record + "duplicate id");
  NodeAttributes& attributes = node.attributes;
  // A position needs both x and y; with only one of them the node gets no layout. A missing z
  // counts as 0.
  if (values.x && values.y)
    attributes.layout =
        Coord(float(numberOf(values.x, record, "x")), float(numberOf(values.y, record, "y")),
              values.z ? float(numberOf(values.z, record, "z")) : 0.f);
  if (values.w || values.h) {
    // A size given on one side only counts for both: "w 30" alone gives 30 by 30.
    const double w = numberOf(values.w ? values.w : values.h, record, values.w ? "w" : "h");
    const double h = numberOf(values.h ? values.h : values.w, record, values.h ? "h" : "w");
    if (!(w > 0) || !(h > 0))
      failAt((w > 0 ? values.h : values.w).token,
             record + "\"" + (w > 0 ? "h" : "w") + "\": the size is not positive");
    attributes.size = Coord(float(w), float(h), 0.f);
  }
  if (values.fill)
    attributes.color = colorOf(values.fill, record);
  // Any scalar serves as a label; a number is shown as it was written.
  if (values.label)
    attributes.label = values.label.token.text;
  // Applied after the drawn keys, so what an option sets here takes effect last.
  for (const auto& [name, value] : values.named) {
    try {
      named.applyToNode(name, value.json(), node);
    } catch (const AttributeError& e) {
      failAt(value, record + e.what());
    }
  }
}

void GmlReader::finishEdge(const Token& open, RecordValues& values) {
  const std::string record = "edge #" + std::to_string(document.links.size()) + ": ";
  // When both ends are missing, the message names the source.
  if (!values.source || !values.target)
    failAt(open, record + "no \"" + (values.source ? "target" : "source") + "\"");
  // The two zeros only hold the places of the ends; resolveEnds overwrites them.
  LinkRecord& link = document.links.emplace_back(LinkRecord{0, 0, std::nullopt, std::nullopt});
  // Pushed once for every link, right after it, which keeps the two vectors aligned by index. The
  // keys are made now, so an id of the wrong kind is reported here, while an unknown one has to
  // wait.
  pendingEnds.push_back({idKey(values.source.token, record), idKey(values.target.token, record),
                         values.source.token, values.target.token});
  if (values.weight) {
    // Only a positive weight is a width; zero and negative weights are data.
    if (const double weight = numberOf(values.weight, record, "weight"); weight > 0)
      link.width = weight;
  }
  if (values.width) {
    const double width = numberOf(values.width, record, "width");
    if (!(width > 0))
      failAt(values.width.token, record + "\"width\": the width is not positive");
    // A graphics width replaces one taken from the weight: weight 2 with width 5 draws 5.
    link.width = width;
  }
  if (values.fill)
    link.color = colorOf(values.fill, record);
  if (values.label)
    link.label = values.label.token.text;
  for (const auto& [name, value] : values.named) {
    try {
      named.applyToLink(name, value.json(), link);
    } catch (const AttributeError& e) {
      failAt(value, record + e.what());
    }
  }
}

// Runs after the whole text is read, since an edge may stand before the nodes it names. The first
// end without a node stops the reading.
void GmlReader::resolveEnds() {
  for (std::size_t i = 0; i < pendingEnds.size(); ++i) {
    const PendingEnds& ends = pendingEnds[i];
    const auto end = [&](const std::string& key, const Token& token, const char* which) {
      const auto found = nodeIndex.find(std::string_view(key));
      if (found == nodeIndex.end())
        failAt(token,
               "edge #" + std::to_string(i) + ": \"" + which + "\" " + key + " names no node");
      return found->second;
    };
    document.links[i].source = end(ends.source, ends.sourceToken, "source");
    document.links[i].target = end(ends.target, ends.targetToken, "target");
  }
}

// Only faults of the document become an outcome here; other exceptions, such as read errors of the
// input, pass through to the caller.
ParseOutcome GmlReader::read() {
  try {
    readTopLevel();
    // Also reached when "graph" was present but held a scalar, as only lists are counted.
    if (graphsRead == 0)
      throw GmlFault{1, 1, "no graph list (graph [ ... ])"};
    resolveEnds();
  } catch (const GmlFault& e) {
    // The warnings gathered up to the fault are returned with it.
    return ParseOutcome{std::nullopt,
                        sourceName + ":" + std::to_string(e.line) + ":" + std::to_string(e.column) +
                            ": " + printableLine(e.message),
                        std::move(warnings)};
  }
  // Asked only after a full reading, because a property counts as missing only once every record
  // has been seen.
  for (std::string& line : named.unnamedWarnings(sourceName))
    warnings.push_back(std::move(line));
  return ParseOutcome{std::move(document), {}, std::move(warnings)};
}

} // namespace

ParseOutcome parseGmlGraph(InputStream& input, const DocumentOptions& options,
                           const ReadProgress& progress) {
  // The reader is a temporary that lives until read() returns, so the references it holds to the
  // caller's arguments stay valid throughout.
  return GmlReader(chunksOf(input), input.name(), options, progress).read();
}

ParseOutcome parseGmlGraph(std::string_view text, std::string_view sourceName,
                           const DocumentOptions& options, const ReadProgress& progress) {
  return GmlReader(chunksOf(text), sourceName, options, progress).read();
}

} // namespace qvl::render
