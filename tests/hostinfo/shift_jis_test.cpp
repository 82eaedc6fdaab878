#include "hostinfo/shift_jis.h"

#include <gtest/gtest.h>
