// The channel through which a second start brings the running wizard to
// the front: a server and a client on the socket name of this test's own
// machine root.
#include "machine/testing/temp_root.h"
#include "wizard/instance_activation.h"

#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace {

constexpr const char* kClassName = "KV Installer Installer Program";

// The client blocks until answered, so it runs beside the event loop that
// lets the server answer.
bool ActivateFromAnotherThread(const std::string& className)
{
    std::future<bool> answer = std::async(std::launch::async, [className]() {
        return ActivateRunningInstance(className);
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return answer.get();
}

TEST(InstanceActivationTest, ASecondStartBringsTheRunningOneToTheFront)
{
    TempRoot root;
    int activations = 0;
    CInstanceActivationServer server(kClassName, [&activations]() { ++activations; });
    ASSERT_TRUE(server.Listening());

    EXPECT_TRUE(ActivateFromAnotherThread(kClassName));
    EXPECT_TRUE(ActivateFromAnotherThread("kv installer INSTALLER program"));  // names meet without regard to case
    EXPECT_EQ(activations, 2);
    // Another product is another instance.
    EXPECT_FALSE(ActivateFromAnotherThread("Other Installer Program"));
    EXPECT_EQ(activations, 2);
}

TEST(InstanceActivationTest, RunsOnOtherRootsOrEndedRunsAreNotFound)
{
    std::string otherName;
    {
        TempRoot other;
        otherName = ActivationSocketName(kClassName).toStdString();
        int activations = 0;
        const CInstanceActivationServer server(kClassName, [&activations]() { ++activations; });
        TempRoot mine;
        EXPECT_NE(ActivationSocketName(kClassName).toStdString(), otherName);
        EXPECT_FALSE(ActivateFromAnotherThread(kClassName));
        EXPECT_EQ(activations, 0);
    }
    TempRoot root;
    { const CInstanceActivationServer ended(kClassName, []() {}); }
    EXPECT_FALSE(ActivateFromAnotherThread(kClassName));
    // A socket left behind by a run that crashed is replaced by the next one.
    int activations = 0;
    const CInstanceActivationServer first(kClassName, []() {});
    const CInstanceActivationServer next(kClassName, [&activations]() { ++activations; });
    EXPECT_TRUE(next.Listening());
    EXPECT_TRUE(ActivateFromAnotherThread(kClassName));
    EXPECT_EQ(activations, 1);
}

}  // namespace
