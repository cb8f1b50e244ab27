// Page channels: indexed messages pushed into one callback of a page, the
// one-message reply channel for large message-transport replies, and the
// process-wide queue where bodies too large for one evaluated script wait
// until the page fetches them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge/command.h"
#include "support/result.h"

namespace nuvrel::platform {
class Webview;
}

namespace nuvrel::host {

inline constexpr std::string_view kChannelGroup = "__TOLVANE_CHANNEL__";
inline constexpr std::string_view kFetchCommand = "plugin:__TOLVANE_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Tolvane-Channel-Id";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// Bodies below these sizes go inline into one evaluated script.
inline constexpr std::size_t kInlineJsonLimit = 8192;
inline constexpr std::size_t kInlineBytesLimit = 1024;

// Every byte a tab or in 32..126.
bool is_visible_ascii(std::string_view text);
// Unsigned 32-bit decimal with an optional leading "+".
std::optional<uint32_t> parse_u32(std::string_view text);

// "window.__TOLVANE_INTERNALS__.runCallback(<id>, <value>)".
std::string callback_script(uint32_t id, std::string_view value);
// "[1,2,3]".
std::string bytes_as_json_array(std::string_view bytes);

// Bodies waiting to be fetched, by data identifier.
class ChannelDataQueue {
 public:
  static ChannelDataQueue& global();

  // `body` is a Json or Bytes reply. Returns its data identifier.
  uint32_t store(Reply body);
  // Removes and returns the body, if present.
  std::optional<Reply> take(uint32_t id);

 private:
  std::mutex mutex_;
  std::map<uint32_t, Reply> bodies_;
  std::atomic<uint32_t> next_id_{0};  // wraps after 2^32 - 1
};

// The channel identifier from a command argument "__CHANNEL__:<u32>"; the
// error is the text for the page.
Result<uint32_t> parse_channel_id(const Json& argument);

// The host side of one page channel. Messages carry indexes 0, 1, 2, ...;
// releasing it sends the page the end message with the count sent.
class Channel {
 public:
  Channel(uint32_t id, std::weak_ptr<WebviewContext> webview, uint64_t frame_id = 0,
          ChannelDataQueue& queue = ChannelDataQueue::global());
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Opens the channel named by a command argument for the calling document.
  static Result<std::shared_ptr<Channel>> open(const Json& argument, const Caller& caller);

  uint32_t id() const { return id_; }
  Result<void> send_json(std::string text);
  Result<void> send_bytes(Bytes data);
  // A Json or Bytes reply; an error reply is refused.
  Result<void> send(Reply body);

 private:
  Result<void> evaluate(std::string script);

  uint32_t id_;
  std::weak_ptr<WebviewContext> webview_;
  uint64_t frame_id_;
  ChannelDataQueue& queue_;
  std::atomic<uint32_t> sent_{0};
};

// Sends a success reply (Json or Bytes) to callback `callback` of a document:
// inline when small enough, else parked and fetched by the page.
Result<void> send_by_reply_channel(platform::Webview& view, uint64_t frame_id, uint32_t callback,
                                   Reply body,
                                   ChannelDataQueue& queue = ChannelDataQueue::global());

// The command group that hands parked bodies to the page ("fetch").
class ChannelGroup : public CommandGroup {
 public:
  explicit ChannelGroup(ChannelDataQueue& queue = ChannelDataQueue::global()) : queue_(queue) {}
  std::string_view name() const override { return kChannelGroup; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  ChannelDataQueue& queue_;
};

}  // namespace nuvrel::host
