#include "cli/profile.h"

namespace tessaro {

bool LoadProfile(const std::string&, ConverterSettings&) { return false; }

}  // namespace tessaro
