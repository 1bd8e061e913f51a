// The built tool names the project's version: as text in its executable on
// every system, and in its version resource on Windows, where Explorer's
// Properties read it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace
{

// Opens the executable as plain data, without running it, and checks its contents against the M2Q_
// macros. One test searches the raw bytes for name and version. On Windows, a fixture loads the
// whole version resource into one buffer before each test, and two tests then look up texts and
// packed numbers in it. What those lookups return points into the buffer, so it must stay
// unchanged while a result is in use.
TEST(ToolVersion, TextInExecutable)
{
    std::string strExe;
    ASSERT_TRUE(ReadFileBytes(ToolPath(), &strExe)) << ToolPath();
    // With its terminating zero, so that 1.0.0 does not pass for 1.0.0.1.
    const std::string strText = std::string(M2Q_PROJECT_NAME " " M2Q_PROJECT_VERSION) + '\0';
    EXPECT_NE(std::string::npos, strExe.find(strText)) << strText;
}

#ifdef _WIN32

class VersionResource : public testing::Test
{
  protected:
    // An ASSERT that fails here also keeps the test body from running, so the queries below always
    // have a filled buffer.
    void SetUp() override
    {
        DWORD dwHandle = 0;
        DWORD cbInfo = GetFileVersionInfoSizeA(ToolPath().c_str(), &dwHandle);
        ASSERT_NE(0u, cbInfo) << "no version resource in " << ToolPath();
        m_abInfo.resize(cbInfo);
        ASSERT_TRUE(GetFileVersionInfoA(ToolPath().c_str(), 0, cbInfo, &m_abInfo[0]));
    }

    // A text of the first language the resource lists, as Explorer reads it.
    std::string QueryText(const char* szField)
    {
        struct Translation
        {
            WORD wLanguage;
            WORD wCodePage;
        }* pTranslation = nullptr;
        UINT cbValue = 0;
        // The value is an array of language and code page pairs. The size check makes sure that at
        // least one whole pair is there before it is read.
        if (!VerQueryValueA(&m_abInfo[0], "\\VarFileInfo\\Translation", (void**)&pTranslation,
                            &cbValue) ||
            cbValue < sizeof(*pTranslation))
        {
            return "(no translation)";
        }
        char szPath[128];
        // The table's name is both numbers as four hexadecimal digits each: language 0x0409 with
        // code page 1200 gives "040904b0".
        snprintf(szPath, sizeof(szPath), "\\StringFileInfo\\%04x%04x\\%s", pTranslation->wLanguage,
                 pTranslation->wCodePage, szField);
        char* szValue = nullptr;
        if (!VerQueryValueA(&m_abInfo[0], szPath, (void**)&szValue, &cbValue) || cbValue == 0)
        {
            // A missing field comes back as a text naming it, so the comparison in the test fails
            // and shows which one it was.
            return std::string("(no ") + szField + ")";
        }
        return szValue;
    }

    std::string m_abInfo;
};

TEST_F(VersionResource, TextsNameProductAndVersion)
{
    EXPECT_EQ(M2Q_PROJECT_NAME, QueryText("ProductName"));
    EXPECT_EQ(M2Q_PROJECT_VERSION, QueryText("ProductVersion"));
    EXPECT_EQ(M2Q_PROJECT_VERSION, QueryText("FileVersion"));
    EXPECT_EQ(M2Q_PROJECT_DESCRIPTION, QueryText("FileDescription"));
    EXPECT_EQ(M2Q_PROJECT_NAME ".exe", QueryText("OriginalFilename"));
}

TEST_F(VersionResource, NumbersMatchVersion)
{
    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT cbFixed = 0;
    ASSERT_TRUE(VerQueryValueA(&m_abInfo[0], "\\", (void**)&pFixed, &cbFixed));
    ASSERT_GE(cbFixed, sizeof(*pFixed));
    EXPECT_EQ(VS_FFI_SIGNATURE, pFixed->dwSignature);

    // Parts the version does not give stay zero, as in the resource: "1.2.3" fills three and
    // leaves the fourth 0.
    unsigned auPart[4] = {0, 0, 0, 0};
    ASSERT_GE(
        sscanf(M2Q_PROJECT_VERSION, "%u.%u.%u.%u", &auPart[0], &auPart[1], &auPart[2], &auPart[3]),
        1);
    // Each half packs two 16-bit parts, the first in the high word: 1.2.3 gives 1 * 65536 + 2 =
    // 65538 here and 3 * 65536 + 0 = 196608 below.
    EXPECT_EQ((DWORD)(auPart[0] << 16 | auPart[1]), pFixed->dwFileVersionMS);
    EXPECT_EQ((DWORD)(auPart[2] << 16 | auPart[3]), pFixed->dwFileVersionLS);
    EXPECT_EQ(pFixed->dwFileVersionMS, pFixed->dwProductVersionMS);
    EXPECT_EQ(pFixed->dwFileVersionLS, pFixed->dwProductVersionLS);
    EXPECT_EQ((DWORD)VFT_APP, pFixed->dwFileType);
}

#endif

} // namespace
