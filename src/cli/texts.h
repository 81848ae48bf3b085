// Texts of the command line: the built-in English status texts and placeholder filling.
#pragma once

#include <string>

namespace tessaro {

// Builds the built-in English texts (no language file is read).
void LoadBuiltInTexts();
// The text of a group and key.
std::string CliText(const std::string& group, const std::string& key);
// `text` with "%s1%" and "%s2%" replaced by non-empty values.
std::string FillPlaceholders(const std::string& text, const std::string& s1,
                             const std::string& s2 = {});

}  // namespace tessaro
