#include "patchlib/text/character_sets.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <map>

namespace {

struct SjisPair {
  DWORD sjis, eucJp;  // first byte high
};

const SjisPair kStoredTable[] = {
#include "tests/data/sjis_to_eucjp.inc"
};

// The EUC-JP bytes iconv gives for one Shift_JIS pair, first byte high; 0
// when it converts it to no two-byte code.
DWORD IconvEucJp(iconv_t converter, unsigned char lead, unsigned char trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  unsigned char out[8];
  char* inPointer = in;
  char* outPointer = reinterpret_cast<char*>(out);
  size_t inLeft = sizeof in, outLeft = sizeof out;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) return 0;
  if (inLeft != 0 || sizeof out - outLeft != 2) return 0;
  return (DWORD(out[0]) << 8) | out[1];
}

// Every lead and trail byte of JIS X 0208's Shift_JIS range, live against
// iconv; the stored table the Windows build reads must be what iconv gives.
TEST(SjisIconvTest, EveryCodeMatchesIconvAndTheStoredTable) {
  iconv_t converter = iconv_open("EUC-JP", "SHIFT_JIS");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::map<DWORD, DWORD> stored;
  for (const SjisPair& pair : kStoredTable) stored[pair.sjis] = pair.eucJp;
  std::map<DWORD, DWORD> live;
  for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      DWORD euc = IconvEucJp(converter, lead, trail);
      if (euc == 0) continue;
      live[(lead << 8) | trail] = euc;
      DWORD code = lead | (trail << 8);
      DWORD swapped = (euc >> 8) | ((euc & 0xFF) << 8);
      ASSERT_EQ(ConvertSjisCode(code, kEucJp), swapped) << std::hex << lead << ' ' << trail;
    }
  }
  iconv_close(converter);
  EXPECT_EQ(live, stored);
}

}  // namespace
