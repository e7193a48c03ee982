// Built with AddressSanitizer and UndefinedBehaviorSanitizer over the scan's own sources only:
// random, forged and cut-off inputs must never read outside the bytes.

#include "references/Kv7Import.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Bytes biased towards what the scan looks for: digits, markers, small length bytes, letters.
QByteArray forgedBytes(std::mt19937& random, qsizetype size) {
    // Some fragments are complete and some mislead: the sixth announces five bytes and has them,
    // while the seventh announces 200 and has none of its own.
    static const QByteArray fragments[] = {"01lPrCl",      "01lPrClAB12",   "7701234567",
                                           "770101001",    "1027700000001", "\x01\x02\x05\xce\xce\xce \xc0",
                                           "\x01\x02\xc8", "\x98",          "\"",
                                           "\r\n"};
    // Ten of the sixteen values pick a fragment, the other six add one random byte.
    std::uniform_int_distribution<int> choice(0, 15);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes;
    while (bytes.size() < size) {
        const int pick = choice(random);
        if (pick < int(std::size(fragments))) {
            bytes.append(fragments[pick]);
        } else {
            bytes.append(char(byte(random)));
        }
    }
    // The last fragment may overshoot the size, so cutting here also leaves broken fragments at
    // the end.
    return bytes.left(size);
}

} // namespace

TEST(Kv7ScanFuzzTest, RandomAndForgedInputsStayInBounds) {
    // A fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20251219);
    std::uniform_int_distribution<int> size(0, 600);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        QByteArray plain(size(random), '\0');
        for (char& c : plain) {
            c = char(byte(random));
        }
        Kv7Import::parse(plain);
        const QByteArray forged = forgedBytes(random, size(random));
        for (const Kv7Import::Found& entry : Kv7Import::parse(forged)) {
            EXPECT_TRUE(entry.inn.size() == 10 || entry.inn.size() == 12);
        }
    }
}

TEST(Kv7ScanFuzzTest, EveryPrefixAndSuffixOfARecordStaysInBounds) {
    // The literal is split after the hex escapes because an escape takes in all hex digits that
    // follow: "\x00" joined to "01lPrCl" would swallow the marker's first characters.
    static const char kRecord[] = "\x01\x02\x07\xd0\xee\xec\xe0\xf8\xea\xe0\x05\x06\x07\x08"
                                  "7701234567 770101001 1027700000001\x00\x00"
                                  "01lPrClAB12\x01\x02\x07\xd0\xee\xec\xe0\xf8\xea\xe0"
                                  "\x01\x02\x14"
                                  "125009, \xe3. \xcc\xee\xf1\xea\xe2\xe0, \xf3\xeb. 1";
    // The record contains zero bytes, so its size must come from the array, less the terminator.
    const QByteArray record(kRecord, sizeof(kRecord) - 1);
    // Makes sure the loop below cuts a record that the scan really recognises.
    ASSERT_FALSE(Kv7Import::parse(record).isEmpty());
    for (qsizetype cut = 0; cut <= record.size(); ++cut) {
        Kv7Import::parse(record.left(cut));
        Kv7Import::parse(record.mid(cut));
        // Length bytes that point past the end.
        QByteArray stretched = record.left(cut);
        // Announces 255 bytes with nothing behind it. When the cut falls right after the marker,
        // this is the first field the scan meets there.
        stretched.append("\x01\x02\xff", 3);
        Kv7Import::parse(stretched);
    }
}
