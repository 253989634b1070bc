/*
 * Compares class identifiers byte by byte and converts them to and from the braced text form.
 * Parsing moves one cursor through the text with small helpers that advance only on success, and
 * it stores the result after the whole text has matched. A failed parse therefore leaves the
 * caller's value as it was.
 */
#include "common/record/class_id.h"

#include "common/base/text.h"

#include <cstring>

namespace pdl {

bool EqualClassIds(const ClassId& a, const ClassId& b) {
    return std::memcmp(&a, &b, sizeof(ClassId)) == 0;
}

bool IsNullClassId(const ClassId& id) {
    static const ClassId kNull = {};
    return EqualClassIds(id, kNull);
}

bool HasClassIdPrefix(const ClassId& id) {
    unsigned char first[4];
    // These bytes are data1, so {00000000-0000-0000-C000-000000000046} fails here although
    // IsNullClassId does not call it null.
    std::memcpy(first, &id, 4);
    return first[0] || first[1] || first[2] || first[3];
}

bool FormatClassId(const ClassId& id, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    if (cap < kClassIdTextCap) {
        out[0] = '\0';
        return false;
    }
    return FormatText(out, cap, "{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}",
                      static_cast<unsigned>(id.data1), static_cast<unsigned>(id.data2),
                      static_cast<unsigned>(id.data3), id.data4[0], id.data4[1], id.data4[2],
                      id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
}

namespace {

// Reads `digits` hex digits; false on anything else.
bool ReadHex(const char*& p, int digits, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int h = HexDigitValue(p[i]);
        if (h < 0)
            return false;
        // Each digit shifts the earlier ones up four bits: "1A" gives 1, then 0x1A. Eight digits
        // just fill the 32 bits.
        v = (v << 4) | static_cast<uint32_t>(h);
    }
    p += digits;
    *value = v;
    return true;
}

bool Expect(const char*& p, char c) {
    if (*p != c)
        return false;
    ++p;
    return true;
}

} // namespace

bool ParseClassId(const char* text, ClassId* out) {
    if (!text || !out)
        return false;
    const char* p = text;
    ClassId id = {};
    uint32_t v = 0;
    if (!Expect(p, '{') || !ReadHex(p, 8, &v))
        return false;
    id.data1 = v;
    if (!Expect(p, '-') || !ReadHex(p, 4, &v))
        return false;
    id.data2 = static_cast<uint16_t>(v);
    if (!Expect(p, '-') || !ReadHex(p, 4, &v))
        return false;
    id.data3 = static_cast<uint16_t>(v);
    if (!Expect(p, '-'))
        return false;
    for (int i = 0; i < 8; ++i) {
        // The last dash falls after the second byte of data4, splitting it into groups of 2 and 6
        // bytes.
        if (i == 2 && !Expect(p, '-'))
            return false;
        if (!ReadHex(p, 2, &v))
            return false;
        id.data4[i] = static_cast<uint8_t>(v);
    }
    if (!Expect(p, '}') || *p != '\0')
        return false;
    *out = id;
    return true;
}

ClassId ClassIdFromBytes(const unsigned char* b) {
    ClassId id;
    // Low byte first: E0 4F D0 20 gives 0x20D04FE0. The casts keep the shift by 24 out of signed
    // arithmetic.
    id.data1 = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    id.data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
    id.data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
    std::memcpy(id.data4, b + 8, 8);
    return id;
}

} // namespace pdl
