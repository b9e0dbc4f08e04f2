// A console variable under arbitrary set-ups and assignments (texts, floats, integers, bounds,
// the numeric-only flag, failed allocations): its text stays terminated inside its capacity, the
// capacity never shrinks between set-ups, every notification carries the text and value from
// before its change, and destruction gives every block back.
#include "console/console_object.h"
#include "console/console_variable.h"
#include "tier0/tier0_control.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Take copies at most the bytes that remain, so an exhausted input yields zero-filled values
// instead of reading past the end; every input therefore runs to completion.
struct CByteReader {
    const uint8_t* m_pData;
    size_t m_nSize;
    template <class T> T Take() {
        T value{};
        const size_t nTaken = m_nSize < sizeof(T) ? m_nSize : sizeof(T);
        std::memcpy(&value, m_pData, nTaken);
        m_pData += nTaken;
        m_nSize -= nTaken;
        return value;
    }
    // Up to 63 bytes, cut at a NUL as any C text is.
    std::string Text() {
        // The length byte modulo 64 gives 0 to 63, then it is cut to what remains; a byte of 200
        // asks for 8 bytes.
        const size_t nLength = Take<uint8_t>() % 64;
        const size_t nTaken = nLength < m_nSize ? nLength : m_nSize;
        std::string strText(reinterpret_cast<const char*>(m_pData), nTaken);
        m_pData += nTaken;
        m_nSize -= nTaken;
        // Without a NUL, find gives npos and substr keeps the whole text.
        return strText.substr(0, strText.find('\0'));
    }
};

void Check(bool bCondition) {
    if (!bCondition) {
        std::abort();
    }
}

// Bitwise equality tells 0.0 from -0.0, while any two NaNs match whatever their bits.
bool SameNumber(float flA, float flB) {
    return std::memcmp(&flA, &flB, sizeof(float)) == 0 || (std::isnan(flA) && std::isnan(flB));
}

ConVar* g_pVariable = nullptr;
std::string g_strPreviousText;
float g_flPreviousNumber = 0.0f;

// Each notification must report the variable's text and number as they stood before the assignment
// began.
void OnChanged(IConVar* pVariable, const char* pszPreviousText, float flPreviousValue) {
    Check(pVariable == static_cast<IConVar*>(g_pVariable));
    Check(pszPreviousText != nullptr && g_strPreviousText == pszPreviousText);
    Check(SameNumber(flPreviousValue, g_flPreviousNumber));
    // A later notification in the same assignment would start from here.
    g_strPreviousText = g_pVariable->m_pszText;
    g_flPreviousNumber = g_pVariable->m_flNumber;
}

// A capacity of 0 means the default text is borrowed, so there is no owned buffer to bound the
// search.
void CheckText(const ConVar& variable) {
    Check(variable.m_pszText != nullptr);
    if (variable.m_nTextCapacity > 0) {
        Check(std::memchr(variable.m_pszText, '\0',
                          static_cast<size_t>(variable.m_nTextCapacity)) != nullptr);
    }
}

// Bit 1 of the choice byte sets numeric-only, bit 2 the lower bound and bit 4 the upper. Both
// bounds are read even when unused, so the input layout does not depend on the choice.
void SetUp(ConVar& variable, CByteReader& reader, const std::string& strDefaultText) {
    const uint8_t nChoice = reader.Take<uint8_t>();
    // Unlisted, so no registration list keeps the object past this input.
    const uint32_t nFlags =
        CONSOLE_FLAG_UNLISTED | ((nChoice & 1) != 0 ? CONSOLE_FLAG_NUMERIC_ONLY : 0);
    const float flLower = reader.Take<float>();
    const float flUpper = reader.Take<float>();
    variable.SetUpVariable("fuzz_variable", strDefaultText.c_str(), nFlags, "fuzzed",
                           (nChoice & 2) != 0, flLower, (nChoice & 4) != 0, flUpper, &OnChanged);
    CheckText(variable);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    CByteReader reader{pData, nSize};
    // Counted before construction, so the final check covers every block the variable ever held.
    const int32_t nBlocksBefore = Tier0_GetLiveBlockCount();
    const std::string strDefaultText = reader.Text();
    // Placement into local storage makes destruction explicit, so the block count can be checked
    // before returning.
    alignas(ConVar) unsigned char storage[sizeof(ConVar)];
    ConVar* pVariable = new (storage)
        ConVar("fuzz_variable", strDefaultText.c_str(), CONSOLE_FLAG_UNLISTED, "fuzzed");
    g_pVariable = pVariable;
    SetUp(*pVariable, reader, strDefaultText);

    while (reader.m_nSize > 0) {
        // The reference values for OnChanged, taken before each operation.
        g_strPreviousText = pVariable->m_pszText;
        g_flPreviousNumber = pVariable->m_flNumber;
        const int32_t nCapacityBefore = pVariable->m_nTextCapacity;
        const uint8_t nOperation = reader.Take<uint8_t>();
        IConVar* pFacet = pVariable;
        // 0 to 2 use the primary table, 3 to 5 the facet, 6 fails the next 0 to 2 allocations and
        // 7 sets the variable up again.
        switch (nOperation % 8) {
        case 0:
            pVariable->AssignFromText(reader.Text().c_str());
            break;
        case 1:
            pVariable->AssignFromFloat(reader.Take<float>());
            break;
        case 2:
            pVariable->AssignFromInteger(reader.Take<int32_t>());
            break;
        case 3:
            pFacet->SetFromText(reader.Text().c_str());
            break;
        case 4:
            pFacet->SetFromFloat(reader.Take<float>());
            break;
        case 5:
            pFacet->SetFromInteger(reader.Take<int32_t>());
            break;
        case 6:
            Tier0_FailNextAllocations(reader.Take<uint8_t>() % 3);
            break;
        default:
            // A new set-up sizes its buffer to the default text and may shrink the capacity, so
            // the growth check is skipped.
            SetUp(*pVariable, reader, strDefaultText);
            continue;
        }
        CheckText(*pVariable);
        // ReplaceText allocates the larger of the needed size and the old capacity, and a failed
        // allocation keeps the old buffer.
        Check(pVariable->m_nTextCapacity >= nCapacityBefore);
    }
    // No pending allocation failure may reach the destructor.
    Tier0_FailNextAllocations(0);
    pVariable->~ConVar();
    g_pVariable = nullptr;
    Check(Tier0_GetLiveBlockCount() == nBlocksBefore);
    return 0;
}
