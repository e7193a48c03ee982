/*
 * Checks SizeText at the byte counts where its rounding or its unit changes, from zero to the
 * largest quint64.
 */
#include "model/SizeText.h"

#include <gtest/gtest.h>

TEST(SizeText, MegabytesAndSizesAsMessagesSayThem) {
    constexpr quint64 mb = SizeText::kMegabyte;
    struct Case {
        quint64 bytes;
        const char* down;
        const char* up;
        const char* size;
    };
    // One byte past 1 МБ goes back to КБ, since only whole megabytes are named in МБ. For the
    // largest value, adding kMegabyte - 1 before dividing would wrap around, yet 17592186044416
    // (2^44) is wanted.
    const Case cases[] = {
        {0, "0", "0", "0 байт"},
        {1, "0", "1", "1 байт"},
        {1023, "0", "1", "1023 байт"},
        {1024, "0", "1", "1 КБ"},
        {100 * 1024 + 1023, "0", "1", "100 КБ"},
        {mb - 1, "0", "1", "1023 КБ"},
        {mb, "1", "1", "1 МБ"},
        {mb + 1, "1", "2", "1024 КБ"},
        {32 * mb, "32", "32", "32 МБ"},
        {1024 * mb, "1024", "1024", "1024 МБ"},
        {quint64(1) << 63, "8796093022208", "8796093022208", "8796093022208 МБ"},
        {~quint64(0), "17592186044415", "17592186044416", "18014398509481983 КБ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SizeText::megabytes(c.bytes), QString::fromUtf8(c.down));
        EXPECT_EQ(SizeText::megabytesRoundedUp(c.bytes), QString::fromUtf8(c.up));
        EXPECT_EQ(SizeText::size(c.bytes), QString::fromUtf8(c.size));
    }
}
