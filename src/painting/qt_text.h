// The program's texts are UTF-8 constants (src/strings); Q makes the QString a control shows.
// Included by .cpp files only, so a file that still has a Q of its own never sees two.
#pragma once

#include <QString>

namespace zv {

inline QString Q(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace zv
