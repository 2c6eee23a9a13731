#pragma once
// A fresh host per test; a test fails when it made a main-thread-only call
// from another thread.
#include <tovra_host/host.h>
#include <tovra_host/testkit.h>

#include <maya/MFnPlugin.h>
#include <maya/MObject.h>

#include <gtest/gtest.h>

#include <string>

class HostTest : public testing::Test {
protected:
    void SetUp() override
    {
        tovra_host::resetHost();
        plugin = tovra_host::pluginObject("inProcess", "/tmp/inProcess");
    }

    void TearDown() override
    {
        tovra_host::unloadAllModules();
        EXPECT_TRUE(tovra_host::threadViolations().empty())
            << "first: " << (tovra_host::threadViolations().empty() ? "" : tovra_host::threadViolations().front());
        tovra_host::resetHost();
    }

    MObject plugin;
};
