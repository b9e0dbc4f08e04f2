// The built module's console variables as a server reaches them: registered with the stand-in
// host's console-variable service at load, then every operation of their tables called by raw
// position, their fields read at their offsets, and their texts given back at unmap, in reverse
// of their construction.
#include "tests/integration/loaded_module.h"
#include "tier0/tier0_control.h"
#include "tools/host/console_by_position.h"
#include "tools/host/plugin_by_position.h"
#include "tools/host/stand_in_console_service.h"
#include "tools/host/stand_in_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A flag bit the cases merge into the version variable; once it is set, an assignment from text
// changes the number but leaves the text alone and fires no listener.
constexpr uint32_t NUMERIC_ONLY = 0x1000;

// One call of the change listener; the new text is read from the variable inside the callback, so
// it records what the variable holds after the change.
struct Change {
    void* m_pVariable;
    std::string m_strPreviousText;
    float m_flPreviousValue;
    std::string m_strNewText;
};

// Global because the listener is a plain function with a null context; SetUp clears it so each
// case counts from zero.
std::vector<Change> g_Changes;

// Copies both texts into std::string, so the record stays readable after the variable's buffer is
// replaced or released.
void RecordChange(void* pVariable, const char* pszPreviousText, float flPreviousValue, void*) {
    g_Changes.push_back(
        {pVariable, pszPreviousText, flPreviousValue, CConsoleObjectByPosition(pVariable).Text()});
}

// Blocks given back to the allocator, in the order released, while RecordRelease is installed as
// observer.
std::vector<void*> g_Released;

// Called for every allocator call; only releases are kept, so g_Released lists releases alone and
// their order.
void RecordRelease(const Tier0AllocatorCall& call, void*) {
    if (call.m_nPosition == TIER0_RELEASE) {
        g_Released.push_back(call.m_pBlock);
    }
}

// Each case opens the module and loads the plug-in afresh, so both console variables are
// constructed and registered anew and no case sees another's changes.
class LoadedConsole : public testing::Test {
protected:
    void SetUp() override {
        g_Changes.clear();
        g_Released.clear();
        // Reset and the listener come before the load, so the service's log and g_Changes hold
        // only what this case's load and calls produce.
        ResetStandInConsoleService();
        SetConsoleChangeListener(&RecordChange, nullptr);
        std::string strError;
        // A failed ASSERT returns from SetUp; the case body is skipped but TearDown still runs,
        // which is why Unload checks m_bPluginLoaded.
        ASSERT_TRUE(m_Module.Open(&strError)) << strError;
        m_Plugin = CPluginByPosition(m_Module.Plugin());
        ASSERT_TRUE(m_Plugin.LoadPlugin(&StandInEngineFactory, &StandInGameServerFactory))
            << "is another process holding the pipe's name?";
        // Set only once the load succeeded, so TearDown never unloads a plug-in that did not load.
        m_bPluginLoaded = true;
        ASSERT_EQ(RegisteredConsoleObjects().size(), 2u);
        // Registration order: the empty-named variable first, the version variable second, as the
        // first case checks.
        m_pEmpty = RegisteredConsoleObjects()[0];
        m_pVersion = RegisteredConsoleObjects()[1];
    }

    // The plug-in is unloaded before the module is closed, then listener and service are cleared
    // for the next case.
    void TearDown() override {
        Unload();
        UnloadModule();
        SetConsoleChangeListener(nullptr, nullptr);
        ResetStandInConsoleService();
    }

    // Cases call this early to watch unregistration or releases; the flag then makes TearDown's
    // call do nothing.
    void Unload() {
        if (m_bPluginLoaded) {
            m_Plugin.UnloadPlugin();
            m_bPluginLoaded = false;
        }
    }

    void UnloadModule() { m_Module.Close(); }

    CLoadedModule m_Module;
    CPluginByPosition m_Plugin{nullptr};
    bool m_bPluginLoaded = false;
    void* m_pEmpty = nullptr;
    void* m_pVersion = nullptr;
};

TEST_F(LoadedConsole, LoadRegistersTheEmptyVariableThenTheVersionVariableUnderOneIdentifier) {
    // A reference to the service's live log, so after Unload the same reference also shows the
    // unregistrations.
    const ConsoleServiceCalls& calls = ConsoleServiceCallsSoFar();
    ASSERT_EQ(calls.m_IssuedIdentifiers.size(), 1u);
    const int32_t nIdentifier = calls.m_IssuedIdentifiers[0];
    EXPECT_EQ(calls.m_Registrations, (std::vector<void*>{m_pEmpty, m_pVersion}));
    for (void* pObject : {m_pEmpty, m_pVersion}) {
        CConsoleObjectByPosition object(pObject);
        EXPECT_FALSE(object.ActsAsCommand());
        EXPECT_TRUE(object.WasAcceptedByService()) << "the mark the service wrote at its offset";
        EXPECT_EQ(object.OwningModuleIdentifier(), nIdentifier);
    }
    EXPECT_STREQ(CConsoleObjectByPosition(m_pEmpty).ObjectName(), "");
    EXPECT_STREQ(CConsoleObjectByPosition(m_pVersion).ObjectName(), "tavrel_version");

    // Unloading the plug-in unregisters by the shared identifier, one call for both variables.
    Unload();

    EXPECT_EQ(calls.m_Unregistrations, std::vector<int32_t>{nIdentifier});
    EXPECT_TRUE(RegisteredConsoleObjects().empty());
    // An unregistered variable reads -1 as its owning identifier.
    EXPECT_EQ(CConsoleObjectByPosition(m_pVersion).OwningModuleIdentifier(), -1);
}

// The primary table of the version variable, operation by operation; g_Changes grows by one for
// each assignment that fires the change listener, so its size also tells which operations
// notified.
TEST_F(LoadedConsole, EveryPrimaryOperationAtItsPosition) {
    CConsoleObjectByPosition version(m_pVersion);

    // The first change reports the default text "0.1" and value 0.1f as the previous state.
    version.AssignFromText("2.5");
    EXPECT_STREQ(version.Text(), "2.5");
    EXPECT_EQ(version.Number(), 2.5f);
    // 2.5 reads back as the integer 2.
    EXPECT_EQ(version.Integer(), 2);
    ASSERT_EQ(g_Changes.size(), 1u);
    EXPECT_EQ(g_Changes[0].m_pVariable, m_pVersion);
    EXPECT_EQ(g_Changes[0].m_strPreviousText, "0.1");
    EXPECT_EQ(g_Changes[0].m_flPreviousValue, 0.1f);
    EXPECT_EQ(g_Changes[0].m_strNewText, "2.5");

    version.AssignFromFloat(3.5f);
    // A float is written with six decimals, 3.5f as "3.500000", while an integer is written
    // plainly, 7 as "7".
    EXPECT_STREQ(version.Text(), "3.500000");
    version.AssignFromInteger(7);
    EXPECT_STREQ(version.Text(), "7");
    EXPECT_EQ(version.Number(), 7.0f);

    float flValue = 20.0f;
    // No bounds are set yet, so nothing is limited: false, and the value stays 20.
    EXPECT_FALSE(version.LimitToRange(&flValue));
    EXPECT_EQ(flValue, 20.0f);

    version.ReplaceText("abc", 1.25f);
    EXPECT_STREQ(version.Text(), "abc");
    // Four changes so far (text, float, integer, replace); LimitToRange fired none. The
    // replacement reports the previous text "7" with the value 1.25f that was passed in.
    ASSERT_EQ(g_Changes.size(), 4u);
    EXPECT_EQ(g_Changes[3].m_strPreviousText, "7");
    EXPECT_EQ(g_Changes[3].m_flPreviousValue, 1.25f);

    // Set up again with bounds: submitted at once, since the accessor is in force.
    version.SetUpVariable("tavrel_version", "5", 0, "Tavrel Plugin Version", true, 0.0f, true,
                          10.0f, nullptr);
    EXPECT_STREQ(version.Text(), "5");
    EXPECT_EQ(version.Number(), 5.0f);
    // Two registrations came from load; setting the variable up again while the accessor is in
    // force adds the third.
    EXPECT_EQ(ConsoleServiceCallsSoFar().m_Registrations.size(), 3u);
    flValue = 20.0f;
    // With bounds 0 to 10, 20 is lowered to 10 and -1 raised to 0, each returning true.
    EXPECT_TRUE(version.LimitToRange(&flValue));
    EXPECT_EQ(flValue, 10.0f);
    flValue = -1.0f;
    EXPECT_TRUE(version.LimitToRange(&flValue));
    EXPECT_EQ(flValue, 0.0f);
    version.AssignFromText("15");
    // "15" is limited to 10 and the text rewritten in float form, hence "10.000000".
    EXPECT_STREQ(version.Text(), "10.000000");

    version.MergeFlags(NUMERIC_ONLY);
    EXPECT_TRUE(version.HasAnyFlag(NUMERIC_ONLY));
    const size_t nChanges = g_Changes.size();
    // With the flag set, "3" changes the number to 3 while the text stays "10.000000" and no
    // listener fires.
    version.AssignFromText("3");
    EXPECT_EQ(version.Number(), 3.0f);
    EXPECT_STREQ(version.Text(), "10.000000");
    EXPECT_EQ(g_Changes.size(), nChanges);

    // A null help text reads back as ""; setting the object up again registers it once more (4),
    // and SubmitToAccessor registers the same object a fifth time.
    version.SetUpObject("tavrel_renamed", nullptr, 0);
    EXPECT_STREQ(version.ObjectName(), "tavrel_renamed");
    EXPECT_STREQ(version.ObjectHelp(), "");
    EXPECT_EQ(ConsoleServiceCallsSoFar().m_Registrations.size(), 4u);
    version.SubmitToAccessor();
    EXPECT_EQ(ConsoleServiceCallsSoFar().m_Registrations.size(), 5u);
    EXPECT_EQ(ConsoleServiceCallsSoFar().m_Registrations.back(), m_pVersion);
}

TEST_F(LoadedConsole, FacetOfEachVariableAtItsPositions) {
    // The second table of the same variable, reached through its Facet pointer.
    CConVarFacetByPosition version(CConsoleObjectByPosition(m_pVersion).Facet());
    EXPECT_STREQ(version.ObjectName(), "tavrel_version");
    EXPECT_FALSE(version.HasAnyFlag(NUMERIC_ONLY));
    version.SetFromInteger(4);
    EXPECT_STREQ(CConsoleObjectByPosition(m_pVersion).Text(), "4");
    version.SetFromFloat(0.5f);
    EXPECT_STREQ(CConsoleObjectByPosition(m_pVersion).Text(), "0.500000");
    version.SetFromText("x");
    EXPECT_STREQ(CConsoleObjectByPosition(m_pVersion).Text(), "x");
    // Each facet setter notified once, three changes in all, with the same text formats as the
    // primary table.
    EXPECT_EQ(g_Changes.size(), 3u);

    CConsoleObjectByPosition emptyObject(m_pEmpty);
    CConVarFacetByPosition empty(emptyObject.Facet());
    EXPECT_STREQ(empty.ObjectName(), "");
    // No bit of the empty variable's flags is set, not even with every bit asked.
    EXPECT_FALSE(empty.HasAnyFlag(0xFFFFFFFFu));
    empty.SetFromInteger(5);
    empty.SetFromFloat(5.0f);
    empty.SetFromText("5");
    // All three setters of the empty variable's facet are accepted but change nothing: the text
    // stays "0" and no listener fires.
    EXPECT_STREQ(emptyObject.Text(), "0");
    EXPECT_EQ(g_Changes.size(), 3u);
    // The primary table still assigns it.
    emptyObject.AssignFromText("5");
    EXPECT_STREQ(emptyObject.Text(), "5");
    ASSERT_EQ(g_Changes.size(), 4u);
    EXPECT_EQ(g_Changes[3].m_pVariable, m_pEmpty);
}

// A host shows and saves a variable's text, so the text must name the number the variable holds,
// also where "%f" would not fit the module's buffer.
TEST_F(LoadedConsole, HugeValueSetThroughEitherTableReadsBackFromItsText) {
    CConsoleObjectByPosition version(m_pVersion);
    CConVarFacetByPosition facet(version.Facet());
    // Under "%f" each of these values takes dozens of characters, the case the text must still
    // name exactly.
    for (float flValue : {1e35f, -3e38f, FLT_MAX, -1e23f}) {
        SCOPED_TRACE(flValue);
        facet.SetFromFloat(flValue);
        // Parsing the text back must give the same float exactly, not a rounded or truncated one.
        EXPECT_EQ(std::strtof(version.Text(), nullptr), flValue) << version.Text();
        // The value is reset first, so the text checked next is written by the primary table and
        // not left from the facet.
        version.AssignFromInteger(0);
        version.AssignFromFloat(flValue);
        EXPECT_EQ(std::strtof(version.Text(), nullptr), flValue) << version.Text();
        EXPECT_EQ(version.Number(), flValue);
    }
}

TEST_F(LoadedConsole, UnmappingGivesTheEmptyTextBackBeforeTheVersionText) {
    // Only the addresses are kept; after unmap they are compared with released blocks, never read.
    const void* pEmptyText = CConsoleObjectByPosition(m_pEmpty).Text();
    const void* pVersionText = CConsoleObjectByPosition(m_pVersion).Text();
    // Unloading the plug-in first leaves the module's own destruction at unmap as the only source
    // of releases under observation.
    Unload();

    // The observer is installed just around the unmap, so g_Released holds only what the module
    // gives back then.
    Tier0_SetAllocatorObserver(&RecordRelease, nullptr);
    UnloadModule();
    Tier0_SetAllocatorObserver(nullptr, nullptr);

    auto emptyAt = std::find(g_Released.begin(), g_Released.end(), pEmptyText);
    auto versionAt = std::find(g_Released.begin(), g_Released.end(), pVersionText);
    ASSERT_NE(emptyAt, g_Released.end());
    ASSERT_NE(versionAt, g_Released.end());
    // The empty variable's text must be released before the version variable's.
    EXPECT_LT(emptyAt, versionAt);
    // The empty text is released exactly once at unmap.
    EXPECT_EQ(std::count(g_Released.begin(), g_Released.end(), pEmptyText), 1);
}

// A server that destroys a variable in place before the module goes: its text is given back then,
// and the module's own destruction at unmap finds nothing left to give back.
TEST_F(LoadedConsole, InPlaceDestructorEntryReleasesTheTextOnce) {
    CConsoleObjectByPosition empty(m_pEmpty);
    const void* pEmptyText = empty.Text();
    Unload();
    // Baseline of live allocator blocks after unload, before the destructor entry is called.
    const int32_t nLiveBlocks = Tier0_GetLiveBlockCount();

    Tier0_SetAllocatorObserver(&RecordRelease, nullptr);
    // The destructor entry called in place with false; the variable's storage stays mapped, so its
    // text can still be read afterwards.
    empty.Destroy(false);
    EXPECT_EQ(g_Released, std::vector<void*>{const_cast<void*>(pEmptyText)});
    // Exactly that one block is released, so the live count drops by one and the text pointer
    // reads null.
    EXPECT_EQ(Tier0_GetLiveBlockCount(), nLiveBlocks - 1);
    EXPECT_EQ(empty.Text(), nullptr);
    UnloadModule();
    Tier0_SetAllocatorObserver(nullptr, nullptr);

    // The later unmap released the empty text no more times, so the count stays one.
    EXPECT_EQ(std::count(g_Released.begin(), g_Released.end(), pEmptyText), 1);
}

// Last, after the cases that change the variables: each case loads the module afresh.
TEST_F(LoadedConsole, VersionVariableReadsAsAServerReadsIt) {
    CConsoleObjectByPosition version(m_pVersion);
    EXPECT_STREQ(version.ObjectName(), "tavrel_version");
    EXPECT_STREQ(version.ObjectHelp(), "Tavrel Plugin Version");
    EXPECT_EQ(version.Identity(), m_pVersion);
    EXPECT_STREQ(version.DefaultText(), "0.1");
    EXPECT_STREQ(version.Text(), "0.1");
    // "0.1" plus its terminating NUL fills 4 bytes.
    EXPECT_EQ(version.TextCapacity(), 4);
    EXPECT_EQ(version.Number(), 0.1f);
    // 0.1 reads back as the integer 0.
    EXPECT_EQ(version.Integer(), 0);
    EXPECT_EQ(version.FlagBits(), 0u);
    EXPECT_FALSE(version.HasAnyFlag(0xFFFFFFFFu));

    CConsoleObjectByPosition empty(m_pEmpty);
    // The empty variable's default text is "0", read as 0 in both number forms.
    EXPECT_STREQ(empty.Text(), "0");
    EXPECT_EQ(empty.Number(), 0.0f);
    EXPECT_EQ(empty.Integer(), 0);
    EXPECT_STREQ(empty.ObjectHelp(), "");
}

} // namespace
