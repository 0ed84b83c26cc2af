/*
 * Saves the current limits, lowers the soft one, and writes the saved pair back on destruction.
 */
#include "tests/support/resource_limit.h"

#include <gtest/gtest.h>

SoftLimit::SoftLimit(Resource resource, rlim_t value) : resource_(resource) {
    getrlimit(resource_, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = value;
    EXPECT_EQ(setrlimit(resource_, &limit), 0);
}

SoftLimit::~SoftLimit() {
    setrlimit(resource_, &previous_);
}
