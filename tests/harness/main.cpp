/*
 * Isolates the whole process before GoogleTest starts, then runs the tests.
 */
#include <gtest/gtest.h>

#include "tests/harness/espaces.h"

int main(int argc, char** argv) {
  wikitest::entrerDansDesEspacesIsoles();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
