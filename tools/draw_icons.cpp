// Build tool: draws the application icon and writes every file made from it.
//
//   nuvrel_draw_icons ICON_DIR
//
// Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns and
// window_icon.inc (the 32 x 32 picture as straight RGBA for the window).
// The output depends only on this code: no time stamps, fixed compression.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Point {
  double x, y;
};

using Polygon = std::vector<Point>;

bool inside(const Polygon& poly, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point& a = poly[i];
    const Point& b = poly[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

constexpr double kMargin = 1.0 / 32;
constexpr double kRadius = 0.22;

bool in_tile(double x, double y) {
  const double lo = kMargin + kRadius, hi = 1 - kMargin - kRadius;
  const double cx = std::clamp(x, lo, hi), cy = std::clamp(y, lo, hi);
  if (x < kMargin || x > 1 - kMargin || y < kMargin || y > 1 - kMargin) return false;
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
}

// The initial "N": two stems and a diagonal, in unit coordinates.
std::vector<Polygon> letter(int size) {
  const double w = size <= 24 ? 0.125 : 0.105;  // bolder where pixels are few
  const double l = 0.30, r = 0.70, t = 0.26, b = 0.74;
  return {
      {{l, t}, {l + w, t}, {l + w, b}, {l, b}},
      {{r - w, t}, {r, t}, {r, b}, {r - w, b}},
      {{l, t}, {l + w, t}, {r, b}, {r - w, b}},
  };
}

// A four-pointed sparkle at the upper right of the letter.
Polygon sparkle() {
  const double cx = 0.79, cy = 0.21, outer = 0.095, inner = 0.024;
  Polygon star;
  for (int k = 0; k < 8; ++k) {
    const double angle = k * M_PI / 4;
    const double radius = k % 2 == 0 ? outer : inner;
    star.push_back({cx + radius * std::cos(angle), cy - radius * std::sin(angle)});
  }
  return star;
}

struct Image {
  int size;
  std::vector<uint8_t> rgba;  // straight alpha, rows top to bottom
};

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Image draw(int size) {
  const int ss = size <= 64 ? 8 : 4;  // samples per axis per pixel
  const auto glyph = letter(size);
  const bool with_sparkle = size >= 48;
  const Polygon star = sparkle();
  const std::size_t n = static_cast<std::size_t>(size) * size;
  std::vector<double> tile(n), ink(n), spark(n);

  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int t = 0, g = 0, s = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          const double x = (px + (sx + 0.5) / ss) / size;
          const double y = (py + (sy + 0.5) / ss) / size;
          t += in_tile(x, y);
          g += std::any_of(glyph.begin(), glyph.end(),
                           [&](const Polygon& p) { return inside(p, x, y); });
          s += with_sparkle && inside(star, x, y);
        }
      }
      const std::size_t i = static_cast<std::size_t>(py) * size + px;
      tile[i] = double(t) / (ss * ss);
      ink[i] = double(g) / (ss * ss);
      spark[i] = double(s) / (ss * ss);
    }
  }

  // Soft shadow: the letter's coverage moved down and blurred.
  const double sigma = std::max(0.6, 0.025 * size);
  const int reach = static_cast<int>(std::ceil(3 * sigma));
  const int shift = static_cast<int>(std::lround(0.025 * size));
  std::vector<double> kernel(2 * reach + 1);
  double sum = 0;
  for (int k = -reach; k <= reach; ++k)
    sum += kernel[k + reach] = std::exp(-k * k / (2 * sigma * sigma));
  for (double& k : kernel) k /= sum;
  auto at = [&](const std::vector<double>& m, int x, int y) {
    if (x < 0 || y < 0 || x >= size || y >= size) return 0.0;
    return m[static_cast<std::size_t>(y) * size + x];
  };
  std::vector<double> across(n), shadow(n);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double v = 0;
      for (int k = -reach; k <= reach; ++k) v += kernel[k + reach] * at(ink, x + k, y - shift);
      across[static_cast<std::size_t>(y) * size + x] = v;
    }
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double v = 0;
      for (int k = -reach; k <= reach; ++k) v += kernel[k + reach] * at(across, x, y + k);
      shadow[static_cast<std::size_t>(y) * size + x] = v;
    }

  const std::array<double, 3> violet{139, 92, 246}, blue{59, 130, 246};
  Image image{size, std::vector<uint8_t>(n * 4)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * size + x;
      const double u = (x + 0.5) / size, v = (y + 0.5) / size;
      const double t = std::clamp((u + v - 2 * kMargin) / (2 - 4 * kMargin), 0.0, 1.0);
      const double light = std::max(ink[i], spark[i] * 0.95);
      for (int c = 0; c < 3; ++c) {
        double value = lerp(violet[c], blue[c], t);
        value *= 1 - 0.45 * shadow[i];
        value = lerp(value, 255, light);
        image.rgba[i * 4 + c] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
      }
      image.rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(255 * tile[i]));
    }
  }
  return image;
}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}
void on_png_flush(png_structp) {}

std::string encode_png(const Image& image) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  png_set_write_fn(png, &out, on_png_write, on_png_flush);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, image.size, image.size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.size; ++y) {
    png_write_row(png, image.rgba.data() + static_cast<std::size_t>(y) * image.size * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void put_le(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}
void put_be(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// ICO with PNG images; 256 is written as 0 in the directory.
std::string make_ico(const std::vector<std::pair<int, std::string>>& images) {
  std::string out;
  put_le(out, 0, 2);
  put_le(out, 1, 2);
  put_le(out, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (const auto& [size, png] : images) {
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += static_cast<char>(size >= 256 ? 0 : size);
    out += '\0';         // colour count
    out += '\0';         // reserved
    put_le(out, 1, 2);   // planes
    put_le(out, 32, 2);  // bits per pixel
    put_le(out, static_cast<uint32_t>(png.size()), 4);
    put_le(out, offset, 4);
    offset += static_cast<uint32_t>(png.size());
  }
  for (const auto& image : images) out += image.second;
  return out;
}

std::string make_icns(const std::vector<std::pair<std::string, std::string>>& chunks) {
  std::string body;
  for (const auto& [type, png] : chunks) {
    body += type;
    put_be(body, static_cast<uint32_t>(8 + png.size()));
    body += png;
  }
  std::string out = "icns";
  put_be(out, static_cast<uint32_t>(8 + body.size()));
  return out + body;
}

std::string make_rgba_include(const Image& image) {
  std::string out =
      "// Generated by nuvrel_draw_icons; do not edit. The 32 x 32 window icon,\n"
      "// straight RGBA, rows top to bottom.\n";
  char buf[8];
  for (std::size_t i = 0; i < image.rgba.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%u,", image.rgba[i]);
    out += buf;
    out += (i % 16 == 15) ? "\n" : " ";
  }
  return out;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nuvrel_draw_icons ICON_DIR\n";
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    std::vector<std::pair<int, std::string>> png;
    for (int size : {32, 16, 24, 48, 64, 128, 256, 512})
      png.emplace_back(size, encode_png(draw(size)));
    auto of = [&](int size) {
      for (const auto& p : png)
        if (p.first == size) return p.second;
      return std::string();
    };
    write(dir / "32x32.png", of(32));
    write(dir / "128x128.png", of(128));
    write(dir / "128x128@2x.png", of(256));
    write(dir / "icon.ico", make_ico({{32, of(32)},
                                      {16, of(16)},
                                      {24, of(24)},
                                      {48, of(48)},
                                      {64, of(64)},
                                      {256, of(256)}}));
    write(dir / "icon.icns", make_icns({{"icp4", of(16)},
                                        {"icp5", of(32)},
                                        {"icp6", of(64)},
                                        {"ic07", of(128)},
                                        {"ic08", of(256)},
                                        {"ic09", of(512)}}));
    write(dir / "window_icon.inc", make_rgba_include(draw(32)));
  } catch (const std::exception& e) {
    std::cerr << "nuvrel_draw_icons: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
