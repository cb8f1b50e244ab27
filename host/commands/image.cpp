/*
 * Serves the image command group against the calling webview's resource table. run turns a command
 * and its arguments into a reply, or into nothing when the command is not one of its own. handle
 * builds the arguments, hands run the caller's table, and responds only when run produced a reply.
 * Images are stored as Image resources and are addressed afterwards by their rid.
 */
#include "host/commands/image.h"

#include "host/bridge/args.h"
#include "host/bridge/webview_context.h"
#include "host/commands/resources.h"

namespace nuvrel::host {
namespace {

std::optional<Reply> run(std::string_view command, const Args& args, ResourceTable& table) {
  if (command == "new") {
    auto rgba = args.required<std::vector<uint8_t>>("rgba");
    if (!rgba) return Reply::error(rgba.error());
    auto width = args.required<uint32_t>("width");
    if (!width) return Reply::error(width.error());
    auto height = args.required<uint32_t>("height");
    if (!height) return Reply::error(height.error());
    // The product is taken in 64 bits so a large size does not wrap as 32-bit arithmetic would;
    // for 2x3 pixels the buffer must hold 4*2*3 = 24 bytes, and any other length is an error.
    const uint64_t needed = uint64_t{4} * *width * *height;
    if (rgba->size() != needed)
      return Reply::error("invalid image: " + std::to_string(*width) + "x" +
                          std::to_string(*height) + " pixels need " + std::to_string(needed) +
                          " rgba bytes, got " + std::to_string(rgba->size()));
    std::string bytes(rgba->begin(), rgba->end());
    return Reply::json(table.add(std::make_shared<Image>(std::move(bytes), *width, *height)));
  }
  if (command == "size" || command == "rgba") {
    auto rid = args.required<uint32_t>("rid");
    if (!rid) return Reply::error(rid.error());
    // A null result, for a rid with no entry or with no Image behind it, becomes the
    // invalid-resource error.
    auto image = table.get_as<Image>(*rid);
    if (!image) return Reply::error(invalid_resource(*rid));
    if (command == "size")
      return Reply::json(Json{{"width", image->width()}, {"height", image->height()}});
    // Raw bytes: no number-per-byte JSON for large images; the page gets an
    // ArrayBuffer, which `new Uint8Array(...)` takes as readily as a list.
    return Reply::bytes(image->rgba());
  }
  // Both decode commands are recognised but always answered with this error.
  if (command == "from_bytes" || command == "from_path") {
    return Reply::error("Command " + std::string(command) +
                        " is only available when the shell is built with its ICO or PNG "
                        "image-decoding features (image-ico, image-png), which this program "
                        "does not include");
  }
  // No reply tells handle that the command belongs to no case above, so it returns false without
  // responding.
  return std::nullopt;
}

}  // namespace

bool ImageGroup::handle(std::string_view command, Invocation& call) {
  // This dereferences the caller's webview, so these commands need a request that came from a
  // webview.
  auto reply = run(command, Args(call.request, command), call.caller.webview->resources());
  if (!reply) return false;
  call.respond(std::move(*reply));
  return true;
}

}  // namespace nuvrel::host
