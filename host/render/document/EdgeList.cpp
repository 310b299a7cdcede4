// SPDX-License-Identifier: Apache-2.0
#include "EdgeList.h"

#include "JsonAttributes.h"
#include "PrintableText.h"
#include "RecordValues.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

namespace qvl::render {

namespace {

// The bytes read from the input at once.
constexpr std::size_t CHUNK = std::size_t(1) << 16;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// A fault of a table at a place; the reader stops on it.
struct TableFault {
  std::size_t line, column;
  std::string message;
};

// The records of one table, read chunk by chunk. A record without quotes is
// split in place; one with quotes is parsed field by field, its quoted
// fields unescaped into a scratch buffer.
class RecordReader {
public:
  RecordReader(ChunkSource source, char delimiter)
      : source(std::move(source)), delimiter(delimiter), buffer(CHUNK) {}

  // Reads the next record that is not blank; false at the end. Its fields
  // stay valid until the next call.
  bool next();
  const std::vector<std::string_view>& fields() const { return values; }
  // The line the record begins on.
  std::size_t line() const { return recordLine; }
  // The line and column where field i of the record begins.
  std::pair<std::size_t, std::size_t> placeOf(std::size_t field) const;
  // How many bytes have been read.
  std::size_t consumed() const { return bytesBefore + begin; }
  // How many records the rest of an input of totalBytes likely holds, from
  // the mean length of the lines held: a little more than that share, and
  // never more than the shortest records ("a,b" and a line end) could fill.
  // 0 when no line end is held or totalBytes is unknown (0).
  std::size_t estimateRecords(std::uint64_t totalBytes) const;

private:
  // What parsing the record held so far gives.
  enum class Parse { Record, NeedMore };
  Parse parseQuoted(std::size_t& recordEnd);
  void splitPlain(std::size_t lineEnd);
  bool refill();
  // Refuses a record (or the part of one held) of MAX_RECORD bytes or more.
  void checkRecordSize(std::size_t size) const {
    if (size >= MAX_RECORD)
      throw TableFault{nextLine, 1,
                       "a record of more than " + std::to_string(MAX_RECORD >> 20) + " MiB"};
  }
  std::pair<std::size_t, std::size_t> placeAtOffset(std::size_t offset) const;
  [[noreturn]] void failAtOffset(std::size_t offset, std::string message) const;

  ChunkSource source;
  char delimiter;
  std::vector<char> buffer;
  std::size_t begin = 0, end = 0; // the unread bytes: buffer[begin, end)
  std::size_t bytesBefore = 0;    // bytes read before buffer[0]
  bool ended = false, started = false;
  std::size_t nextLine = 1, recordLine = 1;
  std::size_t recordBegin = 0; // of the current record, in buffer
  std::vector<std::string_view> values;
  std::vector<std::size_t> starts; // each field's offset from recordBegin
  std::string scratch;             // quoted fields, unescaped
  // A quoted record's fields before they are made views: offset and size,
  // in scratch when quoted, else in buffer from recordBegin.
  struct Span {
    std::size_t offset, size;
    bool quoted;
  };
  std::vector<Span> spans;
};

bool RecordReader::refill() {
  if (ended)
    return false;
  if (begin > 0) {
    std::memmove(buffer.data(), buffer.data() + begin, end - begin);
    bytesBefore += begin;
    end -= begin;
    begin = 0;
  }
  if (end == buffer.size()) {
    checkRecordSize(end);
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t count = source(buffer.data() + end, buffer.size() - end);
  end += count;
  ended = count == 0;
  return !ended;
}

std::size_t RecordReader::estimateRecords(std::uint64_t totalBytes) const {
  const std::string_view held(buffer.data() + begin, end - begin);
  const std::size_t lines = std::size_t(std::count(held.begin(), held.end(), '\n'));
  if (lines == 0 || totalBytes <= consumed())
    return 0;
  const double meanLength = double(held.rfind('\n') + 1) / double(lines);
  const std::uint64_t rest = totalBytes - consumed();
  // An eighth more than the mean foretells, so that lines a little shorter
  // further on do not make the vector grow (its unused room is never touched).
  const double foretold = double(rest) / meanLength * 1.125 + 16;
  return std::size_t(std::min(foretold, double(rest / 4 + 1)));
}

std::pair<std::size_t, std::size_t> RecordReader::placeAtOffset(std::size_t offset) const {
  std::size_t line = recordLine, column = 1;
  for (std::size_t i = recordBegin; i < recordBegin + offset; ++i) {
    if (buffer[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(buffer[i]) & 0xC0) != 0x80) {
      ++column; // a column per character, not per UTF-8 byte
    }
  }
  return {line, column};
}

std::pair<std::size_t, std::size_t> RecordReader::placeOf(std::size_t field) const {
  return placeAtOffset(field < starts.size() ? starts[field] : 0);
}

void RecordReader::failAtOffset(std::size_t offset, std::string message) const {
  const auto [line, column] = placeAtOffset(offset);
  throw TableFault{line, column, std::move(message)};
}

void RecordReader::splitPlain(std::size_t lineEnd) {
  std::size_t last = lineEnd;
  if (last > begin && buffer[last - 1] == '\r')
    --last;
  const char* const base = buffer.data();
  std::size_t at = begin;
  for (;;) {
    const void* found = std::memchr(base + at, delimiter, last - at);
    const std::size_t fieldEnd = found ? std::size_t(static_cast<const char*>(found) - base) : last;
    starts.push_back(at - begin);
    values.emplace_back(base + at, fieldEnd - at);
    if (!found)
      return;
    at = fieldEnd + 1;
  }
}

// Parses a record with quotes from begin; recordEnd: just past its line end.
RecordReader::Parse RecordReader::parseQuoted(std::size_t& recordEnd) {
  scratch.clear();
  spans.clear();
  starts.clear();
  std::size_t at = begin;
  for (;;) {
    starts.push_back(at - begin);
    if (at < end && buffer[at] == '"') {
      const std::size_t quote = at;
      const std::size_t offset = scratch.size();
      ++at;
      for (;;) {
        const void* found = std::memchr(buffer.data() + at, '"', end - at);
        if (!found) {
          if (ended)
            failAtOffset(quote - begin, "a quote without its closing quote");
          return Parse::NeedMore;
        }
        const std::size_t close = std::size_t(static_cast<const char*>(found) - buffer.data());
        scratch.append(buffer.data() + at, close - at);
        if (close + 1 == end && !ended)
          return Parse::NeedMore;
        if (close + 1 < end && buffer[close + 1] == '"') {
          scratch += '"';
          at = close + 2;
          continue;
        }
        at = close + 1;
        break;
      }
      spans.push_back({offset, scratch.size() - offset, true});
      if (at < end && buffer[at] == '\r')
        ++at;
      if (at < end && buffer[at] != delimiter && buffer[at] != '\n')
        failAtOffset(at - begin, "text after a field's closing quote");
    } else {
      const std::size_t fieldBegin = at;
      while (at < end && buffer[at] != delimiter && buffer[at] != '\n' && buffer[at] != '"')
        ++at;
      if (at < end && buffer[at] == '"')
        failAtOffset(at - begin, "a quote within a field that does not begin with one");
      if (at == end && !ended)
        return Parse::NeedMore;
      std::size_t fieldEnd = at;
      if (fieldEnd > fieldBegin && buffer[fieldEnd - 1] == '\r' &&
          (at == end || buffer[at] == '\n'))
        --fieldEnd;
      spans.push_back({fieldBegin - begin, fieldEnd - fieldBegin, false});
    }
    if (at == end || buffer[at] == '\n') {
      recordEnd = at == end ? at : at + 1;
      return Parse::Record;
    }
    ++at; // the delimiter
  }
}

bool RecordReader::next() {
  values.clear();
  starts.clear();
  for (;;) {
    if (!started) {
      // The first bytes may be a byte order mark.
      while (end - begin < BYTE_ORDER_MARK.size() && refill())
        continue;
      if (std::string_view(buffer.data() + begin, end - begin).starts_with(BYTE_ORDER_MARK))
        begin += BYTE_ORDER_MARK.size();
      started = true;
    }
    const void* newline = std::memchr(buffer.data() + begin, '\n', end - begin);
    if (!newline && !ended) {
      checkRecordSize(end - begin);
      refill();
      continue;
    }
    if (begin == end)
      return false;
    const std::size_t lineEnd =
        newline ? std::size_t(static_cast<const char*>(newline) - buffer.data()) : end;
    recordBegin = begin;
    recordLine = nextLine;
    const bool blank = lineEnd == begin || (lineEnd == begin + 1 && buffer[begin] == '\r');
    if (blank) {
      begin = newline ? lineEnd + 1 : lineEnd;
      ++nextLine;
      continue;
    }
    if (!std::memchr(buffer.data() + begin, '"', lineEnd - begin)) {
      checkRecordSize(lineEnd - begin);
      splitPlain(lineEnd);
      begin = newline ? lineEnd + 1 : lineEnd;
      ++nextLine;
      return true;
    }
    std::size_t recordEnd = 0;
    if (parseQuoted(recordEnd) == Parse::NeedMore) {
      checkRecordSize(end - begin);
      refill();
      continue;
    }
    checkRecordSize(recordEnd - begin);
    for (const Span& span : spans)
      values.emplace_back(span.quoted ? scratch.data() + span.offset
                                      : buffer.data() + begin + span.offset,
                          span.size);
    nextLine += std::size_t(std::count(buffer.data() + begin, buffer.data() + recordEnd, '\n'));
    if (recordEnd == end || buffer[recordEnd - 1] != '\n')
      ++nextLine;
    begin = recordEnd;
    return true;
  }
}

// Makes room for count more records, as foretold from an input's first
// lines: room never filled is never touched, so costs no memory; and when
// the address space refuses it (short first lines of a huge input foretell
// too many) the vector grows as it is filled instead.
template <typename Record>
void reserveForetold(std::vector<Record>& records, std::size_t count) {
  try {
    records.reserve(records.size() + count);
  } catch (const std::bad_alloc&) {
  }
}

// Heterogeneous lookup by std::string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>()(text);
  }
};

// The node index of each id. An id written as a small whole number in its
// canonical form ("0", "17", not "017") is found in an array indexed by its
// value, which stays in cache where a hash table of the same ids does not
// (edge lists are mostly numbered: 10^6 edges among 10^5 nodes read in
// 106 ms rather than 170 ms); any
// other id, and a number too large for the array, in a hash table. The
// array holds at most 8 slots per id plus 4096, so its memory follows the
// graph's.
class NodeIds {
public:
  // The index of id, or NONE.
  std::size_t find(std::string_view id) const {
    if (const std::optional<std::size_t> value = smallNumber(id);
        value && *value < byValue.size() && byValue[*value] != NONE)
      return byValue[*value];
    if (byText.empty())
      return NONE;
    const auto found = byText.find(id);
    return found == byText.end() ? NONE : found->second;
  }
  // Adds id (not yet found) as index.
  void add(std::string_view id, std::size_t index) {
    const std::optional<std::size_t> value = smallNumber(id);
    const std::size_t room = 8 * (count + 1) + 4096;
    ++count;
    if (value && *value < room) {
      if (*value >= byValue.size())
        byValue.resize(std::max(*value + 1, std::min(room, 2 * byValue.size())), NONE);
      byValue[*value] = index;
      return;
    }
    byText.emplace(std::string(id), index);
  }
  static constexpr std::size_t NONE = std::size_t(-1);

private:
  // The value of an id of at most 9 digits without a leading zero.
  static std::optional<std::size_t> smallNumber(std::string_view id) {
    if (id.empty() || id.size() > 9 || (id[0] == '0' && id.size() > 1))
      return std::nullopt;
    std::size_t value = 0;
    for (const char c : id) {
      if (c < '0' || c > '9')
        return std::nullopt;
      value = value * 10 + std::size_t(c - '0');
    }
    return value;
  }

  std::vector<std::size_t> byValue;
  boost::unordered_flat_map<std::string, std::size_t, TextHash, std::equal_to<>> byText;
  std::size_t count = 0;
};

bool sameName(std::string_view header, std::string_view name) {
  return header.size() == name.size() &&
         std::equal(header.begin(), header.end(), name.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A field as JSON text: a number in its shortest form, any other text quoted.
std::string fieldJson(std::string_view field) {
  const std::optional<double> number = finiteNumber(field);
  return number ? numberJson(*number) : jsonQuoted(field);
}

// One table's columns: the index of each conventional one, and those the
// options name.
struct Columns {
  static constexpr std::size_t NONE = std::size_t(-1);
  std::size_t count = 0;
  std::size_t source = NONE, target = NONE, weight = NONE, color = NONE, type = NONE;
  std::size_t id = NONE, label = NONE, x = NONE, y = NONE, z = NONE, size = NONE;
  std::vector<std::pair<std::size_t, std::string>> named;
};

// The record a fault concerns, worded only when there is one: "edge #3",
// "node #0" before its id is known, "node \"a\"" after.
struct RecordName {
  bool isNode;
  std::size_t index;
  std::string_view id = {};
  std::string text() const {
    if (isNode && !id.empty())
      return "node " + jsonQuoted(id);
    return std::string(isNode ? "node #" : "edge #") + std::to_string(index);
  }
};

// A table to read: its chunks, the name messages give it, its delimiter
// and its size in bytes (0 when unknown).
struct TableSource {
  ChunkSource chunks;
  std::string_view name;
  char delimiter;
  std::uint64_t size;
};

class EdgeListReader {
public:
  EdgeListReader(const DocumentOptions& options, const ReadProgress& progress)
      : named(options), progress(progress) {}

  // Reads the node table, when given, then the edge list.
  ParseOutcome read(TableSource edges, std::optional<TableSource> nodes);

private:
  Columns readHeader(RecordReader& records, bool isNodeTable);
  void readNodes(RecordReader& records, const Columns& columns, std::uint64_t totalBytes);
  void readEdges(RecordReader& records, const Columns& columns, std::uint64_t totalBytes);
  std::size_t endNode(RecordReader& records, std::size_t column, const char* which,
                      const RecordName& record);
  void checkFieldCount(RecordReader& records, const Columns& columns, const RecordName& record);
  double numberIn(RecordReader& records, std::size_t column, std::string_view name,
                  const RecordName& record) const;
  [[noreturn]] void failAtField(const RecordReader& records, std::size_t column,
                                std::string message) const {
    const auto [line, col] = records.placeOf(column);
    throw TableFault{line, col, std::move(message)};
  }

  void addPendingNode(std::string_view id);
  void makePendingNodes();

  NamedProperties named;
  const ReadProgress& progress;
  GraphDocument document;
  NodeIds nodeIndex;
  bool fromTable = false; // the nodes come from a node table
  // The ids of the nodes that edges made (without a node table), one after
  // another, and where each ends: the nodes are made, once, after the last
  // edge, so that a node costs only its id while the edges are read.
  std::string pendingIds;
  std::vector<std::size_t> pendingIdEnds;
  std::string lastSourceId; // the last edge's source, and its node
  std::size_t lastSource = 0;
};

Columns EdgeListReader::readHeader(RecordReader& records, bool isNodeTable) {
  if (!records.next())
    throw TableFault{
        1, 1, isNodeTable ? "no header (id,label,x,y,...)" : "no header (source,target,...)"};
  Columns columns;
  const std::vector<std::string_view>& names = records.fields();
  columns.count = names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    std::size_t* slot = nullptr;
    if (isNodeTable)
      slot = sameName(name, "id")      ? &columns.id
             : sameName(name, "label") ? &columns.label
             : sameName(name, "x")     ? &columns.x
             : sameName(name, "y")     ? &columns.y
             : sameName(name, "z")     ? &columns.z
             : sameName(name, "size")  ? &columns.size
             : sameName(name, "color") ? &columns.color
                                       : nullptr;
    else
      slot = sameName(name, "source")   ? &columns.source
             : sameName(name, "target") ? &columns.target
             : sameName(name, "weight") ? &columns.weight
             : sameName(name, "color")  ? &columns.color
             : sameName(name, "type")   ? &columns.type
             : sameName(name, "label")  ? &columns.label
                                        : nullptr;
    if (slot && *slot == Columns::NONE)
      *slot = i;
    if (named.wanted(name))
      columns.named.emplace_back(i, std::string(name));
  }
  const auto require = [&](std::size_t column, const char* name) {
    if (column == Columns::NONE)
      throw TableFault{records.line(), 1,
                       std::string("the header names no \"") + name + "\" column"};
  };
  if (isNodeTable) {
    require(columns.id, "id");
  } else {
    require(columns.source, "source");
    require(columns.target, "target");
  }
  return columns;
}

void EdgeListReader::checkFieldCount(RecordReader& records, const Columns& columns,
                                     const RecordName& record) {
  const std::size_t count = records.fields().size();
  if (count != columns.count)
    throw TableFault{records.line(), 1,
                     record.text() + ": " + std::to_string(count) +
                         (count == 1 ? " field" : " fields") + ", where the header has " +
                         std::to_string(columns.count)};
}

double EdgeListReader::numberIn(RecordReader& records, std::size_t column, std::string_view name,
                                const RecordName& record) const {
  const std::string_view field = records.fields()[column];
  const std::optional<double> number = finiteNumber(field);
  if (!number)
    failAtField(records, column,
                record.text() + ": \"" + std::string(name) + "\": " + shortQuoted(field) +
                    " is not a finite number");
  return *number;
}

void EdgeListReader::readNodes(RecordReader& records, const Columns& columns,
                               std::uint64_t totalBytes) {
  reserveForetold(document.nodes, records.estimateRecords(totalBytes));
  while (records.next()) {
    const std::vector<std::string_view>& fields = records.fields();
    RecordName name{true, document.nodes.size()};
    checkFieldCount(records, columns, name);
    const std::string_view id = fields[columns.id];
    if (id.empty())
      failAtField(records, columns.id, name.text() + ": its \"id\" is empty");
    name.id = id;
    const std::string record = name.text();
    NodeRecord& node = document.nodes.emplace_back();
    node.id = jsonQuoted(id);
    if (nodeIndex.find(id) != NodeIds::NONE)
      failAtField(records, columns.id, record + ": duplicate id");
    nodeIndex.add(id, document.nodes.size() - 1);
    NodeAttributes& attributes = node.attributes;
    const auto given = [&](std::size_t column) {
      return column != Columns::NONE && !fields[column].empty();
    };
    if (given(columns.label))
      attributes.label = std::string(fields[columns.label]);
    if (given(columns.x) && given(columns.y))
      attributes.layout =
          Coord(float(numberIn(records, columns.x, "x", name)),
                float(numberIn(records, columns.y, "y", name)),
                given(columns.z) ? float(numberIn(records, columns.z, "z", name)) : 0.f);
    if (given(columns.size)) {
      const double size = numberIn(records, columns.size, "size", name);
      if (!(size > 0))
        failAtField(records, columns.size,
                    record + ": \"size\": " + shortQuoted(fields[columns.size]) +
                        " is not a positive number");
      attributes.size = Coord(float(size), float(size), 0.f);
    }
    if (given(columns.color)) {
      attributes.color = parseColorText(fields[columns.color]);
      if (!attributes.color)
        failAtField(records, columns.color,
                    record + ": \"color\": " + shortQuoted(fields[columns.color]) +
                        " is not a colour (#rrggbb or #rrggbbaa)");
    }
    for (const auto& [column, property] : columns.named)
      if (!fields[column].empty()) {
        try {
          named.applyToNode(property, fieldJson(fields[column]), node);
        } catch (const AttributeError& e) {
          failAtField(records, column, record + ": " + e.what());
        }
      }
  }
}

std::size_t EdgeListReader::endNode(RecordReader& records, std::size_t column, const char* which,
                                    const RecordName& record) {
  const std::string_view id = records.fields()[column];
  if (id.empty())
    failAtField(records, column, record.text() + ": its \"" + which + "\" is empty");
  if (const std::size_t found = nodeIndex.find(id); found != NodeIds::NONE)
    return found;
  if (fromTable)
    failAtField(records, column,
                record.text() + ": \"" + which + "\" " + jsonQuoted(id) +
                    " names no node of the table");
  const std::size_t index = document.nodes.size() + pendingIdEnds.size();
  addPendingNode(id);
  nodeIndex.add(id, index);
  return index;
}

void EdgeListReader::addPendingNode(std::string_view id) {
  pendingIds += id;
  pendingIdEnds.push_back(pendingIds.size());
}

void EdgeListReader::makePendingNodes() {
  document.nodes.reserve(document.nodes.size() + pendingIdEnds.size());
  std::size_t begin = 0;
  for (const std::size_t end : pendingIdEnds) {
    document.nodes.emplace_back().id =
        jsonQuoted(std::string_view(pendingIds).substr(begin, end - begin));
    begin = end;
  }
  std::string().swap(pendingIds);
  std::vector<std::size_t>().swap(pendingIdEnds);
}

void EdgeListReader::readEdges(RecordReader& records, const Columns& columns,
                               std::uint64_t totalBytes) {
  bool allDirected = columns.type != Columns::NONE;
  reserveForetold(document.links, records.estimateRecords(totalBytes));
  while (records.next()) {
    const std::vector<std::string_view>& fields = records.fields();
    const RecordName record{false, document.links.size()};
    checkFieldCount(records, columns, record);
    // Edge lists are mostly grouped by source (as networkx, pandas and Gephi
    // write them): a source like the last one's is found without a lookup.
    const std::string_view sourceId = fields[columns.source];
    if (sourceId.empty() || sourceId != lastSourceId) {
      lastSource = endNode(records, columns.source, "source", record);
      lastSourceId.assign(sourceId);
    }
    const std::size_t source = lastSource;
    const std::size_t target = endNode(records, columns.target, "target", record);
    LinkRecord& link = document.links.emplace_back(LinkRecord{source, target, {}, {}});
    if (columns.weight != Columns::NONE && !fields[columns.weight].empty()) {
      // Only a positive weight is a width; zero and negative weights are data.
      if (const double weight = numberIn(records, columns.weight, "weight", record); weight > 0)
        link.width = weight;
    }
    if (columns.color != Columns::NONE && !fields[columns.color].empty()) {
      link.color = parseColorText(fields[columns.color]);
      if (!link.color)
        failAtField(records, columns.color,
                    record.text() + ": \"color\": " + shortQuoted(fields[columns.color]) +
                        " is not a colour (#rrggbb or #rrggbbaa)");
    }
    if (columns.label != Columns::NONE && !fields[columns.label].empty())
      link.label = std::string(fields[columns.label]);
    // A "directed" edge ends in an arrowhead of its own, unless every edge
    // is one and so the document directed.
    if (columns.type != Columns::NONE && sameName(fields[columns.type], "directed"))
      link.arrows = ARROW_AT_TARGET;
    else
      allDirected = false;
    for (const auto& [column, name] : columns.named)
      if (!fields[column].empty()) {
        try {
          named.applyToLink(name, fieldJson(fields[column]), link);
        } catch (const AttributeError& e) {
          failAtField(records, column, record.text() + ": " + e.what());
        }
      }
    if (progress && document.links.size() % 65536 == 0)
      progress(records.consumed());
  }
  document.directed = allDirected && !document.links.empty();
  if (document.directed)
    for (LinkRecord& link : document.links)
      link.arrows.reset();
  makePendingNodes();
}

ParseOutcome EdgeListReader::read(TableSource edges, std::optional<TableSource> nodes) {
  std::string_view reading = edges.name;
  try {
    if (nodes) {
      reading = nodes->name;
      fromTable = true;
      RecordReader records(std::move(nodes->chunks), nodes->delimiter);
      readNodes(records, readHeader(records, true), nodes->size);
    }
    reading = edges.name;
    RecordReader records(std::move(edges.chunks), edges.delimiter);
    readEdges(records, readHeader(records, false), edges.size);
  } catch (const TableFault& e) {
    return ParseOutcome{std::nullopt,
                        std::string(reading) + ":" + std::to_string(e.line) + ":" +
                            std::to_string(e.column) + ": " + printableLine(e.message),
                        {}};
  }
  return ParseOutcome{std::move(document), {}, named.unnamedWarnings(edges.name)};
}

} // namespace

ParseOutcome parseEdgeList(InputStream& edges, char delimiter, InputStream* nodes,
                           char nodesDelimiter, const DocumentOptions& options,
                           const ReadProgress& progress) {
  std::optional<TableSource> nodeTable;
  if (nodes)
    nodeTable = TableSource{chunksOf(*nodes), nodes->name(), nodesDelimiter, nodes->size()};
  return EdgeListReader(options, progress)
      .read(TableSource{chunksOf(edges), edges.name(), delimiter, edges.size()},
            std::move(nodeTable));
}

ParseOutcome parseEdgeList(const TableText& edges, const std::optional<TableText>& nodes,
                           const DocumentOptions& options, const ReadProgress& progress) {
  std::optional<TableSource> nodeTable;
  if (nodes)
    nodeTable =
        TableSource{chunksOf(nodes->text), nodes->name, nodes->delimiter, nodes->text.size()};
  return EdgeListReader(options, progress)
      .read(TableSource{chunksOf(edges.text), edges.name, edges.delimiter, edges.text.size()},
            std::move(nodeTable));
}

} // namespace qvl::render
