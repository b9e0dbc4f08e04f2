// The console-object base and registration: the pending list, the registration walk, the module
// identifier, the accessors, and the base operations as the host calls them by position.
#include "tests/console/console_test.h"

#include "console/console_object.h"
#include "platform/module/linkage.h"
#include "tools/host/console_by_position.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Objects = std::vector<void*>;

// An accessor the host provides, built from positions alone: it records each object with the
// flags it carried on arrival, and refuses it, which must change nothing.
struct AcceptedObject {
    // The object exactly as the accessor received it.
    void* m_pObject;
    // Read inside the accessor call, so it shows the flags the object carried at that moment,
    // after any merge done by the registration.
    uint32_t m_nFlagBitsOnArrival;
};

std::vector<AcceptedObject> g_Accepted;

// Shaped like an object whose first word is its method table, so the host-side code can call its
// operation by position.
struct RawAccessor {
    // Points at g_RawAccessorTable. HostAccessor sets it.
    void** m_pTable;
};

RawAccessor g_RawAccessor{nullptr};

// Sits in slot 0 of the table as the accessor's accept operation. The first check makes sure the
// call passed the accessor object as pThis. It returns false to refuse, and the tests then confirm
// that a refusal changes nothing.
bool TAVREL_THISCALL RefuseAndRecord(void* pThis, void* pObject) {
    EXPECT_EQ(pThis, &g_RawAccessor) << "the accessor was not called as a member";
    g_Accepted.push_back({pObject, CConsoleObjectByPosition(pObject).FlagBits()});
    return false;
}

// Holds one entry, the accept operation reached through slot 0.
void* g_RawAccessorTable[] = {reinterpret_cast<void*>(&RefuseAndRecord)};

// Sets the table pointer on every call, then hands out the raw struct as the interface pointer
// that registration expects.
IConCommandBaseAccessor* HostAccessor() {
    g_RawAccessor.m_pTable = g_RawAccessorTable;
    return reinterpret_cast<IConCommandBaseAccessor*>(&g_RawAccessor);
}

// Drops the recorded flags and keeps only the identities and their order, for comparison with
// expected lists.
Objects AcceptedObjects() {
    Objects objects;
    for (const AcceptedObject& accepted : g_Accepted) {
        objects.push_back(accepted.m_pObject);
    }
    return objects;
}

// Both fixture objects are built fresh for each test. The base SetUp runs before g_Accepted is
// cleared.
class Registration : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        g_Accepted.clear();
    }

    ConCommandBase m_A;
    ConCommandBase m_B;
};

// Construction alone lists nothing; only SetUpObject adds to g_pPendingObjects.
TEST_F(Registration, ConstructionClearsTheObjectAndListsNothing) {
    EXPECT_EQ(m_A.m_pNextPending, nullptr);
    EXPECT_FALSE(m_A.m_bAcceptedByService);
    EXPECT_EQ(m_A.m_pszObjectName, nullptr);
    EXPECT_EQ(m_A.m_pszHelpText, nullptr);
    EXPECT_EQ(m_A.m_nFlagBits, 0u);
    EXPECT_EQ(g_pPendingObjects, nullptr);
}

// SetUpObject pushes at the head, so B (set up last) leads the list. Registration walks from the
// head and hands the service B, then A. A null accessor argument installs the default accessor.
TEST_F(Registration, ServiceReceivesObjectsInReverseOfSetUpThroughTheDefaultAccessor) {
    m_A.SetUpObject("a", "help a", 0);
    m_B.SetUpObject("b", "help b", 0);
    EXPECT_EQ(g_pPendingObjects, &m_B);
    EXPECT_EQ(m_B.m_pNextPending, &m_A);
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty()) << "nothing is submitted while collecting";

    RegisterConsoleObjects(0, nullptr);

    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_B, &m_A}));
    EXPECT_EQ(g_pRegistrationAccessor, &g_DefaultRegistrationAccessor);
    EXPECT_TRUE(g_bConsoleObjectsRegistered);
    EXPECT_EQ(g_pPendingObjects, nullptr);
    // Registration empties only the list head. Each object's m_pNextPending keeps its old link.
    EXPECT_EQ(m_B.m_pNextPending, &m_A) << "links inside the objects stay as they were";
}

// The registration flags 0x20 are ORed into each object before the accessor sees it. B arrives
// with 0x20, and A arrives with its own 0x4 plus 0x20, which is 0x24.
TEST_F(Registration, FlagsAreMergedBeforeTheAccessorSeesEachObjectAndARefusalChangesNothing) {
    m_A.SetUpObject("a", "", 0x4);
    m_B.SetUpObject("b", "", 0);

    RegisterConsoleObjects(0x20, HostAccessor());

    ASSERT_EQ(AcceptedObjects(), (Objects{&m_B, &m_A}));
    EXPECT_EQ(g_Accepted[0].m_nFlagBitsOnArrival, 0x20u);
    EXPECT_EQ(g_Accepted[1].m_nFlagBitsOnArrival, 0x24u);
    EXPECT_TRUE(CConsoleObjectByPosition(&m_A).HasAnyFlag(0x20));
    EXPECT_TRUE(CConsoleObjectByPosition(&m_B).HasAnyFlag(0x20));
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty()) << "the host's accessor took the place";
    EXPECT_TRUE(g_bConsoleObjectsRegistered);

    // The host's accessor stays in force: a later set-up goes to it, with its own flags only.
    ConCommandBase later;
    // The registration's 0x20 is not applied to later set-ups, so this object arrives with 0x4
    // alone.
    later.SetUpObject("later", "", 0x4);
    ASSERT_EQ(AcceptedObjects(), (Objects{&m_B, &m_A, &later}));
    EXPECT_EQ(g_Accepted[2].m_nFlagBitsOnArrival, 0x4u);
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty());
}

TEST_F(Registration, UnlistedObjectIsNeverSubmitted) {
    m_A.SetUpObject("a", "", 0);
    // This link is stale on purpose, to show that set-up clears it before deciding whether to list
    // the object.
    m_B.m_pNextPending = &m_A; // whatever it held before, set-up clears it
    // Unlisted objects are never pushed, so the head stays A.
    m_B.SetUpObject("hidden", "", CONSOLE_FLAG_UNLISTED);
    EXPECT_EQ(m_B.m_pNextPending, nullptr);
    EXPECT_EQ(g_pPendingObjects, &m_A);

    RegisterConsoleObjects(0, nullptr);

    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});
}

// Setting A up again takes it out of its old place and puts it at the head without a duplicate.
// The list becomes A then B, and B's link to A is cleared because B is now last.
TEST_F(Registration, ObjectSetUpAgainIsListedOnceAtTheHeadAndSubmittedOnce) {
    m_A.SetUpObject("a", "", 0);
    m_B.SetUpObject("b", "", 0);
    m_A.SetUpObject("a again", "", 0);
    EXPECT_EQ(g_pPendingObjects, &m_A);
    EXPECT_EQ(m_A.m_pNextPending, &m_B);
    EXPECT_EQ(m_B.m_pNextPending, nullptr);

    RegisterConsoleObjects(0, nullptr);

    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B}));
}

// Setting B up again as unlisted takes it out of the list, and A's entry stays intact.
TEST_F(Registration, ListedObjectSetUpAgainAsUnlistedLeavesTheListWhole) {
    m_A.SetUpObject("a", "", 0);
    m_B.SetUpObject("b", "", 0);
    m_B.SetUpObject("b hidden", "", CONSOLE_FLAG_UNLISTED);
    EXPECT_EQ(g_pPendingObjects, &m_A);

    RegisterConsoleObjects(0, nullptr);

    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});
}

// Once an accessor is in force, set-up submits at once, even for an unlisted object, which still
// is not listed.
TEST_F(Registration, UnlistedObjectSetUpWhileAnAccessorIsInForceIsSubmittedAtOnce) {
    RegisterConsoleObjects(0, nullptr);
    m_A.SetUpObject("hidden", "", CONSOLE_FLAG_UNLISTED);
    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});
    EXPECT_EQ(g_pPendingObjects, nullptr);
}

// Without a service, registration stops before storing the accessor, the identifier or the flag,
// and before merging flags. The objects stay pending, and the identifier keeps -1.
TEST_F(Registration, WithoutAServiceNothingIsStoredAndTheObjectsWait) {
    ConnectService(false);
    m_A.SetUpObject("a", "", 0);

    RegisterConsoleObjects(0x20, HostAccessor());

    EXPECT_FALSE(g_bConsoleObjectsRegistered);
    EXPECT_EQ(g_nModuleIdentifier, -1);
    EXPECT_EQ(g_pPendingObjects, &m_A);
    EXPECT_TRUE(g_Accepted.empty());
    EXPECT_FALSE(m_A.HasAnyFlag(0x20));

    // No accessor was put in force: with the service back, a set-up still only waits.
    ConnectService(true);
    // No accessor is in force yet, so this set-up only pushes B onto the pending list.
    m_B.SetUpObject("b", "", 0);
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty());
    EXPECT_TRUE(g_Accepted.empty());

    // This walk covers B then A and obtains one identifier. The 0x20 from the failed attempt is
    // never applied.
    RegisterConsoleObjects(0, nullptr);
    EXPECT_EQ(ServiceCalls().m_IssuedIdentifiers.size(), 1u);
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_B, &m_A}));
    EXPECT_FALSE(m_A.HasAnyFlag(0x20));
}

// While registered, a second registration returns at once. It issues no new identifier, keeps the
// old accessor and merges no flags.
TEST_F(Registration, SecondRegistrationWhileRegisteredIsIgnored) {
    m_A.SetUpObject("a", "", 0);
    RegisterConsoleObjects(0, nullptr);
    m_B.SetUpObject("b", "", 0); // submitted at once, and pending again

    RegisterConsoleObjects(0x20, HostAccessor());

    EXPECT_EQ(ServiceCalls().m_IssuedIdentifiers.size(), 1u);
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B}));
    EXPECT_TRUE(g_Accepted.empty());
    EXPECT_FALSE(m_B.HasAnyFlag(0x20));

    // The first registration's accessor is still the one in force.
    m_A.SetUpObject("a again", "", 0);
    // The default accessor from the first registration is still in force and submits A again.
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B, &m_A}));
    EXPECT_TRUE(g_Accepted.empty());
}

// OwningModuleIdentifier answers with the module's g_nModuleIdentifier rather than anything stored
// in the object. That is why m_B, never set up, gives the same value.
TEST_F(Registration, ModuleIdentifierIsTheServicesOnlyWhileRegistered) {
    m_A.SetUpObject("a", "", 0);
    CConsoleObjectByPosition object(&m_A);
    EXPECT_EQ(object.OwningModuleIdentifier(), -1);

    RegisterConsoleObjects(0, nullptr);
    ASSERT_EQ(ServiceCalls().m_IssuedIdentifiers.size(), 1u);
    const int32_t nIdentifier = ServiceCalls().m_IssuedIdentifiers[0];
    EXPECT_NE(nIdentifier, -1);
    EXPECT_EQ(object.OwningModuleIdentifier(), nIdentifier);
    EXPECT_EQ(CConsoleObjectByPosition(&m_B).OwningModuleIdentifier(), nIdentifier)
        << "every object of the module answers the same, set up or not";

    // Unregistering passes the identifier back to the service, resets it to -1 and clears the
    // registered flag, but leaves the accessor in place.
    UnregisterConsoleObjects();
    EXPECT_EQ(ServiceCalls().m_Unregistrations, std::vector<int32_t>{nIdentifier});
    EXPECT_EQ(object.OwningModuleIdentifier(), -1);
    EXPECT_FALSE(g_bConsoleObjectsRegistered);
    EXPECT_TRUE(RegisteredConsoleObjects().empty()) << "the service forgot the module's objects";
    EXPECT_EQ(g_pRegistrationAccessor, &g_DefaultRegistrationAccessor) << "stays in force";
}

// Unregistering needs both a registration and a service. With the service gone, the identifier and
// the flag survive.
TEST_F(Registration, UnregisterWithoutARegistrationOrAServiceDoesNothing) {
    UnregisterConsoleObjects();
    EXPECT_TRUE(ServiceCalls().m_Unregistrations.empty());

    RegisterConsoleObjects(0, nullptr);
    const int32_t nIdentifier = g_nModuleIdentifier;
    ConnectService(false);
    UnregisterConsoleObjects();
    EXPECT_TRUE(ServiceCalls().m_Unregistrations.empty());
    EXPECT_TRUE(g_bConsoleObjectsRegistered);
    EXPECT_EQ(g_nModuleIdentifier, nIdentifier);
}

// After the unregister, the kept accessor submits B and B is also listed. The next registration
// then gets a fresh identifier and walks only B, because the first registration emptied the list
// head.
TEST_F(Registration, RegisteringAgainTakesANewIdentifierAndSubmitsOnlyWhatWasSetUpSince) {
    m_A.SetUpObject("a", "", 0);
    RegisterConsoleObjects(0, nullptr);
    UnregisterConsoleObjects();
    // Unregistered: the accessor is still in force, so set-up submits at once and lists too.
    m_B.SetUpObject("b", "", 0);
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B}));
    EXPECT_EQ(g_pPendingObjects, &m_B);

    RegisterConsoleObjects(0, nullptr);

    ASSERT_EQ(ServiceCalls().m_IssuedIdentifiers.size(), 2u);
    EXPECT_NE(ServiceCalls().m_IssuedIdentifiers[1], ServiceCalls().m_IssuedIdentifiers[0]);
    EXPECT_EQ(g_nModuleIdentifier, ServiceCalls().m_IssuedIdentifiers[1]);
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B, &m_B}));
}

// Registration flags reach only the objects walked during that registration. B, set up afterwards,
// keeps its own 0x4.
TEST_F(Registration, SetUpWhileRegisteredSubmitsAtOnceWithItsOwnFlagsOnly) {
    m_A.SetUpObject("a", "", 0);
    RegisterConsoleObjects(0x20, nullptr);

    m_B.SetUpObject("b", "", 0x4);

    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_B}));
    EXPECT_EQ(m_B.m_nFlagBits, 0x4u);
    // Submitting at once does not skip listing, so B still heads the list.
    EXPECT_EQ(g_pPendingObjects, &m_B);
}

// After unload the accessor is still in force but the service is gone.
TEST_F(Registration, SetUpWithoutAServiceSubmitsNothingAndTheNextRegistrationDoes) {
    // The registration leaves the default accessor in force. The unregister keeps it, and then the
    // service disappears.
    RegisterConsoleObjects(0, nullptr);
    UnregisterConsoleObjects();
    ConnectService(false);

    m_A.SetUpObject("a", "", 0);
    // The default accessor finds no service and submits nothing. A stays pending, so the next
    // registration picks it up.
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty());
    EXPECT_EQ(g_pPendingObjects, &m_A);

    ConnectService(true);
    RegisterConsoleObjects(0, nullptr);
    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});
}

// CAccessorByPosition calls the default accessor through its table slot. It returns true when a
// service took the object and false when there is none.
TEST_F(Registration, DefaultAccessorByPositionHandsTheObjectToTheServiceWhileThereIsOne) {
    CAccessorByPosition accessor(&g_DefaultRegistrationAccessor);
    EXPECT_TRUE(accessor.AcceptConsoleObject(&m_A));
    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});

    ConnectService(false);
    EXPECT_FALSE(accessor.AcceptConsoleObject(&m_B));
    EXPECT_EQ(ServiceCalls().m_Registrations, Objects{&m_A});
}

TEST_F(Registration, BaseOperationsByPosition) {
    CConsoleObjectByPosition object(&m_A);
    // A null help text is read back below as an empty string, not as null.
    object.SetUpObject("base", nullptr, 0x4);

    EXPECT_TRUE(object.ActsAsCommand());
    EXPECT_STREQ(object.ObjectName(), "base");
    ASSERT_NE(object.ObjectHelp(), nullptr);
    EXPECT_STREQ(object.ObjectHelp(), "");
    // HasAnyFlag is true when any bit of the mask is set: 0x6 shares 0x4 with the stored bits, but
    // 0x2 does not.
    EXPECT_TRUE(object.HasAnyFlag(0x6));
    EXPECT_FALSE(object.HasAnyFlag(0x2));
    // MergeFlags ORs into the stored bits: 0x4 | 0x2 = 0x6.
    object.MergeFlags(0x2);
    EXPECT_TRUE(object.HasAnyFlag(0x2));
    EXPECT_EQ(m_A.m_nFlagBits, 0x6u);
    EXPECT_EQ(g_pPendingObjects, &m_A);

    // Only the service marks an object accepted; every set-up clears the mark.
    EXPECT_FALSE(object.WasAcceptedByService());
    object.SetAcceptedByService(true);
    EXPECT_TRUE(object.WasAcceptedByService());
    object.SetUpObject("base", "help", 0);
    EXPECT_FALSE(object.WasAcceptedByService());
    EXPECT_STREQ(object.ObjectHelp(), "help");

    // No accessor is in force before the first registration, so this call reaches nobody.
    object.SubmitToAccessor(); // none in force yet
    EXPECT_TRUE(ServiceCalls().m_Registrations.empty());
    RegisterConsoleObjects(0, nullptr);
    EXPECT_TRUE(object.WasAcceptedByService()) << "the service marks what it keeps";
    // The default accessor is now in force, so submitting again reaches the service a second time
    // for the same object.
    object.SubmitToAccessor();
    EXPECT_EQ(ServiceCalls().m_Registrations, (Objects{&m_A, &m_A}));
}

// The nothrow new goes to the host allocator through TIER0_ALLOCATE, for exactly
// sizeof(ConCommandBase).
TEST_F(Registration, HeapObjectComesFromTheHostAllocatorAndItsDeletingEntryGivesItBack) {
    auto* pObject = new (std::nothrow) ConCommandBase();
    ASSERT_NE(pObject, nullptr);
    std::vector<RecordedCall> allocations = CallsAt(TIER0_ALLOCATE);
    ASSERT_EQ(allocations.size(), 1u);
    EXPECT_EQ(allocations[0].m_pResult, pObject);
    EXPECT_EQ(allocations[0].m_nSize, sizeof(ConCommandBase));
    pObject->SetUpObject("doomed", "", 0);

    // Destroy(true) takes the deleting entry, which returns the block through TIER0_RELEASE.
    CConsoleObjectByPosition(pObject).Destroy(true);

    std::vector<RecordedCall> releases = CallsAt(TIER0_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].m_pBlock, static_cast<void*>(pObject));
    // Destruction neither unlinks nor unregisters.
    EXPECT_EQ(g_pPendingObjects, static_cast<void*>(pObject));
    EXPECT_TRUE(ServiceCalls().m_Unregistrations.empty());
}

// When the allocation fails, the nothrow new yields null and the constructor never runs.
TEST_F(Registration, FailedHeapAllocationYieldsNullWithoutConstructing) {
    Tier0_FailNextAllocations(1);
    EXPECT_EQ(new (std::nothrow) ConCommandBase(), nullptr);
}

} // namespace
