// The program's name and version as every front end shows them.
#pragma once

#include <string>

namespace tessaro {

// The version number of this program: 240 is version 2.4.
inline constexpr int kVersionNumber = 240;

// "2.4" for 240 and "2.4.1" for 241: a "." after the first and the second digit, and a last
// digit 0 dropped.
std::string VersionText(int version);
// "Tessaro" and the version text: the program's title in the banner and window titles, and the
// user agent of the update check.
std::string ProductTitle();

}  // namespace tessaro
