// The one translation unit that holds miniaudio's implementation.
#define MINIAUDIO_IMPLEMENTATION
#include "app/miniaudio_setup.h"
