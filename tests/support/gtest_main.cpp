/*
 * Runs all GoogleTest tests with the test environment fixed before GoogleMock reads its flags.
 */
#include "support/Environment.h"

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    testsupport::fixEnvironment();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
