// Every way of finding a byte, on every length and position up to a few
// blocks, among fillers that differ from the byte only in the high bit, are
// zero or are all ones: the word and block ways must find the first match
// and never one past the range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteSearch.h"

using namespace m2q;

namespace
{

struct SearchWay
{
    const char* szName;
    const char* (*pfnFind)(const char* p, size_t cb, char ch);
};

std::ostream& operator<<(std::ostream& os, const SearchWay& way)
{
    return os << way.szName;
}

const SearchWay SEARCH_WAYS[] = {
    {"Plainly", FindBytePlainly},
    {"ByWords", FindByteByWords},
#ifdef M2Q_HAVE_SSE2
    {"Sse2", FindByteSse2},
#endif
    {"Chosen", FindByte},
};

class ByteSearchTest : public testing::TestWithParam<SearchWay>
{
};

TEST_P(ByteSearchTest, FindsTheFirstMatchInsideTheRange)
{
    const char achFillers[] = {'a', '\x8a', '\0', '\xff'};
    for (char chFiller : achFillers)
    {
        for (size_t cb = 0; cb <= 50; ++cb)
        {
            for (size_t iMatch = 0; iMatch <= cb; ++iMatch)
            {
                // The range sits inside a larger buffer whose bytes around it
                // match too: a search that strays finds them.
                std::vector<char> ach(cb + 40, '\n');
                char* p = ach.data() + 20;
                std::fill(p, p + cb, chFiller);
                if (iMatch < cb)
                {
                    p[iMatch] = '\n';
                    for (size_t i = iMatch + 1; i < cb; i += 3)
                    {
                        p[i] = '\n';
                    }
                }
                const char* pExpected = iMatch < cb ? p + iMatch : nullptr;
                ASSERT_EQ(pExpected, GetParam().pfnFind(p, cb, '\n'))
                    << "filler " << int(chFiller) << ", " << cb << " bytes, match at " << iMatch;
            }
        }
    }
}

TEST_P(ByteSearchTest, FindsBytesWithTheHighBitSet)
{
    const std::string str = std::string(19, 'x') + "\x8a" + "\xff";
    EXPECT_EQ(str.data() + 19, GetParam().pfnFind(str.data(), str.size(), '\x8a'));
    EXPECT_EQ(str.data() + 20, GetParam().pfnFind(str.data(), str.size(), '\xff'));
    EXPECT_EQ(nullptr, GetParam().pfnFind(str.data(), str.size(), '\x0a'));
}

INSTANTIATE_TEST_SUITE_P(Ways, ByteSearchTest, testing::ValuesIn(SEARCH_WAYS),
                         [](const testing::TestParamInfo<SearchWay>& info)
                         { return std::string(info.param.szName); });

} // namespace
