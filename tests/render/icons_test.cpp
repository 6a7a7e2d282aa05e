// The icon drawings: every item of the bundled content has one, each
// rasterises, and no two items look alike (no window needed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/resources.h"
#include "render/icons.h"

namespace {

// Draws icons to pixels in memory and judges them by numbers. Item files give sprite names, each
// name is resolved to a drawing and rasterised, and the pixels are reduced to a form whose
// coverage and mean difference can be measured. Both measures rely on the item pictures sharing
// this edge length in pixels. A second test draws the HUD sprites, then checks the error text for
// a missing and a broken file.
constexpr int kSize = 48;

// Every item's small sprite name, by item file.
std::map<std::string, std::string> itemSprites(const std::string& content) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(content) / "resources" / "Items")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    const nlohmann::json j = nlohmann::json::parse(in);
    // An item without the key gets an empty name, which the test then reports under that item's
    // file name.
    out[e.path().stem().string()] = j.value("itemSprite", "");
  }
  return out;
}

struct Look {
  std::vector<float> pixels;  // premultiplied rgb and alpha, 0..1
  float coverage = 0.f;       // share of opaque pixels
};

Look lookOf(const render::IconPixels& px) {
  Look l;
  l.pixels.resize(px.rgba.size());
  int opaque = 0;
  for (std::size_t i = 0; i < px.rgba.size(); i += 4) {
    const float a = px.rgba[i + 3] / 255.f;
    // Weighting by alpha turns the unseen colour of a fully transparent pixel into 0, so it cannot
    // make two pictures differ.
    for (int c = 0; c < 3; ++c) l.pixels[i + c] = px.rgba[i + c] / 255.f * a;
    l.pixels[i + 3] = a;
    if (a > 0.5f) ++opaque;
  }
  l.coverage = static_cast<float>(opaque) / static_cast<float>(kSize * kSize);
  return l;
}

// Mean per-channel difference of two drawings: 0 for the same picture.
float difference(const Look& a, const Look& b) {
  double sum = 0.0;
  // Indexes both pictures by the length of the first, so they must be equally large. Opaque black
  // against transparent differs in alpha alone and adds 1 over four channels, a mean of 0.25.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(a.pixels[i] - b.pixels[i]);
  return static_cast<float>(sum / static_cast<double>(a.pixels.size()));
}

TEST(Icons, EveryItemHasADrawingAndNoTwoItemsLookAlike) {
  const std::string content = eng::Resources::contentDir();
  const auto sprites = itemSprites(content);
  // Without items the loops below would pass having checked nothing.
  ASSERT_GE(sprites.size(), 10u);
  std::map<std::string, Look> looks;
  for (const auto& [item, sprite] : sprites) {
    SCOPED_TRACE(item);
    ASSERT_FALSE(sprite.empty());
    render::IconPixels px;
    std::string error;
    ASSERT_TRUE(render::rasteriseIcon(render::iconFile(content, sprite), kSize, px, error)) << error;
    ASSERT_EQ(px.size, kSize);
    // The large form draws the same picture.
    EXPECT_EQ(render::iconFile(content, sprite + "_hd"), render::iconFile(content, sprite));
    looks[item] = lookOf(px);
    EXPECT_GT(looks[item].coverage, 0.15f) << "a picture, not a speck";
    EXPECT_LT(looks[item].coverage, 0.95f) << "a shape, not a filled square";
  }
  // Starting after a compares each pair once and no picture with itself: 10 items make 45 pairs.
  for (auto a = looks.begin(); a != looks.end(); ++a)
    for (auto b = std::next(a); b != looks.end(); ++b)
      EXPECT_GT(difference(a->second, b->second), 0.06f) << a->first << " and " << b->first << " look alike";
}

TEST(Icons, HudButtonsHaveDrawingsAndAMissingOrBrokenOneIsNamed) {
  const std::string content = eng::Resources::contentDir();
  for (const char* sprite : {"pause", "sfx", "bgm", "pickaxe", "axe", "quests", "pointer"}) {
    render::IconPixels px;
    std::string error;
    EXPECT_TRUE(render::rasteriseIcon(render::iconFile(content, sprite), 32, px, error)) << sprite << ": " << error;
  }
  render::IconPixels px;
  std::string error;
  EXPECT_FALSE(render::rasteriseIcon(render::iconFile(content, "icons/NoSuchThing"), 32, px, error));
  EXPECT_NE(error.find("NoSuchThing.svg"), std::string::npos) << error;

  const auto broken = std::filesystem::temp_directory_path() / "isle_icons_test_broken.svg";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(broken) << "<svg xmlns='http://www.w3.org/2000/svg'><rect";
  EXPECT_FALSE(render::rasteriseIcon(broken.string(), 32, px, error));
  EXPECT_NE(error.find("isle_icons_test_broken.svg"), std::string::npos) << error;
  EXPECT_TRUE(px.rgba.empty());
  std::filesystem::remove(broken);
}

}  // namespace
