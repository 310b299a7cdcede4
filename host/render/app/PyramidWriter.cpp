// SPDX-License-Identifier: Apache-2.0
#include "PyramidWriter.h"

#include "Cores.h"
#include "NodePlacement.h"
#include "OutputFile.h"
#include "PngStreamWriter.h"
#include "Renderer.h"
#include "TaskQueue.h"
#include "TilePyramid.h"
#include "ViewFit.h"
#include "ViewerFiles.h"
#include "WorkerPool.h"

#include <quorvel/CoordVectorProperty.h>
#include <quorvel/GlGraphInputData.h>

#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace qvl::render {

using namespace pyramid;

namespace {

// A JSON string id's text; a number's JSON text, or "#N" (no id), as it is.
std::string shownId(const std::string& jsonText) {
  if (!jsonText.starts_with('"'))
    return jsonText;
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(jsonText);
  simdjson::ondemand::document document = parser.iterate(padded);
  std::string_view text;
  if (document.get_string().get(text) != simdjson::SUCCESS)
    return jsonText;
  return std::string(text);
}

// A number's JSON text; null for one JSON cannot write.
std::string numberText(double value) {
  return std::isfinite(value) ? jsonNumber(value) : "null";
}

std::string coordText(const Coord& c) {
  return '[' + numberText(c.x()) + ',' + numberText(c.y()) + ',' + numberText(c.z()) + ']';
}

std::string colourText(const Color& c) {
  char text[16];
  std::snprintf(text, sizeof text, "\"#%02x%02x%02x%02x\"", c.getR(), c.getG(), c.getB(), c.getA());
  return text;
}

// What the reader kept of how a node is drawn, by the names of the
// properties it sets, in the order of NodeAttributes (outline and label
// aside: the viewer draws the one and shows the other).
void addDrawingAttributes(const NodeAttributes& given,
                          std::vector<std::pair<std::string, std::string>>& shown) {
  const auto add = [&](const char* name, std::string text) { shown.emplace_back(name, text); };
  if (given.layout)
    add("viewLayout", coordText(*given.layout));
  if (given.size)
    add("viewSize", coordText(*given.size));
  if (given.rotation)
    add("viewRotation", numberText(*given.rotation));
  if (given.color)
    add("viewColor", colourText(*given.color));
  if (given.borderColor)
    add("viewBorderColor", colourText(*given.borderColor));
  if (given.borderWidth)
    add("viewBorderWidth", numberText(*given.borderWidth));
  if (given.texture)
    add("viewTexture", jsonString(*given.texture));
  if (given.labelColor)
    add("viewLabelColor", colourText(*given.labelColor));
  if (given.fontSize)
    add("viewFontSize", numberText(*given.fontSize));
  if (given.fontName)
    add("viewFont", jsonString(*given.fontName));
}

// Makes folder, or checks that it is one (not a link to one).
void makeFolder(const std::filesystem::path& folder) {
  struct stat status;
  if (::lstat(folder.c_str(), &status) == 0) {
    if (S_ISLNK(status.st_mode))
      throw std::runtime_error("cannot write " + folder.string() +
                               ": it is a symbolic link, not a folder");
    if (!S_ISDIR(status.st_mode))
      throw std::runtime_error("cannot write " + folder.string() + ": it is not a folder");
    return;
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot make the folder " + folder.string() + ": " +
                             std::strerror(errno));
}

// Files written but not yet in place, put in place GROUP at a time with one
// flush of the disk for all of them (OutputFile::commitTogether): a flush
// of each of a pyramid's many small files would cost more than drawing it.
// Any thread may add; what is left is committed by commitRest(). At most
// HELD files wait or are being committed (add waits for room), so that
// they and one file being written by each of up to MOST_WRITERS threads
// stay within OutputFile's open files.
class PendingFiles {
public:
  static constexpr size_t HELD = OutputFile::MAX_OPEN / 2;
  static constexpr size_t GROUP = HELD / 2;
  static constexpr unsigned MOST_WRITERS = OutputFile::MAX_OPEN / 4;

  void add(std::unique_ptr<OutputFile> file) {
    std::vector<std::unique_ptr<OutputFile>> group;
    {
      std::unique_lock lock(mutex);
      room.wait(lock, [&] { return waiting.size() + committing < HELD; });
      waiting.push_back(std::move(file));
      if (waiting.size() < GROUP)
        return;
      group.swap(waiting);
      committing += group.size();
    }
    commit(group);
  }

  void commitRest() {
    std::vector<std::unique_ptr<OutputFile>> group;
    {
      const std::lock_guard lock(mutex);
      group.swap(waiting);
      committing += group.size();
    }
    commit(group);
  }

private:
  // Commits group, then closes its files (committed or not) and makes room.
  void commit(std::vector<std::unique_ptr<OutputFile>>& group) {
    struct Release {
      PendingFiles& pending;
      std::vector<std::unique_ptr<OutputFile>>& group;
      ~Release() {
        const size_t count = group.size();
        group.clear();
        const std::lock_guard lock(pending.mutex);
        pending.committing -= count;
        pending.room.notify_all();
      }
    } release{*this, group};
    std::vector<OutputFile*> files;
    for (const auto& file : group)
      files.push_back(file.get());
    OutputFile::commitTogether(files);
  }

  std::mutex mutex;
  std::condition_variable room;
  std::vector<std::unique_ptr<OutputFile>> waiting;
  size_t committing = 0;
};

// Where the level-0 picture puts the scene: level-0 pixels of a scene point.
struct LevelZero {
  PlaneBox view;
  double pixelsPerUnit;

  LevelZero(const Scene& scene, int tileSize)
      : view(fitView(scene.extent, tileSize, tileSize)),
        pixelsPerUnit(tileSize / (view.max.x - view.min.x)) {}

  std::array<double, 2> pixel(double x, double y) const {
    return {(x - view.min.x) * pixelsPerUnit, (view.max.y - y) * pixelsPerUnit};
  }
};

// Fills in each node's outline as drawn and its box, in level-0 pixels: the
// outline placed as the renderer places the glyph (NodePlacement); a node
// without one gets its turned square's box.
void placeNodes(const Scene& scene, const LevelZero& zero, std::vector<IndexedNode>& nodes) {
  GlGraphInputData input(scene.graph.get());
  const LayoutProperty& layout = *input.getElementLayout();
  const SizeProperty& size = *input.getElementSize();
  const DoubleProperty& rotation = *input.getElementRotation();
  auto* coords = scene.graph->getProperty<CoordVectorProperty>("viewCoords");
  const std::vector<node>& graphNodes = scene.graph->nodeList();
  for (size_t i = 0; i < graphNodes.size() && i < nodes.size(); ++i) {
    const node n = graphNodes[i];
    const NodePlacement placement(layout.getNodeValue(n), size.getNodeValue(n),
                                  rotation.getNodeValue(n));
    const auto place = [&](PlanePoint p) {
      const PlanePoint at = placement.toScene(p);
      return zero.pixel(at.x, at.y);
    };
    IndexedNode& indexed = nodes[i];
    if (coords != nullptr)
      for (const PlanePoint& p : unitOutline(coords->getNodeValue(n)))
        indexed.outline.push_back(place(p));
    const std::vector<std::array<double, 2>> corners = {place({-0.5, -0.5}), place({0.5, -0.5}),
                                                        place({0.5, 0.5}), place({-0.5, 0.5})};
    const auto& points = indexed.outline.empty() ? corners : indexed.outline;
    indexed.minX = indexed.maxX = points[0][0];
    indexed.minY = indexed.maxY = points[0][1];
    for (const auto& [x, y] : points) {
      indexed.minX = std::min(indexed.minX, x);
      indexed.maxX = std::max(indexed.maxX, x);
      indexed.minY = std::min(indexed.minY, y);
      indexed.maxY = std::max(indexed.maxY, y);
    }
  }
}

// The larger side of the smallest node with a size, in level-0 pixels.
double smallestSide(const Scene& scene, const LevelZero& zero) {
  GlGraphInputData input(scene.graph.get());
  const SizeProperty& size = *input.getElementSize();
  double smallest = INFINITY;
  for (const node n : scene.graph->nodeList()) {
    const Coord& s = size.getNodeValue(n);
    const double side = std::max(std::fabs(double(s.x())), std::fabs(double(s.y())));
    if (side > 0 && std::isfinite(side))
      smallest = std::min(smallest, side * zero.pixelsPerUnit);
  }
  return smallest;
}

std::string tilePath(const TileKey& key) {
  return std::to_string(key.z) + '/' + std::to_string(key.x) + '/' + std::to_string(key.y);
}

// Whether the tile's premultiplied pixels all hold the cleared background.
bool onlyBackground(const std::uint8_t* pixels, size_t count, const Color& background) {
  // As the context clears to it: each colour times the alpha, as unsigned
  // normalised bytes.
  const float alpha = background.getA() / 255.f;
  const std::uint8_t cleared[4] = {
      std::uint8_t(std::lround(background.getR() / 255.f * alpha * 255.f)),
      std::uint8_t(std::lround(background.getG() / 255.f * alpha * 255.f)),
      std::uint8_t(std::lround(background.getB() / 255.f * alpha * 255.f)), background.getA()};
  for (size_t i = 0; i < count; ++i)
    if (std::memcmp(pixels + i * 4, cleared, 4) != 0)
      return false;
  return true;
}

// The threads that encode and write files while the drawers go on: every
// core, as many as PendingFiles leaves room for.
unsigned writerThreads() {
  return std::clamp(availableCores(), 1u, PendingFiles::MOST_WRITERS);
}

// Files wait to be written up to this many a writer thread: enough that a
// writer held up by the disk does not hold up the drawers.
constexpr size_t WAITING_PER_WRITER = 4;

class Writer {
public:
  Writer(const Scene& scene, std::vector<IndexedNode> nodes, const RenderOptions& options,
         TileDrawers& drawers)
      : scene(scene), options(options), drawers(drawers), folder(*options.tilesFolder),
        zero(scene, options.tileSide), nodes(std::move(nodes)), data(this->nodes.size()),
        shape(options.tileSide, PyramidShape::topLevelFor(smallestSide(scene, zero),
                                                          options.tileSide, options.maxZoom)),
        files(writerThreads(), writerThreads() * WAITING_PER_WRITER) {
    placeNodes(scene, zero, this->nodes);
  }

  PyramidCounts write() {
    makeFolder(folder);
    // The viewer and its search data are written by one writer while the
    // levels are drawn.
    if (options.shard.index == 1)
      files.push([this] { writeViewer(); });
    PyramidCounts counts;
    counts.topLevel = shape.topLevel();
    // Each level's tiles are found while the level before is drawn.
    std::future<LevelTiles> next = std::async(std::launch::async, [this] { return tilesOf(0); });
    for (int z = 0; z <= shape.topLevel(); ++z) {
      LevelTiles tiles = next.get();
      if (z < shape.topLevel())
        next = std::async(std::launch::async, [this, z] { return tilesOf(z + 1); });
      writeLevel(z, std::move(tiles), counts);
    }
    files.wait();
    pending.commitRest();
    return counts;
  }

private:
  // The data of the nodes each tile lists, by tile index y * across + x.
  using Listed = std::unordered_map<std::uint64_t, std::vector<const std::string*>>;

  void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    auto output = std::make_unique<OutputFile>(file.string());
    output->write(bytes.data(), bytes.size());
    pending.add(std::move(output));
  }

  // Writes the viewer, Leaflet and the search data, on a writer thread.
  void writeViewer() {
    ViewerSettings settings;
    settings.tileSize = shape.tileSize();
    settings.topLevel = shape.topLevel();
    settings.red = options.background.getR();
    settings.green = options.background.getG();
    settings.blue = options.background.getB();
    settings.alpha = options.background.getA();
    settings.searchBuckets = searchBucketCount(nodes.size());
    settings.title = options.input ? std::filesystem::path(*options.input).filename().string()
                                   : std::string("qvl-render");
    writeFile(folder / "index.html", viewerPage(settings));
    makeFolder(folder / "leaflet");
    for (const ViewerFile& file : viewerFiles())
      writeFile(folder / file.path, std::string(file.text));
    makeFolder(folder / "search");
    for (const auto& [bucket, text] : searchData(nodes, settings.searchBuckets)) {
      const std::string path = "search/" + std::to_string(bucket);
      writeFile(folder / (path + ".js"), dataScript(path, text));
      writeFile(folder / (path + ".json"), text);
    }
  }

  // A level's picture, and this part's tiles of it.
  struct LevelTiles {
    DrawOptions picture;
    std::vector<TileWork> mine; // of those anything reaches into
    size_t unreached = 0;       // tiles nothing reaches into, counted by part 1
  };

  // Level z's picture and this part's tiles of it. Reads only the scene, so
  // that it runs while the level before is drawn.
  LevelTiles tilesOf(int z) const {
    LevelTiles tiles;
    DrawOptions& level = tiles.picture;
    level = options;
    level.width = level.height = shape.levelSide(z);
    level.region.reset();
    // A legend in a corner of each level would show in a few tiles only.
    level.legend = LegendPlace::NONE;
    const double toZero = std::ldexp(1.0, -z);
    std::vector<ReachBox> boxes;
    for (const PlaneBox& b : drawnBoxes(scene, level))
      boxes.push_back({b.min.x * toZero, b.min.y * toZero, b.max.x * toZero, b.max.y * toZero});
    const std::vector<TileWork> reached = tilesReached(boxes, shape, z);
    if (options.shard.index == 1) {
      const size_t across = size_t(shape.tilesAcross(z));
      tiles.unreached = across * across - reached.size();
    }
    std::vector<double> works;
    works.reserve(reached.size());
    for (const TileWork& tile : reached)
      works.push_back(tile.work);
    const std::vector<int> parts = shardOfEach(works, options.shard.count);
    for (size_t i = 0; i < reached.size(); ++i)
      if ((parts[i] - 1 + z) % options.shard.count + 1 == options.shard.index)
        tiles.mine.push_back(reached[i]);
    return tiles;
  }

  // The nodes listed in each tile of level z (by tile index y * across + x):
  // those drawn at least CLICKABLE_PIXELS wide there, whose box reaches in.
  Listed listedNodes(int z) {
    const double scale = std::ldexp(1.0, z);
    const int across = shape.tilesAcross(z), tile = shape.tileSize();
    // Calls visit with the index of each tile node i is listed in.
    const auto eachTileOf = [&](size_t i, auto visit) {
      const IndexedNode& n = nodes[i];
      if (!(std::max(n.maxX - n.minX, n.maxY - n.minY) * scale >= CLICKABLE_PIXELS) ||
          !std::isfinite(n.minX + n.maxX + n.minY + n.maxY))
        return;
      const auto first = [&](double at) {
        return int(std::clamp(std::floor(at * scale / tile), 0.0, double(across - 1)));
      };
      if (n.maxX * scale < 0 || n.maxY * scale < 0 || n.minX * scale > double(tile) * across ||
          n.minY * scale > double(tile) * across)
        return;
      for (int y = first(n.minY); y <= first(n.maxY); ++y)
        for (int x = first(n.minX); x <= first(n.maxX); ++x)
          visit(std::uint64_t(y) * std::uint64_t(across) + std::uint64_t(x));
    };
    std::vector<size_t> unmade;
    for (size_t i = 0; i < nodes.size(); ++i)
      if (!data[i])
        eachTileOf(i, [&](std::uint64_t) {
          if (unmade.empty() || unmade.back() != i)
            unmade.push_back(i);
        });
    makeData(unmade);
    Listed listed;
    for (size_t i = 0; i < nodes.size(); ++i)
      eachTileOf(i, [&](std::uint64_t tileIndex) { listed[tileIndex].push_back(&*data[i]); });
    return listed;
  }

  // Makes the data of each node of unmade, on every core, while writers read
  // the data made before.
  void makeData(const std::vector<size_t>& unmade) {
    inParts(unmade.size(), std::min<size_t>(availableCores(), unmade.size() / 256 + 1),
            [&](size_t begin, size_t end, size_t) {
              for (size_t k = begin; k < end; ++k)
                data[unmade[k]] = nodeData(nodes[unmade[k]]);
            });
  }

  void writeLevel(int z, LevelTiles tiles, PyramidCounts& counts) {
    DrawOptions& level = tiles.picture;
    const std::vector<TileWork>& mine = tiles.mine;
    counts.skipped += tiles.unreached;
    const size_t writtenBefore = counts.written, skippedBefore = counts.skipped;
    if (!mine.empty()) {
      const int side = shape.tileSize();
      for (const TileWork& tile : mine)
        level.tiles.push_back({tile.key.x * side, tile.key.y * side, side, side});
      // Shared with the writers of the level's tiles, which may still be at
      // work while the next level is drawn.
      const auto listed = std::make_shared<const Listed>(listedNodes(z));
      const std::filesystem::path levelFolder = folder / std::to_string(z);
      makeFolder(levelFolder);
      int madeColumn = -1;
      size_t next = 0;
      drawers.draw(scene, level, [&](const std::uint8_t* rows, unsigned rowCount) {
        const TileKey key = mine[next++].key;
        if (onlyBackground(rows, size_t(side) * rowCount, options.background)) {
          ++counts.skipped;
          return;
        }
        if (key.x != madeColumn) {
          makeFolder(levelFolder / std::to_string(key.x));
          madeColumn = key.x;
        }
        auto tile = std::make_shared<const Drawn>(
            Drawn{key, std::vector<std::uint8_t>(rows, rows + size_t(side) * 4 * rowCount)});
        ++counts.written;
        files.push([this, tile, listed] { writeTile(*tile, *listed); });
      });
    }
    if (isatty(2))
      std::cerr << "qvl-render: level " << z << " of " << shape.topLevel() << ": "
                << counts.written - writtenBefore << " tiles written, "
                << counts.skipped - skippedBefore << " skipped" << std::endl;
  }

  // A drawn tile waiting to be written, its pixels as the sink had them.
  struct Drawn {
    TileKey key;
    std::vector<std::uint8_t> pixels;
  };

  // Writes one tile's picture and, when it lists nodes, its data, on a
  // writer thread; reads only what stays unchanged while tiles are written.
  void writeTile(const Drawn& tile, const Listed& listed) {
    const TileKey& key = tile.key;
    const auto rowCount = std::uint32_t(shape.tileSize());
    const std::string path = tilePath(key);
    auto output = std::make_unique<OutputFile>((folder / (path + ".png")).string());
    {
      PngStreamWriter png(*output, std::uint32_t(shape.tileSize()), rowCount, options.compression,
                          AlphaForm::Premultiplied, 1);
      png.writeRows(tile.pixels.data(), rowCount);
      png.finish();
    }
    pending.add(std::move(output));
    const auto found = listed.find(std::uint64_t(key.y) * std::uint64_t(shape.tilesAcross(key.z)) +
                                   std::uint64_t(key.x));
    if (found == listed.end())
      return;
    const std::string data = tileData(found->second);
    writeFile(folder / (path + ".json"), data);
    writeFile(folder / (path + ".js"), dataScript(path, data));
  }

  const Scene& scene;
  const RenderOptions& options;
  TileDrawers& drawers;
  const std::filesystem::path folder;
  const LevelZero zero;
  std::vector<IndexedNode> nodes;
  std::vector<std::optional<std::string>> data; // of each node, once listed
  const PyramidShape shape;
  PendingFiles pending;
  // Last: it ends (and its writers with it) before what they read.
  TaskQueue files;
};

} // namespace

std::vector<IndexedNode> indexedNodes(const GraphDocument& document,
                                      const DocumentOptions& reading) {
  std::vector<IndexedNode> nodes;
  nodes.reserve(document.nodes.size());
  for (const NodeRecord& record : document.nodes) {
    IndexedNode& node = nodes.emplace_back();
    node.id = shownId(record.id);
    node.label = record.attributes.label ? record.attributes.label : document.defaults.label;
    if (!record.group.empty())
      node.attributes.emplace_back("feature", jsonString(record.group));
    if (record.category)
      node.attributes.emplace_back(reading.colorProperty, *record.category);
    if (record.sizeValue)
      node.attributes.emplace_back(reading.sizeProperty, numberText(*record.sizeValue));
    if (record.categoryOpacity)
      node.attributes.emplace_back("fill-opacity", numberText(*record.categoryOpacity));
    addDrawingAttributes(record.attributes, node.attributes);
  }
  return nodes;
}

std::unique_ptr<TileDrawers> pyramidDrawers(const RenderOptions& options) {
  DrawOptions tile = options;
  tile.width = tile.height = options.tileSide;
  tile.tiles = {{0, 0, options.tileSide, options.tileSide}};
  return std::make_unique<TileDrawers>(tile,
                                       std::min(availableCores(), TileDrawers::MAX_LISTED_DRAWERS));
}

PyramidCounts writePyramid(const Scene& scene, std::vector<IndexedNode> nodes,
                           const RenderOptions& options, TileDrawers& drawers) {
  return Writer(scene, std::move(nodes), options, drawers).write();
}

} // namespace qvl::render
