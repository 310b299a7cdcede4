// SPDX-License-Identifier: Apache-2.0
// Reading the input within bounds: the buffer that gathers a stream's
// chunks, fed by hand, and the built qvl-render reading standard input,
// pipes, devices and large files, its memory measured by the kernel.
#include "InputText.h"

#include "support/ProgramRun.h"
#include "support/TableRows.h"
#include "support/TemporaryFolder.h"
#include "support/Utf16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvl::render::InputBuffer;
using qvl::test::PrintTo; // rows print as their names

// ---- The buffer, fed chunk by chunk ----

struct StartCase {
  const char* name;
  std::vector<std::string> chunks;
  std::string refusal; // what added() gives at the last chunk; empty: none
};

const StartCase kStartCases[] = {
    {"ObjectAtOnce", {"{\"nodes\": []}"}, ""},
    {"WhiteSpaceThenObject", {" \r\n\t", "\n  {"}, ""},
    {"ByteOrderMarkSplitAcrossChunks", {"\xEF", "\xBB", "\xBF{"}, ""},
    {"ZeroByte",
     {std::string(1, '\0')},
     ":1:1: not a graph or GeoJSON document: it begins with "
     "the byte 0x00, not \"{\" or a DOT graph"},
    {"ArrayOnItsThirdLine",
     {"\n", "\n  ["},
     ":3:3: not a graph or GeoJSON document: it begins with \"[\", not \"{\" or a DOT graph"},
    {"AfterAByteOrderMark",
     {"\xEF\xBB\xBF", "x"},
     ":1:4: not a graph or GeoJSON document: it begins with \"x\", not \"{\" or a DOT graph"},
    {"ByteOrderMarkBroken",
     {"\xEF\xBB", "A"},
     ":1:1: not a graph or GeoJSON document: it begins with the byte 0xef, not \"{\" or a DOT "
     "graph"},
    {"OnlyWhiteSpaceSoFar", {"   ", "\n"}, ""},
    {"DotDigraph", {"\n", " digraph {}"}, ""},
    {"DotComment", {"/* a comment */ graph {}"}, ""},
    // Past the start, any bytes: the document's reader judges them.
    {"GarbageAfterTheStart", {"{", std::string("\0\xFF", 2)}, ""},
};

class InputStartTest : public testing::TestWithParam<StartCase> {};

TEST_P(InputStartTest, RefusesAStreamAtItsFirstSignificantByte) {
  const StartCase& c = GetParam();
  InputBuffer buffer(1 << 20, true);
  std::string refusal, all;
  for (const std::string& chunk : c.chunks) {
    std::size_t available = 0;
    char* room = buffer.room(chunk.size(), available);
    ASSERT_GE(available, chunk.size());
    std::memcpy(room, chunk.data(), chunk.size());
    refusal = buffer.added(chunk.size());
    all += chunk;
    if (!refusal.empty())
      break;
  }
  EXPECT_EQ(refusal, c.refusal);
  if (c.refusal.empty()) {
    const qvl::render::InputText text = buffer.take();
    EXPECT_EQ(text.text(), all);
    for (std::size_t i = 0; i < qvl::render::INPUT_PADDING; ++i)
      ASSERT_EQ(text.text().data()[all.size() + i], '\0') << "padding byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Buffer, InputStartTest, testing::ValuesIn(kStartCases),
                         qvl::test::RowName());

TEST(InputBufferTest, GivesRoomUpToOneBytePastTheLimitAndRefusesThatByte) {
  InputBuffer buffer(10, false);
  std::size_t taken = 0;
  std::string refusal;
  while (refusal.empty()) {
    std::size_t available = 0;
    char* room = buffer.room(4, available);
    ASSERT_GE(available, 1u);
    ASSERT_LE(taken + available, 11u) << "never room for more than the limit and one byte";
    std::memset(room, ' ', available);
    taken += available;
    refusal = buffer.added(available);
  }
  EXPECT_EQ(taken, 11u);
  EXPECT_EQ(refusal, ": cannot read: it holds more than --max-input's 10 bytes");
}

TEST(InputBufferTest, AnInputOfExactlyTheLimitIsTaken) {
  InputBuffer buffer(4, false, 4);
  std::size_t available = 0;
  std::memcpy(buffer.room(4, available), "{  }", 4);
  ASSERT_EQ(available, 4u) << "the expected size in one allocation";
  EXPECT_EQ(buffer.added(4), "");
  EXPECT_EQ(buffer.take().text(), "{  }");
}

// ---- qvl-render reading its input ----

const std::string kRender = QVL_RENDER_EXECUTABLE;
const std::string kSquare = R"J({"nodes": [{"viewLayout": [0, 0, 0], "viewColor": "#ff0000"}]})J";
const std::string kGraphMlSquare =
    R"X(<?xml version="1.0"?><graphml><key id="c" for="node" attr.name="color"/>
<graph><node id="a"><data key="c">#ff0000</data></node></graph></graphml>)X";
const std::string kGexfSquare =
    R"X(<?xml version="1.0"?><gexf xmlns="http://gexf.net/1.3" xmlns:viz="http://gexf.net/1.3/viz"
version="1.3"><graph><nodes><node id="a"><viz:color r="255" g="0" b="0"/></node></nodes></graph></gexf>)X";
const std::string kGeoSquare =
    R"J({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
    "geometry": {"type": "Polygon", "coordinates": [[[0,0],[1,0],[1,1],[0,1],[0,0]]]}}]})J";

// Runs a shell command line in folder, qvl-render's path in $R.
RunResult shell(const std::string& commandLine, const fs::path& folder) {
  return runProgram("sh", {"-c", "R='" + kRender + "'; " + commandLine}, folder);
}

struct StandardInputCase {
  const char* name;
  std::string document;
  std::string commandLine; // in.json holds document
  std::string output;      // the file it writes
};

const StandardInputCase kStandardInputCases[] = {
    {"RedirectedFromAFile", kSquare, "exec \"$R\" - -o out.svg < in.json", "out.svg"},
    {"FromAPipe", kSquare, "cat in.json | \"$R\" - -o out.svg", "out.svg"},
    {"GeoJsonToldByItsContent", kGeoSquare, "cat in.json | \"$R\" - -o out.svg", "out.svg"},
    {"GraphMlToldByItsContent", kGraphMlSquare, "cat in.json | \"$R\" - -o out.svg", "out.svg"},
    // The format is told once enough has come; nothing read to tell it is lost.
    {"GraphMlArrivingSlowly", kGraphMlSquare,
     "{ printf '<'; sleep 0.2; printf '?'; sleep 0.2; tail -c +3 in.json; } | \"$R\" - -o "
     "out.svg",
     "out.svg"},
    {"NamedAfterStandardInputByDefault", kSquare, "cat in.json | \"$R\" - --format svg",
     "stdin.svg"},
    // UTF-16 XML, told by its byte order mark or its first bytes, on
    // standard input and in a file whose name tells nothing.
    {"Utf16GraphMlWithMark", qvl::test::utf16(kGraphMlSquare, false, true),
     "cat in.json | \"$R\" - -o out.svg", "out.svg"},
    {"Utf16GraphMlBigEndian", qvl::test::utf16(kGraphMlSquare, true, false),
     "cat in.json | \"$R\" - -o out.svg", "out.svg"},
    {"Utf16GexfInAFileNamedAnyhow", qvl::test::utf16(kGexfSquare, true, true),
     "cp in.json graph.data && \"$R\" graph.data -o out.svg; s=$?; rm graph.data; exit $s",
     "out.svg"},
};

class StandardInputTest : public testing::TestWithParam<StandardInputCase> {};

TEST_P(StandardInputTest, IsReadToItsEndAndDrawn) {
  const StandardInputCase& c = GetParam();
  TemporaryFolder folder;
  writeText(folder.path / "in.json", c.document);
  const RunResult run = shell(c.commandLine, folder.path);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.names(), (std::set<std::string>{"in.json", c.output}));
  EXPECT_NE(readText(folder.path / c.output).find("<path"), std::string::npos)
      << "the node is drawn: " << readText(folder.path / c.output);
}

INSTANTIATE_TEST_SUITE_P(Render, StandardInputTest, testing::ValuesIn(kStandardInputCases),
                         qvl::test::RowName());

// The address space a refused read may take, so that a reader that gathers
// /dev/zero whole fails here instead of taking the machine; AddressSanitizer
// reserves its shadow in the address space, so its builds go without.
std::string addressSpaceLimit() {
#if defined(__SANITIZE_ADDRESS__)
  return "";
#else
  return "ulimit -v 3000000; ";
#endif
}

struct StreamRefusalCase {
  const char* name;
  std::string commandLine;
  std::string message;
};

const StreamRefusalCase kStreamRefusals[] = {
    {"ZerosOnStandardInput", "exec \"$R\" - -o out.svg < /dev/zero",
     "qvl-render: standard input:1:1: not a graph or GeoJSON document: it begins with the byte "
     "0x00, not \"{\" or a DOT graph\n"},
    {"ZerosByName", "exec \"$R\" /dev/zero -o out.svg",
     "qvl-render: /dev/zero:1:1: not a graph or GeoJSON document: it begins with the byte 0x00, "
     "not \"{\" or a DOT graph\n"},
    {"EndlessWhiteSpacePastTheLimit", "yes ' ' | \"$R\" - -o out.svg --max-input 1M",
     "qvl-render: standard input: cannot read: it holds more than --max-input's 1048576 "
     "bytes\n"},
    {"EndlessXmlPastTheLimit",
     "{ printf '<graphml><graph>'; yes '<!-- -->'; } | \"$R\" - -o out.svg --max-input 1M",
     "qvl-render: standard input: cannot read: it holds more than --max-input's 1048576 "
     "bytes\n"},
    {"EndlessObjectPastTheLimit", "{ printf '{'; yes ' '; } | \"$R\" - -o out.svg --max-input 64K",
     "qvl-render: standard input: cannot read: it holds more than --max-input's 65536 bytes\n"},
};

class StreamRefusalTest : public testing::TestWithParam<StreamRefusalCase> {};

TEST_P(StreamRefusalTest, IsRefusedWithoutReadingItAllAndLeavesNoFile) {
  const StreamRefusalCase& c = GetParam();
  TemporaryFolder folder;
  const RunResult run = shell(addressSpaceLimit() + c.commandLine, folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.message);
  EXPECT_EQ(folder.names(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Render, StreamRefusalTest, testing::ValuesIn(kStreamRefusals),
                         qvl::test::RowName());

TEST(InputSizeTest, ASparseFileLargerThanTheLimitIsRefusedBeforeItIsRead) {
  TemporaryFolder folder;
  { std::ofstream(folder.path / "big.json") << "{"; }
  fs::resize_file(folder.path / "big.json", (std::uintmax_t(5) << 30));
  const RunResult run = shell(addressSpaceLimit() + "exec \"$R\" big.json -o out.svg", folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "qvl-render: big.json: cannot read: its 5368709120 bytes are more than "
                     "--max-input's 4294967296\n");
  EXPECT_EQ(folder.names(), std::set<std::string>{"big.json"});
}

// A valid document of about size bytes: one node, then white space.
void writeLargeDocument(const fs::path& path, std::size_t size) {
  std::ofstream file(path, std::ios::binary);
  file << kSquare.substr(0, kSquare.size() - 1);
  const std::string spaces(1 << 20, ' ');
  for (std::size_t written = 0; written < size; written += spaces.size())
    file << spaces;
  file << "}";
}

TEST(InputSizeTest, AValidFileCostsAboutItsSizeInMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator pads and quarantines memory";
#endif
  constexpr std::size_t kSize = std::size_t(256) << 20;
  TemporaryFolder folder;
  writeText(folder.path / "small.json", kSquare);
  writeLargeDocument(folder.path / "large.json", kSize);
  const std::vector<std::string> options{"-o", "out.svg", "--layout", "none"};
  std::vector<std::string> small{"small.json"}, large{"large.json"};
  small.insert(small.end(), options.begin(), options.end());
  large.insert(large.end(), options.begin(), options.end());
  const RunResult baseline = runProgram(kRender, small, folder.path);
  const RunResult run = runProgram(kRender, large, folder.path);
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  ASSERT_EQ(run.status, 0) << run.err;
  const double ratio = double(run.peakResidentBytes - baseline.peakResidentBytes) / double(kSize);
  EXPECT_LT(ratio, 1.2) << "the file is held once, read in place";
  EXPECT_GT(ratio, 0.5) << "the measure sees the file held";
}

} // namespace
