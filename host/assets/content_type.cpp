/*
 * Guesses media types for assets. sniff_content_type walks a signature table in order and takes
 * the first entry whose one or two byte parts match at their offsets, then looks for an opening
 * HTML tag; content_type_for_path is the fallback that reads the extension. get_asset uses both,
 * falling back to the extension when sniffing gives nothing or "text/plain".
 */
#include "host/assets/content_type.h"

#include <array>
#include <cctype>

namespace nuvrel::host {
namespace {

using namespace std::string_view_literals;

// An empty bytes part always matches, which is how one-part signatures leave their second part
// unused.
struct Part {
  std::size_t offset = 0;
  std::string_view bytes;
};

// Matches when every non-empty part is found at its offset.
struct Signature {
  Part first;
  Part second;
  std::string_view type;
};

// More specific entries come before the general ones they overlap with.
constexpr Signature kSignatures[] = {
    // images
    {{0, "\x89PNG\r\n\x1a\n"sv}, {}, "image/png"},
    {{0, "\xff\xd8\xff"sv}, {}, "image/jpeg"},
    {{0, "GIF87a"sv}, {}, "image/gif"},
    {{0, "GIF89a"sv}, {}, "image/gif"},
    {{0, "RIFF"sv}, {8, "WEBP"sv}, "image/webp"},
    {{0, "\x00\x00\x01\x00"sv}, {}, "image/vnd.microsoft.icon"},
    {{0, "II*\x00"sv}, {}, "image/tiff"},
    {{0, "MM\x00*"sv}, {}, "image/tiff"},
    {{4, "ftypavif"sv}, {}, "image/avif"},
    {{4, "ftypheic"sv}, {}, "image/heif"},
    {{4, "ftypmif1"sv}, {}, "image/heif"},
    {{0, "8BPS"sv}, {}, "image/vnd.adobe.photoshop"},
    {{0, "\xff\x0a"sv}, {}, "image/jxl"},
    {{0, "\x00\x00\x00\x0cJXL \r\n\x87\n"sv}, {}, "image/jxl"},
    {{0, "BM"sv}, {6, "\x00\x00\x00\x00"sv}, "image/bmp"},
    // audio
    {{0, "ID3"sv}, {}, "audio/mpeg"},
    {{0, "\xff\xfb"sv}, {}, "audio/mpeg"},
    {{0, "\xff\xf3"sv}, {}, "audio/mpeg"},
    {{0, "\xff\xf2"sv}, {}, "audio/mpeg"},
    {{0, "OggS"sv}, {}, "audio/ogg"},
    {{0, "fLaC"sv}, {}, "audio/x-flac"},
    {{0, "RIFF"sv}, {8, "WAVE"sv}, "audio/x-wav"},
    {{0, "MThd"sv}, {}, "audio/midi"},
    {{4, "ftypM4A "sv}, {}, "audio/x-m4a"},
    {{0, "FORM"sv}, {8, "AIFF"sv}, "audio/x-aiff"},
    {{0, "#!AMR"sv}, {}, "audio/amr"},
    // video
    {{4, "ftypqt  "sv}, {}, "video/quicktime"},
    {{4, "ftypisom"sv}, {}, "video/mp4"},
    {{4, "ftypiso2"sv}, {}, "video/mp4"},
    {{4, "ftypmp41"sv}, {}, "video/mp4"},
    {{4, "ftypmp42"sv}, {}, "video/mp4"},
    {{4, "ftypavc1"sv}, {}, "video/mp4"},
    {{4, "ftypdash"sv}, {}, "video/mp4"},
    {{4, "ftypM4V "sv}, {}, "video/x-m4v"},
    {{0, "\x1a\x45\xdf\xa3"sv}, {31, "webm"sv}, "video/webm"},
    {{0, "\x1a\x45\xdf\xa3"sv}, {}, "video/x-matroska"},
    {{0, "RIFF"sv}, {8, "AVI "sv}, "video/x-msvideo"},
    {{0, "FLV\x01"sv}, {}, "video/x-flv"},
    {{0, "\x00\x00\x01\xba"sv}, {}, "video/mpeg"},
    {{0, "\x00\x00\x01\xb3"sv}, {}, "video/mpeg"},
    // archives
    {{0, "PK\x03\x04"sv}, {30, "mimetypeapplication/epub+zip"sv}, "application/epub+zip"},
    {{0, "PK\x03\x04"sv}, {}, "application/zip"},
    {{0, "PK\x05\x06"sv}, {}, "application/zip"},
    {{0, "\x1f\x8b"sv}, {}, "application/gzip"},
    {{0, "BZh"sv}, {}, "application/x-bzip2"},
    {{0,
      "\xfd"
      "7zXZ\x00"sv},
     {},
     "application/x-xz"},
    {{0, "7z\xbc\xaf\x27\x1c"sv}, {}, "application/x-7z-compressed"},
    {{0, "Rar!\x1a\x07"sv}, {}, "application/vnd.rar"},
    {{257, "ustar"sv}, {}, "application/x-tar"},
    {{0, "\x28\xb5\x2f\xfd"sv}, {}, "application/zstd"},
    {{0,
      "\x00"
      "asm"sv},
     {},
     "application/wasm"},
    {{0, "MSCF"sv}, {}, "application/vnd.ms-cab-compressed"},
    // fonts
    {{0, "wOFF"sv}, {}, "font/woff"},
    {{0, "wOF2"sv}, {}, "font/woff2"},
    {{0, "\x00\x01\x00\x00\x00"sv}, {}, "font/ttf"},
    {{0, "OTTO"sv}, {}, "font/otf"},
    {{0, "ttcf"sv}, {}, "font/collection"},
    // documents
    {{0, "%PDF"sv}, {}, "application/pdf"},
    {{0, "{\\rtf"sv}, {}, "application/rtf"},
    {{0, "%!PS"sv}, {}, "application/postscript"},
    {{0, "SQLite format 3\x00"sv}, {}, "application/vnd.sqlite3"},
    {{0, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"sv}, {}, "application/x-ole-storage"},
    // executables
    {{0,
      "\x7f"
      "ELF"sv},
     {},
     "application/x-executable"},
    {{0, "MZ"sv}, {}, "application/vnd.microsoft.portable-executable"},
    {{0, "\xfe\xed\xfa\xce"sv}, {}, "application/x-mach-binary"},
    {{0, "\xfe\xed\xfa\xcf"sv}, {}, "application/x-mach-binary"},
    {{0, "\xce\xfa\xed\xfe"sv}, {}, "application/x-mach-binary"},
    {{0, "\xcf\xfa\xed\xfe"sv}, {}, "application/x-mach-binary"},
    {{0, "dex\n"sv}, {}, "application/vnd.android.dex"},
    // text: a byte-order mark says text, not which kind
    {{0, "\xef\xbb\xbf"sv}, {}, "text/plain"},
    {{0, "\xfe\xff"sv}, {}, "text/plain"},
    {{0, "\xff\xfe"sv}, {}, "text/plain"},
    {{0, "<?xml"sv}, {}, "text/xml"},
    {{0, "#!"sv}, {}, "text/x-shellscript"},
};

// Prefixes that overlap, such as "<B", "<BODY" and "<BR", can stand in any order, since is_html
// also requires a space or ">" right after the prefix.
constexpr std::array kHtmlOpenings = {
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
    "<!--"sv,
};

bool part_matches(std::string_view content, const Part& part) {
  if (part.bytes.empty()) return true;
  // The size check comes first, so substr never starts past the end; the entry at offset 257 needs
  // at least 262 bytes of content.
  return content.size() >= part.offset + part.bytes.size() &&
         content.substr(part.offset, part.bytes.size()) == part.bytes;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool is_html(std::string_view content) {
  // Only tab, newline, form feed, carriage return and space are skipped; all-whitespace or empty
  // content is not HTML.
  std::size_t start = content.find_first_not_of("\t\n\f\r "sv);
  if (start == std::string_view::npos) return false;
  content.remove_prefix(start);
  for (std::string_view opening : kHtmlOpenings) {
    // "<html>" and "<a href" match, "<abbr>" does not; content that ends exactly at the tag name,
    // like "<html", does not either.
    if (starts_with_nocase(content, opening) && content.size() > opening.size()) {
      char next = content[opening.size()];
      if (next == ' ' || next == '>') return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view content) {
  for (const Signature& signature : kSignatures) {
    if (part_matches(content, signature.first) && part_matches(content, signature.second)) {
      return signature.type;
    }
  }
  // Signatures are tried first, so HTML starting with a byte-order mark sniffs as "text/plain" and
  // its type then comes from the path.
  if (is_html(content)) return "text/html"sv;
  return std::nullopt;
}

std::string_view content_type_for_path(std::string_view path) {
  // The last dot of the whole path is used, so "dir.v2/page" yields the extension "v2/page", which
  // falls through to "text/html".
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  std::string_view ext = path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTable[] = {
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  };
  for (const Row& row : kTable) {
    // Matching is exact and case-sensitive: "app.JS" and extensions missing from the table, such
    // as "png", give "text/html".
    if (row.ext == ext) return row.type;
  }
  return "text/html";
}

}  // namespace nuvrel::host
