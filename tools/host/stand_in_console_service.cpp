// The console-variable service as a raw table of entries at the host's positions, built without
// any C++ declaration of the interface.
#include "tools/host/stand_in_console_service.h"

#include "platform/module/linkage.h"
#include "tools/host/console_by_position.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Entry = void*;

// The table pointer is the object's only and first member, the layout that a member call through a
// table of entries expects.
struct RawConsoleService {
    Entry* m_pTable;
};

struct ServiceState {
    // Starts at 1 and only grows, so the first three AllocateModuleIdentifier calls return 1, 2
    // and 3.
    int32_t m_nNextIdentifier = 1;
    // Holds each registered object at most once, in order of first registration.
    // FindConsoleVariable and cvarlist search it in this order.
    std::vector<void*> m_Objects;
    // Logs every call, duplicates included. ResetStandInConsoleService empties it.
    ConsoleServiceCalls m_Calls;
    // While this is null, changes are only logged and reported to no one.
    ConsoleChangeListener m_pfnListener = nullptr;
    void* m_pListenerContext = nullptr;
};

ServiceState& State() {
    // As a function-local static it is built on first use, whatever order other statics start up
    // in.
    static ServiceState s_State;
    return s_State;
}

RawConsoleService* ServiceObject();

// Anything but our object here means the module passed it some other way than the host's
// member-call convention, and the arguments cannot be trusted either.
void CheckObject(void* pThis, int nPosition) {
    if (pThis != ServiceObject()) {
        std::fprintf(stderr,
                     "tavrel-host: the module called console-variable service operation %d on "
                     "an object that is not the host's\n",
                     nPosition);
        std::abort();
    }
}

int32_t TAVREL_THISCALL AllocateModuleIdentifier(void* pThis) {
    CheckObject(pThis, CONSOLE_SERVICE_ALLOCATE_MODULE_IDENTIFIER);
    const int32_t nIdentifier = State().m_nNextIdentifier++;
    State().m_Calls.m_IssuedIdentifiers.push_back(nIdentifier);
    return nIdentifier;
}

void TAVREL_THISCALL RegisterConsoleObject(void* pThis, void* pObject) {
    CheckObject(pThis, CONSOLE_SERVICE_REGISTER_CONSOLE_OBJECT);
    ServiceState& state = State();
    // Every registration is logged, even one of an object already known, while the list below
    // takes each object only once.
    state.m_Calls.m_Registrations.push_back(pObject);
    if (std::find(state.m_Objects.begin(), state.m_Objects.end(), pObject) ==
        state.m_Objects.end()) {
        state.m_Objects.push_back(pObject);
    }
    CConsoleObjectByPosition(pObject).SetAcceptedByService(true);
}

void TAVREL_THISCALL UnregisterModuleObjects(void* pThis, int32_t nModuleIdentifier) {
    CheckObject(pThis, CONSOLE_SERVICE_UNREGISTER_MODULE_OBJECTS);
    ServiceState& state = State();
    state.m_Calls.m_Unregistrations.push_back(nModuleIdentifier);
    // stable_partition moves the objects of other modules to the front, keeping their order, and
    // returns where this module's objects begin. With A owned by 1, B by 2 and C by 1,
    // unregistering 1 leaves B, A, C, and forgotten points at A.
    auto forgotten = std::stable_partition(
        state.m_Objects.begin(), state.m_Objects.end(), [nModuleIdentifier](void* pObject) {
            return CConsoleObjectByPosition(pObject).OwningModuleIdentifier() != nModuleIdentifier;
        });
    // The forgotten objects are told they are no longer accepted while they are still in the list,
    // before erase drops them.
    for (auto it = forgotten; it != state.m_Objects.end(); ++it) {
        CConsoleObjectByPosition(*it).SetAcceptedByService(false);
    }
    state.m_Objects.erase(forgotten, state.m_Objects.end());
}

void TAVREL_THISCALL NotifyGlobalChangeCallbacks(void* pThis, void* pVariable,
                                                 const char* pszPreviousText,
                                                 float flPreviousValue) {
    CheckObject(pThis, CONSOLE_SERVICE_NOTIFY_GLOBAL_CHANGE_CALLBACKS);
    ServiceState& state = State();
    state.m_Calls.m_Notifications.push_back(pVariable);
    if (state.m_pfnListener != nullptr) {
        state.m_pfnListener(pVariable, pszPreviousText, flPreviousValue, state.m_pListenerContext);
    }
}

// One trap per position, so the message names the position the module got wrong.
template <int nPosition> void TAVREL_THISCALL UnservedOperation(void* /*pThis*/) {
    std::fprintf(stderr,
                 "tavrel-host: the module called console-variable service operation %d, which "
                 "the host does not serve\n",
                 nPosition);
    std::abort();
}

template <int... nPositions>
void FillWithTraps(Entry* pTable, std::integer_sequence<int, nPositions...>) {
    ((pTable[nPositions] = reinterpret_cast<Entry>(&UnservedOperation<nPositions>)), ...);
}

Entry* BuildServiceTable() {
    static Entry s_Table[CONSOLE_SERVICE_POSITIONS];
    // Every position first gets its own trap, and only then are the four served positions
    // overwritten. Any other position aborts with its own number instead of calling through an
    // empty entry.
    FillWithTraps(s_Table, std::make_integer_sequence<int, CONSOLE_SERVICE_POSITIONS>());
    s_Table[CONSOLE_SERVICE_ALLOCATE_MODULE_IDENTIFIER] =
        reinterpret_cast<Entry>(&AllocateModuleIdentifier);
    s_Table[CONSOLE_SERVICE_REGISTER_CONSOLE_OBJECT] =
        reinterpret_cast<Entry>(&RegisterConsoleObject);
    s_Table[CONSOLE_SERVICE_UNREGISTER_MODULE_OBJECTS] =
        reinterpret_cast<Entry>(&UnregisterModuleObjects);
    s_Table[CONSOLE_SERVICE_NOTIFY_GLOBAL_CHANGE_CALLBACKS] =
        reinterpret_cast<Entry>(&NotifyGlobalChangeCallbacks);
    return s_Table;
}

RawConsoleService* ServiceObject() {
    // Built once, on the first call. CheckObject compares against this address, so every served
    // operation requires exactly this object.
    static RawConsoleService s_Service{BuildServiceTable()};
    return &s_Service;
}

bool SameName(const char* pszLeft, const char* pszRight) {
    // Compares without regard to case, converting through unsigned char so that bytes above 127
    // are valid for tolower. The loop stops at the end of the shorter name.
    for (; *pszLeft != '\0' && *pszRight != '\0'; ++pszLeft, ++pszRight) {
        if (std::tolower(static_cast<unsigned char>(*pszLeft)) !=
            std::tolower(static_cast<unsigned char>(*pszRight))) {
            return false;
        }
    }
    // The names are equal only if both ended together: "ABC" matches "abc", but "ab" does not
    // match "abc", since one side holds the terminator and the other does not.
    return *pszLeft == *pszRight;
}

} // namespace

void* StandInConsoleService() {
    return ServiceObject();
}

void SetConsoleChangeListener(ConsoleChangeListener pfnListener, void* pContext) {
    State().m_pfnListener = pfnListener;
    State().m_pListenerContext = pContext;
}

const std::vector<void*>& RegisteredConsoleObjects() {
    return State().m_Objects;
}

void* FindConsoleVariable(const char* pszName) {
    for (void* pObject : State().m_Objects) {
        CConsoleObjectByPosition object(pObject);
        // Commands are skipped, so a command with a variable's name does not hide that variable.
        // The first variable in registration order wins.
        if (!object.ActsAsCommand() && SameName(object.ObjectName(), pszName)) {
            return pObject;
        }
    }
    return nullptr;
}

const ConsoleServiceCalls& ConsoleServiceCallsSoFar() {
    return State().m_Calls;
}

void ResetStandInConsoleService() {
    // The listener is left in place; callers clear it with SetConsoleChangeListener.
    State().m_Objects.clear();
    State().m_Calls = ConsoleServiceCalls{};
}
