#include "ErrorText.h"

#include <cstring>

#include "OSCore.h"

namespace m2q
{

const char* TrimErrorText(char* szText)
{
    size_t cch = strlen(szText);
    while (cch > 0 && (szText[cch - 1] == ' ' || szText[cch - 1] == '.' ||
                       szText[cch - 1] == '\r' || szText[cch - 1] == '\n'))
    {
        szText[--cch] = '\0';
    }
    return szText;
}

const char* DescribeLastError(char szBuf[ERROR_TEXT_SIZE])
{
    if (GetLastErrorMsg(szBuf, ERROR_TEXT_SIZE) == nullptr)
    {
        szBuf[0] = '\0';
    }
    return TrimErrorText(szBuf);
}

} // namespace m2q
