/*
 * Runs the linked GoogleTest suites with console logging switched off.
 */
#include <gtest/gtest.h>

#include "engine/log.h"

int main(int argc, char** argv) {
  eng::log::setConsole(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
