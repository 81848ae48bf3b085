#include "engine/save/writer_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "app/formats.h"

namespace tessaro {
namespace {

// The catalogue says which formats there are; the writer rows say how each is written. Both
// must name the same formats in the same order, so that neither can gain or lose one alone.
TEST(WriterRowsTest, NameTheCatalogueFormatsInTheSameOrder) {
    const auto formats = OutputFormats();
    const auto rows = WriterRows();
    ASSERT_EQ(formats.size(), static_cast<size_t>(kOutputFormatCount));
    ASSERT_EQ(rows.size(), formats.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(std::string(rows[i].ext), formats[i].ext) << "row " << i;
        EXPECT_NE(rows[i].write, nullptr) << rows[i].ext;
        EXPECT_EQ(FindWriterRow(rows[i].ext), &rows[i]);
    }
    EXPECT_EQ(FindWriterRow("jpeg"), nullptr);
}

}  // namespace
}  // namespace tessaro
