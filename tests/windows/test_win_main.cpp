// The Windows tests' own main: the program ends as zantrel.exe does (end_process), since the
// toolkit's COM clean-up at the exit sometimes never returns under Wine.
#include <gtest/gtest.h>

#include "desktop/process_end.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zantrel::end_process(RUN_ALL_TESTS());
}
