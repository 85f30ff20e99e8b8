// Number reading that does not depend on the process's locale.
#pragma once
#include <string_view>

namespace zt {

// The value atof gives for `text` in the C locale (0 when it holds no number); reading
// stops at the first NUL byte as atof's does.
double readDoubleCLocale(std::string_view text);

}  // namespace zt
