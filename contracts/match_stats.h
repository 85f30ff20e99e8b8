// Counts of the last match of two pictures by the in-between matcher.
#pragma once
#include "render/match_stats.h"
