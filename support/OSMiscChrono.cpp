#include "OSMisc.h"
