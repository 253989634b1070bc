#include "common/base/crc32.h"

#include <gtest/gtest.h>

namespace pdl {
namespace {

TEST(Crc32Test, IsTheZlibOneAndContinues) {
    const char text[] = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    EXPECT_EQ(Crc32(bytes, 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(bytes + 4, 5, Crc32(bytes, 4)), 0xCBF43926u);
    EXPECT_EQ(Crc32(bytes, 0), 0u);
}

} // namespace
} // namespace pdl
