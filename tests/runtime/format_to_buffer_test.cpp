// Bounded formatting: what fits, what is cut, and the runtime library's checks.
#include "runtime/format_to_buffer.h"

#include "tier0/tier0_control.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

namespace {

constexpr int32_t BUFFER_LENGTH = 32;
constexpr char GUARD = '#';

// A 32-byte buffer inside a larger one, so a write before or past it shows.
class FormatToBufferTest : public testing::Test {
protected:
    // The buffer is filled too, so a byte the formatter leaves alone stays GUARD.
    void SetUp() override { std::memset(m_Storage, GUARD, sizeof(m_Storage)); }

    // Reports the offset of the first stray write from the buffer's start; the offset is negative
    // for a write before it.
    testing::AssertionResult NothingWrittenOutsideTheBuffer() const {
        for (size_t i = 0; i < sizeof(m_Storage); ++i) {
            const bool bInside = i >= GUARD_BYTES && i < GUARD_BYTES + BUFFER_LENGTH;
            if (!bInside && m_Storage[i] != GUARD) {
                return testing::AssertionFailure()
                       << "byte " << static_cast<long>(i) - static_cast<long>(GUARD_BYTES)
                       << " from the buffer's start was written";
            }
        }
        return testing::AssertionSuccess();
    }

    static constexpr size_t GUARD_BYTES = 16;
    char m_Storage[GUARD_BYTES + BUFFER_LENGTH + GUARD_BYTES];
    // The buffer starts just past the front guard.
    char* const m_pBuffer = m_Storage + GUARD_BYTES;
};

struct FitCase {
    const char* m_pszLabel;
    size_t m_nTextLength;
    int32_t m_nResult;
};

class TextOfLength : public FormatToBufferTest, public testing::WithParamInterface<FitCase> {};

TEST_P(TextOfLength, IsKeptWholeOrCutWithATerminator) {
    std::string strText;
    for (size_t i = 0; i < GetParam().m_nTextLength; ++i) {
        strText += static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%s", strText.c_str()),
              GetParam().m_nResult);
    // Text shorter than the buffer is kept whole; longer text keeps 31 bytes and the terminator,
    // so 40 bytes of text keep 31.
    const size_t nKept = strText.size() < BUFFER_LENGTH ? strText.size() : BUFFER_LENGTH - 1;
    EXPECT_EQ(std::string(m_pBuffer), strText.substr(0, nKept));
    EXPECT_TRUE(NothingWrittenOutsideTheBuffer());
}

// Names the case, not its bytes, in test listings.
void PrintTo(const FitCase& testCase, std::ostream* pStream) {
    *pStream << testCase.m_pszLabel;
}

// Text that fits returns its length; text that is cut returns the buffer length, 32, not its own
// length.
INSTANTIATE_TEST_SUITE_P(Lengths, TextOfLength,
                         testing::Values(FitCase{"Empty", 0, 0}, FitCase{"Fits31", 31, 31},
                                         FitCase{"Exactly32", 32, 32}, FitCase{"Of40", 40, 32}),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             return info.param.m_pszLabel;
                         });

TEST_F(FormatToBufferTest, FormatsNumbersAsPrintfDoes) {
    EXPECT_EQ(FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%d", 42), 2);
    EXPECT_STREQ(m_pBuffer, "42");
    EXPECT_EQ(FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%f", 1.5), 8);
    EXPECT_STREQ(m_pBuffer, "1.500000");
    EXPECT_EQ(FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%d", INT32_MIN), 11);
    EXPECT_STREQ(m_pBuffer, "-2147483648");
    // A float far too wide for the buffer is cut to its first 31 characters.
    EXPECT_EQ(FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%f", 1e38), BUFFER_LENGTH);
    EXPECT_EQ(std::strlen(m_pBuffer), 31u);
    EXPECT_EQ(std::string(m_pBuffer).substr(0, 5), "99999");
    EXPECT_TRUE(NothingWrittenOutsideTheBuffer());
}

TEST_F(FormatToBufferTest, OneByteBufferHoldsOnlyTheTerminator) {
    // Even a one-byte buffer writes the terminator, and the result of 1 shows the output was cut.
    EXPECT_EQ(FormatToBuffer(m_pBuffer, 1, "%d", 7), 1);
    EXPECT_EQ(m_pBuffer[0], '\0');
    EXPECT_EQ(m_pBuffer[1], GUARD);
    // An empty text fits in one byte and returns 0.
    EXPECT_EQ(FormatToBuffer(m_pBuffer, 1, "%s", ""), 0);
    EXPECT_TRUE(NothingWrittenOutsideTheBuffer());
}

TEST_F(FormatToBufferTest, NoRoomAtAllWritesNothing) {
    // A zero or negative length or a null buffer returns 0 and leaves the guard in place.
    EXPECT_EQ(FormatToBuffer(m_pBuffer, 0, "%d", 7), 0);
    EXPECT_EQ(FormatToBuffer(m_pBuffer, -5, "%d", 7), 0);
    EXPECT_EQ(FormatToBuffer(nullptr, BUFFER_LENGTH, "%d", 7), 0);
    EXPECT_EQ(m_pBuffer[0], GUARD);
    EXPECT_TRUE(NothingWrittenOutsideTheBuffer());
}

TEST_F(FormatToBufferTest, RuntimeLibraryChecksBufferAndFormatAtEveryCall) {
    // The counts start from zero, so only the two calls below are counted.
    Tier0_ResetCounts();
    FormatToBuffer(m_pBuffer, BUFFER_LENGTH, "%d", 1);
    FormatToBuffer(m_pBuffer, 0, "%d", 1);
    // The call with no room is checked too: two calls give two checks of each kind.
    EXPECT_EQ(Tier0_GetWriteCheckCount(), 2u);
    EXPECT_EQ(Tier0_GetStringCheckCount(), 2u);
}

} // namespace
