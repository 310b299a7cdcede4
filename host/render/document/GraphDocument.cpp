// SPDX-License-Identifier: Apache-2.0
#include "GraphDocument.h"

#include "GeoJsonFeature.h"
#include "JsonAttributes.h"
#include "PrintableText.h"
#include "Utf8.h"

#include <boost/unordered/unordered_flat_map.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <exception>
#include <limits>
#include <map>
#include <thread>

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

// A syntax error simdjson found, with the place its reading stood when it
// did, for the faults it reports only after going back.
struct PlacedSyntaxError {
  simdjson::error_code code;
  const char* at;
};

// A link's "source" or "target": the node it names is found once the whole
// text has been read. A whole number from 0 up, the usual end, is held as its
// value alone (its key and its JSON text are its digits); any other end as
// the key the node table has for it (ScalarText::key), its JSON text for
// messages, and the index it names when it is a whole number.
class LinkEnd {
public:
  explicit LinkEnd(ScalarText&& end) {
    if (end.type == json_type::number && end.index && end.json == end.key) {
      whole = *end.index;
      return;
    }
    other = std::make_unique<Other>(Other{std::move(end.key), std::move(end.json), end.index});
  }

  // The whole number from 0 up that the end is written as, if it is one.
  std::optional<std::size_t> written() const {
    return other ? std::nullopt : std::optional<std::size_t>(whole);
  }
  std::string key() const { return other ? other->key : std::to_string(whole); }
  std::string json() const { return other ? other->json : std::to_string(whole); }
  std::optional<std::size_t> index() const { return other ? other->index : whole; }

private:
  struct Other {
    std::string key, json;
    std::optional<std::size_t> index;
  };
  std::size_t whole = 0;
  std::unique_ptr<Other> other;
};

// A link as read: its ends, resolved into document.links[i] for link i once
// the whole text has been read, and where it stands in the text.
struct PendingLink {
  LinkEnd source;
  LinkEnd target;
  std::size_t offset;
};

// The nodes' ids, by the key ScalarText gives them. While the nodes are
// numbered 0, 1, 2, ... in order, as most writers number them, each id is its
// node's index and no table is held; the first node that breaks the run
// moves them all into the table.
class NodeIds {
public:
  // Room for count more nodes.
  void reserve(std::size_t count) {
    expected += count;
    if (!inRun)
      table.reserve(expected);
  }
  // Gives node index (the next node) the id; false when another node has it.
  bool add(const ScalarText& id, std::size_t index) {
    if (inRun && id.type == json_type::number && id.index == index) {
      ++run;
      return true;
    }
    leaveRun();
    return table.emplace(id.key, index).second;
  }
  // The next node has no id.
  void addWithoutId() { leaveRun(); }
  // The node whose id the end names.
  std::optional<std::size_t> find(const LinkEnd& end) const {
    // A key of the run is a whole number's digits, written as such.
    if (inRun) {
      const std::optional<std::size_t> written = end.written();
      return written && *written < run ? written : std::nullopt;
    }
    if (const auto found = table.find(end.key()); found != table.end())
      return found->second;
    return std::nullopt;
  }

private:
  void leaveRun() {
    if (!inRun)
      return;
    inRun = false;
    table.reserve(expected);
    for (std::size_t i = 0; i < run; ++i)
      table.emplace(std::to_string(i), i);
  }

  bool inRun = true;
  std::size_t run = 0;      // in the run: nodes 0 to run - 1 have their index as id
  std::size_t expected = 0; // the nodes reserve() made room for
  boost::unordered_flat_map<std::string, std::size_t> table; // out of the run: key to node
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

// Which top-level members a reader reads; it checks the syntax of the rest
// as it skips them.
enum class Sections {
  ALL_BUT_LINKS, // everything but the "links" and "edges" arrays
  LINKS,         // only the "links" and "edges" arrays
};

// Builds the document straight from simdjson On-Demand, in one pass over the
// text. The members of the top-level "nodes", "links", "edges" and "features"
// arrays become records one by one; each is read whole before any fault of it
// is reported, so that a syntax error inside it comes first. Faults of the
// other top-level members are reported once the whole text has been read.
//
// Two readers read one text side by side, each with a parser of its own:
// one the links, the other the rest (readText), and then the second takes
// the first's links (takeLinks) and checks the document whole (finish).
class DocumentReader {
public:
  DocumentReader(const char* base, std::size_t shift, Sections sections,
                 const DocumentOptions& options, const ReadProgress& progress)
      : base(base), shift(shift), sections(sections), options(options), progress(progress) {}

  // Reads the text's sections; throws at the first fault met.
  void readText(simdjson::ondemand::document& json);
  // Whether the fault just thrown was met in what the other reader reads.
  bool inOtherSections() const { return skippingOther; }
  // Where the top-level member being read when the fault was thrown starts:
  // 0 before the first, SIZE_MAX after the last.
  std::size_t memberAt() const { return member; }
  void takeLinks(DocumentReader& links);
  // The document read whole; throws at its first fault.
  GraphDocument finish();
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
  void skipOther(JsonValue& value);
  void addFeature(JsonValue& item, std::size_t offset);
  void readDefaults(JsonValue& defaults);
  void checkArrayMember(const std::string& key) const;
  void resolveLinks();
  void resolveFeatureLinks();
  void readDirected();

  const char* base;
  std::size_t shift; // bytes of the text before base (a byte order mark)
  const Sections sections;
  const DocumentOptions& options;
  const ReadProgress& progress;
  bool skippingOther = sections == Sections::LINKS; // skipping what the other reader reads
  std::size_t member = 0;                           // as memberAt() tells
  std::size_t streamed = 0;
  std::map<std::string, TopMember, std::less<>> topMembers;
  bool featureCollection = false;
  bool directed = false;
  std::optional<std::string> defaultsFault;

  GraphDocument document;
  std::vector<NodeRecord> featureNodes;
  std::size_t featureCount = 0;
  // Each feature's parts, featureNodes[first, first + count), by what links
  // name it: its "id", else its --link-key property.
  struct FeatureParts {
    std::size_t first, count;
  };
  std::vector<FeatureParts> featureParts;
  boost::unordered_flat_map<std::string, std::size_t> featuresById, featuresByProperty;
  NodeIds nodeIds;
  std::vector<PendingLink> pendingLinks; // link i's ends, by i
  NamedMembers named;                    // whether any record has the attributes the options name
  SharedOutlines outlines;               // the nodes' outlines, a run of equal ones shared
};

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

void DocumentReader::readText(simdjson::ondemand::document& json) {
  // Before the reading of a section of its own begins, the links' reader
  // meets only what the other reads too: a fault of the text whole.
  skippingOther = sections == Sections::LINKS;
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
  skippingOther = sections == Sections::LINKS;
  member = SIZE_MAX;
  if (json.current_location().error() == simdjson::SUCCESS)
    throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
  if (type != json_type::object)
    fail(0, "expected a JSON object at the top level, got " + describeType(type));
}

// Skips a value that the other reader reads: an array or object by its
// brackets alone, as the other reader checks what it holds. A fault met in
// it here is a fault of its structure, which the other reader meets too, at
// the same place or after one of its own.
void DocumentReader::skipOther(JsonValue& value) {
  skippingOther = true;
  const json_type type = value.type();
  std::string_view skipped;
  simdjson::error_code code = simdjson::SUCCESS;
  if (type == json_type::array) {
    simdjson::ondemand::array array = value.get_array();
    code = array.raw_json().get(skipped);
  } else if (type == json_type::object) {
    simdjson::ondemand::object object = value.get_object();
    code = object.raw_json().get(skipped);
  } else {
    skipValue(value);
  }
  if (code != simdjson::SUCCESS)
    throw simdjson::simdjson_error(code);
  skippingOther = sections == Sections::LINKS;
}

void DocumentReader::takeLinks(DocumentReader& links) {
  document.links = std::move(links.document.links);
  pendingLinks = std::move(links.pendingLinks);
  named.label = named.label || links.named.label;
  named.category = named.category || links.named.category;
  named.size = named.size || links.named.size;
  named.width = named.width || links.named.width;
}

void DocumentReader::readTopMember(simdjson::ondemand::field& field) {
  const char* const raw = field.key().raw();
  member = offsetOf(raw);
  const std::string_view name = memberName(field);
  JsonValue value = field.value();
  const bool linkSection = name == "links" || name == "edges";
  if (sections == Sections::LINKS) {
    if (linkSection && value.type() == json_type::array) {
      skippingOther = false;
      stream(name, value);
      skippingOther = true;
    } else {
      skipOther(value);
    }
    return;
  }
  const bool streamedSection = name == "nodes" || linkSection || name == "features";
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
  if (linkSection && type == json_type::array)
    skipOther(value);
  else if (streamedSection && type == json_type::array)
    stream(name, value);
  else if (name == "defaults" && type == json_type::object)
    readDefaults(value);
  else if (name == "directed" && type == json_type::boolean)
    directed = value.get_bool();
  else
    skipValue(value);
}

void DocumentReader::stream(std::string_view section, JsonValue& array) {
  // One scan of the array's structure, so that the records are never moved;
  // a fault of the structure is placed where the scan stopped, before the
  // iterator goes back to the array's start.
  simdjson::ondemand::array records = array.get_array();
  std::size_t count = 0;
  if (const simdjson::error_code code = records.count_elements().get(count))
    throw PlacedSyntaxError{code, array.current_location().value_unsafe()};
  if (section == "nodes") {
    document.nodes.reserve(document.nodes.size() + count);
    nodeIds.reserve(count);
  } else if (section != "features") {
    document.links.reserve(document.links.size() + count);
    pendingLinks.reserve(pendingLinks.size() + count);
  }
  for (auto element : records) {
    JsonValue item = element.value();
    const json_type type = item.type();
    const std::size_t offset = itemOffset(item, type);
    // Every few thousand records, so that the call costs nothing.
    if (progress && ++streamed % 4096 == 0)
      progress(offset);
    if (section == "nodes")
      addNode(item, type, offset);
    else if (section == "features")
      addFeature(item, offset);
    else
      addLink(item, type, offset);
  }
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
  std::optional<ScalarText> id, label, size, defaultLabel;
  for (auto member : item.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view name = memberName(field);
    const bool isId = name == "id";
    const bool isLabel = !options.labelProperty.empty() && name == options.labelProperty;
    const bool isDefaultLabel = options.labelProperty.empty() && name == DEFAULT_LABEL_ATTRIBUTE;
    const bool isCategory = !options.colorProperty.empty() && name == options.colorProperty;
    const bool isSize = !options.sizeProperty.empty() && name == options.sizeProperty;
    const bool wantText = isId || isLabel || isDefaultLabel || isCategory || isSize;
    named.label = named.label || isLabel;
    named.category = named.category || isCategory;
    named.size = named.size || isSize;
    named.width = named.width || (!options.widthProperty.empty() && name == options.widthProperty);
    JsonValue value = field.value();
    if (name == "viewCoords" && !wantText) {
      members.readWith(name, value,
                       [&](JsonValue& v) { node.attributes.coords = outlines.read(v); });
      continue;
    }
    std::optional<ScalarText> text = readMember(name, value, members, node.attributes, wantText);
    if (isCategory)
      node.category = text->json;
    if (isLabel)
      label = text;
    if (isDefaultLabel)
      defaultLabel = text;
    if (isSize)
      size = text;
    if (isId)
      id = std::move(text);
  }
  if (id) {
    if (!id->text)
      fail(offset, "node #" + std::to_string(index) +
                       ": \"id\" must be a string or a number, got " + describeType(id->type));
    if (!nodeIds.add(*id, index))
      fail(offset, "node " + id->json + ": duplicate id");
    node.id = std::move(id->json);
  } else {
    nodeIds.addWithoutId();
    node.id = "#" + std::to_string(index);
  }
  if (const std::optional<std::string> fault = members.fault())
    fail(offset, "node " + node.id + ": " + *fault);
  // The conventional label, of any other kind, is none.
  if (defaultLabel && defaultLabel->text && !node.attributes.label)
    node.attributes.label = defaultLabel->text;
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

void DocumentReader::addLink(JsonValue& item, json_type type, std::size_t offset) {
  const std::size_t index = document.links.size();
  const auto name = [index] { return "link #" + std::to_string(index); };
  if (type != json_type::object) {
    skipValue(item);
    fail(offset, name() + ": expected an object, got " + describeType(type));
  }
  AttributeMembers<LinkAttributes, 3> members(linkAttributeTable());
  LinkAttributes attributes;
  std::optional<ScalarText> source, target, width, label, defaultLabel;
  for (auto member : item.get_object()) {
    simdjson::ondemand::field field = std::move(member);
    const std::string_view key = memberName(field);
    const bool isSource = key == "source", isTarget = key == "target";
    const bool isWidth = !options.widthProperty.empty() && key == options.widthProperty;
    const bool isLabel = !options.labelProperty.empty() && key == options.labelProperty;
    const bool isDefaultLabel = options.labelProperty.empty() && key == DEFAULT_LABEL_ATTRIBUTE;
    named.label = named.label || isLabel;
    named.category =
        named.category || (!options.colorProperty.empty() && key == options.colorProperty);
    named.size = named.size || (!options.sizeProperty.empty() && key == options.sizeProperty);
    named.width = named.width || isWidth;
    std::optional<ScalarText> text =
        readMember(key, field.value(), members, attributes,
                   isSource || isTarget || isWidth || isLabel || isDefaultLabel);
    if (isWidth)
      width = text;
    if (isLabel)
      label = text;
    if (isDefaultLabel)
      defaultLabel = text;
    if (isSource)
      source = std::move(text);
    if (isTarget)
      target = std::move(text);
  }
  for (const bool isSource : {true, false}) {
    const std::optional<ScalarText>& end = isSource ? source : target;
    const char* const endName = isSource ? "source" : "target";
    if (!end)
      fail(offset, name() + ": missing \"" + endName + "\"");
    if (!end->text)
      fail(offset, name() + ": \"" + endName + "\" must be a string or a number, got " +
                       describeType(end->type));
  }
  if (const std::optional<std::string> fault = members.fault())
    fail(offset, name() + ": " + *fault);
  LinkRecord& record = document.links.emplace_back(
      LinkRecord{0, 0, attributes.color, attributes.width, std::nullopt});
  record.label = std::move(attributes.label);
  // The conventional label, of any other kind, is none.
  if (defaultLabel && defaultLabel->text && !record.label)
    record.label = defaultLabel->text;
  try {
    if (label)
      if (std::optional<std::string> text = labelOf(options.labelProperty, *label))
        record.label = std::move(text);
    if (width)
      record.widthValue = magnitudeOf(options.widthProperty, *width, "width");
  } catch (const AttributeError& e) {
    fail(offset, name() + ": " + e.what());
  }
  pendingLinks.push_back(
      PendingLink{LinkEnd(std::move(*source)), LinkEnd(std::move(*target)), offset});
}

void DocumentReader::addFeature(JsonValue& item, std::size_t offset) {
  const std::size_t index = featureCount++;
  try {
    FeatureKeys keys;
    const std::size_t first = featureNodes.size();
    const NamedMembers has = readFeature(item, index, options, featureNodes, keys);
    featureParts.push_back({first, featureNodes.size() - first});
    if (keys.id)
      featuresById.emplace(*keys.id, index);
    if (keys.property)
      featuresByProperty.emplace(*keys.property, index);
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
    AttributeMembers<LinkAttributes, 3> linkMembers(linkAttributeTable());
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
  assert(pendingLinks.size() == document.links.size() && "every link waits for its ends");
  for (std::size_t i = 0; i < pendingLinks.size(); ++i) {
    const PendingLink& link = pendingLinks[i];
    LinkRecord& record = document.links[i];
    for (const bool isSource : {true, false}) {
      const LinkEnd& end = isSource ? link.source : link.target;
      std::size_t node = 0;
      const std::optional<std::size_t> index = end.index();
      if (const std::optional<std::size_t> found = nodeIds.find(end))
        node = *found;
      else if (index && *index < document.nodes.size())
        node = *index;
      else
        fail(link.offset, "link #" + std::to_string(i) + ": \"" + (isSource ? "source" : "target") +
                              "\" " + end.json() + " names no node");
      (isSource ? record.source : record.target) = node;
    }
  }
}

void DocumentReader::readDirected() {
  if (const auto found = topMembers.find("directed"); found != topMembers.end()) {
    if (found->second.type != json_type::boolean)
      fail(found->second.offset,
           "\"directed\" must be a boolean, got " + describeType(found->second.type));
    document.directed = directed;
  }
}

// A GeoJSON link joins the part of each feature that lies nearest the other
// feature: of all pairs of parts, the one whose centres are closest.
void DocumentReader::resolveFeatureLinks() {
  for (std::size_t i = 0; i < pendingLinks.size(); ++i) {
    const PendingLink& link = pendingLinks[i];
    std::array<const FeatureParts*, 2> ends{};
    for (const bool isSource : {true, false}) {
      const LinkEnd& end = isSource ? link.source : link.target;
      const std::string key = end.key();
      const auto byId = featuresById.find(key);
      const auto byProperty =
          byId == featuresById.end() ? featuresByProperty.find(key) : featuresByProperty.end();
      const char* which = isSource ? "source" : "target";
      if (byId == featuresById.end() && byProperty == featuresByProperty.end())
        fail(link.offset, "link #" + std::to_string(i) + ": \"" + which + "\" " + end.json() +
                              " names no feature (by \"id\" or by \"" + options.linkKey + "\")");
      const FeatureParts& parts =
          featureParts[byId != featuresById.end() ? byId->second : byProperty->second];
      if (parts.count == 0)
        fail(link.offset, "link #" + std::to_string(i) + ": \"" + which + "\" " + end.json() +
                              " names a feature without a polygon");
      ends[isSource ? 0 : 1] = &parts;
    }
    double nearest = std::numeric_limits<double>::infinity();
    LinkRecord& record = document.links[i];
    for (std::size_t a = ends[0]->first; a < ends[0]->first + ends[0]->count; ++a)
      for (std::size_t b = ends[1]->first; b < ends[1]->first + ends[1]->count; ++b) {
        const Coord& p = *document.nodes[a].attributes.layout;
        const Coord& q = *document.nodes[b].attributes.layout;
        const double dx = double(p.x()) - q.x(), dy = double(p.y()) - q.y();
        if (dx * dx + dy * dy < nearest) {
          nearest = dx * dx + dy * dy;
          record.source = a;
          record.target = b;
        }
      }
  }
}

GraphDocument DocumentReader::finish() {
  if (featureCollection) {
    checkArrayMember("features");
    if (!topMembers.contains("features"))
      fail(0, "a FeatureCollection needs a \"features\" array");
    document.nodes = std::move(featureNodes);
    checkArrayMember("links");
    readDirected();
    resolveFeatureLinks();
    return std::move(document);
  }
  for (const char* key : {"nodes", "links", "edges"})
    checkArrayMember(key);
  if (!topMembers.contains("nodes"))
    fail(0, "missing \"nodes\" array (expected node-link JSON or a GeoJSON FeatureCollection)");
  readDirected();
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

// The offset of the first byte of body that is no part of well-formed
// UTF-8, or body's size when there is none.
std::size_t firstBadByte(std::string_view body) {
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t length = decodeUtf8(body, i).length;
    if (length == 0)
      return i;
    i += length;
  }
  return i;
}

// What a syntax error's place needs of the text's structure, found by one
// walk over it that tells strings from what lies between them.
struct TextWalk {
  std::optional<std::size_t> lastString; // the opening quote of the last string before a point
  std::optional<std::size_t> openString; // the opening quote of a string never closed
  std::optional<std::size_t> control;    // the first control character inside a string
  std::size_t depth = 0;                 // arrays and objects left open at the end
  std::optional<std::size_t> afterTop;   // the first byte after the top-level value
};

TextWalk walkText(std::string_view body, std::size_t point) {
  TextWalk walk;
  bool opened = false; // the top-level value has begun
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (walk.openString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        walk.openString.reset();
      else if (static_cast<unsigned char>(c) < 0x20 && !walk.control)
        walk.control = i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    if (opened && walk.depth == 0 && !walk.afterTop)
      walk.afterTop = i;
    opened = true;
    if (c == '"') {
      walk.openString = i;
      if (i < point)
        walk.lastString = i;
    } else if (c == '[' || c == '{') {
      ++walk.depth;
    } else if ((c == ']' || c == '}') && walk.depth > 0) {
      --walk.depth;
    }
  }
  return walk;
}

// A syntax error: what is wrong, in plain words, and where.
struct Syntax {
  std::size_t offset;
  std::string message;
};

// What stands at offset, for a message: "end of text", a word, a number, a
// string or the character itself.
std::string unexpected(std::string_view body, std::size_t offset) {
  if (offset >= body.size())
    return "syntax error: unexpected end of text";
  const char c = body[offset];
  if (std::isalpha(static_cast<unsigned char>(c)))
    return "syntax error: a word that is not true, false or null";
  if (std::isdigit(static_cast<unsigned char>(c)) || c == '-')
    return "syntax error: unexpected number; expected ',', ':' or a closing bracket";
  if (c == '"')
    return "syntax error: unexpected string; expected ',', ':' or a closing bracket";
  return std::string("syntax error: unexpected '") + c + "'";
}

// The syntax error simdjson reports as code, placed and worded. simdjson
// finds some before reading anything (bytes that are not UTF-8, an unclosed
// string, an empty text), so they are placed by the text itself; the rest
// where its reading stood, at.
Syntax syntaxError(std::string_view body, simdjson::error_code code, std::size_t at) {
  switch (code) {
  case simdjson::UTF8_ERROR:
    return {firstBadByte(body), "syntax error: a byte that is not UTF-8"};
  case simdjson::EMPTY:
    return {body.size(), "syntax error: the text holds no JSON value"};
  case simdjson::UNCLOSED_STRING:
    return {walkText(body, at).openString.value_or(body.size()),
            "syntax error: a string that is never closed"};
  case simdjson::UNESCAPED_CHARS:
    return {walkText(body, at).control.value_or(at),
            "syntax error: a control character that must be escaped, in a string"};
  case simdjson::STRING_ERROR:
    return {walkText(body, at).lastString.value_or(at),
            "syntax error: a string with a bad escape, a lone surrogate or a control character"};
  case simdjson::NUMBER_ERROR:
  case simdjson::NUMBER_OUT_OF_RANGE:
    return {at, "syntax error: a number that is malformed or beyond a double's range"};
  case simdjson::DEPTH_ERROR:
    return {at, "syntax error: arrays and objects nested too deep"};
  case simdjson::TRAILING_CONTENT:
    return {at, "syntax error: more after the top-level value"};
  case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: {
    const TextWalk walk = walkText(body, at);
    if (walk.depth > 0)
      return {body.size(), "syntax error: the text ends inside an array or object"};
    if (walk.afterTop)
      return {*walk.afterTop, "syntax error: more after the top-level value"};
    return {at, unexpected(body, at)};
  }
  default:
    return {at, unexpected(body, at)};
  }
}

// The offset of a place in body; body's end for none.
std::size_t placeOf(std::string_view body, const char* at) {
  if (at == nullptr || at < body.data())
    return body.size();
  return std::min(body.size(), static_cast<std::size_t>(at - body.data()));
}

// Where simdjson's reading of body stood: the token it last read.
std::size_t readingPlace(std::string_view body, simdjson::ondemand::document& json) {
  const simdjson::simdjson_result<const char*> at = json.current_location();
  return placeOf(body, at.error() == simdjson::SUCCESS ? at.value_unsafe() : nullptr);
}

// What one reader of a text met: nothing, or its first fault (an error at
// an offset of the whole text), where the top-level member it was reading
// then starts (DocumentReader::memberAt), and whether that was in what the
// other reader reads.
struct Reading {
  std::optional<DocumentError> fault;
  std::size_t member = 0;
  bool inOtherSections = false;
};

// Reads the sections of the text that follows a byte order mark of shift
// bytes with reader, on a parser of its own. The text is followed by
// SIMDJSON_PADDING readable bytes, as simdjson reads past the end of its
// input. A syntax error is placed where the reading met it.
Reading readSections(simdjson::padded_string_view padded, std::size_t shift,
                     DocumentReader& reader) {
  const std::string_view body(padded.data(), padded.length());
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document json;
  bool iterating = false; // json has a place to tell; before, nothing is read
  Reading reading;
  const auto met = [&](std::size_t offset, std::string message) {
    reading.fault = DocumentError{offset, std::move(message)};
    reading.member = reader.memberAt();
    reading.inOtherSections = reader.inOtherSections();
  };
  try {
    json = parser.iterate(padded);
    iterating = true;
    reader.readText(json);
  } catch (const DocumentError& e) {
    met(e.offset, e.message);
  } catch (const PlacedSyntaxError& e) {
    const Syntax syntax = syntaxError(body, e.code, placeOf(body, e.at));
    met(shift + syntax.offset, syntax.message);
  } catch (const simdjson::simdjson_error& e) {
    const Syntax syntax =
        syntaxError(body, e.error(), iterating ? readingPlace(body, json) : body.size());
    met(shift + syntax.offset, syntax.message);
  }
  return reading;
}

// The fault that one reading of the whole text in order meets first. A
// reading in order stops in the first top-level member with a fault, so of
// the faults the two readers met in their own sections, the one in the
// earlier member comes first. The two never read one member both: in one
// member, the links' fault lies within it and the rest's after it, between
// it and the next. One met in the other's sections counts only when the
// other met none of its own: its reader meets the same fault there, or an
// earlier one.
const Reading* firstFault(const Reading& rest, const Reading& links) {
  const bool restOwn = rest.fault && !rest.inOtherSections;
  const bool linksOwn = links.fault && !links.inOtherSections;
  if (restOwn && linksOwn)
    return links.member <= rest.member ? &links : &rest;
  if (restOwn || (!linksOwn && rest.fault))
    return &rest;
  return links.fault ? &links : nullptr;
}

// Reads the text that follows a byte order mark of shift bytes; throws
// DocumentError. The links are read on a thread of their own while this one
// reads the rest. With warnings, the document's warnings are put there.
GraphDocument readPadded(simdjson::padded_string_view padded, std::size_t shift,
                         const DocumentOptions& options, const ReadProgress& progress,
                         std::vector<std::string>* warnings = nullptr) {
  static const ReadProgress NO_PROGRESS;
  DocumentReader links(padded.data(), shift, Sections::LINKS, options, NO_PROGRESS);
  Reading linkReading;
  std::exception_ptr linkFailure; // an exception that is no fault of the text
  std::jthread linkThread([&] {
    try {
      linkReading = readSections(padded, shift, links);
    } catch (...) {
      linkFailure = std::current_exception();
    }
  });
  DocumentReader reader(padded.data(), shift, Sections::ALL_BUT_LINKS, options, progress);
  const Reading reading = readSections(padded, shift, reader);
  linkThread.join();
  if (linkFailure)
    std::rethrow_exception(linkFailure);
  if (const Reading* first = firstFault(reading, linkReading))
    throw *first->fault;
  reader.takeLinks(links);
  GraphDocument document = reader.finish();
  if (warnings)
    *warnings = reader.warnings();
  return document;
}

// As readPadded, for a body without padding: reads a padded copy.
GraphDocument readText(std::string_view body, std::size_t shift, const DocumentOptions& options,
                       const ReadProgress& progress, std::vector<std::string>* warnings) {
  const simdjson::padded_string padded(body);
  return readPadded(padded, shift, options, progress, warnings);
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
                            shift, options, progress, &warnings)
               : readText(body, shift, options, progress, &warnings);
    for (std::string& warning : warnings)
      warning = std::string(sourceName) + ": " + printableLine(warning);
    return ParseOutcome{std::move(document), {}, std::move(warnings)};
  } catch (const DocumentError& e) {
    return located(e);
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
