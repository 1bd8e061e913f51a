#include "OSMisc.h"
#include "platform/Platform.h"

bool IsStandardInputTerminal(void)
{
    return PlatformIsStandardInputTerminal();
}

FILE* OpenStandardInputCopy(void)
{
    return PlatformOpenStandardInputCopy();
}

void UseUtf8ConsoleOutput(void)
{
    PlatformUseUtf8ConsoleOutput();
}

void RestoreConsoleOutput(void)
{
    PlatformRestoreConsoleOutput();
}
