// A bounded big-endian reader over a picture held in memory. Reads past the end never touch
// memory outside the data: they return zeros and mark the reader failed, so a caller may read
// a whole record and check Ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "pict/geometry.h"

namespace tessaro::pict {

class Reader {
  public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}

    bool Ok() const { return ok_; }
    size_t Position() const { return pos_; }
    size_t Size() const { return data_.size(); }
    size_t Remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    bool AtEnd() const { return pos_ >= data_.size(); }

    uint8_t U8();
    uint16_t U16();
    int16_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32();
    int32_t S32() { return static_cast<int32_t>(U32()); }
    Rect ReadRect();
    Point ReadPoint();

    // The next `count` bytes as a view into the data (empty and failed when fewer are left).
    std::span<const uint8_t> Bytes(size_t count);
    // Skips `count` bytes; fails when fewer are left.
    void Skip(size_t count);
    // Moves to `position` (at most Size()); fails beyond.
    void Seek(size_t position);
    // Marks the reader failed.
    void Fail() { ok_ = false; }
    // Whether `count` more bytes are there.
    bool Has(size_t count) const { return ok_ && data_.size() - pos_ >= count; }

  private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace tessaro::pict
