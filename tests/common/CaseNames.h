// Names for the rows of parameterised tests, made from what each row holds:
// readable, the same in every build, and valid as GoogleTest names. A test
// file gives each row type a CaseName overload; the row's printer prints the
// same name, so that listed tests carry no byte dumps either.
#ifndef TESTS_COMMON_CASENAMES_H
#define TESTS_COMMON_CASENAMES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Longer names are cut: their start tells the row well enough.
const size_t CCH_CASE_NAME_MAX = 64;

// Letters and digits stay; every other character becomes a short word.
inline std::string NameFromText(const std::string& strText)
{
    std::string strName;
    for (unsigned char c : strText)
    {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        {
            strName += static_cast<char>(c);
            continue;
        }
        switch (c)
        {
        case ';':
            strName += "_";
            break;
        case '.':
            strName += "dot";
            break;
        case '-':
            strName += "neg";
            break;
        case '+':
            strName += "pos";
            break;
        case ',':
            strName += "comma";
            break;
        case ' ':
            strName += "sp";
            break;
        case '\t':
            strName += "tab";
            break;
        case '\n':
            strName += "lf";
            break;
        case '\r':
            strName += "cr";
            break;
        case '/':
            strName += "slash";
            break;
        case '\\':
            strName += "bslash";
            break;
        case ':':
            strName += "colon";
            break;
        case '(':
            strName += "lp";
            break;
        case ')':
            strName += "rp";
            break;
        default:
        {
            char szHex[8];
            snprintf(szHex, sizeof(szHex), "x%02X", c);
            strName += szHex;
            break;
        }
        }
    }
    if (strName.size() > CCH_CASE_NAME_MAX)
    {
        strName.resize(CCH_CASE_NAME_MAX);
    }
    return strName.empty() ? "empty" : strName;
}

// The shortest text that reads back as dValue.
inline std::string NameFromNumber(double dValue)
{
    char szText[64];
    for (int cDigits = 1; cDigits <= 17; cDigits++)
    {
        snprintf(szText, sizeof(szText), "%.*g", cDigits, dValue);
        if (strtod(szText, nullptr) == dValue)
        {
            break;
        }
    }
    return NameFromText(szText);
}

// For INSTANTIATE_TEST_SUITE_P: each row named by its CaseName overload.
struct CaseNameGenerator
{
    template <typename T> std::string operator()(const testing::TestParamInfo<T>& info) const
    {
        return CaseName(info.param);
    }
};

#endif // TESTS_COMMON_CASENAMES_H
