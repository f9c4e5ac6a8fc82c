// Runs a fuzz target over the checked-in corpus and a few thousand seeded random inputs, for
// builds without libFuzzer (g++, the sanitizer build).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Longer entries run once: mutating every byte of them costs more than it finds.
constexpr size_t kMutateUpTo = 48;

int main(int argc, char** argv) {
    size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(p)) {
            for (auto& e : std::filesystem::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(p);
        }
        for (auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++runs;
            // Each short corpus entry again with one byte changed at every place, and cut short.
            for (size_t k = 0; bytes.size() <= kMutateUpTo && k < bytes.size(); ++k) {
                auto m = bytes;
                m[k] ^= static_cast<uint8_t>(0x5A + k);
                LLVMFuzzerTestOneInput(m.data(), m.size());
                LLVMFuzzerTestOneInput(bytes.data(), k);
                runs += 2;
            }
        }
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes(rng() % 64);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++runs;
    }
    std::printf("%zu inputs\n", runs);
    return 0;
}
