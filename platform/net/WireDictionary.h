#pragma once
// The dictionaries both ends of a compressed connection start from, one a channel (the calls of
// channel 0 and the replicated variables of channel 1 share little), built into the binary from
// platform/net/wire_dictionary_channel*.bin (tools/wire/train_dictionary.py makes them from the
// game's own packets).

#include <cstddef>

namespace ic::wirecompression {
extern const unsigned char kChannel0Dictionary[];
extern const size_t kChannel0DictionarySize;
extern const unsigned char kChannel1Dictionary[];
extern const size_t kChannel1DictionarySize;
}  // namespace ic::wirecompression
