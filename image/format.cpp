#include "image/format.h"

namespace vx::image {

Bytes encode(const Words& words) {
    Bytes bytes;
    for (std::size_t n = 0; n < words.size(); ++n) {
        bytes[2 * n] = static_cast<unsigned char>(words[n] >> 8);
        bytes[2 * n + 1] = static_cast<unsigned char>(words[n] & 0xFF);
    }
    return bytes;
}

Words decode(const Bytes& bytes) {
    Words words;
    for (std::size_t n = 0; n < words.size(); ++n)
        words[n] = static_cast<std::uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]);
    return words;
}

}  // namespace vx::image
