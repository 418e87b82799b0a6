#include "app/cli/differences.h"

#include "app/cli/decode.h"
#include "platform/voice.h"

namespace vx::cli {

std::vector<int> differing(const Image& a, const Image& b) {
    std::vector<int> words;
    for (int n = 0; n < image_words; ++n)
        if (a[n] != b[n]) words.push_back(n);
    return words;
}

void list_differences(const std::vector<int>& words, const Image& pager, const Image& file) {
    for (int n : words)
        platform::sayf("word %d: pager %s, file %s", n, hex4(pager[n]).c_str(), hex4(file[n]).c_str());
}

}  // namespace vx::cli
