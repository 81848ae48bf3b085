/*
 * Formats the version number as dotted text and builds the title from it.
 */
#include "app/product.h"

namespace tessaro {

std::string VersionText(int version) {
    std::string text = std::to_string(version);
    if (text.size() > 1) {
        text.insert(1, ".");
    }
    if (text.size() > 3) {
        text.insert(3, ".");
    }
    // 240 becomes "2.40", then "2.4.0", then "2.4".
    if (text.size() > 3 && text.back() == '0') {
        text.resize(3);
    }
    return text;
}

std::string ProductTitle() { return "Tessaro " + VersionText(kVersionNumber); }

}  // namespace tessaro
