// The user's name from the environment.
#include "platform/user_name.h"

#include <cstdlib>

namespace zt {

std::string environmentUserName() {
    for (const char* variable : {"USERNAME", "USER"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

}  // namespace zt
