// SPDX-License-Identifier: Apache-2.0
#include "GraphDocument.h"

#include "GeoJsonFeature.h"
#include "JsonAttributes.h"
#include "PrintableText.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace qvl::render {

namespace {

using simdjson::ondemand::json_type;
using Nlohmann = nlohmann::json;

static_assert(INPUT_PADDING >= simdjson::SIMDJSON_PADDING, "an InputText is read in place");

// An error at a byte offset of the text.
struct DocumentError {
  std::size_t offset;
  std::string message;
};

[[noreturn]] void fail(std::size_t offset, std::string message) {
  throw DocumentError{offset, std::move(message)};
}

// Thrown by a reader that watches a byte once it has read the streamed record
// that holds the byte: the record's name as messages give it ("node \"a\"",
// "node #3", "link #0", "feature 2"), empty when no record holds it.
struct HoldingRecord {
  std::string name;
};

// U+FFFD, which stands for each byte that is not UTF-8 when a text that holds
// some is read again to name the record that holds the first.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// A link's "source" or "target": the id's value as the node table keys it
// (ScalarText::key), its JSON text for messages, and the index it names when
// it is a whole number and no node has that id.
struct LinkEnd {
  std::string key;
  std::string json;
  std::optional<std::size_t> index;
};

struct PendingLink {
  LinkEnd source;
  LinkEnd target;
  LinkAttributes attributes;
  std::size_t offset;
  std::optional<double> widthValue = std::nullopt;
};

// A top-level member that is checked once the whole text has been read: its
// kind, and the offset of its name.
struct TopMember {
  json_type type;
  std::size_t offset;
};

// The position of the quote that closes the string whose text starts at raw.
const char* closingQuote(const char* raw) {
  while (*raw != '"')
    raw += *raw == '\\' ? 2 : 1;
  return raw;
}

// Builds the document straight from simdjson On-Demand, in one pass over the
// text. The members of the top-level "nodes", "links", "edges" and "features"
// arrays become records one by one; each is read whole before any fault of it
// is reported, so that a syntax error inside it comes first. Faults of the
// other top-level members are reported once the whole text has been read.
class DocumentReader {
public:
  // With a limit, read only reads the records, for their faults, and gives
  // an empty document; a record that ends at or past limit (one that the
  // text was cut in and closed again) is a syntax error, whatever it holds.
  // With a watched byte, read reads the records up to the one that holds it
  // and throws HoldingRecord.
  DocumentReader(const char* base, std::size_t shift, const DocumentOptions& options,
                 const ReadProgress& progress, const char* limit, const char* watched)
      : base(base), shift(shift), options(options), progress(progress), limit(limit),
        watched(watched) {}

  GraphDocument read(simdjson::ondemand::document& json);
  // The warnings of the document read whole, as ParseOutcome words them
  // without the source.
  std::vector<std::string> warnings() const;

private:
  std::size_t offsetOf(const char* position) const {
    return shift + static_cast<std::size_t>(position - base);
  }
  std::size_t itemOffset(JsonValue& item, json_type type) const;
  void readTopMember(simdjson::ondemand::field& field);
  void stream(std::string_view section, JsonValue& array);
  void addNode(JsonValue& item, json_type type, std::size_t offset);
  void addLink(JsonValue& item, json_type type, std::size_t offset);
  void shareOutline(SharedCoordList& outline);
  void addFeature(JsonValue& item, std::size_t offset);
  std::size_t recordsRead(std::string_view section) const;
  std::string recordName(std::string_view section, std::size_t index) const;
  void readDefaults(JsonValue& defaults);
  void checkArrayMember(const std::string& key) const;
  void resolveLinks();
  GraphDocument finish();

  const char* base;
  std::size_t shift; // bytes of the text before base (a byte order mark)
  const DocumentOptions& options;
  const ReadProgress& progress;
  const char* limit;
  const char* watched;
  std::size_t streamed = 0;
  std::map<std::string, TopMember, std::less<>> topMembers;
  bool featureCollection = false;
  bool directed = false;
  std::optional<std::string> defaultsFault;

  GraphDocument document;
  std::vector<NodeRecord> featureNodes;
  std::size_t featureCount = 0;
  boost::unordered_flat_map<std::string, std::size_t> nodeIndex; // id key to node index
  std::vector<PendingLink> pendingLinks;
  NamedMembers named;          // whether any record has the attributes the options name
  SharedCoordList lastOutline; // the outline of the last node that gave one
};

// Whether the value just read ends before limit.
bool endsBefore(JsonValue& value, const char* limit) {
  const char* end = value.current_location().value();
  while (std::string_view(" \t\n\r").find(end[-1]) != std::string_view::npos)
    --end;
  return end <= limit;
}

std::vector<std::string> DocumentReader::warnings() const {
  std::vector<std::string> lines;
  const auto unknown = [&lines](const std::string& name, bool found, const char* option) {
    if (!name.empty() && !found)
      lines.push_back("no node, link or feature has " + Nlohmann(name).dump() + " (" + option +
                      ")");
  };
  unknown(options.labelProperty, named.label, "--label-property");
  unknown(options.colorProperty, named.category, "--color-property");
  unknown(options.sizeProperty, named.size, "--size-property");
  unknown(options.widthProperty, named.width, "--width-property");
  return lines;
}

// Where messages place a record: an array or object at its opening bracket;
// a number just after it, and a string or literal at its last character.
std::size_t DocumentReader::itemOffset(JsonValue& item, json_type type) const {
  const std::string_view token = item.raw_json_token();
  const std::size_t start = offsetOf(token.data());
  if (type == json_type::array || type == json_type::object)
    return start;
  const std::size_t length = token.find_last_not_of(" \t\n\r") + 1;
  return type == json_type::number ? start + length : start + length - 1;
}

GraphDocument DocumentReader::read(simdjson::ondemand::document& json) {
  const json_type type = json.type();
  if (type == json_type::object) {
    for (auto member : json.get_object()) {
      simdjson::ondemand::field field = std::move(member);
      readTopMember(field);
    }
  } else if (type == json_type::array) {
    for (auto element : json.get_array())
      skipValue(element.value());
  } else if (type == json_type::number) {
    static_cast<void>(static_cast<double>(json.get_double()));
  } else if (type == json_type::string) {
    static_cast<void>(static_cast<std::string_view>(json.get_string()));
  } else if (type == json_type::boolean) {
    static_cast<void>(static_cast<bool>(json.get_bool()));
  } else if (!static_cast<bool>(json.is_null())) {
    throw simdjson::simdjson_error(simdjson::INCORRECT_TYPE);
  }
  if (limit || watched)
    return {};
  if (json.current_location().error() == simdjson::SUCCESS)
    throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
  if (type != json_type::object)
    fail(0, "expected a JSON object at the top level, got " + describeType(type));
  return finish();
}

void DocumentReader::readTopMember(simdjson::ondemand::field& field) {
  const char* const raw = field.key().raw();
  const std::string_view name = memberName(field);
  JsonValue value = field.value();
  const bool streamedSection =
      name == "nodes" || name == "links" || name == "edges" || name == "features";
  if (!streamedSection && name != "defaults" && name != "directed") {
    if (name == "type") {
      const ScalarText type = readScalar(value);
      featureCollection = type.type == json_type::string && *type.text == "FeatureCollection";
    } else {
      skipValue(value);
    }
    return;
  }
  const json_type type = value.type();
  topMembers[std::string(name)] = TopMember{type, offsetOf(closingQuote(raw))};
  if (streamedSection && type == json_type::array)
    stream(name, value);
  else if (name == "defaults" && type == json_type::object)
    readDefaults(value);
  else if (name == "directed" && type == json_type::boolean)
    directed = value.get_bool();
  else
    skipValue(value);
}

void DocumentReader::stream(std::string_view section, JsonValue& array) {
  // One scan of the array's structure, so that the records are never moved
  // (not in a text cut short, which the scan would refuse before any record).
  if (!limit) {
    const std::size_t count = array.count_elements();
    if (section == "nodes") {
      document.nodes.reserve(document.nodes.size() + count);
      nodeIndex.reserve(nodeIndex.size() + count);
    } else if (section != "features") {
      pendingLinks.reserve(pendingLinks.size() + count);
    }
  }
  for (auto element : array.get_array()) {
    JsonValue item = element.value();
    const json_type type = item.type();
    const std::size_t offset = itemOffset(item, type);
    // Every few thousand records, so that the call costs nothing.
    if (progress && ++streamed % 4096 == 0)
      progress(offset);
    if (watched && item.raw_json_token().data() > watched)
      throw HoldingRecord{};
    const std::size_t index = watched ? recordsRead(section) : 0;
    try {
      if (section == "nodes")
        addNode(item, type, offset);
      else if (section == "features")
        addFeature(item, offset);
      else
        addLink(item, type, offset);
    } catch (const DocumentError&) {
      if (watched)
        throw HoldingRecord{recordName(section, index)};
      if (limit && !endsBefore(item, limit))
        throw simdjson::simdjson_error(simdjson::INCOMPLETE_ARRAY_OR_OBJECT);
      throw;
    }
    if (watched && !endsBefore(item, watched))
      throw HoldingRecord{recordName(section, index)};
  }
}

// The records of section read so far.
std::size_t DocumentReader::recordsRead(std::string_view section) const {
  if (section == "nodes")
    return document.nodes.size();
  return section == "features" ? featureCount : pendingLinks.size();
}

// The name messages give the record of section read at index.
std::string DocumentReader::recordName(std::string_view section, std::size_t index) const {
  if (section == "features")
    return "feature " + std::to_string(index);
  if (section != "nodes")
    return "link #" + std::to_string(index);
  if (index < document.nodes.size() && !document.nodes[index].id.empty() &&
      document.nodes[index].id.find(REPLACEMENT_CHARACTER) == std::string::npos)
    return "node " + document.nodes[index].id;
  return "node #" + std::to_string(index);
}

void DocumentReader::addNode(JsonValue& item, json_type type, std::size_t offset) {
  const std::size_t index = document.nodes.size();
  if (type != json_type::object) {
    skipValue(item);
    fail(offset,
         "node #" + std::to_string(index) + ": expected an object, got " + describeType(type));
  }
  AttributeMembers<NodeAttributes, 11> members(nodeAttributeTable());
  // Built in place: a fault ends the reading, and the document with it.
  NodeRecord& node = document.nodes.emplace_back();
  std::optional<ScalarText> id, label, size;
  for (auto member : item.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    const bool isId = name == "id";
    const bool isLabel = !options.labelProperty.empty() && name == options.labelProperty;
    const bool isCategory = !options.colorProperty.empty() && name == options.colorProperty;
    const bool isSize = !options.sizeProperty.empty() && name == options.sizeProperty;
    std::optional<ScalarText> text = readMember(name, field.value(), members, node.attributes,
                                                isId || isLabel || isCategory || isSize);
    named.label = named.label || isLabel;
    named.category = named.category || isCategory;
    named.size = named.size || isSize;
    named.width = named.width || (!options.widthProperty.empty() && name == options.widthProperty);
    if (isCategory)
      node.category = text->json;
    if (isLabel)
      label = text;
    if (isSize)
      size = text;
    if (isId)
      id = std::move(text);
  }
  if (id) {
    if (!id->text)
      fail(offset, "node #" + std::to_string(index) +
                       ": \"id\" must be a string or a number, got " + describeType(id->type));
    if (!nodeIndex.emplace(id->key, index).second)
      fail(offset, "node " + id->json + ": duplicate id");
    node.id = std::move(id->json);
  } else {
    node.id = "#" + std::to_string(index);
  }
  if (const std::optional<std::string> fault = members.fault())
    fail(offset, "node " + node.id + ": " + *fault);
  shareOutline(node.attributes.coords);
  try {
    if (label)
      if (std::optional<std::string> text = labelOf(options.labelProperty, *label))
        node.attributes.label = std::move(text);
    if (size)
      node.sizeValue = magnitudeOf(options.sizeProperty, *size, "size");
  } catch (const AttributeError& e) {
    fail(offset, "node " + node.id + ": " + e.what());
  }
}

// Gives outline the copy of the last node's outline when the two are the
// same, so that a run of equal outlines holds one.
void DocumentReader::shareOutline(SharedCoordList& outline) {
  if (!outline)
    return;
  if (outline.sameBytes(lastOutline))
    outline = lastOutline;
  else
    lastOutline = outline;
}

void DocumentReader::addLink(JsonValue& item, json_type type, std::size_t offset) {
  const std::string name = "link #" + std::to_string(pendingLinks.size());
  if (type != json_type::object) {
    skipValue(item);
    fail(offset, name + ": expected an object, got " + describeType(type));
  }
  AttributeMembers<LinkAttributes, 2> members(linkAttributeTable());
  PendingLink link{{}, {}, {}, offset};
  std::optional<ScalarText> source, target, width;
  for (auto member : item.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view key = memberName(field);
    const bool isSource = key == "source", isTarget = key == "target";
    const bool isWidth = !options.widthProperty.empty() && key == options.widthProperty;
    named.label = named.label || (!options.labelProperty.empty() && key == options.labelProperty);
    named.category =
        named.category || (!options.colorProperty.empty() && key == options.colorProperty);
    named.size = named.size || (!options.sizeProperty.empty() && key == options.sizeProperty);
    named.width = named.width || isWidth;
    std::optional<ScalarText> text =
        readMember(key, field.value(), members, link.attributes, isSource || isTarget || isWidth);
    if (isSource)
      source = text;
    if (isTarget)
      target = text;
    if (isWidth)
      width = std::move(text);
  }
  for (const bool isSource : {true, false}) {
    const std::optional<ScalarText>& end = isSource ? source : target;
    const char* const endName = isSource ? "source" : "target";
    if (!end)
      fail(offset, name + ": missing \"" + endName + "\"");
    if (!end->text)
      fail(offset, name + ": \"" + endName + "\" must be a string or a number, got " +
                       describeType(end->type));
    (isSource ? link.source : link.target) = LinkEnd{end->key, end->json, end->index};
  }
  if (const std::optional<std::string> fault = members.fault())
    fail(offset, name + ": " + *fault);
  try {
    if (width)
      link.widthValue = magnitudeOf(options.widthProperty, *width, "width");
  } catch (const AttributeError& e) {
    fail(offset, name + ": " + e.what());
  }
  pendingLinks.push_back(std::move(link));
}

void DocumentReader::addFeature(JsonValue& item, std::size_t offset) {
  const std::size_t index = featureCount++;
  try {
    const NamedMembers has = readFeature(item, index, options, featureNodes);
    named.label = named.label || has.label;
    named.category = named.category || has.category;
    named.size = named.size || has.size;
    named.width = named.width || has.width;
  } catch (const AttributeError& e) {
    fail(offset, "feature " + std::to_string(index) + ": " + e.what());
  }
}

// A member repeated counts by its last value, here as for every object.
void DocumentReader::readDefaults(JsonValue& defaults) {
  AttributeMembers<NodeAttributes, 11> members(nodeAttributeTable());
  NodeAttributes attributes;
  LinkAttributes linkAttributes;
  std::optional<std::string> linksFault;
  for (auto member : defaults.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    JsonValue value = field.value();
    if (name != "links") {
      readMember(name, value, members, attributes, false);
      continue;
    }
    linkAttributes = {};
    linksFault.reset();
    if (const json_type type = value.type(); type != json_type::object) {
      skipValue(value);
      linksFault = "\"links\": expected an object, got " + describeType(type);
      continue;
    }
    AttributeMembers<LinkAttributes, 2> linkMembers(linkAttributeTable());
    for (auto linkMember : value.get_object()) {
      simdjson::ondemand::field linkField = std::move(linkMember);
      const std::string_view linkName = memberName(linkField);
      readMember(linkName, linkField.value(), linkMembers, linkAttributes, false);
    }
    if (const std::optional<std::string> fault = linkMembers.fault())
      linksFault = "\"links\": " + *fault;
  }
  defaultsFault = members.fault();
  if (!defaultsFault)
    defaultsFault = linksFault;
  document.defaults = attributes;
  document.linkDefaults = linkAttributes;
}

// A top-level member that should have been a streamed array but was not.
void DocumentReader::checkArrayMember(const std::string& key) const {
  const auto found = topMembers.find(key);
  if (found != topMembers.end() && found->second.type != json_type::array)
    fail(found->second.offset,
         "\"" + key + "\" must be an array, got " + describeType(found->second.type));
}

void DocumentReader::resolveLinks() {
  document.links.reserve(pendingLinks.size());
  for (std::size_t i = 0; i < pendingLinks.size(); ++i) {
    const PendingLink& link = pendingLinks[i];
    LinkRecord record{0, 0, link.attributes.color, link.attributes.width, link.widthValue};
    for (const bool isSource : {true, false}) {
      const LinkEnd& end = isSource ? link.source : link.target;
      std::size_t node = 0;
      if (const auto found = nodeIndex.find(end.key); found != nodeIndex.end())
        node = found->second;
      else if (end.index && *end.index < document.nodes.size())
        node = *end.index;
      else
        fail(link.offset, "link #" + std::to_string(i) + ": \"" + (isSource ? "source" : "target") +
                              "\" " + end.json + " names no node");
      (isSource ? record.source : record.target) = node;
    }
    document.links.push_back(record);
  }
}

GraphDocument DocumentReader::finish() {
  if (featureCollection) {
    checkArrayMember("features");
    if (!topMembers.contains("features"))
      fail(0, "a FeatureCollection needs a \"features\" array");
    document.nodes = std::move(featureNodes);
    return std::move(document);
  }
  for (const char* key : {"nodes", "links", "edges"})
    checkArrayMember(key);
  if (!topMembers.contains("nodes"))
    fail(0, "missing \"nodes\" array (expected node-link JSON or a GeoJSON FeatureCollection)");
  if (const auto found = topMembers.find("directed"); found != topMembers.end()) {
    if (found->second.type != json_type::boolean)
      fail(found->second.offset,
           "\"directed\" must be a boolean, got " + describeType(found->second.type));
    document.directed = directed;
  }
  if (const auto found = topMembers.find("defaults"); found != topMembers.end()) {
    if (found->second.type != json_type::object)
      fail(found->second.offset,
           "\"defaults\" must be an object, got " + describeType(found->second.type));
    if (defaultsFault)
      fail(found->second.offset, "defaults: " + *defaultsFault);
  }
  resolveLinks();
  return std::move(document);
}

// The message of a JSON library exception without its "[json.exception...]"
// tag and its own "parse error at line L, column C: " prefix.
std::string plainMessage(const std::string& what) {
  std::string message = what;
  if (const std::size_t tag = message.find("] ");
      message.starts_with("[") && tag != std::string::npos)
    message.erase(0, tag + 2);
  if (message.starts_with("parse error")) {
    if (const std::size_t colon = message.find(": "); colon != std::string::npos)
      message.erase(0, colon + 2);
  }
  return message;
}

// Finds and words the first syntax error of a text that simdjson refused:
// nlohmann's parser, which reads byte by byte, names it and its place in the
// words every message has used. Cold: only ever run on a text that fails.
class SyntaxCheck final : public nlohmann::json_sax<Nlohmann> {
public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    error = DocumentError{position > 0 ? position - 1 : 0, plainMessage(ex.what())};
    return false;
  }

  std::optional<DocumentError> error;
};

DocumentError syntaxError(std::string_view text, const simdjson::simdjson_error& refusal) {
  SyntaxCheck check;
  try {
    Nlohmann::sax_parse(text.data(), text.data() + text.size(), &check);
  } catch (const Nlohmann::exception& e) {
    return DocumentError{0, plainMessage(e.what())};
  }
  if (check.error)
    return *check.error;
  return DocumentError{0, refusal.what()};
}

// "LINE:COLUMN" of a byte offset, both counted from 1.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return std::to_string(line) + ":" + std::to_string(column);
}

// Reads the text that follows a byte order mark of shift bytes. Throws
// DocumentError or simdjson_error.
// With cut, only the records of the first cut bytes, for their faults.
// With watched, a byte offset of body, the records up to the one that holds
// that byte, then throws HoldingRecord.
// body is followed by SIMDJSON_PADDING readable bytes, as simdjson reads past
// the end of its input. With warnings, the document's warnings are put there.
GraphDocument readPadded(simdjson::padded_string_view padded, std::size_t shift,
                         const DocumentOptions& options, const ReadProgress& progress,
                         std::optional<std::size_t> cut = {},
                         std::optional<std::size_t> watched = {},
                         std::vector<std::string>* warnings = nullptr) {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document json = parser.iterate(padded);
  DocumentReader reader(padded.data(), shift, options, progress,
                        cut ? padded.data() + *cut : nullptr,
                        watched ? padded.data() + *watched : nullptr);
  GraphDocument document = reader.read(json);
  if (warnings)
    *warnings = reader.warnings();
  return document;
}

// As readPadded, for a body without padding: reads a padded copy.
GraphDocument readText(std::string_view body, std::size_t shift, const DocumentOptions& options,
                       const ReadProgress& progress, std::optional<std::size_t> cut = {},
                       std::optional<std::size_t> watched = {},
                       std::vector<std::string>* warnings = nullptr) {
  const simdjson::padded_string padded(body);
  return readPadded(padded, shift, options, progress, cut, watched, warnings);
}

// What closes the string and the arrays and objects that are open at the end
// of a text cut short, so that simdjson reads its beginning.
std::string closers(std::string_view text) {
  bool inString = false;
  std::string open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      i += c == '\\';
      inString = c != '"';
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      open += c == '[' ? ']' : '}';
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
    }
  }
  return (inString ? "\"" : "") + std::string(open.rbegin(), open.rend());
}

// syntax, headed by the name of the record that holds the byte it is at, when
// that byte is the text's first that is not well-formed UTF-8. The text is
// read again, as far as that record, with every such byte replaced by U+FFFD;
// a node whose id then holds U+FFFD is named by its index.
DocumentError namedByRecord(std::string_view text, std::size_t shift,
                            const DocumentOptions& options, DocumentError syntax) {
  std::string body;
  body.reserve(text.size() - shift);
  std::optional<std::size_t> firstBad;
  for (std::size_t i = shift; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      firstBad = firstBad.value_or(body.size());
      body += REPLACEMENT_CHARACTER;
      ++i;
    } else {
      body.append(text.substr(i, length));
      i += length;
    }
  }
  if (!firstBad || shift + *firstBad > syntax.offset)
    return syntax;
  try {
    readText(body, shift, options, {}, {}, *firstBad);
  } catch (const HoldingRecord& holder) {
    if (!holder.name.empty())
      syntax.message = holder.name + ": " + syntax.message;
  } catch (const DocumentError&) {
  } catch (const simdjson::simdjson_error&) {
  }
  return syntax;
}

// The fault to report for a text whose first syntax error is syntax: a fault
// of a record that ends before it, which a reader that parses as it goes
// meets first, else the syntax error. simdjson refuses some texts (bytes that
// are not UTF-8, an unclosed string) before reading any record, so the
// records before the error are read again from the text up to it.
DocumentError firstFault(std::string_view text, std::size_t shift, const DocumentOptions& options,
                         const DocumentError& syntax) {
  if (syntax.offset <= shift)
    return syntax;
  std::string before(text.substr(shift, syntax.offset - shift));
  const std::size_t cut = before.size();
  before += closers(before);
  try {
    readText(before, shift, options, {}, cut);
  } catch (const DocumentError& e) {
    return e;
  } catch (const simdjson::simdjson_error&) {
  }
  return namedByRecord(text, shift, options, syntax);
}

// Reads text, which is followed by INPUT_PADDING readable bytes when padded.
ParseOutcome parseText(std::string_view text, bool padded, std::string_view sourceName,
                       const DocumentOptions& options, const ReadProgress& progress) {
  const auto located = [&](const DocumentError& e) {
    return ParseOutcome{std::nullopt,
                        std::string(sourceName) + ":" + lineAndColumn(text, e.offset) + ": " +
                            printableLine(e.message),
                        {}};
  };
  // simdjson takes no byte order mark.
  const std::size_t shift = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  try {
    const std::string_view body = text.substr(shift);
    std::vector<std::string> warnings;
    GraphDocument document =
        padded ? readPadded(simdjson::padded_string_view(body.data(), body.size(),
                                                         body.size() + INPUT_PADDING),
                            shift, options, progress, {}, {}, &warnings)
               : readText(body, shift, options, progress, {}, {}, &warnings);
    for (std::string& warning : warnings)
      warning = std::string(sourceName) + ": " + printableLine(warning);
    return ParseOutcome{std::move(document), {}, std::move(warnings)};
  } catch (const DocumentError& e) {
    return located(e);
  } catch (const simdjson::simdjson_error& e) {
    return located(firstFault(text, shift, options, syntaxError(text, e)));
  }
}

} // namespace

ParseOutcome parseGraphDocument(std::string_view text, std::string_view sourceName,
                                const DocumentOptions& options, const ReadProgress& progress) {
  return parseText(text, false, sourceName, options, progress);
}

ParseOutcome parseGraphDocument(const InputText& input, std::string_view sourceName,
                                const DocumentOptions& options, const ReadProgress& progress) {
  return parseText(input.text(), true, sourceName, options, progress);
}

} // namespace qvl::render
