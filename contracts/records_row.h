// One row of the in-game menu's records page.
#pragma once
#include <string>

struct RecordsRow {
    std::string levelName;
    std::string best;  // "-" when none
    std::string runs;  // finished " / " attempts
};
