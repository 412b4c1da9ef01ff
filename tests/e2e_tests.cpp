#include <gtest/gtest.h>
#include "harness.hpp"
TEST(E2E, Placeholder) {}
