// Console objects' tables and fields as the host sees them.
#include "tools/host/console_by_position.h"

#include "platform/module/linkage.h"

#include <cstring>

namespace {

// The object's first word points at its table of entries.
template <typename Result, typename... Arguments>
Result CallEntry(void* pObject, int nPosition, Arguments... arguments) {
    using Entry = Result(TAVREL_THISCALL*)(void*, Arguments...);
    // The object's first word is read as an array of entries, and nPosition indexes it. The entry
    // is called through a pointer typed from Result and from Arguments as deduced at the call
    // site, so each wrapper must pass exactly the types the entry expects. Passing 0 where an
    // unsigned int is wanted would deduce int.
    Entry* pTable = *static_cast<Entry**>(pObject);
    return pTable[nPosition](pObject, arguments...);
}

} // namespace

// Result cannot be deduced, so every wrapper names it explicitly; the rest is forwarded to
// CallEntry with the wrapped object.
template <typename Result, typename... Arguments>
Result CConsoleObjectByPosition::Call(int nPosition, Arguments... arguments) const {
    return CallEntry<Result>(m_pObject, nPosition, arguments...);
}

// memcpy instead of a cast read avoids assumptions about the field's alignment and type. For
// example, on a 64-bit build Read<uint32_t>(CONSOLE_FIELD_FLAG_BITS) copies bytes 40 to 43, and on
// a 32-bit build it copies bytes 20 to 23.
template <typename Field> Field CConsoleObjectByPosition::Read(size_t nOffset) const {
    Field value;
    std::memcpy(&value, static_cast<const char*>(m_pObject) + nOffset, sizeof(value));
    return value;
}

// if constexpr instantiates only the branch matching HOST_DESTRUCTOR_ENTRIES. With one entry,
// position 0 receives a flags word and its returned pointer is discarded. With two, position 1 is
// chosen only when bRelease is set. After a release the wrapper's pointer must not be used again.
void CConsoleObjectByPosition::Destroy(bool bRelease) const {
    if constexpr (HOST_DESTRUCTOR_ENTRIES == 1) {
        // One deleting entry that takes the flags and returns the object.
        Call<void*>(0, bRelease ? static_cast<unsigned int>(HOST_DESTROY_RELEASE) : 0u);
    } else {
        // In place first, then the entry that also frees.
        Call<void>(bRelease ? 1 : 0);
    }
}

bool CConsoleObjectByPosition::ActsAsCommand() const {
    return Call<bool>(CONSOLE_ACTS_AS_COMMAND);
}
bool CConsoleObjectByPosition::HasAnyFlag(uint32_t nMask) const {
    return Call<bool>(CONSOLE_HAS_ANY_FLAG, nMask);
}
void CConsoleObjectByPosition::MergeFlags(uint32_t nMask) const {
    Call<void>(CONSOLE_MERGE_FLAGS, nMask);
}
const char* CConsoleObjectByPosition::ObjectName() const {
    return Call<const char*>(CONSOLE_OBJECT_NAME);
}
const char* CConsoleObjectByPosition::ObjectHelp() const {
    return Call<const char*>(CONSOLE_OBJECT_HELP);
}
bool CConsoleObjectByPosition::WasAcceptedByService() const {
    return Call<bool>(CONSOLE_WAS_ACCEPTED_BY_SERVICE);
}
int32_t CConsoleObjectByPosition::OwningModuleIdentifier() const {
    return Call<int32_t>(CONSOLE_OWNING_MODULE_IDENTIFIER);
}
void CConsoleObjectByPosition::SetUpObject(const char* pszName, const char* pszHelpText,
                                           uint32_t nFlags) const {
    Call<void>(CONSOLE_SET_UP_OBJECT, pszName, pszHelpText, nFlags);
}
void CConsoleObjectByPosition::SubmitToAccessor() const {
    Call<void>(CONSOLE_SUBMIT_TO_ACCESSOR);
}
void CConsoleObjectByPosition::AssignFromText(const char* pszValue) const {
    Call<void>(CONVAR_ASSIGN_FROM_TEXT, pszValue);
}
void CConsoleObjectByPosition::AssignFromFloat(float flValue) const {
    // The entry pointer is typed with float, so flValue goes over as a float and is not promoted
    // to double as in a variadic call.
    Call<void>(CONVAR_ASSIGN_FROM_FLOAT, flValue);
}
void CConsoleObjectByPosition::AssignFromInteger(int32_t nValue) const {
    Call<void>(CONVAR_ASSIGN_FROM_INTEGER, nValue);
}
// The pointer is forwarded as is, so the entry can read and write the caller's float in place.
bool CConsoleObjectByPosition::LimitToRange(float* pflValue) const {
    return Call<bool>(CONVAR_LIMIT_TO_RANGE, pflValue);
}
void CConsoleObjectByPosition::ReplaceText(const char* pszValue, float flPreviousValue) const {
    Call<void>(CONVAR_REPLACE_TEXT, pszValue, flPreviousValue);
}
void CConsoleObjectByPosition::SetUpVariable(const char* pszName, const char* pszDefaultText,
                                             uint32_t nFlags, const char* pszHelpText,
                                             bool bHasLowerBound, float flLowerBound,
                                             bool bHasUpperBound, float flUpperBound,
                                             HostVariableChangedCallback pfnOnChanged) const {
    // Nine arguments follow the object, in exactly this order; each bool and float keeps its own
    // type in the call.
    Call<void>(CONVAR_SET_UP_VARIABLE, pszName, pszDefaultText, nFlags, pszHelpText, bHasLowerBound,
               flLowerBound, bHasUpperBound, flUpperBound, pfnOnChanged);
}

void CConsoleObjectByPosition::SetAcceptedByService(bool bAccepted) const {
    // A single byte is written directly, not through an entry, and it is always exactly 1 or 0.
    static_cast<char*>(m_pObject)[CONSOLE_FIELD_ACCEPTED_BY_SERVICE] = bAccepted ? 1 : 0;
}
uint32_t CConsoleObjectByPosition::FlagBits() const {
    return Read<uint32_t>(CONSOLE_FIELD_FLAG_BITS);
}
void* CConsoleObjectByPosition::Facet() const {
    // Returns an address inside the object, not a stored value: the facet is embedded at
    // CONVAR_FACET, e.g. 48 bytes in on 64-bit. Its first word is the facet's own table pointer,
    // which CConVarFacetByPosition relies on.
    return static_cast<char*>(m_pObject) + CONVAR_FACET;
}
void* CConsoleObjectByPosition::Identity() const {
    // Unlike Facet, this reads a pointer stored in the object.
    return Read<void*>(CONVAR_FIELD_IDENTITY);
}
const char* CConsoleObjectByPosition::DefaultText() const {
    return Read<const char*>(CONVAR_FIELD_DEFAULT_TEXT);
}
const char* CConsoleObjectByPosition::Text() const {
    return Read<const char*>(CONVAR_FIELD_TEXT);
}
int32_t CConsoleObjectByPosition::TextCapacity() const {
    return Read<int32_t>(CONVAR_FIELD_TEXT_CAPACITY);
}
float CConsoleObjectByPosition::Number() const {
    return Read<float>(CONVAR_FIELD_NUMBER);
}
int32_t CConsoleObjectByPosition::Integer() const {
    return Read<int32_t>(CONVAR_FIELD_INTEGER);
}

void CConVarFacetByPosition::SetFromInteger(int32_t nValue) const {
    // Facet calls pass the facet pointer to CallEntry, so positions index the facet's own table
    // and the facet itself is the first argument.
    CallEntry<void>(m_pFacet, FACET_SET_FROM_INTEGER, nValue);
}
void CConVarFacetByPosition::SetFromFloat(float flValue) const {
    CallEntry<void>(m_pFacet, FACET_SET_FROM_FLOAT, flValue);
}
void CConVarFacetByPosition::SetFromText(const char* pszValue) const {
    CallEntry<void>(m_pFacet, FACET_SET_FROM_TEXT, pszValue);
}
const char* CConVarFacetByPosition::ObjectName() const {
    return CallEntry<const char*>(m_pFacet, FACET_OBJECT_NAME);
}
bool CConVarFacetByPosition::HasAnyFlag(uint32_t nMask) const {
    return CallEntry<bool>(m_pFacet, FACET_HAS_ANY_FLAG, nMask);
}

bool CAccessorByPosition::AcceptConsoleObject(void* pObject) const {
    // The console object travels as a plain pointer argument after the accessor.
    return CallEntry<bool>(m_pAccessor, ACCESSOR_ACCEPT_CONSOLE_OBJECT, pObject);
}
