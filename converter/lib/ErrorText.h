// The system's reason for a failure, as a clause that fits into a note.
#ifndef ERRORTEXT_H
#define ERRORTEXT_H

namespace m2q
{

enum
{
    ERROR_TEXT_SIZE = 256
};

// The system's reason for the last failed call, as one clause: without the
// full stop and blank that close the library's texts.
const char* DescribeLastError(char szBuf[ERROR_TEXT_SIZE]);

// The same made from a text GetLastErrorMsg gave earlier, in place.
const char* TrimErrorText(char* szText);

} // namespace m2q

#endif // ERRORTEXT_H
