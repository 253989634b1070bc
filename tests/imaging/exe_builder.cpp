/*
 * Builds executables, icon and cursor resources, icon files and animated cursors byte by byte in
 * memory, so that tests need no sample files. Put16 and Put32 write the numeric header fields, at
 * fixed offsets and low byte first. Image builders give the data that the group builders describe
 * and that BuildPe or BuildNe stores. The two executable builders first settle where each record
 * goes, then write records that point at one another. The Ani functions nest instead: each returns
 * a finished piece for the next one to wrap. No state is kept between calls.
 */
#include "tests/imaging/exe_builder.h"

#include <cstring>

namespace pdl::test {

// Writes past the end grow the buffer with zeros, so callers can append by writing at size(). Only
// the low 16 bits are kept: 0x11234 is stored as 34 12.
void Put16(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes MakeBitmapImage(int width, int height, int bitCount, uint8_t fill) {
    const size_t colors = bitCount <= 8 ? (size_t{1} << bitCount) : 0;
    // Rows are padded to whole 32-bit units: 17 pixels of 24 bits are 408 bits, 51 bytes, and take
    // 52. The mask row follows the same rule at one bit per pixel.
    const size_t xorRow = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    const size_t andRow = (static_cast<size_t>(width) + 31) / 32 * 4;
    Bytes b(40 + colors * 4 + (xorRow + andRow) * height, 0);
    Put32(b, 0, 40);
    Put32(b, 4, width);
    Put32(b, 8, height * 2);
    Put16(b, 12, 1);
    Put16(b, 14, bitCount);
    Put32(b, 20, static_cast<uint32_t>((xorRow + andRow) * height));
    // Only the first byte of each four-byte color is set, which makes the table a ramp of blues
    // with entry c at strength c.
    for (size_t c = 0; c < colors; ++c)
        b[40 + c * 4] = static_cast<uint8_t>(c);
    std::memset(b.data() + 40 + colors * 4, fill, xorRow * height);
    return b;
}

Bytes MakePngImage(uint8_t fill) {
    Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // Only the 56 new bytes take the fill. No PNG chunks follow the signature, so the result can
    // be recognized as PNG but not decoded.
    b.resize(64, fill);
    return b;
}

Bytes MakeGroupResource(const std::vector<GroupEntryItem>& entries) {
    Bytes b(6 + 14 * entries.size(), 0);
    Put16(b, 2, 1);
    Put16(b, 4, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 6 + 14 * i;
        // The cast turns 256 into 0, which is how a one-byte icon dimension expresses 256.
        b[at] = static_cast<uint8_t>(entries[i].width);
        b[at + 1] = static_cast<uint8_t>(entries[i].height);
        Put16(b, at + 4, 1);
        Put16(b, at + 6, entries[i].bitCount);
        // The size is taken from the entry as given, not checked against an image, so the caller
        // decides whether it agrees with the stored resource.
        Put32(b, at + 8, entries[i].bytes);
        Put16(b, at + 12, entries[i].id);
    }
    return b;
}

Bytes MakeGroupCursorResource(const std::vector<GroupEntryItem>& entries) {
    Bytes b(6 + 14 * entries.size(), 0);
    Put16(b, 2, 2);
    Put16(b, 4, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 6 + 14 * i;
        Put16(b, at, static_cast<uint32_t>(entries[i].width));
        Put16(b, at + 2, static_cast<uint32_t>(entries[i].height * 2));
        Put16(b, at + 4, 1);
        Put16(b, at + 6, entries[i].bitCount);
        Put32(b, at + 8, entries[i].bytes);
        Put16(b, at + 12, entries[i].id);
    }
    return b;
}

Bytes MakeCursorResource(uint16_t hotX, uint16_t hotY, const Bytes& image) {
    Bytes b(4, 0);
    Put16(b, 0, hotX);
    Put16(b, 2, hotY);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

Bytes MakeIconFile(const std::vector<Bytes>& images, uint16_t type) {
    Bytes b(6 + 16 * images.size(), 0);
    Put16(b, 2, type);
    Put16(b, 4, static_cast<uint32_t>(images.size()));
    // Image data starts right after the directory. With two images that is 6 + 32 = 38, and if the
    // first has 100 bytes the second starts at 138.
    uint32_t offset = static_cast<uint32_t>(b.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const Bytes& img = images[i];
        const size_t at = 6 + 16 * i;
        uint32_t w = 0, h = 0, bits = 32;
        // A bitmap header begins with its own size, 40. Other images, such as the PNG form, keep
        // width and height 0 and 32 bits. The header's height covers color and mask rows, hence
        // the halving.
        if (img.size() >= 40 && img[0] == 40) {
            w = img[4] | (img[5] << 8);
            h = (img[8] | (img[9] << 8)) / 2;
            bits = img[14];
        }
        b[at] = static_cast<uint8_t>(w);
        b[at + 1] = static_cast<uint8_t>(h);
        Put16(b, at + 4, 1);
        Put16(b, at + 6, bits);
        Put32(b, at + 8, static_cast<uint32_t>(img.size()));
        Put32(b, at + 12, offset);
        offset += static_cast<uint32_t>(img.size());
    }
    for (const Bytes& img : images)
        b.insert(b.end(), img.begin(), img.end());
    return b;
}

namespace {

// Holds pointers into the caller's resource list, so that list must stay unchanged while the
// groups are in use.
struct TypeGroup {
    uint32_t type;
    std::vector<const ResourceItem*> named, numbered;
};

// In the first field of a directory entry this bit marks a name offset rather than a number; in
// the second it marks a subdirectory rather than a data entry.
constexpr uint32_t kDir = 0x80000000u;
constexpr uint32_t kSectionRva = 0x1000;
constexpr size_t kRawPosition = 0x400;

} // namespace

Bytes BuildPe(const std::vector<ResourceItem>& resources, const PeOptions& options) {
    std::vector<TypeGroup> types;
    for (const ResourceItem& r : resources) {
        TypeGroup* t = nullptr;
        for (TypeGroup& g : types)
            if (g.type == r.type)
                t = &g;
        if (!t) {
            types.push_back({r.type, {}, {}});
            // The pointer is taken after push_back, which may move the groups.
            t = &types.back();
        }
        (r.name.empty() ? t->numbered : t->named).push_back(&r);
    }

    // Layout: root, type directories, language directories, data entries, names, data.
    Bytes sec;
    // Each directory is a 16-byte header plus 8 bytes per entry. One type with two numbered
    // resources puts its directory at 24, the language directories at 56, the data entries at 104
    // and the first data at 136.
    size_t cursor = 16 + 8 * types.size();
    std::vector<size_t> typeDirAt;
    for (const TypeGroup& t : types) {
        typeDirAt.push_back(cursor);
        cursor += 16 + 8 * (t.named.size() + t.numbered.size());
    }
    // This flat order must match the writing loop below, where k indexes the language directories,
    // data entries, names and data alike.
    std::vector<const ResourceItem*> order;
    for (const TypeGroup& t : types) {
        order.insert(order.end(), t.named.begin(), t.named.end());
        order.insert(order.end(), t.numbered.begin(), t.numbered.end());
    }
    const size_t langAt = cursor;
    cursor += order.size() * 24;
    const size_t dataEntryAt = cursor;
    cursor += order.size() * 16;
    std::vector<size_t> nameAt(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i]->name.empty())
            continue;
        nameAt[i] = cursor;
        cursor += 2 + 2 * order[i]->name.size();
    }
    std::vector<size_t> dataAt(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        // Data starts on a multiple of four: 137 moves to 140.
        cursor = (cursor + 3) & ~size_t{3};
        dataAt[i] = cursor;
        cursor += order[i]->data.size();
    }
    sec.assign(cursor, 0);

    Put16(sec, 14, static_cast<uint32_t>(types.size()));
    size_t k = 0;
    for (size_t t = 0; t < types.size(); ++t) {
        Put32(sec, 16 + 8 * t, types[t].type);
        const bool typeIsData = options.typeIsData && types[t].type == 14;
        // Without the directory bit the offset stays the same, so a reader takes the type
        // directory's bytes for a data entry.
        Put32(sec, 16 + 8 * t + 4, static_cast<uint32_t>(typeDirAt[t]) | (typeIsData ? 0 : kDir));
        const size_t dir = typeDirAt[t];
        Put16(sec, dir + 12, static_cast<uint32_t>(types[t].named.size()));
        Put16(sec, dir + 14, static_cast<uint32_t>(types[t].numbered.size()));
        const size_t entries = types[t].named.size() + types[t].numbered.size();
        // k runs on across types, while e restarts within each.
        for (size_t e = 0; e < entries; ++e, ++k) {
            const ResourceItem& r = *order[k];
            const size_t at = dir + 16 + 8 * e;
            Put32(sec, at, r.name.empty() ? r.id : (static_cast<uint32_t>(nameAt[k]) | kDir));
            const size_t lang = langAt + 24 * k;
            const size_t data = dataEntryAt + 16 * k;
            Put32(sec, at + 4,
                  r.nameIsData ? static_cast<uint32_t>(data)
                               : (static_cast<uint32_t>(lang) | kDir));
            Put16(sec, lang + 14, 1);
            Put32(sec, lang + 16, 1033);
            // A damaged language level points back at itself.
            Put32(sec, lang + 20,
                  r.languageIsDirectory ? (static_cast<uint32_t>(lang) | kDir)
                                        : static_cast<uint32_t>(data));
            // Data entries hold addresses in the loaded image, unlike the tree's offsets, which
            // count from the section start. Data at 136 becomes 0x1088.
            Put32(sec, data, kSectionRva + static_cast<uint32_t>(dataAt[k]));
            Put32(sec, data + 4, static_cast<uint32_t>(r.data.size()));
            if (!r.name.empty()) {
                Put16(sec, nameAt[k], static_cast<uint32_t>(r.name.size()));
                for (size_t c = 0; c < r.name.size(); ++c)
                    Put16(sec, nameAt[k] + 2 + 2 * c, static_cast<uint8_t>(r.name[c]));
            }
            if (!r.data.empty())
                std::memcpy(sec.data() + dataAt[k], r.data.data(), r.data.size());
        }
    }

    Bytes file(kRawPosition, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 60, 64);
    const size_t pe = 64;
    std::memcpy(file.data() + pe, "PE\0\0", 4);
    const uint16_t machine = options.machine ? options.machine : (options.is64 ? 0x8664 : 0x14C);
    const uint16_t optSize = options.is64 ? 240 : 224;
    Put16(file, pe + 4, machine);
    Put16(file, pe + 6, 1);
    Put16(file, pe + 20, optSize);
    Put16(file, pe + 24, options.is64 ? 0x20B : 0x10B);
    Put32(file, pe + 84, static_cast<uint32_t>(kRawPosition));
    // The resource directory's place depends on the optional header's form. With noResources its
    // fields stay zero, though the section is still written.
    if (!options.noResources) {
        Put32(file, pe + (options.is64 ? 152 : 136), kSectionRva);
        Put32(file, pe + (options.is64 ? 156 : 140), static_cast<uint32_t>(sec.size()));
    }
    // The section table begins where the optional header ends, so optSize must agree with the size
    // field written above.
    const size_t section = pe + 24 + optSize;
    std::memcpy(file.data() + section, ".rsrc", 5);
    Put32(file, section + 8, static_cast<uint32_t>(sec.size()));
    Put32(file, section + 12, kSectionRva);
    Put32(file, section + 16, static_cast<uint32_t>(sec.size()));
    Put32(file, section + 20, static_cast<uint32_t>(kRawPosition));
    file.insert(file.end(), sec.begin(), sec.end());
    return file;
}

Bytes BuildNe(const std::vector<NeResourceItem>& resources, unsigned alignShift) {
    std::vector<uint16_t> types;
    for (const NeResourceItem& r : resources) {
        bool seen = false;
        for (uint16_t t : types)
            seen = seen || t == r.type;
        if (!seen)
            types.push_back(r.type);
    }
    const size_t ne = 64;
    const size_t tableRel = 64; // relative to the NE header
    Bytes table;
    Put16(table, 0, alignShift);
    std::vector<size_t> recordAt(resources.size(), 0);
    std::vector<const NeResourceItem*> order;
    for (uint16_t t : types) {
        const size_t at = table.size();
        size_t n = 0;
        for (const NeResourceItem& r : resources)
            if (r.type == t)
                ++n;
        Put16(table, at, 0x8000u | t);
        Put16(table, at + 2, static_cast<uint32_t>(n));
        Put32(table, at + 4, 0);
        size_t i = 0;
        for (const NeResourceItem& r : resources) {
            if (r.type != t)
                continue;
            // Records follow an 8-byte type header and take 12 bytes each: the first type starts
            // at 2, so its records are at 10 and 22. Their contents are filled in once file
            // positions are known.
            recordAt[order.size()] = at + 8 + 12 * i++;
            order.push_back(&r);
            // Writing the last field grows the table to the record's full length, so the next type
            // starts in the right place.
            Put32(table, recordAt[order.size() - 1] + 8, 0);
        }
    }
    Put16(table, table.size(), 0); // end of types
    const size_t residentRel = tableRel + table.size();
    table.push_back(0); // the resident-name table: empty

    // The table is copied to 128 in this buffer of 1088 bytes, so it must not exceed 960 bytes.
    Bytes file(ne + 1024, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 60, static_cast<uint32_t>(ne));
    file[ne] = 'N';
    file[ne + 1] = 'E';
    Put16(file, ne + 36, static_cast<uint32_t>(tableRel));
    Put16(file, ne + 38, static_cast<uint32_t>(residentRel));
    std::memcpy(file.data() + ne + tableRel, table.data(), table.size());

    const size_t unit = size_t{1} << alignShift;
    for (size_t k = 0; k < order.size(); ++k) {
        // Positions and lengths are stored in units. With a shift of 4 the first resource lies at
        // 1088, stored as 68; if it has 20 bytes, its length is 2 units and the next starts at
        // 1120.
        size_t pos = (file.size() + unit - 1) / unit * unit;
        file.resize(pos, 0);
        file.insert(file.end(), order[k]->data.begin(), order[k]->data.end());
        const size_t at = ne + tableRel + recordAt[k];
        // The data is appended even when the record claims position 0. Other positions must fit 16
        // bits after the shift.
        Put16(file, at, order[k]->zeroOffset ? 0 : static_cast<uint32_t>(pos >> alignShift));
        Put16(file, at + 2,
              static_cast<uint32_t>((order[k]->data.size() + unit - 1) >> alignShift));
        Put16(file, at + 4, 0x30);
        Put16(file, at + 6, 0x8000u | order[k]->id);
    }
    return file;
}

} // namespace pdl::test

namespace pdl::test {

Bytes AniChunk(const char* id, const Bytes& data) {
    Bytes b(8, 0);
    std::memcpy(b.data(), id, 4);
    // The size leaves out the pad byte: three bytes of data record 3 but make a chunk of 12.
    Put32(b, 4, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
    return b;
}

Bytes AniList(const char* type, const std::vector<Bytes>& subChunks) {
    // The type code belongs to the list's body, so the chunk size counts its four bytes too.
    Bytes body(4, 0);
    std::memcpy(body.data(), type, 4);
    for (const Bytes& c : subChunks)
        body.insert(body.end(), c.begin(), c.end());
    return AniChunk("LIST", body);
}

Bytes AniHeader(uint32_t frames, uint32_t steps, uint32_t rate, uint32_t flags) {
    Bytes b(36, 0);
    Put32(b, 0, 36);
    Put32(b, 4, frames);
    Put32(b, 8, steps);
    Put32(b, 28, rate);
    Put32(b, 32, flags);
    return AniChunk("anih", b);
}

// Returns bare numbers without a chunk header; AniChunk adds the id and size. An empty list gives
// an empty body.
Bytes AniNumbers(const std::vector<uint32_t>& values) {
    Bytes b;
    for (size_t i = 0; i < values.size(); ++i)
        Put32(b, 4 * i, values[i]);
    return b;
}

Bytes AniFile(const std::vector<Bytes>& chunks, const char* form) {
    Bytes b(12, 0);
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, form, 4);
    for (const Bytes& c : chunks)
        b.insert(b.end(), c.begin(), c.end());
    // The size can be written only once all chunks are in. It excludes the first 8 bytes, so a
    // file without chunks records 4.
    Put32(b, 4, static_cast<uint32_t>(b.size() - 8));
    return b;
}

} // namespace pdl::test
