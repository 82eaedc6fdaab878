#include "hostinfo/mac.h"

#include <gtest/gtest.h>
