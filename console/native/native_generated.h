// What the routines written by tools/recomp include.
#pragma once
#include "console/cpu/cpu.h"
#include "console/machine/platform.h"
#include "console/native/native.h"

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wunused-label"
#pragma GCC diagnostic ignored "-Wunused-variable"
#endif
