// Small generated executables and icons for the container tests: PE files with
// a resource tree and NE files with a resource table, holding whatever
// resources a test asks for, including damaged ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdl::test {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v);
void Put32(Bytes& b, size_t at, uint32_t v);

// Icon image data in bitmap form: header (height doubled), color table, color
// bitmap filled with `fill`, and a clear mask.
Bytes MakeBitmapImage(int width, int height, int bitCount, uint8_t fill = 0x5A);
// A minimal PNG-form image: the signature and a little payload.
Bytes MakePngImage(uint8_t fill = 0x77);

struct GroupEntryItem {
    int width, height, bitCount;
    uint16_t id;
    uint32_t bytes; // byte size written in the entry
};
// A group icon resource (type 14).
Bytes MakeGroupResource(const std::vector<GroupEntryItem>& entries);
// A group cursor resource (type 12): 16-bit width and doubled height per entry;
// `bytes` counts the cursor resource with its hot spot.
Bytes MakeGroupCursorResource(const std::vector<GroupEntryItem>& entries);
// A cursor resource (type 1): the hot spot, then the image.
Bytes MakeCursorResource(uint16_t hotX, uint16_t hotY, const Bytes& image);

// An icon file made of images (entries from the bitmap headers; 256 as 0).
Bytes MakeIconFile(const std::vector<Bytes>& images, uint16_t type = 1);

struct ResourceItem {
    uint32_t type;
    std::string name; // non-empty: a named entry
    uint16_t id = 0;  // numbered entry when name is empty
    Bytes data;
    // Damage for the tree-shape tests.
    bool languageIsDirectory = false; // the language level points at a directory
    bool nameIsData = false;          // the name level points straight at data
};

struct PeOptions {
    bool is64 = false;
    uint16_t machine = 0; // 0: 0x14C or 0x8664 by is64
    bool noResources = false;
    bool typeIsData = false; // the root's group type entry is not a directory
};
// A PE file whose resource section holds `resources`; types in order of first
// appearance, named entries before numbered ones within a type.
Bytes BuildPe(const std::vector<ResourceItem>& resources, const PeOptions& options = {});

struct NeResourceItem {
    uint16_t type; // without the high bit
    uint16_t id;   // without the high bit
    Bytes data;
    bool zeroOffset = false; // a resource record whose file position is 0
};
// An NE file with one type record per type, in order of first appearance.
Bytes BuildNe(const std::vector<NeResourceItem>& resources, unsigned alignShift = 4);

} // namespace pdl::test

namespace pdl::test {

// Animated cursor files: chunks put together into a RIFF "ACON" form.
Bytes AniChunk(const char* id, const Bytes& data); // pads odd sizes
Bytes AniList(const char* type, const std::vector<Bytes>& subChunks);
Bytes AniHeader(uint32_t frames, uint32_t steps, uint32_t rate, uint32_t flags = 1);
Bytes AniNumbers(const std::vector<uint32_t>& values); // a "rate" or "seq " body
Bytes AniFile(const std::vector<Bytes>& chunks, const char* form = "ACON");

} // namespace pdl::test
