/*
 * Runs the registered tests, unless the arguments select a helper process role.
 */
#include "tests/support.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (RunAsHelperProcess(argc, argv)) return 0;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
