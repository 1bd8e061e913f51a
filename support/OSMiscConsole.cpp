/*
 * Forwards the public console calls straight to the platform layer, which keeps the console's
 * found setting between change and restore.
 */
#include "OSMisc.h"
#include "platform/Platform.h"

using namespace ossupport::platform;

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
