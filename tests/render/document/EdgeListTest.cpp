// SPDX-License-Identifier: Apache-2.0
// The CSV and TSV edge-list reader, with and without a node table: what each
// column sets, RFC 4180's quoting, the faults it gives (with their place and
// record), and its bounds on hostile input; and qvl-render drawing an edge
// list with its node table as it draws the same graph in node-link JSON.
#include "EdgeList.h"

#include "support/ProgramRun.h"
#include "support/RenderProcess.h"
#include "support/TemporaryFolder.h"
#include <quorvel/PngImage.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using qvl::Color;
using qvl::Coord;
using qvl::render::DocumentOptions;
using qvl::render::GraphDocument;
using qvl::render::parseEdgeList;
using qvl::render::ParseOutcome;
using qvl::render::TableText;

// A parse without a document is recorded as a failure with the reader's error text, and an empty
// document is returned. gtest's ASSERT macros can't be used in a function that returns a value, so
// the test goes on after such a failure. That is why callers check sizes with ASSERT before they
// index nodes or links.
GraphDocument read(const TableText& edges, const std::optional<TableText>& nodes = {},
                   const DocumentOptions& options = {}) {
  ParseOutcome outcome = parseEdgeList(edges, nodes, options);
  EXPECT_TRUE(outcome.document) << outcome.error;
  return outcome.document ? std::move(*outcome.document) : GraphDocument{};
}

// The position of an id in this list is the number a link's source and target hold. Ids are kept
// as JSON text, so the field a comes back as "a" with its quotes.
std::vector<std::string> ids(const GraphDocument& document) {
  std::vector<std::string> list;
  for (const auto& node : document.nodes)
    list.push_back(node.id);
  return list;
}

// Gephi's edge table: capitalised names, a Type column, quoted fields with
// commas, doubled quotes and a line break, CRLF line ends, a byte order mark.
TEST(EdgeListTest, GephiEdgeTableWithQuotedFields) {
  // The byte order mark has to be dropped before the header is read, or the first column would not
  // match "source". The blank third line makes no record, so three edges come of it.
  const GraphDocument document = read({"\xEF\xBB\xBFSource,Target,Type,Weight,Color\r\n"
                                       "a,b,Directed,2.5,#ff0000\r\n"
                                       "\r\n"
                                       "\"b, the second\",\"say \"\"hi\"\"\",directed,0,\r\n"
                                       "\"multi\nline\",a,Directed,,#00ff0080\r\n",
                                       "e.csv"});
  // Ids are numbered by first appearance: a is 0, b is 1, and the last record's source is 4. The
  // doubled quotes collapse to single ones and are then escaped as JSON, and the line break within
  // the last quoted field becomes a backslash and an n.
  EXPECT_EQ(ids(document), (std::vector<std::string>{"\"a\"", "\"b\"", "\"b, the second\"",
                                                     "\"say \\\"hi\\\"\"", "\"multi\\nline\""}));
  // A wrong count stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(document.links.size(), 3u);
  EXPECT_TRUE(document.directed) << "every Type is directed";
  EXPECT_EQ(document.links[0].width, 2.5);
  EXPECT_EQ(document.links[0].color, Color(255, 0, 0, 255));
  EXPECT_FALSE(document.links[1].width) << "a weight of 0 is data, not a width";
  EXPECT_FALSE(document.links[1].color) << "an empty field is no value";
  // The source is the fifth distinct id, and the target is the a of the first record, found again
  // rather than added.
  EXPECT_EQ(document.links[2].source, 4u);
  EXPECT_EQ(document.links[2].target, 0u);
  // The last two digits are the alpha, hex 80 being 128. The six-digit colour of the first edge
  // gets 255.
  EXPECT_EQ(document.links[2].color, Color(0, 255, 0, 128));
}

// Of mixed types, each directed edge carries its own arrowhead in an
// undirected document; when every type is directed, the document is.
TEST(EdgeListTest, MixedTypesDirectTheirOwnEdgesAndTabsSeparateTsv) {
  // One undirected or empty type is enough to make the whole document undirected, so the two
  // directed edges need arrowheads of their own.
  const GraphDocument mixed =
      read({"source,target,type\na,b,directed\nb,a,undirected\nb,c,\nc,a,Directed\n", "e.csv"});
  EXPECT_FALSE(mixed.directed);
  ASSERT_EQ(mixed.links.size(), 4u);
  EXPECT_EQ(mixed.links[0].arrows, qvl::render::ARROW_AT_TARGET);
  EXPECT_FALSE(mixed.links[1].arrows) << "undirected, as the document";
  EXPECT_FALSE(mixed.links[2].arrows) << "an empty type is undirected";
  EXPECT_EQ(mixed.links[3].arrows, qvl::render::ARROW_AT_TARGET) << "of any case";
  const GraphDocument directed =
      read({"source,target,type\na,b,directed\nb,a,DIRECTED\n", "e.csv"});
  EXPECT_TRUE(directed.directed);
  EXPECT_FALSE(directed.links[0].arrows || directed.links[1].arrows)
      << "drawn as the document, with none of their own";
  // The header puts the target first. In the row "1, 2" the source is 2 and takes index 0 although
  // it is written second, and the target 1 takes index 1: a record's source is entered before its
  // target, whatever the order of the columns.
  const GraphDocument tsv = read({"target\tsource\n1\t2\n2\t3", "e.tsv", '\t'});
  EXPECT_EQ(ids(tsv), (std::vector<std::string>{"\"2\"", "\"1\"", "\"3\""}))
      << "nodes in the order their ids first appear, the last line without its line end read";
  ASSERT_EQ(tsv.links.size(), 2u);
  // The last row has target 2, already node 0, and source 3, which becomes node 2.
  EXPECT_EQ(tsv.links[1].source, 2u);
  EXPECT_EQ(tsv.links[1].target, 0u);
}

// Ids are text: numbers written differently are different ids, however
// large, and a number and its text in quotes are one.
TEST(EdgeListTest, IdsAreComparedAsWritten) {
  // The eight ends name five nodes. 7, 007 and 7.0 would be one node if they were compared as
  // numbers, and 4000000000 is beyond a signed 32-bit integer, so an id cut to that type would
  // change.
  const GraphDocument document = read(
      {"source,target\n7,007\n7.0,\"7\"\n4000000000,99999999\n99999999,4000000000\n", "e.csv"});
  EXPECT_EQ(ids(document), (std::vector<std::string>{"\"7\"", "\"007\"", "\"7.0\"",
                                                     "\"4000000000\"", "\"99999999\""}));
  ASSERT_EQ(document.links.size(), 4u);
  // The quoted "7" of the second row finds node 0, made by the bare 7 of the first.
  EXPECT_EQ(document.links[1].target, 0u);
  // The last row is the one before it reversed, so its ends are the nodes 4 and 3 and no new ones
  // are made.
  EXPECT_EQ(document.links[3].source, 4u);
  EXPECT_EQ(document.links[3].target, 3u);
}

// Each table has its own separator, here a comma for the edges and a tab for the nodes. The
// options are given by position: the label, colour, size and width properties, with an empty
// string for one that is not asked for.
TEST(EdgeListTest, NodeTableSetsLayoutSizeColourLabelAndTheOptionsRead) {
  const ParseOutcome outcome = parseEdgeList({"source,target,flow\nb,a,3\n", "e.csv"},
                                             TableText{"ID\tLabel\tX\tY\tSize\tColor\tgroup\n"
                                                       "a\tAlpha\t1.5\t-2\t12\t#ff8000\t7\n"
                                                       "b\t\t0\t\t\t\tseven\n",
                                                       "n.tsv", '\t'},
                                             {"group", "group", "", "flow"});
  ASSERT_TRUE(outcome.document) << outcome.error;
  const GraphDocument& document = *outcome.document;
  ASSERT_EQ(document.nodes.size(), 2u);
  // With a node table the nodes stand in the table's order. Node 0 is therefore a, although the
  // edge names b first.
  const auto& a = document.nodes[0].attributes;
  EXPECT_EQ(a.layout, Coord(1.5f, -2.f, 0.f));
  // The single size column sets both width and height, and leaves the depth 0.
  EXPECT_EQ(a.size, Coord(12.f, 12.f, 0.f));
  EXPECT_EQ(a.color, Color(255, 128, 0, 255));
  EXPECT_EQ(a.label, "7") << "--label-property wins over the label column";
  // A category keeps the JSON form of its value, so the number 7 has no quotes while the text
  // seven has them.
  EXPECT_EQ(document.nodes[0].category, "7");
  EXPECT_EQ(document.nodes[1].category, "\"seven\"") << "a number and a string differ";
  EXPECT_FALSE(document.nodes[1].attributes.layout) << "x without y places nothing";
  // The edge's source b is the table's second row.
  EXPECT_EQ(document.links[0].source, 1u);
  // A width property fills widthValue, which is a different field from the width that a weight
  // column sets.
  EXPECT_EQ(document.links[0].widthValue, 3.0);
  // The column group stands in the node table alone and flow in the edge table alone. A name found
  // in either table is enough to give no warning.
  EXPECT_TRUE(outcome.warnings.empty());
}

// An unknown property name is no fault: the document is still made, and the warning names the
// option that asked for it. It carries no line or column because it concerns the table as a whole.
TEST(EdgeListTest, NameAbsentFromEveryColumnWarnsOnce) {
  const ParseOutcome outcome =
      parseEdgeList({"source,target\na,b\n", "e.csv"}, {}, {"", "", "", "wieght"});
  ASSERT_TRUE(outcome.document) << outcome.error;
  EXPECT_EQ(outcome.warnings,
            std::vector<std::string>{"e.csv: no node or edge has \"wieght\" (--width-property)"});
}

// One faulty input and the exact message it must give. An unset node table differs from an empty
// one: without a table the edges make the nodes, while with one each end has to name a row of it.
// Rows are filled by position, so the options come last, where a row that needs none can leave
// them out.
struct ErrorCase {
  const char* name;
  std::string edges;
  std::optional<std::string> nodes;
  std::string error;
  DocumentOptions options = {"", "", "", ""};
};

// In the expected texts, lines and columns count from 1 and records from 0, so the third line of
// an edge list is edge #1. A fault in one field points at that field, and a fault of the whole
// record at its first column. A node is called by its id once that is known, and by its number
// before.
std::vector<ErrorCase> errorCases() {
  // The field alone is 16777216 + 10 bytes, which takes its record over the 16 MiB bound. The
  // parentheses are needed because + binds tighter than the shift.
  const std::string huge = "source,target\na,\"" + std::string((16u << 20) + 10, 'x') + "\"\n";
  return {
      {"Empty", "", {}, "e.csv:1:1: no header (source,target,...)"},
      {"NoSourceColumn",
       "from,target\na,b\n",
       {},
       "e.csv:1:1: the header names no \"source\" column"},
      {"NoIdColumn", "source,target\n", "name,x\n", "n.csv:1:1: the header names no \"id\" column"},
      {"FieldCount",
       "source,target\na,b\na,b,c\n",
       {},
       "e.csv:3:1: edge #1: 3 fields, where the header has 2"},
      {"EmptyEnd", "source,target\na,\n", {}, "e.csv:2:3: edge #0: its \"target\" is empty"},
      {"UnterminatedQuote",
       "source,target\na,b\nc,\"d\ne,f\n",
       {},
       "e.csv:3:3: a quote without its closing quote"},
      {"TextAfterAClosingQuote",
       "source,target\n\"a\"x,b\n",
       {},
       "e.csv:2:4: text after a field's closing quote"},
      {"QuoteWithinAField",
       "source,target\na,b\"c\"\n",
       {},
       "e.csv:2:4: a quote within a field that does not begin with one"},
      {"BadWeight",
       "source,target,weight\na,b,1,5\n",
       {},
       "e.csv:2:1: edge #0: 4 fields, where the header has 3"},
      {"WeightNotANumber",
       "source,target,weight\na,b,heavy\n",
       {},
       "e.csv:2:5: edge #0: \"weight\": \"heavy\" is not a finite number"},
      {"BadColour",
       "source,target,color\n\"a\nb\",b,red\n",
       {},
       "e.csv:3:6: edge #0: \"color\": \"red\" is not a colour (#rrggbb or #rrggbbaa)"},
      {"EdgeToANodeTheTableLacks", "source,target\na,z\n", "id\na\n",
       "e.csv:2:3: edge #0: \"target\" \"z\" names no node of the table"},
      {"DuplicateNodeId", "source,target\n", "id,x\na,1\nb,2\na,3\n",
       "n.csv:4:1: node \"a\": duplicate id"},
      {"EmptyNodeId", "source,target\n", "x,id\n1,\n", "n.csv:2:3: node #0: its \"id\" is empty"},
      {"NodePositionNotFinite", "source,target\n", "id,x,y\na,1e39,0\n",
       "n.csv:2:3: node \"a\": \"x\": \"1e39\" is not a finite number"},
      {"NodeSizeNotPositive", "source,target\n", "id,size\na,-1\n",
       "n.csv:2:3: node \"a\": \"size\": \"-1\" is not a positive number"},
      {"NegativeSizeValue",
       "source,target\n",
       "id,degree\na,-3\n",
       "n.csv:2:3: node \"a\": \"degree\": expected a number from 0 up for the size, got -3",
       {"", "", "degree", ""}},
      {"HugeQuotedField", huge, {}, "e.csv:2:1: a record of more than 16 MiB"},
      {"HugeLine",
       "source,target\na," + std::string((16u << 20) + 10, 'x') + "\n",
       {},
       "e.csv:2:1: a record of more than 16 MiB"},
      {"UnterminatedQuoteOfAHugeField",
       "source,target\na,\"" + std::string(20u << 20, 'x'),
       {},
       "e.csv:2:1: a record of more than 16 MiB"},
  };
}

// All rows run in one test, and the messages are compared whole, so a change to any wording or
// position has to be made in the table as well.
TEST(EdgeListTest, FaultsNameThePlaceAndTheRecord) {
  for (const ErrorCase& row : errorCases()) {
    // Without the trace a failure in the loop would not tell which row it came from.
    SCOPED_TRACE(row.name);
    // The cast to an optional gives both branches of the conditional a common type, since a braced
    // table and nullopt have none.
    const ParseOutcome outcome = parseEdgeList(
        {row.edges, "e.csv"},
        row.nodes ? std::optional<TableText>({*row.nodes, "n.csv"}) : std::nullopt, row.options);
    EXPECT_FALSE(outcome.document);
    EXPECT_EQ(outcome.error, row.error);
  }
}

// The reader takes its input from a stream chunk by chunk: a table far
// larger than one chunk, with a quoted record across a chunk's end, read
// from a file, gives every edge.
TEST(EdgeListTest, StreamedFromAFileAcrossChunks) {
  // The rows come to a little over 4 MB. Each record holds a line break within quotes, so a reader
  // that took a line end, or a chunk's end, for the end of a record would lose count.
  const TemporaryFolder folder;
  const std::filesystem::path path = folder.path / "many.csv";
  constexpr int EDGES = 200000;
  {
    // The block ends the stream's life, which flushes and closes the file before it is opened for
    // reading.
    std::ofstream out(path);
    out << "source,target,weight\n";
    // Sources are "node", a line break and i, and targets are i + 1, so no id occurs twice. The
    // weights run from 1 to 7 and start again.
    for (int i = 0; i < EDGES; ++i)
      out << "\"node\n" << i << "\"," << i + 1 << "," << (i % 7) + 1 << "\n";
  }
  // The same bound on the input's size applies as the program's default, and this table stays
  // within it.
  qvl::render::InputStream input(path.string(), qvl::render::DEFAULT_MAX_INPUT);
  const ParseOutcome outcome = parseEdgeList(input, ',');
  ASSERT_TRUE(outcome.document) << outcome.error;
  ASSERT_EQ(outcome.document->links.size(), std::size_t(EDGES));
  // Two new nodes for each edge, as no end is shared.
  ASSERT_EQ(outcome.document->nodes.size(), std::size_t(2 * EDGES));
  // Edge i makes the nodes 2i and 2i + 1, so the source of the last edge, 199999, is node 399998.
  EXPECT_EQ(outcome.document->nodes[2 * EDGES - 2].id, "\"node\\n199999\"");
  // 199999 leaves 2 when divided by 7, so the last weight is 3.
  EXPECT_EQ(outcome.document->links[EDGES - 1].width, double((EDGES - 1) % 7 + 1));
}

// An edge list and its node table draw the picture the same graph in
// node-link JSON draws, pixel for pixel.
// A table whose first lines are short foretells far more records than its
// long later lines make: 40 MB of them foretell millions of nodes, room the
// address space (limited here to 1 GiB more than the process holds)
// refuses. The reader then grows the vector as it reads, and reads them all.
TEST(EdgeListTest, RoomForetoldTooLargeForTheAddressSpaceIsNotNeeded) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve their shadow memory in the address space";
#endif
  std::string nodes = "id,label\n";
  std::size_t count = 0;
  // The first 256 KiB are lines such as "12345," with an empty label, about 7 bytes each. At that
  // rate 40 MiB would hold some 6 million records, where the table really has about 50 thousand.
  for (; nodes.size() < std::size_t(1) << 18; ++count)
    nodes += std::to_string(count) + ",\n";
  const std::string label(4000, 'x');
  // The count runs on from the short lines, which keeps the ids distinct; a repeated id would be a
  // fault.
  for (; nodes.size() < std::size_t(40) << 20; ++count)
    nodes += std::to_string(count) + "," + label + "\n";
  const std::string edges = "source,target\n0,1\n";
  // The limit can't be raised again by an ordinary process, so it is set in a child. The child has
  // its own copy of both tables.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which neither runs the exit handlers nor flushes output
  // buffers copied from the parent, so nothing is printed twice. Its exit code carries the result.
  if (child == 0) {
    long pages = 0;
    // The first number in statm is the size of the whole address space, in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1)
      _exit(3);
    std::fclose(statm);
    const rlim_t held = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
    // RLIMIT_AS bounds all of the address space, including what is already mapped, so the room to
    // grow is added to what is held. With 25000 pages of 4096 bytes, 102400000 bytes are held and
    // the limit is 1 GiB above that.
    const rlimit limit{held + (rlim_t(1) << 30), held + (rlim_t(1) << 30)};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(3);
    try {
      const ParseOutcome outcome = parseEdgeList({edges, "e.csv"}, TableText{nodes, "n.csv"});
      // Success needs the exact number of nodes, so a reader that stopped early at the refused
      // room would give 1.
      _exit(outcome.document && outcome.document->nodes.size() == count ? 0 : 1);
    } catch (const std::bad_alloc&) {
      // A refused reservation has to be dealt with inside the reader; if the exception gets this
      // far the whole parse was lost.
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read. The signal's number is asked for in the
  // message alone, which is evaluated when the check fails.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not every node read, 2: out of memory, 3: no limit";
}

// The graph is drawn three times: from JSON, from the edge list by name, and from the edge list on
// standard input. The JSON picture is the reference for the other two.
TEST(EdgeListTest, DrawsAsTheSameGraphInJson) {
  const TemporaryFolder folder;
  // The unnamed stream is destroyed at the end of the statement, so the file is complete before
  // the program runs.
  std::ofstream(folder.path / "edges.csv") << "source,target,weight,type\n"
                                              "a,b,3,directed\nb,c,1,directed\nc,a,2,directed\n";
  std::ofstream(folder.path / "nodes.tsv") << "id\tx\ty\tsize\tcolor\n"
                                              "a\t0\t0\t10\t#d62728\n"
                                              "b\t100\t0\t14\t#1f77b4\n"
                                              "c\t50\t80\t10\t#2ca02c\n";
  // Each value matches the tables: a size of 14 is [14, 14, 0], x and y get a z of 0, and a weight
  // is a link's viewSize. "directed" is true because all three types are directed; with a mixture
  // the edge list would be an undirected document.
  std::ofstream(folder.path / "graph.json") << R"({"directed": true, "nodes": [
  {"id": "a", "viewLayout": [0, 0, 0], "viewSize": [10, 10, 0], "viewColor": "#d62728"},
  {"id": "b", "viewLayout": [100, 0, 0], "viewSize": [14, 14, 0], "viewColor": "#1f77b4"},
  {"id": "c", "viewLayout": [50, 80, 0], "viewSize": [10, 10, 0], "viewColor": "#2ca02c"}],
 "links": [{"source": "a", "target": "b", "viewSize": 3},
  {"source": "b", "target": "c", "viewSize": 1}, {"source": "c", "target": "a", "viewSize": 2}]})";
  // The arguments are taken by value, as the lambda adds the output and the shared options to
  // them. Size and labels must be the same for all pictures, or their pixels could not be
  // compared.
  const auto draw = [&](std::vector<std::string> arguments, const std::string& out) {
    arguments.insert(arguments.end(), {"-o", out, "--size", "200x200", "--labels", "none"});
    const RunResult run = runRender(arguments, folder.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return qvl::PngImage::load((folder.path / out).string());
  };
  const qvl::PngImage json = draw({"graph.json"}, "json.png");
  const qvl::PngImage csv = draw({"edges.csv", "--nodes", "nodes.tsv"}, "csv.png");
  ASSERT_EQ(csv.width, json.width);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel buffers.
  EXPECT_TRUE(csv.pixels == json.pixels) << "the edge list draws as its JSON does";
  // A shell is needed for the redirection. exec puts the program in the shell's place, so the
  // status is the program's own, and the single quotes keep a path with spaces in one piece. The
  // name "-" has no extension to tell the format by.
  const RunResult piped = runProgram(
      "/bin/sh",
      {"-c", std::string("exec '") + QVL_RENDER_EXECUTABLE +
                 "' - --nodes nodes.tsv -o piped.png --size 200x200 --labels none < edges.csv"},
      folder.path);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(qvl::PngImage::load((folder.path / "piped.png").string()).pixels == json.pixels)
      << "standard input is told an edge list by its header";
}

} // namespace
