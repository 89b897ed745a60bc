// The program started without a controlling terminal: one line on standard error, a failure
// status, and nothing touched.
#include <gtest/gtest.h>

#include "tests/harness/detached_run.h"

namespace novex {
namespace {

TEST(NoTerminal, OneLineOnStandardErrorAndStatus1) {
    // The helper also expects the working folder to stay empty.
    const e2e::Outcome run = e2e::run_without_terminal("novex", {});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "novex: no controlling terminal to show the editor on\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace novex
