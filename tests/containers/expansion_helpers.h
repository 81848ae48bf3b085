// What the tests of the disk image and archive readers share: small pictures and the keys and
// bytes of what a walk found.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "containers/item_ref.h"
#include "containers/walk.h"
#include "pict_writer.h"
#include "test_support.h"

namespace tessaro::containers::test_helpers {

// A small version 2 picture without its file header, different for each `shade`.
inline std::string Pict(int shade) {
    test::PictWriter writer(2, {0, 0, 4, 6});
    writer.ForeColour({static_cast<uint16_t>(shade * 257), 0, 0});
    writer.Op(0x0034).Rect({0, 0, 4, 6});  // paintRect
    return writer.Finish(false);
}

// The item keys of an expansion, joined per item with "//", in the order found.
inline std::vector<std::string> KeysInOrder(const Expansion& found) {
    std::vector<std::string> keys;
    for (const FoundItem& item : found.items) {
        const auto ref = SplitItemRef(item.ref);
        std::string joined;
        for (const std::string& key : ref ? ref->keys : std::vector<std::string>{"?"}) {
            joined += (joined.empty() ? "" : "//") + key;
        }
        keys.push_back(joined);
    }
    return keys;
}

// The same, sorted.
inline std::vector<std::string> KeysOf(const Expansion& found) {
    std::vector<std::string> keys = KeysInOrder(found);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The picture each item reads as ("! reason" when it cannot be read), by its last key.
inline std::map<std::string, std::string> ReadAll(const Expansion& found) {
    std::map<std::string, std::string> pictures;
    for (const FoundItem& item : found.items) {
        const auto ref = SplitItemRef(item.ref);
        std::string reason;
        const auto data = ref ? ReadItemData(*ref, &reason) : std::nullopt;
        pictures[ref ? ref->keys.back() : item.ref] =
            data ? std::string(data->bytes.begin(), data->bytes.end()) : "! " + reason;
    }
    return pictures;
}

}  // namespace tessaro::containers::test_helpers
