// The "image" command group: RGBA images kept in the calling webview's
// resource table.
#pragma once

#include <cstdint>
#include <string>

#include "host/bridge/command.h"
#include "host/commands/resources.h"

namespace nuvrel::host {

class Image : public Resource {
 public:
  Image(std::string rgba, uint32_t width, uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  std::string_view kind() const override { return "Image"; }
  const std::string& rgba() const { return rgba_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::string rgba_;  // four bytes per pixel, rows from the top
  uint32_t width_;
  uint32_t height_;
};

class ImageGroup : public CommandGroup {
 public:
  std::string_view name() const override { return "image"; }
  bool handle(std::string_view command, Invocation& call) override;
};

}  // namespace nuvrel::host
