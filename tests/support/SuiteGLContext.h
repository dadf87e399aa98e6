#pragma once
// A fixture base whose suite shares one GL context: made before the suite's
// first test and gone after its last, so the cases skip the context's cost.
//
//     class MyTest : public zv::test::SuiteGLContext<> { ... };
//     // in SetUp: ASSERT_TRUE(context->ok()) << context->error();

#include <gtest/gtest.h>

#include "tests/support/GLTestContext.h"

namespace zv::test {

template <class Base = ::testing::Test> class SuiteGLContext : public Base {
protected:
    static void SetUpTestSuite() { context = new GLTestContext(); }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }
    static inline GLTestContext* context = nullptr;
};

} // namespace zv::test
