/*
 * Reads node-link JSON or a GeoJSON FeatureCollection in one streaming pass. parseGraphDocument
 * drives DocumentReader, whose parser events build values on a stack of open containers; completed
 * members of the streamed top-level arrays become records at once, and the rest collects in top.
 * After the parse, finish picks the format and resolves link ends to node indices, because links
 * may come before their nodes. A cursor shared with TrackedIterator supplies byte offsets, and
 * failures carry such an offset until they become one error line.
 */
#include "GraphDocument.h"

#include "GeoJsonFeature.h"
#include "JsonAttributes.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

namespace qvl::render {

namespace {

// An error at a byte offset of the text.
struct DocumentError {
  std::size_t offset;
  std::string message;
};

// DocumentError derives from no other type, so handlers for AttributeError or Json::exception let
// it through to parseGraphDocument.
[[noreturn]] void fail(std::size_t offset, std::string message) {
  throw DocumentError{offset, std::move(message)};
}

// An input iterator over the text that publishes how far the parser has
// read, so that the reader knows where each node begins.
class TrackedIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // The parser copies iterators freely; the cursor lives outside them, so whichever copy advances
  // updates the same place.
  TrackedIterator(const char* position, const char** cursor) : position(position), cursor(cursor) {}

  reference operator*() const { return *position; }
  TrackedIterator& operator++() {
    *cursor = ++position;
    return *this;
  }
  // Goes through the prefix form, so this step is published too.
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const { return position == other.position; }
  bool operator!=(const TrackedIterator& other) const { return position != other.position; }

private:
  const char* position;
  const char** cursor;
};

// The message of a JSON library exception without its "[json.exception...]"
// tag and its own "parse error at line L, column C: " prefix.
std::string plainMessage(const std::string& what) {
  std::string message = what;
  // The leading bracket is required, so that a "] " inside an ordinary message cuts nothing off.
  if (const std::size_t tag = message.find("] ");
      message.starts_with("[") && tag != std::string::npos)
    message.erase(0, tag + 2);
  // The library's line and column would repeat the position that parseGraphDocument puts in front
  // of the message.
  if (message.starts_with("parse error")) {
    if (const std::size_t colon = message.find(": "); colon != std::string::npos)
      message.erase(0, colon + 2);
  }
  return message;
}

// A link's "source" or "target": the JSON text of the id, as the node table
// keys it, and the index it names when it is a whole number and no node has
// that id.
struct LinkEnd {
  std::string key;
  std::optional<std::size_t> index;
};

// A link whose ends are still unresolved, since its nodes may come later in the text. The offset
// is kept for errors that only resolveLinks can find.
struct PendingLink {
  LinkEnd source;
  LinkEnd target;
  LinkAttributes attributes;
  std::size_t offset;
};

// The id key of a node or link end: its JSON text, so that 1 and "1" differ.
std::optional<std::string> idKey(const Json& id) {
  // The number type counts as well: 1 and 1.0 give different texts and so are two ids.
  if (!id.is_string() && !id.is_number())
    return std::nullopt;
  return id.dump();
}

// Negative numbers, fractions and strings name no index. A value too large for size_t is clamped
// to SIZE_MAX instead of wrapping round to a small index that might exist.
std::optional<std::size_t> indexOf(const Json& end) {
  if (end.is_number_unsigned())
    return static_cast<std::size_t>(std::min<unsigned long long>(end.get<unsigned long long>(), SIZE_MAX));
  return std::nullopt;
}

// Builds the document from the parser's events. The members of the
// top-level "nodes", "links", "edges" and "features" arrays are turned into
// records one by one as they complete and are not kept as JSON.
class DocumentReader final : public nlohmann::json_sax<Json> {
public:
  // The cursor, options and progress are held by pointer or reference and must outlive the reader.
  DocumentReader(const char* base, const char* const* cursor, const DocumentOptions& options,
                 const ReadProgress& progress)
      : base(base), cursor(cursor), options(options), progress(progress) {}

  bool null() override { return deliver(Json(), scalarOffset()); }
  bool boolean(bool v) override { return deliver(Json(v), scalarOffset()); }
  bool number_integer(number_integer_t v) override { return deliver(Json(v), scalarOffset()); }
  bool number_unsigned(number_unsigned_t v) override { return deliver(Json(v), scalarOffset()); }
  bool number_float(number_float_t v, const string_t&) override {
    return deliver(Json(v), scalarOffset());
  }
  bool string(string_t& v) override { return deliver(Json(std::move(v)), scalarOffset()); }
  bool binary(binary_t& v) override { return deliver(Json::binary(v), scalarOffset()); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool key(string_t& name) override {
    frames.back().key = name;
    // With one open container the key belongs to the top-level object. Its place is kept for
    // errors about whole members, which are found only after the parse.
    if (frames.size() == 1)
      topKeyOffsets[name] = scalarOffset();
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // The position counts the characters read, including the offending one, so the offset is one
    // less.
    syntaxError = DocumentError{position > 0 ? position - 1 : 0, plainMessage(ex.what())};
    return false;
  }

  // Valid only after the parser has returned false: parse_error is the one event that returns
  // false, and it sets the error first.
  const DocumentError& error() const { return *syntaxError; }
  GraphDocument finish();

private:
  // One container that is still open. frames[0] is the top-level value, and the last frame
  // receives the next completed value.
  struct Frame {
    Json value;
    std::string key; // the member being read, when value is an object
    std::size_t offset;
  };

  std::size_t offsetNow() const { return static_cast<std::size_t>(*cursor - base); }
  // Scalars and keys end one character before the parser's look-ahead.
  std::size_t scalarOffset() const { return offsetNow() > 0 ? offsetNow() - 1 : 0; }

  bool open(Json container) {
    // The parser has just read the opening bracket, so this offset is the bracket itself, and
    // errors about a node or link point at its start.
    frames.push_back(Frame{std::move(container), {}, scalarOffset()});
    return true;
  }
  bool close() {
    // The frame must be popped before deliver runs, which takes the last frame as the parent.
    Frame done = std::move(frames.back());
    frames.pop_back();
    return deliver(std::move(done.value), done.offset);
  }
  // Hands a completed value to its parent, or to the record builders when it
  // is a member of a streamed top-level array.
  bool deliver(Json value, std::size_t offset) {
    if (frames.empty()) {
      top = std::move(value);
      return true;
    }
    Frame& parent = frames.back();
    // In {"nodes": [{"id": 1}]}, closing the inner object leaves two frames: the top-level object,
    // whose key is "nodes", and the array. The item goes to stream and is not stored, so the array
    // later reaches top empty, which still shows finish that it was present.
    if (frames.size() == 2 && parent.value.is_array() && frames[0].value.is_object() &&
        stream(frames[0].key, value, offset))
      return true;
    if (parent.value.is_object())
      parent.value[parent.key] = std::move(value);
    else
      parent.value.push_back(std::move(value));
    return true;
  }
  // Returns false for a section it does not know. The item is only read here, so deliver can still
  // move it into the tree.
  bool stream(const std::string& section, const Json& item, std::size_t offset) {
    // Every few thousand records, so that the call costs nothing.
    if (progress && ++streamed % 4096 == 0)
      progress(offset);
    if (section == "nodes")
      addNode(item, offset);
    else if (section == "links" || section == "edges")
      addLink(item, offset);
    else if (section == "features")
      addFeature(item, offset);
    else
      return false;
    return true;
  }

  void addNode(const Json& item, std::size_t offset);
  void addLink(const Json& item, std::size_t offset);
  void addFeature(const Json& item, std::size_t offset);
  std::size_t topOffset(const std::string& key) const {
    const auto found = topKeyOffsets.find(key);
    return found == topKeyOffsets.end() ? 0 : found->second;
  }
  void checkArrayMember(const std::string& key) const;
  void readDefaults();
  void resolveLinks();

  const char* base;
  const char* const* cursor;
  const DocumentOptions& options;
  const ReadProgress& progress;
  std::size_t streamed = 0;
  std::vector<Frame> frames;
  // What remains of the document outside the streamed arrays, which appear here as empty arrays.
  Json top;
  std::optional<DocumentError> syntaxError;
  std::map<std::string, std::size_t> topKeyOffsets;

  GraphDocument document;
  // Kept apart from document.nodes because the top-level "type" may follow the features; finish
  // decides which list counts.
  std::vector<NodeRecord> featureNodes;
  // Counts features, not nodes, since one feature can give several nodes or none.
  std::size_t featureCount = 0;
  // Maps an id key to a position in document.nodes; nodes without an "id" have no entry.
  std::unordered_map<std::string, std::size_t> nodeIndex;
  std::vector<PendingLink> pendingLinks;
};

void DocumentReader::addNode(const Json& item, std::size_t offset) {
  const std::string ordinal = "#" + std::to_string(document.nodes.size());
  if (!item.is_object())
    fail(offset, "node " + ordinal + ": expected an object, got " + describeType(item));
  NodeRecord node;
  node.id = ordinal;
  if (const auto id = item.find("id"); id != item.end()) {
    const std::optional<std::string> key = idKey(*id);
    if (!key)
      fail(offset,
           "node " + ordinal + ": \"id\" must be a string or a number, got " + describeType(*id));
    // Registers the position this node will take at the push_back below, so nothing may be
    // appended to document.nodes in between. A failure in between ends the whole parse, so the
    // entry cannot be left pointing at nothing.
    if (!nodeIndex.emplace(*key, document.nodes.size()).second)
      fail(offset, "node " + *key + ": duplicate id");
    node.id = *key;
  }
  const std::string name = "node " + node.id;
  try {
    readNodeAttributes(item, node.attributes);
    readOptionProperties(item, options, node);
  } catch (const AttributeError& e) {
    fail(offset, name + ": " + e.what());
  }
  document.nodes.push_back(std::move(node));
}

void DocumentReader::addLink(const Json& item, std::size_t offset) {
  // Links and edges share one list, and resolveLinks numbers them the same way, so both stages
  // give a link the same name.
  const std::string name = "link #" + std::to_string(pendingLinks.size());
  if (!item.is_object())
    fail(offset, name + ": expected an object, got " + describeType(item));
  PendingLink link{{}, {}, {}, offset};
  // The two ends are told apart by their first letter when the result is stored.
  for (const char* end : {"source", "target"}) {
    const auto found = item.find(end);
    if (found == item.end())
      fail(offset, name + ": missing \"" + end + "\"");
    const std::optional<std::string> key = idKey(*found);
    if (!key)
      fail(offset,
           name + ": \"" + end + "\" must be a string or a number, got " + describeType(*found));
    (end[0] == 's' ? link.source : link.target) = LinkEnd{*key, indexOf(*found)};
  }
  try {
    readLinkAttributes(item, link.attributes);
  } catch (const AttributeError& e) {
    fail(offset, name + ": " + e.what());
  }
  pendingLinks.push_back(std::move(link));
}

void DocumentReader::addFeature(const Json& item, std::size_t offset) {
  // Counted before reading, so that features which yield no node still take a number and the index
  // matches the place in the array.
  const std::size_t index = featureCount++;
  try {
    readFeature(item, index, options, featureNodes);
  } catch (const AttributeError& e) {
    fail(offset, "feature " + std::to_string(index) + ": " + e.what());
  }
}

// A top-level member that should have been a streamed array but was not.
void DocumentReader::checkArrayMember(const std::string& key) const {
  // An absent member passes; finish itself tests for those it requires.
  const auto found = top.find(key);
  if (found != top.end() && !found->is_array())
    fail(topOffset(key), "\"" + key + "\" must be an array, got " + describeType(*found));
}

void DocumentReader::readDefaults() {
  const auto defaults = top.find("defaults");
  if (defaults == top.end())
    return;
  if (!defaults->is_object())
    fail(topOffset("defaults"), "\"defaults\" must be an object, got " + describeType(*defaults));
  try {
    readNodeAttributes(*defaults, document.defaults);
    if (const auto links = defaults->find("links"); links != defaults->end()) {
      // Thrown as AttributeError inside the try, so that it gets the "defaults: " prefix and
      // offset like the other errors here.
      if (!links->is_object())
        throw AttributeError("\"links\": expected an object, got " + describeType(*links));
      readLinkAttributes(*links, document.linkDefaults);
    }
  } catch (const AttributeError& e) {
    fail(topOffset("defaults"), std::string("defaults: ") + e.what());
  }
}

void DocumentReader::resolveLinks() {
  document.links.reserve(pendingLinks.size());
  for (std::size_t i = 0; i < pendingLinks.size(); ++i) {
    const PendingLink& link = pendingLinks[i];
    LinkRecord record{0, 0, link.attributes.color, link.attributes.width};
    for (const bool isSource : {true, false}) {
      const LinkEnd& end = isSource ? link.source : link.target;
      std::size_t node = 0;
      // An id takes precedence over a position. With nodes whose ids are 5 and "a", the end 5
      // finds node 0 by id, while the end 1 matches no id and falls back to position 1, the node
      // "a".
      if (const auto found = nodeIndex.find(end.key); found != nodeIndex.end())
        node = found->second;
      else if (end.index && *end.index < document.nodes.size())
        node = *end.index;
      else
        fail(link.offset, "link #" + std::to_string(i) + ": \"" + (isSource ? "source" : "target") +
                              "\" " + end.key + " names no node");
      (isSource ? record.source : record.target) = node;
    }
    document.links.push_back(record);
  }
}

// Call once, after a successful parse: it moves the document out of the reader.
GraphDocument DocumentReader::finish() {
  if (!top.is_object())
    fail(0, "expected a JSON object at the top level, got " + describeType(top));
  const auto type = top.find("type");
  // A FeatureCollection takes its nodes from the features alone; defaults, "directed" and links
  // are not read for it.
  if (type != top.end() && *type == "FeatureCollection") {
    checkArrayMember("features");
    if (!top.contains("features"))
      fail(0, "a FeatureCollection needs a \"features\" array");
    document.nodes = std::move(featureNodes);
    return std::move(document);
  }
  // Types are checked before presence, so "nodes" holding a number is reported as the wrong type
  // and not as missing. Links may be absent.
  for (const char* key : {"nodes", "links", "edges"})
    checkArrayMember(key);
  if (!top.contains("nodes"))
    fail(0, "missing \"nodes\" array (expected node-link JSON or a GeoJSON FeatureCollection)");
  if (const auto directed = top.find("directed"); directed != top.end()) {
    if (!directed->is_boolean())
      fail(topOffset("directed"), "\"directed\" must be a boolean, got " + describeType(*directed));
    document.directed = directed->get<bool>();
  }
  readDefaults();
  resolveLinks();
  return std::move(document);
}

// "LINE:COLUMN" of a byte offset, both counted from 1.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  // An error at the end of the input may lie past the last character.
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return std::to_string(line) + ":" + std::to_string(column);
}

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  // char may be signed, and then bytes from 0x80 up would compare as negative.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80)
    return 1;
  // Stays 0 for bytes that cannot start a sequence: 0x80 to 0xC1 and 0xF5 upwards.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3; // neither overlong (E0) nor a surrogate (ED)
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4; // neither overlong (F0) nor beyond U+10FFFF (F4)
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  // The size test must come before byte(i + 1), which would otherwise read past the end of a
  // truncated sequence.
  if (length == 0 || i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  return length;
}

// The message as one printable line: control characters and bytes that are
// not well-formed UTF-8, which messages quote from the input, written \xNN.
std::string printableLine(std::string_view message) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const auto c = static_cast<unsigned char>(message[i]);
    const std::size_t length = utf8SequenceLength(message, i);
    // Only one byte is escaped at a time, so the text after a broken lead byte survives: the bytes
    // C3 28 become "\xc3(". A newline becomes "\x0a", which keeps the message on one line.
    if (length == 0 || c < 0x20 || c == 0x7F) {
      line += {'\\', 'x', HEX[c >> 4], HEX[c & 0xF]};
      ++i;
      continue;
    }
    line.append(message.substr(i, length));
    i += length;
  }
  return line;
}

} // namespace

ParseOutcome parseGraphDocument(std::string_view text, std::string_view sourceName,
                                const DocumentOptions& options, const ReadProgress& progress) {
  // Written by the iterators and read by the reader, both through its address, so it must outlive
  // the parse.
  const char* cursor = text.data();
  DocumentReader reader(text.data(), &cursor, options, progress);
  const auto located = [&](const DocumentError& e) {
    return ParseOutcome{std::nullopt, std::string(sourceName) + ":" +
                                          lineAndColumn(text, e.offset) + ": " +
                                          printableLine(e.message)};
  };
  try {
    const bool parsed =
        Json::sax_parse(TrackedIterator(text.data(), &cursor),
                        TrackedIterator(text.data() + text.size(), &cursor), &reader);
    if (!parsed)
      return located(reader.error());
    return ParseOutcome{reader.finish(), {}};
  } catch (const DocumentError& e) {
    return located(e);
  } catch (const Json::exception& e) {
    // A library exception that reaches this handler carries no byte offset, so the line names only
    // the source.
    return ParseOutcome{std::nullopt,
                        std::string(sourceName) + ": " + printableLine(plainMessage(e.what()))};
  }
}

} // namespace qvl::render
