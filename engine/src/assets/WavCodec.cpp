/*
 * Converts between WAV bytes and a Sound of interleaved float samples. DecodeWav walks the RIFF
 * chunks until it meets the sample data, checks the format it gathered on the way and scales each
 * sample to a float. EncodeWav16 writes a fixed header followed by 16-bit PCM. The small helpers
 * read and write little-endian numbers byte by byte, so neither direction depends on the machine's
 * byte order or alignment.
 */
#include <cstring>

#include "engine/assets/Codecs.h"

namespace Engine {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    // Widened before shifting: a byte of 0x80 or more shifted left by 24 would not fit a signed
    // int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::optional<Sound> Fail(std::string* error, const char* why) {
    if (error) *error = std::string("WAV: ") + why;
    return std::nullopt;
}

constexpr std::uint16_t formatPcm = 1, formatFloat = 3, formatExtensible = 0xFFFE;

}  // namespace

std::optional<Sound> DecodeWav(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a RIFF WAVE file");
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t frequency = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t at = 12;
    // Each round needs the eight bytes of a chunk's id and size; the body is checked against what
    // is left before it is used.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = Le32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields below reach to the 16th byte of the body, so a shorter or cut chunk is
            // refused.
            if (size < 16 || size > available) return Fail(error, "bad fmt chunk");
            format = Le16(chunk + 8);
            channels = Le16(chunk + 10);
            frequency = Le32(chunk + 12);
            bits = Le16(chunk + 22);
            // The extensible form keeps the real format code in the first two bytes of the GUID,
            // 24 bytes into the body; the size of 40 ensures they are there.
            if (format == formatExtensible && size >= 40) format = Le16(chunk + 32);  // sub-format GUID
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size < available ? size : available;  // a cut last chunk keeps what is there
            // The walk ends at the sample data, so a fmt chunk must come before it; otherwise
            // channels is still 0 and the decode fails below.
            break;
        }
        if (size > available) break;
        // An odd size skips one byte more: a body of 5 bytes moves on by 6.
        at = body + size + (size & 1);  // chunks are padded to an even size
    }
    if (channels == 0 || frequency == 0) return Fail(error, "no fmt chunk");
    if (!data) return Fail(error, "no data chunk");
    const bool isFloat = format == formatFloat && bits == 32;
    const bool isPcm = format == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) return Fail(error, "unsupported sample format");

    const std::size_t width = bits / 8;
    // Whole frames only: 10 bytes of 16-bit stereo make 10 / 4 = 2 frames, and the last 2 bytes
    // are dropped. The checks above keep the divisor from being zero.
    const std::size_t frames = dataSize / (width * channels);
    Sound sound;
    sound.channels = channels;
    sound.frequency = static_cast<int>(frequency);
    sound.samples.resize(frames * channels);
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        const std::uint8_t* s = data + i * width;
        float v;
        // Float samples are taken as they are and may lie outside -1 to 1.
        if (isFloat) {
            std::uint32_t raw = Le32(s);
            std::memcpy(&v, &raw, 4);
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
            // gives about 0.992.
            v = (static_cast<int>(s[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            v = static_cast<std::int16_t>(Le16(s)) / 32768.0f;
        } else if (bits == 24) {
            // The three bytes go into the top of the 32-bit value, so that the sample's sign bit
            // becomes the integer's. Bytes 00 00 80 give -2147483648, which the division turns
            // into -1.
            std::int32_t raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[0]) << 8 |
                                                         static_cast<std::uint32_t>(s[1]) << 16 |
                                                         static_cast<std::uint32_t>(s[2]) << 24);
            v = static_cast<float>(raw / 2147483648.0);
        } else {
            // Divided as a double, since a float cannot hold every 32-bit integer exactly;
            // rounding happens once, at the end.
            v = static_cast<float>(static_cast<std::int32_t>(Le32(s)) / 2147483648.0);
        }
        sound.samples[i] = v;
    }
    return sound;
}

std::vector<std::uint8_t> EncodeWav16(const Sound& sound) {
    std::vector<std::uint8_t> out;
    const auto dataSize = static_cast<std::uint32_t>(sound.samples.size() * 2);
    out.reserve(44 + dataSize);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes of id and size, hence 36 of the 44 header bytes.
    // Four samples take 8 bytes and give 44 here.
    PutLe32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(out, 16);
    PutLe16(out, formatPcm);
    PutLe16(out, static_cast<std::uint16_t>(sound.channels));
    PutLe32(out, static_cast<std::uint32_t>(sound.frequency));
    // Bytes per second, then bytes per frame below: 44100 Hz stereo gives 176400 and 4.
    PutLe32(out, static_cast<std::uint32_t>(sound.frequency * sound.channels * 2));
    PutLe16(out, static_cast<std::uint16_t>(sound.channels * 2));
    PutLe16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe32(out, dataSize);
    for (float v : sound.samples) {
        // Clamped first, as a louder sample would not fit 16 bits. Scaling by 32767 maps 1 to
        // 32767 and -1 to -32767, and the cast cuts toward zero: 0.5 becomes 16383. DecodeWav
        // divides by 32768, so full scale comes back slightly below 1.
        float c = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        PutLe16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(c * 32767.0f)));
    }
    return out;
}

}  // namespace Engine
