// SPDX-License-Identifier: Apache-2.0
// Telling an input's format by its file name, else by its first bytes.
#include "InputFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using qvl::render::formatByContent;
using qvl::render::formatByExtension;
using qvl::render::InputFormat;

TEST(InputFormatTest, ByExtensionOfAnyCase) {
  const struct {
    std::string_view path;
    std::optional<InputFormat> format;
  } rows[] = {
      {"graph.json", InputFormat::Json},
      {"map.GeoJSON", InputFormat::Json},
      {"a/b.gv", InputFormat::Dot},
      {"x.dot", InputFormat::Dot},
      {"x.GraphML", InputFormat::GraphMl},
      {"x.gexf", InputFormat::Gexf},
      {"x.gml", InputFormat::Gml},
      {"edges.csv", InputFormat::Csv},
      {"edges.tsv", InputFormat::Tsv},
      {"graph.xml", std::nullopt},
      {"dir.gexf/graph", std::nullopt},
      {".gexf", std::nullopt},
      {"graph", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(formatByExtension(row.path), row.format) << row.path;
}

TEST(InputFormatTest, ByTheFirstSignificantBytes) {
  const struct {
    std::string_view head;
    std::optional<InputFormat> format;
  } rows[] = {
      {"\xEF\xBB\xBF \n{\"nodes\": []}", InputFormat::Json},
      {"<?xml version='1.0'?><gexf/>", InputFormat::GraphMl},
      {"  <graphml>", InputFormat::GraphMl},
      {"digraph G {", InputFormat::Dot},
      {"strict graph {", InputFormat::Dot},
      {"graph {", InputFormat::Dot},
      {"graph name {", InputFormat::Dot},
      {"/* comment */ graph {", InputFormat::Dot},
      {"graph [\n node [", InputFormat::Gml},
      {"Creator \"igraph\"\ngraph [", InputFormat::Gml},
      {"graphs,are\n", std::nullopt},
      {"source,target\n", InputFormat::Csv},
      {"\"Source\",\"Target\",\"Weight\"\r\n", InputFormat::Csv},
      {"id,source,x,target", InputFormat::Csv},
      {"source\ttarget\tweight\n", InputFormat::Tsv},
      {"source\tdest,target\n", std::nullopt},
      {"source,sink\ntarget\n", std::nullopt},
      {"sources,targets\n", std::nullopt},
      {"   \n", std::nullopt},
      {std::string_view("\0\0", 2), std::nullopt},
      // UTF-16 XML: a byte order mark of either order, then white space and
      // "<"; or "<?" in either order without one.
      {std::string_view("\xFF\xFE<\0?\0x\0", 8), InputFormat::GraphMl},
      {std::string_view("\xFE\xFF\0 \0\n\0<", 8), InputFormat::GraphMl},
      {std::string_view("<\0?\0x\0m\0", 8), InputFormat::GraphMl},
      {std::string_view("\0<\0?\0x\0m", 8), InputFormat::GraphMl},
      {std::string_view("\xFF\xFE{\0}\0", 6), std::nullopt},
      {std::string_view("\xFF\xFE \0", 4), std::nullopt},
      {std::string_view("\xFE\xFF\x01<", 4), std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(formatByContent(row.head), row.format) << row.head;
}

TEST(InputFormatTest, EveryFormatIsFoundByItsName) {
  for (const InputFormat format : qvl::render::INPUT_FORMATS)
    EXPECT_EQ(qvl::render::inputFormatNamed(qvl::render::formatName(format)), format);
  EXPECT_EQ(qvl::render::inputFormatNamed("GML"), std::nullopt);
  EXPECT_EQ(qvl::render::inputFormatNamed("xml"), std::nullopt);
}

} // namespace
