// Lookups through CreateInterface, with the plug-in's own entry and with entries of the test's.
#include "plugin/interface_registry.h"

#include "host/interface_factory.h"
#include "plugin/module_objects.h"
#include "plugin/tavrel_server_plugin.h"

#include <gtest/gtest.h>

namespace {

// Each create function hands out its own address, so the pointer a lookup returns shows which
// entry answered it.
int g_nFirstObject;
int g_nSecondObject;

void* CreateFirst() {
    return &g_nFirstObject;
}
void* CreateSecond() {
    return &g_nSecondObject;
}
// Yields null on purpose, to show that the status reports a name that was found and not an object
// that was made.
void* CreateNothing() {
    return nullptr;
}

// Registered once for the whole test binary, as the module registers during start-up.
InterfaceRegistration g_ShadowedEntry(CreateFirst, "RegistryTestShadowed001");
// Defined after g_ShadowedEntry in this file, so it is constructed after it and carries the same
// name; the shadowing case expects this later entry to answer.
InterfaceRegistration g_ShadowingEntry(CreateSecond, "RegistryTestShadowed001");
InterfaceRegistration g_NullEntry(CreateNothing, "RegistryTestNull001");

class InterfaceRegistryTest : public testing::Test {
protected:
    // Registers the module's objects before each case, so the plug-in's own entry is there for the
    // lookups; the last case calls it a second time on purpose.
    void SetUp() override { StartModuleObjects(); }
};

TEST_F(InterfaceRegistryTest, PluginNameServesTheOnePluginObjectWithStatusOk) {
    // Starts the status at -7 so that the check afterwards shows the call wrote the status itself.
    int nStatus = -7;
    void* pFirst = CreateInterface("ISERVERPLUGINCALLBACKS002", &nStatus);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_OK);
    EXPECT_EQ(pFirst, static_cast<void*>(&g_TavrelServerPlugin));

    // A second lookup of the same name must give the same pointer: the one plug-in object, not a
    // new one per call.
    nStatus = -7;
    EXPECT_EQ(CreateInterface("ISERVERPLUGINCALLBACKS002", &nStatus), pFirst);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_OK);
}

class UnservedNameTest : public InterfaceRegistryTest,
                         public testing::WithParamInterface<const char*> {};

TEST_P(UnservedNameTest, YieldsNullAndStatusFailed) {
    int nStatus = -7;
    EXPECT_EQ(CreateInterface(GetParam(), &nStatus), nullptr);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_FAILED);
}

// Each name misses the served one by letter case, version digit, an extra or a missing character,
// a trailing space, or by being empty, so only an exact match is served.
INSTANTIATE_TEST_SUITE_P(NearMisses, UnservedNameTest,
                         testing::Values("iserverplugincallbacks002", "ISERVERPLUGINCALLBACKS001",
                                         "ISERVERPLUGINCALLBACKS0021", "ISERVERPLUGINCALLBACKS00",
                                         "ISERVERPLUGINCALLBACKS002 ", ""));

TEST_F(InterfaceRegistryTest, NullStatusPointerGivesTheSameResults) {
    EXPECT_EQ(CreateInterface("ISERVERPLUGINCALLBACKS002", nullptr),
              static_cast<void*>(&g_TavrelServerPlugin));
    EXPECT_EQ(CreateInterface("ISERVERPLUGINCALLBACKS003", nullptr), nullptr);
}

TEST_F(InterfaceRegistryTest, LaterRegistrationShadowsEarlierOfTheSameName) {
    EXPECT_EQ(CreateInterface("RegistryTestShadowed001", nullptr), &g_nSecondObject);
}

TEST_F(InterfaceRegistryTest, StatusIsOkEvenWhenTheCreateFunctionYieldsNull) {
    int nStatus = -7;
    EXPECT_EQ(CreateInterface("RegistryTestNull001", &nStatus), nullptr);
    EXPECT_EQ(nStatus, INTERFACE_STATUS_OK);
}

TEST_F(InterfaceRegistryTest, StartingTwiceRegistersThePluginOnce) {
    StartModuleObjects();
    int nPluginEntries = 0;
    // Walks the whole registration list after the second start, counting entries whose create
    // function returns the plug-in object; every create function in the list is called, including
    // this file's.
    for (InterfaceRegistration* pEntry = g_pInterfaceRegistrations; pEntry != nullptr;
         pEntry = pEntry->m_pNext) {
        nPluginEntries += pEntry->m_pfnCreate() == &g_TavrelServerPlugin;
        // Stops at the second hit inside the loop, so a cycle in the list fails the case instead
        // of looping for ever.
        ASSERT_LT(nPluginEntries, 2) << "the registry holds a cycle or a duplicate";
    }
    EXPECT_EQ(nPluginEntries, 1);
}

} // namespace
