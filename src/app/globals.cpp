/*
 * Each accessor returns one function-local static record, built on its first call.
 */
#include "app/globals.h"

namespace tessaro {

ConverterSettings& TheSettings() {
    static ConverterSettings settings;
    return settings;
}

RunState& TheRunState() {
    static RunState state;
    return state;
}

}  // namespace tessaro
