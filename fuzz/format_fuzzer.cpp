// FormatToBuffer with arbitrary lengths and values, against the C library's own formatting into
// ample room: the same text, cut to fit and always terminated inside the buffer.
#include "runtime/format_to_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies as many bytes as remain, up to sizeof(T). If fewer remain, the rest of value stays zero
// and nSize ends at 0, so the reads after it see nothing left.
template <class T> T Take(const uint8_t*& pData, size_t& nSize) {
    T value{};
    const size_t nTaken = nSize < sizeof(T) ? nSize : sizeof(T);
    std::memcpy(&value, pData, nTaken);
    pData += nTaken;
    nSize -= nTaken;
    return value;
}

void Check(bool bCondition) {
    if (!bCondition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // Lengths from a little below zero to past any text formed here.
    const int32_t nLength = static_cast<int32_t>(Take<uint16_t>(pData, nSize) % 2100) - 4;
    const uint8_t nFormat = Take<uint8_t>(pData, nSize);
    const int32_t nInteger = Take<int32_t>(pData, nSize);
    const double dblValue = Take<double>(pData, nSize);
    // Whatever follows the fixed fields becomes the text. c_str() ends it at the first embedded
    // NUL.
    const std::string strText(reinterpret_cast<const char*>(pData), nSize);
    const char* pszText = strText.c_str(); // up to its first NUL

    // A length of zero or less gives a null buffer, which FormatToBuffer must not write through.
    std::vector<char> buffer(nLength > 0 ? static_cast<size_t>(nLength) : 0);
    char* pBuffer = buffer.empty() ? nullptr : buffer.data();
    // snprintf cuts at 4095 characters, which is still beyond the largest nLength of 2095. Any cut
    // here lands past every byte the checks below compare.
    char szExpected[4096];
    int32_t nResult = 0;
    switch (nFormat % 5) {
    case 0:
        nResult = FormatToBuffer(pBuffer, nLength, "%s", pszText);
        std::snprintf(szExpected, sizeof szExpected, "%s", pszText);
        break;
    case 1:
        nResult = FormatToBuffer(pBuffer, nLength, "%d|%u|%x", nInteger,
                                 static_cast<unsigned>(nInteger), static_cast<unsigned>(nInteger));
        std::snprintf(szExpected, sizeof szExpected, "%d|%u|%x", nInteger,
                      static_cast<unsigned>(nInteger), static_cast<unsigned>(nInteger));
        break;
    case 2:
        nResult = FormatToBuffer(pBuffer, nLength, "%g %.3f", dblValue, dblValue);
        std::snprintf(szExpected, sizeof szExpected, "%g %.3f", dblValue, dblValue);
        break;
    case 3:
        // The width is in -1499 to 1499. Under printf rules a negative width left-justifies the
        // text in that many columns.
        nResult = FormatToBuffer(pBuffer, nLength, "%*s", nInteger % 1500, pszText);
        std::snprintf(szExpected, sizeof szExpected, "%*s", nInteger % 1500, pszText);
        break;
    default:
        nResult = FormatToBuffer(pBuffer, nLength, "%s=%d", pszText, nInteger);
        std::snprintf(szExpected, sizeof szExpected, "%s=%d", pszText, nInteger);
        break;
    }
    const int32_t nExpectedLength = static_cast<int32_t>(std::strlen(szExpected));
    // When the text fits with room for the terminator, the result is its length. Otherwise the
    // result is nLength, the last byte is NUL and the first nLength - 1 characters match. For
    // example, nInteger 12 in case 1 gives "12|12|c" (7 characters). With nLength 5 the result is
    // 5 and the buffer holds "12|1" and a NUL. A length of exactly 7 also falls into the cut case.
    if (nLength < 1) {
        Check(nResult == 0);
    } else if (nExpectedLength < nLength) {
        Check(nResult == nExpectedLength && std::strcmp(pBuffer, szExpected) == 0);
    } else {
        Check(nResult == nLength && pBuffer[nLength - 1] == '\0' &&
              std::strncmp(pBuffer, szExpected, static_cast<size_t>(nLength - 1)) == 0);
    }
    return 0;
}
