/*
 * Checks the text file helpers against tables of paths and small prepared files. The path tests
 * run one googletest case per table row, on a buffer of their own, and compare the whole result.
 * The reader tests share a fixture that writes given bytes to a scratch file, opens it as a text
 * stream and calls ReadDataLine on it, either until the first null or one call at a time. The
 * stream stays in the fixture, which closes it after the test body.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CaseNames.h"
#include "TestSupport.h"
#include "TextFileHelpers.h"

namespace
{

const char SUFFIX[] = "_queltdataloader.csv";

struct DeriveCase
{
    const char* szIn;
    const char* szOut;
    const char* szName;
};

std::string CaseName(const DeriveCase& c)
{
    return NameFromText(c.szIn);
}

// googletest finds this overload by argument type and uses it in failure messages, in place of a
// dump of the struct's bytes.
void PrintTo(const DeriveCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class DeriveOutputPathAndNameTest : public testing::TestWithParam<DeriveCase>
{
};

TEST_P(DeriveOutputPathAndNameTest, GivesOutputPathAndBareName)
{
    const DeriveCase& c = GetParam();
    char szOut[256];
    char szName[256];
    // Filled with a non-zero byte so that a result left unwritten or without its terminator cannot
    // match by luck.
    memset(szOut, 'X', sizeof(szOut));
    memset(szName, 'X', sizeof(szName));
    DeriveOutputPathAndName(c.szIn, SUFFIX, szOut, szName);
    EXPECT_STREQ(c.szOut, szOut);
    EXPECT_STREQ(c.szName, szName);
}

// The extension goes before the directory, and its dot is looked for in the whole path:
// "D:\logs.old\extract" becomes "D:\logs", hence the name "logs". A dot at index 0 is kept, so
// "./logs/extract" stays whole, while "../extract" is cut at index 1 to ".". A colon does not
// separate a directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeriveOutputPathAndNameTest,
    testing::Values(DeriveCase{"extract.csv", "extract_queltdataloader.csv", "extract"},
                    DeriveCase{"logs/run.1.csv", "logs/run.1_queltdataloader.csv", "run.1"},
                    DeriveCase{"D:\\logs.old\\extract", "D:\\logs_queltdataloader.csv", "logs"},
                    DeriveCase{"./logs/extract", "./logs/extract_queltdataloader.csv", "extract"},
                    DeriveCase{"../extract", "._queltdataloader.csv", "."},
                    DeriveCase{".hidden", ".hidden_queltdataloader.csv", ".hidden"},
                    DeriveCase{"D:x.csv", "D:x_queltdataloader.csv", "D:x"},
                    DeriveCase{"", "_queltdataloader.csv", ""}),
    CaseNameGenerator());

struct CutCase
{
    const char* szPath;
    const char* szNoExtension;
    const char* szNoDirectory;
};

std::string CaseName(const CutCase& c)
{
    return NameFromText(c.szPath);
}

void PrintTo(const CutCase& c, std::ostream* pOut)
{
    *pOut << CaseName(c);
}

class CutFileTest : public testing::TestWithParam<CutCase>
{
};

TEST_P(CutFileTest, CutsExtension)
{
    // Each path in the table has to fit here with its terminator.
    char szPath[64];
    strcpy(szPath, GetParam().szPath);
    // Taken before the cut, as the loop below needs the old end: "a.b.c" has n = 5 and is cut to
    // 3, so bytes 3 and 4 are checked.
    size_t n = strlen(szPath);
    CutFileExtension(szPath);
    EXPECT_STREQ(GetParam().szNoExtension, szPath);
    // The cut clears every byte of the extension, not just its first one.
    for (size_t i = strlen(szPath); i < n; i++)
    {
        EXPECT_EQ('\0', szPath[i]) << "at " << i;
    }
}

TEST_P(CutFileTest, CutsDirectory)
{
    char szPath[64];
    strcpy(szPath, GetParam().szPath);
    CutFileDirectory(szPath);
    EXPECT_STREQ(GetParam().szNoDirectory, szPath);
}

// A separator in last place does not count as one: "a/b/" gives "b/" and "dir/" stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Paths, CutFileTest,
    testing::Values(CutCase{"file.", "file", "file."}, CutCase{"a.b.c", "a.b", "a.b.c"},
                    CutCase{"dir.d/file", "dir", "file"},
                    CutCase{".profile", ".profile", ".profile"}, CutCase{"a/b/c", "a/b/c", "c"},
                    CutCase{"a\\b/c", "a\\b/c", "c"}, CutCase{"/x", "/x", "x"},
                    CutCase{"a/b/", "a/b/", "b/"}, CutCase{"dir/", "dir/", "dir/"},
                    CutCase{"/", "/", "/"}, CutCase{"", "", ""}),
    CaseNameGenerator());

// An input stream over given bytes, read in text mode as the converter reads.
class ReadDataLineTest : public testing::Test
{
  protected:
    // The caller must not close the returned stream, since m_pFile still refers to it and TearDown
    // closes it.
    FILE* Open(const std::string& strBytes)
    {
        std::string strPath = m_dir.File("in.txt");
        EXPECT_TRUE(WriteFileBytes(strPath, strBytes));
        m_pFile = fopen(strPath.c_str(), "r");
        EXPECT_NE(nullptr, m_pFile);
        return m_pFile;
    }

    // Every data line up to the first null result.
    std::vector<std::string> ReadAll(const std::string& strBytes, int cbLine)
    {
        // cbLine is passed on as the buffer size, so it may not exceed the 64 bytes of szLine.
        FILE* pFile = Open(strBytes);
        std::vector<std::string> astrLines;
        char szLine[64];
        while (ReadDataLine(pFile, szLine, cbLine) != nullptr)
        {
            astrLines.push_back(szLine);
        }
        return astrLines;
    }

    // Runs before the members are destroyed, so the stream is closed before m_dir goes. The
    // pointer is null when no file was opened.
    void TearDown() override
    {
        if (m_pFile != nullptr)
        {
            fclose(m_pFile);
        }
    }

    ScratchDir m_dir;
    FILE* m_pFile = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(ReadDataLineTest, PassesOverCommentsAndKeepsDataLikeThem)
{
    // A marker counts only in the first column and "//" needs both slashes; an empty line is data.
    EXPECT_EQ((Lines{" #blank first\n", "/single\n", "\n", "data\n"}),
              ReadAll("%percent\n#hash\n//slashes\n #blank first\n/single\n\ndata\n", 64));
}

TEST_F(ReadDataLineTest, StopsAtEndOfDataAndLeavesTheRestUnread)
{
    FILE* pFile = Open("# head\n$ end\nafter\n");
    char szLine[64];
    EXPECT_EQ(nullptr, ReadDataLine(pFile, szLine, sizeof(szLine)));
    // Nothing is remembered: a further call reads on after the '$' line.
    EXPECT_EQ(szLine, ReadDataLine(pFile, szLine, sizeof(szLine)));
    EXPECT_STREQ("after\n", szLine);
}

TEST_F(ReadDataLineTest, YieldsNothingForOnlyCommentsOrEmptyFile)
{
    EXPECT_EQ(Lines{}, ReadAll("% a\n# b\n// c", 64));
    EXPECT_EQ(Lines{}, ReadAll("", 64));
}

TEST_F(ReadDataLineTest, ReturnsLastLineWithoutLineEnd)
{
    EXPECT_EQ((Lines{"one\n", "two"}), ReadAll("one\ntwo", 64));
}

// Markers are judged at the start of each piece, so the buffer size decides what is data: in 64
// bytes, "abcd%efghij" would be one data line.
TEST_F(ReadDataLineTest, GivesLongLineInPiecesJudgedOneByOne)
{
    // With 5 bytes a piece holds 4 characters: "abcd", "%efg" is skipped,
    // "hij\n", then "$kl" ends the data before "last".
    EXPECT_EQ((Lines{"abcd", "hij\n", "mnop"}), ReadAll("abcd%efghij\nmnop$kl\nlast\n", 5));
}

TEST_F(ReadDataLineTest, TooSmallBufferReadsNothing)
{
    FILE* pFile = Open("first\n");
    char szLine[64];
    // A size of 1 has room for the terminator alone, so it could never make progress.
    for (int cbLine : {0, 1, -1})
    {
        EXPECT_EQ(nullptr, ReadDataLine(pFile, szLine, cbLine)) << cbLine;
    }
    // The position shows that the refused calls consumed nothing; the next call still gets the
    // first line.
    EXPECT_EQ(0L, ftell(pFile));
    EXPECT_EQ(szLine, ReadDataLine(pFile, szLine, sizeof(szLine)));
    EXPECT_STREQ("first\n", szLine);
}

} // namespace
