/*
 * Holds the built-in English texts of the command line in one map keyed by group and key, and
 * fills the %s1% and %s2% placeholders of a text by plain replacement.
 */
#include "cli/texts.h"

#include <map>
#include <utility>

namespace tessaro {
namespace {

const std::map<std::pair<std::string, std::string>, std::string> kTexts = {
    {{"General", "Preparing"}, "Preparing..."},
    {{"General", "Importing"}, "Importing..."},
    {{"General", "Converting"}, "Converting..."},
    {{"Msg", "Import complete"}, "Import complete, new files added: %s1%"},
    {{"Msg", "Conversion complete"}, "Conversion complete"},
    {{"Msg", "Files converted"}, "Files converted: %s1% of %s2%"},
    {{"Msg", "Conversion is not complete"}, "Conversion stopped"},
    {{"Msg", "Empty input files"},
     "No input file(s) found. Please, add valid file(s) and try again!"},
};

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    if (value.empty())
        return;
    // The search resumes after the inserted value, so a value that holds the token is not replaced
    // again; an empty value leaves the token, so "of %s2%" stays as it is when s2 is empty.
    for (size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

}  // namespace

void LoadBuiltInTexts() {}

std::string CliText(const std::string& group, const std::string& key) {
    auto found = kTexts.find({group, key});
    // An unknown group and key give the key itself as the text.
    return found == kTexts.end() ? key : found->second;
}

std::string FillPlaceholders(const std::string& text, const std::string& s1,
                             const std::string& s2) {
    std::string filled = text;
    ReplaceAll(filled, "%s1%", s1);
    ReplaceAll(filled, "%s2%", s2);
    return filled;
}

}  // namespace tessaro
