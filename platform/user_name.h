// The name of the user running the program, from the environment.
#pragma once
#include <string>

namespace zt {

// USERNAME, else USER; empty when neither is set or both are empty.
std::string environmentUserName();

}  // namespace zt
