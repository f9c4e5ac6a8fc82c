#pragma once
// The dictionary both ends of a compressed connection start each channel 1 packet from:
// platform/net/wire_dictionary.bin, built into the binary (tools/wire/train_dictionary.py makes
// it from the game's own packets).

#include <cstddef>

namespace ic::wirecompression {
extern const unsigned char kWireDictionary[];
extern const size_t kWireDictionarySize;
}  // namespace ic::wirecompression
