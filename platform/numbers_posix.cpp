// strtod with a C locale object, so a decimal comma locale never changes a number.
#include "platform/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace zt {

double readDoubleCLocale(std::string_view text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string copy(text);
    if (cLocale == locale_t(0)) return atof(copy.c_str());
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

}  // namespace zt
