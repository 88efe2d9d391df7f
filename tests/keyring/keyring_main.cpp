#include <gtest/gtest.h>

#include "tests/keyring/private_keyring.hpp"

// One private keyring for the whole test process.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tidewell::test_support::PrivateKeyring);
    return RUN_ALL_TESTS();
}
