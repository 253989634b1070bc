/*
 * Converts the desktop option values between their stored bytes and their structs, and builds
 * paths below the product's key. Numbers go through LoadLe32 and StoreLe32 one byte at a time, so
 * neither the buffer's alignment nor the machine's byte order matters. Decoders insist on the
 * exact size, while encoders accept a larger buffer.
 */
#include "config/settings.h"

#include "common/base/text.h"

namespace pdl::settings {

namespace {

// Each byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted by 24
// would not fit a signed int. Bytes FF 00 00 80 give 0x800000FF.
uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLe32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

bool DecodeDesktopFlags(const void* data, size_t size, DesktopFlags* out) {
    if (!data || !out || size != kDesktopFlagsSize)
        return false;
    out->bits = LoadLe32(static_cast<const unsigned char*>(data));
    return true;
}

bool DecodeTextColorSettings(const void* data, size_t size, TextColorSettings* out) {
    if (!data || !out || size != kTextColorSettingsSize)
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    out->flags = LoadLe32(p);
    out->textColor = LoadLe32(p + 4);
    out->backgroundColor = LoadLe32(p + 8);
    return true;
}

bool DecodeAnimationSettings(const void* data, size_t size, AnimationSettings* out) {
    if (!data || !out || size != kAnimationSettingsSize)
        return false;
    // All 32 bits are kept, including those no accessor names, so a decode followed by an encode
    // returns the same bytes.
    out->value = LoadLe32(static_cast<const unsigned char*>(data));
    return true;
}

bool EncodeDesktopFlags(const DesktopFlags& in, void* out, size_t cap) {
    if (!out || cap < kDesktopFlagsSize)
        return false;
    StoreLe32(static_cast<unsigned char*>(out), in.bits);
    return true;
}

bool EncodeTextColorSettings(const TextColorSettings& in, void* out, size_t cap) {
    if (!out || cap < kTextColorSettingsSize)
        return false;
    auto* p = static_cast<unsigned char*>(out);
    StoreLe32(p, in.flags);
    StoreLe32(p + 4, in.textColor);
    StoreLe32(p + 8, in.backgroundColor);
    return true;
}

bool EncodeAnimationSettings(const AnimationSettings& in, void* out, size_t cap) {
    if (!out || cap < kAnimationSettingsSize)
        return false;
    StoreLe32(static_cast<unsigned char*>(out), in.value);
    return true;
}

bool ProductPath(const char* subkey, char* out, size_t cap) {
    if (!out || cap == 0)
        return false;
    // The path is built in place in up to three steps, so a failure partway may leave part of it
    // in out; use out only when the result is true.
    if (!CopyText(out, cap, kProductKey))
        return false;
    if (!subkey || !*subkey)
        return true;
    return AppendText(out, cap, "\\") && AppendText(out, cap, subkey);
}

} // namespace pdl::settings
