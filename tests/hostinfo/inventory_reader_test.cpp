#include "hostinfo/inventory_reader.h"

#include <gtest/gtest.h>
