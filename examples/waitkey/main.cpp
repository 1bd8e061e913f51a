// Waits up to five seconds for a key on the console and prints its code:
// 0 for a key without a character (an arrow or function key) or when no key
// came in time.
#include <cstdio>

#include "OSMisc.h"

int main(void)
{
    printf("Waiting up to five seconds for a key.\n");
    char cKey = WaitKeyWithPromptTimeout(5000);
    printf("Key code: %d\n", static_cast<unsigned char>(cKey));
    return 0;
}
