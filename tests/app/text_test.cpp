/*
 * Tests the strict UTF-8 check, the single code point decoder and the hex digit reader.
 */
#include "app/text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro {
namespace {

TEST(TextTest, StrictUtf8) {
    // Only well-formed sequences up to U+10FFFF pass; overlong forms, surrogates, larger values,
    // cut sequences, lone continuation bytes and 0xFF all fail.
    const std::pair<std::string, bool> cases[] = {
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // 2-, 3- and 4-byte forms
        {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
        {"\xC0\xAF", false},                                  // overlong "/"
        {"\xE0\x80\xAF", false},                              // overlong, three bytes
        {"\xED\xA0\x80", false},                              // a surrogate
        {"\xF4\x90\x80\x80", false},                          // above U+10FFFF
        {"\xE2\x82", false},                                  // cut short
        {"\x80", false},                                      // a lone continuation byte
        {"\xFF", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsValidUtf8(text), valid) << text;
    }
    char32_t codePoint = 0;
    // Decoding starts at byte 1, the first byte of the euro sign, and returns its length, 3, while
    // codePoint receives U+20AC.
    EXPECT_EQ(DecodeUtf8("x\xE2\x82\xAC", 1, codePoint), 3u);
    EXPECT_EQ(codePoint, U'\u20AC');
}

TEST(TextTest, HexDigits) {
    // Digits and letters in either case give their value from 0 to 15.
    EXPECT_EQ(HexDigitValue('0'), 0);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(HexDigitValue('a'), 10);
    EXPECT_EQ(HexDigitValue('F'), 15);
    // Any other character gives -1, including '/', the character just below '0'.
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('/'), -1);
}

}  // namespace
}  // namespace tessaro
