#include <gtest/gtest.h>

#include "tune/crawl.h"
#include "tune/placement.h"
