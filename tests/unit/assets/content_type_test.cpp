/*
 * Tests the two ways a content type is chosen. sniff_content_type works from leading bytes,
 * including binary signatures and HTML openings after white space. content_type_for_path works
 * from the path's extension, with text/html for anything not in its table.
 */
#include "host/assets/content_type.h"

#include <gtest/gtest.h>

namespace nuvrel::host {
namespace {

using namespace std::string_view_literals;

TEST(ContentSniffing, Signatures) {
  struct Case {
    std::string_view content;
    std::optional<std::string_view> type;
  };
  // The tar marker sits 257 bytes in, so sniffing must read past the start. The webm case shares
  // its first four bytes with the matroska case, and only the later "webm" text tells them apart.
  const std::string tar = std::string(257, '\0') + "ustar\0000";
  const std::string webm = "\x1a\x45\xdf\xa3" + std::string(27, '\0') + "webm";
  // The four bytes after the RIFF size pick WebP, WAVE or AVI, and any other four give no type.
  // The brand after "ftyp" picks mp4, quicktime or avif. Signatures must match in full, so a
  // prefix cut short or "BM" alone gives nothing, and a leading BOM gives text/plain.
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "image/png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"sv, "image/jpeg"},
      {"GIF89a\x01\0"sv, "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"RIFF\x10\0\0\0WAVEfmt "sv, "audio/x-wav"},
      {"RIFF\x10\0\0\0AVI LIST"sv, "video/x-msvideo"},
      {"\0\0\x01\0\x01\0"sv, "image/vnd.microsoft.icon"},
      {"BM\x36\0\0\0\0\0\0\0"sv, "image/bmp"},
      {"ID3\x04\0"sv, "audio/mpeg"},
      {"OggS\0\x02"sv, "audio/ogg"},
      {"fLaC\0\0"sv, "audio/x-flac"},
      {"\0\0\0\x20"
       "ftypisom\0\0\x02\0"sv,
       "video/mp4"},
      {"\0\0\0\x14"
       "ftypqt  \0\0"sv,
       "video/quicktime"},
      {"\0\0\0\x1c"
       "ftypavif\0\0"sv,
       "image/avif"},
      {webm, "video/webm"},
      {"\x1a\x45\xdf\xa3\x01\0\0\0"sv, "video/x-matroska"},
      {"PK\x03\x04\x14\0"sv, "application/zip"},
      {"\x1f\x8b\x08\0"sv, "application/gzip"},
      {"\xfd"
       "7zXZ\0\0"sv,
       "application/x-xz"},
      {tar, "application/x-tar"},
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"wOF2\0\x01"sv, "font/woff2"},
      {"wOFF\0\x01"sv, "font/woff"},
      {"\0\x01\0\0\0\x10"sv, "font/ttf"},
      {"OTTO\0\x0c"sv, "font/otf"},
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"\x7f"
       "ELF\x02\x01"sv,
       "application/x-executable"},
      {"MZ\x90\0"sv, "application/vnd.microsoft.portable-executable"},
      {"<?xml version=\"1.0\"?><svg/>"sv, "text/xml"},
      {"#!/bin/sh\necho hi\n"sv, "text/x-shellscript"},
      {"\xef\xbb\xbf"
       "body { }"sv,
       "text/plain"},
      // not sniffed
      {""sv, std::nullopt},
      {"\x89PN"sv, std::nullopt},  // too short for the signature
      {"BMW = 1;"sv, std::nullopt},
      {"console.log('hi')"sv, std::nullopt},
      {"{\"json\": true}"sv, std::nullopt},
      {"body { color: red }"sv, std::nullopt},
      {"RIFF\x10\0\0\0XXXX"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_content_type(c.content), c.type) << "content: " << c.content;
  }
}

// Each opening is tried in upper and lower case, after every lead of space, tab, LF, FF or CR, and
// followed by a space or ">".
TEST(ContentSniffing, HtmlOpeningsAfterWhiteSpace) {
  const std::string_view openings[] = {"<!DOCTYPE HTML",
                                       "<HTML",
                                       "<HEAD",
                                       "<SCRIPT",
                                       "<IFRAME",
                                       "<H1",
                                       "<DIV",
                                       "<FONT",
                                       "<TABLE",
                                       "<A",
                                       "<STYLE",
                                       "<TITLE",
                                       "<B",
                                       "<BODY",
                                       "<BR",
                                       "<P",
                                       "<!--"};
  const std::string_view leads[] = {"", " ", "\t\n\f\r ", "\n\n"};
  const std::string_view follows[] = {" ", ">"};
  for (std::string_view opening : openings) {
    std::string lower(opening);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view lead : leads) {
      for (std::string_view follow : follows) {
        for (const std::string& written : {std::string(opening), lower}) {
          const std::string content = std::string(lead) + written + std::string(follow) + "x";
          EXPECT_EQ(sniff_content_type(content), "text/html") << content;
        }
      }
    }
    // Needs a space or ">" right after the opening.
    for (std::string_view follow : {"", "\n", "/", "x"}) {
      const std::string content = std::string(opening) + std::string(follow);
      EXPECT_NE(sniff_content_type(content), std::optional<std::string_view>("text/html"))
          << content;
    }
  }
  // A vertical tab or any other leading character disqualifies, and so do a partial tag name, a
  // longer name starting like a listed one, an incomplete comment opener, and a space after "<".
  const std::string_view not_html[] = {"\v<html>", "x<html>", "<htm>", "<bx>", "<!-", "< html>"};
  for (std::string_view content : not_html) {
    EXPECT_EQ(sniff_content_type(content), std::nullopt) << content;
  }
}

// Only the text after the last dot in the last segment counts, and it must match case exactly. A
// dot in a directory name, a trailing dot, no extension, or an extension missing from the table
// (".png") gives text/html.
TEST(ContentTypeForPath, ByExtension) {
  struct Case {
    std::string_view path, type;
  };
  const Case cases[] = {
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"app.js", "text/javascript"},
      {"mod.mjs", "text/javascript"},
      {"d.json", "application/json"},
      {"d.jsonld", "application/ld+json"},
      {"v.mp4", "video/mp4"},
      {"b.bin", "application/octet-stream"},
      {"r.rtf", "application/rtf"},
      {"i.svg", "image/svg+xml"},
      {"t.txt", "text/plain"},
      {"a.JS", "text/html"},  // case-sensitive
      {"a.png", "text/html"},
      {"noext", "text/html"},
      {"", "text/html"},
      {"dir.css/file", "text/html"},
      {"a.tar.json", "application/json"},
      {"trailing.", "text/html"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for_path(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace nuvrel::host
