/*
 * Reads big-endian values from a span in memory. Every read first asks Has, which turns false for
 * good once ok_ is cleared, so a shortage returns zero or an empty view and every later read does
 * the same.
 */
#include "pict/reader.h"

namespace tessaro::pict {

uint8_t Reader::U8() {
    if (!Has(1)) {
        ok_ = false;
        return 0;
    }
    return data_[pos_++];
}

uint16_t Reader::U16() {
    if (!Has(2)) {
        ok_ = false;
        return 0;
    }
    // The high byte comes first: bytes 0x12 0x34 give 0x1234.
    const uint16_t value = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return value;
}

uint32_t Reader::U32() {
    // With only three bytes left, the high half is read, the low half fails, and the value is high
    // << 16 with the reader failed.
    const uint32_t high = U16();
    const uint32_t low = U16();
    return (high << 16) | low;
}

Rect Reader::ReadRect() {
    Rect r;
    r.top = S16();
    r.left = S16();
    r.bottom = S16();
    r.right = S16();
    return r;
}

Point Reader::ReadPoint() {
    Point p;
    p.v = S16();
    p.h = S16();
    return p;
}

std::span<const uint8_t> Reader::Bytes(size_t count) {
    if (!Has(count)) {
        ok_ = false;
        return {};
    }
    const std::span<const uint8_t> view = data_.subspan(pos_, count);
    pos_ += count;
    return view;
}

void Reader::Skip(size_t count) {
    if (!Has(count)) {
        ok_ = false;
        return;
    }
    pos_ += count;
}

void Reader::Seek(size_t position) {
    // Seeking cannot clear a failure; position == Size() is allowed and leaves the reader at its
    // end.
    if (!ok_ || position > data_.size()) {
        ok_ = false;
        return;
    }
    pos_ = position;
}

}  // namespace tessaro::pict
