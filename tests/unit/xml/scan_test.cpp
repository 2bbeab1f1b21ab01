// tests/unit/xml/scan_test.cpp: every scan finds the byte the portable scan finds.
#include "xml/scan.h"

#include "xml/byte_classes.h"
#include "xml/names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Random buffers over a small alphabet, so that stops come at every distance
// from the start, across block edges and up to the terminating NUL; bytes
// above 0x7F included, whose sign must not matter.
TEST(FindStop, EveryPathAgreesWithThePortableScan) {
  const Scanner Portable = ScannerFor(ScanPath::Portable);
  const char Alphabet[] = {'a', 'b', '<', '&', '"', '\'', '\n', ' ', '\x80', '\xFF', '\xEF'};
  std::mt19937 Random(1217);
  for (ScanPath Path : SupportedScanPaths()) {
    const Scanner Scan = ScannerFor(Path);
    for (int Round = 0; Round < 400; ++Round) {
      const size_t Length = Random() % 120;
      // Stops grow rare as rounds go on, so that long runs come up too.
      const unsigned Rarity = 2 + Round / 4;
      std::string Buffer;
      for (size_t i = 0; i < Length; ++i) {
        Buffer += Random() % Rarity == 0 ? Alphabet[2 + Random() % 4] : Alphabet[Random() % 2];
        if (Random() % 7 == 0) Buffer.back() = Alphabet[6 + Random() % 5];
      }
      Buffer.append(ScanOverread + 1, '\0');
      const char A = Alphabet[2 + Random() % 4];
      const char B = Alphabet[2 + Random() % 9];
      for (size_t Start = 0; Start <= Length; ++Start) {
        ASSERT_EQ(Portable.FindStop(&Buffer[Start], A, B), Scan.FindStop(&Buffer[Start], A, B))
            << ScanPathName(Path) << ", start " << Start << " in \"" << Buffer.c_str() << "\"";
      }
    }
  }
}

// Every byte value at every place in a block and past it: the vector paths
// must find text stops as the portable table does.
TEST(FindTextStop, EveryPathAgreesWithThePortableScanOnEveryByte) {
  const Scanner Portable = ScannerFor(ScanPath::Portable);
  for (ScanPath Path : SupportedScanPaths()) {
    const Scanner Scan = ScannerFor(Path);
    for (int Byte = 1; Byte < 256; ++Byte) {
      for (size_t At = 0; At < 70; ++At) {
        std::string Buffer(At, 'x');
        Buffer += static_cast<char>(Byte);
        Buffer += "y<";
        Buffer.append(ScanOverread + 1, '\0');
        ASSERT_EQ(Portable.FindTextStop(Buffer.data()), Scan.FindTextStop(Buffer.data()))
            << ScanPathName(Path) << ", byte " << Byte << " at " << At;
      }
    }
  }
  // The portable scan stops where the class says, and only there.
  for (int Byte = 1; Byte < 256; ++Byte) {
    const std::string Buffer = std::string("ab") + static_cast<char>(Byte) + std::string(ScanOverread + 1, '\0');
    const bool Stops = IsTextStop(static_cast<unsigned char>(Byte));
    EXPECT_EQ(Buffer.data() + (Stops ? 2 : 3), Portable.FindTextStop(Buffer.data())) << Byte;
  }
}

// Every byte value at every place of a block: the masks of each path are
// those of the portable scan, and the portable scan's are the classes'.
TEST(BlockMasks, EveryPathAgreesWithTheClassesOnEveryByte) {
  std::vector<Scanner> Scans;
  for (ScanPath Path : SupportedScanPaths()) Scans.push_back(ScannerFor(Path));
  for (int Byte = 0; Byte < 256; ++Byte) {
    for (unsigned At = 0; At < 64; ++At) {
      std::string Buffer(64 + ScanOverread, 'x');
      Buffer[At] = static_cast<char>(Byte);
      const uint64_t Bit = uint64_t{1} << At;
      const unsigned char Value = static_cast<unsigned char>(Byte);
      for (size_t i = 0; i < Scans.size(); ++i) {
        const BlockMasks Masks = Scans[i].Masks(Buffer.data());
        ASSERT_EQ(IsPlainTextStop(Value) ? Bit : 0, Masks.Stops)
            << ScanPathName(SupportedScanPaths()[i]) << ", byte " << Byte;
        ASSERT_EQ(IsXMLNameByte(Value) ? 0 : Bit, Masks.NameStops)
            << ScanPathName(SupportedScanPaths()[i]) << ", byte " << Byte << " at " << At;
        ASSERT_EQ(IsPlainValueStop(Value) ? Bit : 0, Masks.ValueStops)
            << ScanPathName(SupportedScanPaths()[i]) << ", byte " << Byte << " at " << At;
      }
    }
  }
}

// Every byte value at every place in and past a block, in buffers cut to
// every length: each path finds the first byte to escape as the table does,
// and reads nothing beyond the length (a copy on the heap of exactly that
// size lets AddressSanitizer see an overread).
TEST(PlainPrintLength, EveryPathAgreesWithThePortableScanOnEveryByte) {
  const PlainPrintLengthFunction Portable = PlainPrintLengthFor(ScanPath::Portable);
  for (ScanPath Path : SupportedScanPaths()) {
    const PlainPrintLengthFunction Scan = PlainPrintLengthFor(Path);
    for (int Byte = 0; Byte < 256; ++Byte) {
      for (size_t At = 0; At < 70; ++At) {
        std::string Text(At, '\x80');
        Text += static_cast<char>(Byte);
        Text += "y\xFF<";
        for (size_t Size = 0; Size <= Text.size(); Size += 1 + Size / 8) {
          const std::unique_ptr<char[]> Exact(new char[Size]);
          std::memcpy(Exact.get(), Text.data(), Size);
          ASSERT_EQ(Portable(Exact.get(), Size), Scan(Exact.get(), Size))
              << ScanPathName(Path) << ", byte " << Byte << " at " << At << ", size " << Size;
        }
      }
    }
  }
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char Text[] = {'a', ' ', static_cast<char>(Byte), 'b'};
    EXPECT_EQ(NeedsEscape(static_cast<unsigned char>(Byte)) ? 2u : 4u, Portable(Text, 4)) << Byte;
  }
  EXPECT_TRUE(NeedsEscape('\x1F') && NeedsEscape('\'') && !NeedsEscape('\x7F') && !NeedsEscape('\x80'));
}

TEST(FindStop, PathsAreNamedAndTheBestIsSupported) {
  const std::vector<ScanPath> Paths = SupportedScanPaths();
  ASSERT_FALSE(Paths.empty());
  EXPECT_EQ(Paths.front(), ScanPath::Portable);
  EXPECT_STREQ(ScanPathName(Paths.back()), ScanPathName(ScanPath::Best));
#if defined(__x86_64__)
  EXPECT_STREQ(ScanPathName(ScanPath::Sse2), "sse2");
#endif
}

}  // namespace
