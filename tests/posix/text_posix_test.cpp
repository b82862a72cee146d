// Our layer grows a fixed block only within the room it was first given,
// so where growth is refused is known: the replace-all must stop exactly
// where the plain steps stop, having taken every growth the block allowed.
#include "patchlib/files/global_block.h"
#include "tests/text_reference.h"
#include "patchlib/text/scanning.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

TEST(ReplaceAllPosixTest, StopsWhereTheRoomEnds) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "ab,";
  GlobalBlock fast{}, plain{};
  ASSERT_EQ(BlockAlloc(&fast, GMEM_ZEROINIT, 256), 1);
  ASSERT_EQ(BlockAlloc(&plain, GMEM_ZEROINIT, 256), 1);
  memcpy(fast.data, text.data(), text.size());
  memcpy(plain.data, text.data(), text.size());
  int length = static_cast<int>(text.size());
  int result = ReplaceAllInBlock(&fast, length, "b", "cccc", '"');
  long long steps;
  EXPECT_EQ(ReferenceReplaceAllInBlock(&plain, length, "b", "cccc", '"', 1000, &steps), result);
  // 180 bytes grow by 3 per hit: 25 hits fit the 256 bytes, the 26th not.
  EXPECT_EQ(steps, 25);
  EXPECT_EQ(result, 255);
  EXPECT_EQ(BlockSize(fast), 255u);
  EXPECT_EQ(BlockSize(plain), 255u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(fast.data), result),
            std::string(reinterpret_cast<char*>(plain.data), result));
  BlockFree(&fast);
  BlockFree(&plain);
}

}  // namespace
