/*
 * Checks the icon files in NUVREL_ICON_DIR against each other and against the program's built-in
 * window icon. ico_images walks the ICO directory and checks each entry's fixed fields as it goes,
 * then returns each image's size byte with its bytes. The tests decode those images and compare
 * their sizes, pixels and probed colours with the standalone PNGs. The ICNS test walks that file's
 * chunks in the same way and matches each chunk type to a PNG width.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "context/icon.h"
#include "files.h"

namespace nuvrel {
namespace {

using testing::be32;
using testing::decode_png;
using testing::le16;
using testing::le32;
using testing::Picture;
using testing::read_file;

const std::string kIcons = NUVREL_ICON_DIR;

struct IcoImage {
  uint32_t size;
  std::string png;
};

// The images of icon.ico in directory order, with the directory checked.
std::vector<IcoImage> ico_images() {
  const std::string ico = read_file(kIcons + "/icon.ico");
  std::vector<IcoImage> images;
  EXPECT_EQ(le16(ico, 0), 0u);
  EXPECT_EQ(le16(ico, 2), 1u);  // icon, not cursor
  const uint32_t count = le16(ico, 4);
  for (uint32_t i = 0; i < count; ++i) {
    // The directory starts after the 6-byte header and each entry is 16 bytes, so entry 2 starts
    // at byte 38; width, height, planes, bit count, length and offset sit at fixed places within
    // it.
    const std::size_t entry = 6 + 16 * i;
    const uint32_t width = static_cast<uint8_t>(ico.at(entry));
    const uint32_t height = static_cast<uint8_t>(ico.at(entry + 1));
    EXPECT_EQ(width, height);
    EXPECT_EQ(le16(ico, entry + 4), 1u);   // planes
    EXPECT_EQ(le16(ico, entry + 6), 32u);  // bits per pixel
    const uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
    // Only an expectation, so the loop carries on; substr then throws if the offset is past the
    // end, and it shortens the image if only the length overruns.
    EXPECT_LE(std::size_t(offset) + length, ico.size());
    images.push_back({width, ico.substr(offset, length)});
  }
  return images;
}

TEST(Icons, IcoHoldsSixPngImagesInOrder) {
  const auto images = ico_images();
  const uint32_t directory_sizes[] = {32, 16, 24, 48, 64, 0};  // 256 is written as 0
  ASSERT_EQ(images.size(), std::size(directory_sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].size, directory_sizes[i]);
    EXPECT_EQ(images[i].png.substr(0, 8), "\x89PNG\r\n\x1a\n") << i;
    auto picture = decode_png(images[i].png);
    ASSERT_TRUE(picture) << i;
    const uint32_t pixels = directory_sizes[i] ? directory_sizes[i] : 256;
    EXPECT_EQ(picture->width, pixels);
    EXPECT_EQ(picture->height, pixels);
  }
}

TEST(Icons, WindowIconIsTheIcosFirstImagePixelForPixel) {
  const Icon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto first = decode_png(ico_images().at(0).png);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->rgba.size(), 4096u);
  // 4096 bytes is 32 × 32 pixels × 4 channels; the same pixels must also match the standalone
  // 32x32.png, so all three copies agree.
  EXPECT_EQ(std::memcmp(first->rgba.data(), icon.rgba.data(), 4096), 0);
  const auto png32 = decode_png(read_file(kIcons + "/32x32.png"));
  ASSERT_TRUE(png32);
  EXPECT_EQ(png32->rgba, first->rgba);
}

TEST(Icons, PngFilesHaveTheirSizes) {
  const std::pair<const char*, uint32_t> files[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : files) {
    auto picture = decode_png(read_file(kIcons + "/" + name));
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->width, size) << name;
    EXPECT_EQ(picture->height, size) << name;
  }
}

// What the picture must show, probed at a few points given as fractions of
// the size: transparent rounded corners, a violet-to-blue tile, a white
// letter, and a sparkle only at the larger sizes.
TEST(Icons, ArtworkAtEverySize) {
  std::vector<Picture> pictures;
  for (const auto& image : ico_images()) pictures.push_back(*decode_png(image.png));
  for (const char* name : {"128x128.png", "128x128@2x.png"}) {
    pictures.push_back(*decode_png(read_file(kIcons + "/" + name)));
  }
  for (const Picture& p : pictures) {
    const uint32_t s = p.width;
    auto px = [&](double fx, double fy) {
      // Coordinates truncate toward zero, which is why the far corners use 0.999: at size 16 it
      // gives 15.98, hence pixel 15, whereas 1.0 would index 16, one past the row.
      return p.at(static_cast<uint32_t>(fx * s), static_cast<uint32_t>(fy * s));
    };
    SCOPED_TRACE("size " + std::to_string(s));
    for (auto [fx, fy] : {std::pair{0.0, 0.0}, {0.999, 0.0}, {0.0, 0.999}, {0.999, 0.999}}) {
      EXPECT_EQ(px(fx, fy)[3], 0) << "corner " << fx << "," << fy;
    }
    const uint8_t* top_left = px(0.2, 0.2);
    const uint8_t* bottom_right = px(0.85, 0.85);
    EXPECT_EQ(top_left[3], 255);
    EXPECT_EQ(bottom_right[3], 255);
    // The channels promote to int before the addition, so a bottom-right red of 230 is compared as
    // 270 instead of wrapping.
    EXPECT_GT(top_left[0], bottom_right[0] + 40)
        << "violet at the top left, blue at the bottom right";
    EXPECT_GT(top_left[2], 200);
    EXPECT_GT(bottom_right[2], 200);
    for (auto [fx, fy] : {std::pair{0.36, 0.5}, {0.64, 0.5}, {0.5, 0.5}}) {
      const uint8_t* letter = px(fx, fy);
      EXPECT_GT(std::min({letter[0], letter[1], letter[2]}), 235) << "letter at " << fx;
    }
    const uint8_t* sparkle = px(0.79, 0.21);
    // Sizes 48, 64, 128 and 256 must show a bright sparkle; at 16, 24 and 32 the same spot must
    // have green below 180.
    if (s >= 48) {
      EXPECT_GT(std::min({sparkle[0], sparkle[1], sparkle[2]}), 220);
    } else {
      EXPECT_LT(sparkle[1], 180) << "no sparkle at small sizes";
    }
  }
}

TEST(Icons, IcnsChunksArePngsOfTheirTypes) {
  const std::string icns = read_file(kIcons + "/icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(be32(icns, 4), icns.size());
  const std::pair<std::string, uint32_t> types[] = {{"icp4", 16},  {"icp5", 32},  {"icp6", 64},
                                                    {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::size_t at = 8;
  std::vector<std::string> seen;
  while (at + 8 <= icns.size()) {
    const std::string type = icns.substr(at, 4);
    const uint32_t length = be32(icns, at + 4);
    // The length includes the 8-byte chunk header, so this keeps length - 8 from wrapping and
    // stops a zero length from leaving at stuck.
    ASSERT_GE(length, 8u);
    ASSERT_LE(at + length, icns.size());
    auto picture = decode_png(icns.substr(at + 8, length - 8));
    ASSERT_TRUE(picture) << type;
    // A type missing from the table is still decoded, but its width goes unchecked; the order
    // comparison after the loop reports it instead.
    for (const auto& [name, size] : types) {
      if (name == type) {
        EXPECT_EQ(picture->width, size) << type;
      }
    }
    seen.push_back(type);
    at += length;
  }
  // Leftover bytes too few to form a chunk header end the loop without being consumed, so they are
  // caught here.
  EXPECT_EQ(at, icns.size());
  std::vector<std::string> expected;
  for (const auto& t : types) expected.push_back(t.first);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace nuvrel
