// Reading sound files: the WAV layouts writers produce, Ogg Vorbis, and files that are not
// what they claim to be.

#include "AudioTestSupport.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace ic::test {
namespace {

// Builds WAV files byte by byte, including the odd layouts real writers leave behind.
struct WavBuilder {
    // The defaults describe plain 16-bit mono PCM at 22050 Hz, so a case sets only what it varies.
    // Format code 1 is integer PCM, 2 is ADPCM and 3 is float.
    uint16_t format = 1, channels = 1, bits = 16;
    uint32_t rate = 22050;
    bool extensible = false;
    bool oddChunkFirst = false;  // an odd-sized LIST chunk before the data, padded to even
    bool streamingSize = false;  // sizes left at 0xFFFFFFFF by a writer that never seeked back
    bool dataBeforeFmt = false;
    std::vector<uint8_t> payload;

    // RIFF numbers are little-endian, so the low byte goes first. Bits above the sixteenth are
    // dropped, and put32 relies on this order by writing its low half before its high half.
    static void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(v & 0xff), b.push_back((v >> 8) & 0xff); }
    static void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xffff), put16(b, v >> 16); }
    static void tag(std::vector<uint8_t>& b, const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
    }

    // The fmt body is built first because its size, 16 bytes plain or 40 extensible, has to
    // precede it in the chunk. The chunks are then appended in the order the flags ask for, and
    // the RIFF size is filled in last.
    std::vector<uint8_t> build() const {
        std::vector<uint8_t> fmt;
        // Bytes per frame, for example 2 * 16 / 8 = 4 for 16-bit stereo. The 4-bit mono case comes
        // out as 0, which leaves the byte rate at 0 too.
        uint16_t align = static_cast<uint16_t>(channels * bits / 8);
        put16(fmt, extensible ? 0xFFFE : format);
        put16(fmt, channels);
        put32(fmt, rate);
        put32(fmt, rate * align);
        put16(fmt, align);
        put16(fmt, bits);
        if (extensible) {
            // 22 is the length of the extension that follows: 2 bytes of valid bits, 4 of channel
            // mask and 16 of GUID. The mask is front centre for mono, front left and right
            // otherwise.
            put16(fmt, 22);
            put16(fmt, bits);
            put32(fmt, channels == 1 ? 0x4 : 0x3);
            put16(fmt, format);  // sub-format GUID, first two bytes
            const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            fmt.insert(fmt.end(), rest, rest + 14);
        }
        std::vector<uint8_t> out;
        tag(out, "RIFF");
        put32(out, 0);  // patched below
        tag(out, "WAVE");
        auto fmtChunk = [&] {
            tag(out, "fmt ");
            put32(out, static_cast<uint32_t>(fmt.size()));
            out.insert(out.end(), fmt.begin(), fmt.end());
        };
        auto dataChunk = [&] {
            tag(out, "data");
            put32(out, streamingSize ? 0xFFFFFFFFu : static_cast<uint32_t>(payload.size()));
            out.insert(out.end(), payload.begin(), payload.end());
        };
        if (!dataBeforeFmt) fmtChunk();
        if (oddChunkFirst) {
            tag(out, "LIST");
            // The size field says 3 while four bytes are written, since RIFF pads chunks to even
            // lengths. A reader that skips just 3 bytes would look for the next tag on the pad
            // byte and miss the data chunk.
            put32(out, 3);
            out.insert(out.end(), {'a', 'b', 'c', 0});  // three bytes and a pad byte
        }
        dataChunk();
        if (dataBeforeFmt) fmtChunk();
        // The RIFF size leaves out its own tag and size field, hence the 8. It can be known only
        // once the chunks are in place.
        uint32_t riff = streamingSize ? 0xFFFFFFFFu : static_cast<uint32_t>(out.size() - 8);
        std::memcpy(out.data() + 4, &riff, 4);
        return out;
    }
};

// Taking ints lets one list mix character literals with values such as 0xff, which a braced list
// of signed chars would reject as narrowing.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> out;
    for (int b : v) out.push_back(static_cast<uint8_t>(b));
    return out;
}

struct GoodWav {
    const char* what;
    WavBuilder wav;
    std::vector<int16_t> expected;
};

// Each call starts from a fresh default builder, so no setting leaks from one case to the next.
WavBuilder with(std::function<void(WavBuilder&)> f) {
    WavBuilder b;
    f(b);
    return b;
}

// The expected values fix the scaling to 16 bits. Unsigned 8-bit is centred on 128, so 255 becomes
// 127 * 256 and 0 becomes -32768. The 24-bit bytes 11 34 12 read as 0x123411 and keep 0x1234. Six
// bytes of 16-bit stereo are a frame and a half, so the third sample goes.
TEST(WavDecoding, LayoutsThatWritersProduceAllDecode) {
    const std::vector<GoodWav> cases = {
        // clang-format off
        {"16-bit mono", with([](auto& b) { b.payload = bytes({0x01, 0x00, 0xff, 0x7f, 0x00, 0x80}); }), {1, 32767, -32768}},
        {"8-bit unsigned", with([](auto& b) { b.bits = 8, b.payload = bytes({128, 255, 0}); }), {0, 127 << 8, -32768}},
        {"24-bit keeps the top bits", with([](auto& b) { b.bits = 24, b.payload = bytes({0x11, 0x34, 0x12, 0x00, 0x00, 0x80}); }),
         {0x1234, -32768}},
        {"32-bit float, clamped",
         with([](auto& b) {
             b.format = 3, b.bits = 32;
             // 0.5 is expected as 16384 and -2 as -32767, which fits clamping to -1..1, scaling by
             // 32767 and rounding: 0.5 gives 16383.5.
             for (float f : {0.5f, -2.0f}) {
                 uint8_t raw[4];
                 std::memcpy(raw, &f, 4);
                 b.payload.insert(b.payload.end(), raw, raw + 4);
             }
         }),
         {16384, -32767}},
        {"extensible header", with([](auto& b) { b.extensible = true, b.payload = bytes({0x02, 0x00}); }), {2}},
        {"stereo", with([](auto& b) { b.channels = 2, b.payload = bytes({1, 0, 2, 0, 3, 0, 4, 0}); }), {1, 2, 3, 4}},
        {"odd chunk before the data", with([](auto& b) { b.oddChunkFirst = true, b.payload = bytes({7, 0}); }), {7}},
        {"sizes never filled in", with([](auto& b) { b.streamingSize = true, b.payload = bytes({5, 0, 6, 0}); }), {5, 6}},
        {"data chunk before fmt", with([](auto& b) { b.dataBeforeFmt = true, b.payload = bytes({9, 0}); }), {9}},
        {"torn last frame dropped", with([](auto& b) { b.channels = 2, b.payload = bytes({1, 0, 2, 0, 3, 0}); }), {1, 2}},
        // clang-format on
    };
    for (const auto& c : cases) {
        DecodeResult r = decodeWav(c.wav.build());
        // A failed decode ends the test here, since the comparisons below would have no samples to
        // work on.
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.pcm.channels, c.wav.channels) << c.what;
        EXPECT_EQ(r.pcm.sampleRate, 22050) << c.what;
        EXPECT_EQ(r.pcm.samples, c.expected) << c.what;
    }
}

TEST(WavDecoding, DamagedOrForeignFilesFailWithAReason) {
    struct Bad {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    };
    // The count must not exceed the vector's size, as the end iterator is not checked.
    auto cut = [](std::vector<uint8_t> v, size_t n) { return std::vector<uint8_t>(v.begin(), v.begin() + n); };
    WavBuilder plain;
    plain.payload = bytes({1, 0, 2, 0});
    auto good = plain.build();
    // The cuts follow the 48-byte layout of the plain file. Byte 12 ends the RIFF header, 30
    // leaves 10 of the 16 fmt bytes, 36 ends the fmt chunk, and 44 ends the data header, which
    // still announces 4 bytes that are not there.
    const std::vector<Bad> cases = {
        // clang-format off
        {"empty", {}, "not a RIFF/WAVE file"},
        {"a PNG", bytes({0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0}), "not a RIFF/WAVE file"},
        {"header only", cut(good, 12), "no fmt chunk"},
        {"cut inside fmt", cut(good, 30), "fmt chunk too short"},
        {"no data", cut(good, 36), "no data chunk"},
        {"empty data", cut(good, 44), "holds no samples"},
        {"three channels", with([](auto& b) { b.channels = 3, b.payload = bytes({0, 0, 0, 0, 0, 0}); }).build(),
         "unsupported channel count 3"},
        {"compressed (ADPCM)", with([](auto& b) { b.format = 2, b.bits = 4, b.payload = bytes({0, 0}); }).build(),
         "unsupported sample format"},
        {"absurd rate", with([](auto& b) { b.rate = 10, b.payload = bytes({0, 0}); }).build(), "implausible sample rate"},
        // clang-format on
    };
    for (const auto& c : cases) {
        DecodeResult r = decodeWav(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        // The reason is looked for inside the message, so the decoder may put other words around
        // it.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": got '" << r.error << "'";
    }
}

// A file on disk decodes exactly as its bytes do; a missing or empty one fails with a reason.
TEST(SoundFiles, AFileReadsWholeAndBadOnesFailWithAReason) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("ic_clip_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    WavBuilder wav;
    // Each sample is its own index, low byte first, so a lost, repeated or shifted block would
    // show. Index 300 is stored as 0x2C, 0x01.
    for (int i = 0; i < 5000; ++i)
        wav.payload.insert(wav.payload.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    const std::vector<uint8_t> file = wav.build();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(dir / "tone.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::ofstream(dir / "empty.wav");
    const DecodeResult fromDisk = decodeSoundFile((dir / "tone.wav").string());
    ASSERT_TRUE(fromDisk.ok) << fromDisk.error;
    EXPECT_EQ(fromDisk.pcm.samples, decodeWav(file).pcm.samples);
    EXPECT_EQ(fromDisk.pcm.frames(), 5000u);
    // An empty file does open, so it must fail on its content and not with the message a missing
    // file gets.
    const DecodeResult empty = decodeSoundFile((dir / "empty.wav").string());
    EXPECT_FALSE(empty.ok);
    EXPECT_NE(empty.error.find("neither a WAV nor an Ogg Vorbis file"), std::string::npos) << empty.error;
    const DecodeResult missing = decodeSoundFile((dir / "nothing.wav").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot open file"), std::string::npos) << missing.error;
    std::filesystem::remove_all(dir);
}

using OggClips = LoopbackTest;

// tone440.ogg: half a second of a 440 Hz sine, mono at 22.05 kHz, encoded once for these tests.
TEST_F(OggClips, VorbisFileLoadsByPathAndSoundsAtItsPitch) {
    std::string path = std::string(IC_AUDIO_TEST_DATA) + "/tone440.ogg";
    auto clip = audio.clip(path);
    ASSERT_NE(clip, nullptr);
    // The fixture already holds a clip called tone440, one second long at 44100 Hz. The rate and
    // length checks below tell the file's clip from that one.
    EXPECT_EQ(clip->name(), "tone440");
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 22050);
    EXPECT_NEAR(clip->length(), 0.5, 0.01);
    EXPECT_EQ(audio.clip(path), clip) << "cached";

    auto& o = engine.createObject("speaker");
    auto& s = o.addComponent<AudioSource>();
    s.setClip(clip);
    s.play();
    // 0.4 s stays within the half-second clip, so no silence after its end reaches the
    // measurement.
    auto left = channel(audio.renderLoopback(0.4), 0);
    // The first 2000 samples, about 45 ms, are left out so that only the steady tone is measured.
    // The clip's rate is half the mixer's, so playing it without resampling would give 880 Hz.
    EXPECT_NEAR(toneFrequency(std::span(left).subspan(2000), kRate), 440, 2);
}

TEST(OggDecoding, GarbageAfterTheMagicIsRefused) {
    // The magic is right, but 17 bytes cannot hold even one 27-byte Ogg page header.
    auto r = decodeOgg(bytes({'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(decodeOgg({}).ok);
}

}  // namespace
}  // namespace ic::test
