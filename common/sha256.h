// SHA-256 over bytes (FIPS 180-4). No windows.h: the language packs' download
// check needs it on every Windows version, including those without a provider.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pdl {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t length);
    // Writes the 32-byte digest; the object is spent afterwards.
    void Finish(uint8_t out[32]);

private:
    void Block(const uint8_t* p);
    uint32_t state_[8];
    uint8_t buffer_[64];
    uint64_t length_ = 0;
    size_t used_ = 0;
};

// The digest as 64 lower-case hex digits and a terminator.
void Sha256Hex(const uint8_t digest[32], char out[65]);

} // namespace pdl
