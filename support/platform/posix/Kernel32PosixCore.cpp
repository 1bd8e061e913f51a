#include "Kernel32Posix.h"
