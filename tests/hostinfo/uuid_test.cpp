#include "hostinfo/uuid.h"

#include <gtest/gtest.h>
