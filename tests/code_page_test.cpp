#include "patchlib/platform/platform.h"

#include <gtest/gtest.h>

namespace {

struct ByteClass {
  unsigned int byte;
  bool lead, trail;
};

// The runtime's tables under 932, as Windows answers them; 1252 has no
// double-byte characters at all.
TEST(CodePageTest, LeadAndTrailBytes) {
  const ByteClass cases[] = {
      {0x40, false, true},  {0x41, false, true},  {0x7E, false, true}, {0x7F, false, false},
      {0x80, false, true},  {0x81, true, true},   {0x9F, true, true},  {0xA0, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},  {0xFD, false, false},
      {0x0D, false, false}, {0x28, false, false}, {0x5C, false, true},
      // Only the low byte counts, as for a sign-extended char.
      {0x181, true, true},  {0xFFFFFF81u, true, true}, {0x140, false, true}, {0x100, false, false},
  };
  int previous = _getmbcp();
  ASSERT_EQ(_setmbcp(932), 0);
  EXPECT_EQ(_getmbcp(), 932);
  for (const ByteClass& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(_ismbblead(c.byte) != 0, c.lead);
    EXPECT_EQ(_ismbbtrail(c.byte) != 0, c.trail);
  }
  ASSERT_EQ(_setmbcp(1252), 0);
  EXPECT_EQ(_getmbcp(), 1252);
  for (const ByteClass& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(_ismbblead(c.byte), 0);
    EXPECT_EQ(_ismbbtrail(c.byte), 0);
  }
  _setmbcp(previous);
}

}  // namespace
