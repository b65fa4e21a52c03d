/*
 * Decodes and encodes standard padded base64. Decoding works through a reverse table built at
 * compile time from the alphabet. It gathers four 6-bit values at a time into a 24-bit quantum and
 * stops at the first quantum that padding completes. Each error names the raw input offset where
 * the decoding failed.
 */
#include "platform/kube/base64.h"

#include <array>
#include <cstdint>

namespace merovan::kube {

namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each alphabet byte to its 6-bit value 0–63 and every other byte, '=' included, to -1.
constexpr std::array<int, 256> make_table() {
    std::array<int, 256> t{};
    for (auto& v : t) {
        v = -1;
    }
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        t[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int>(i);
    }
    return t;
}

constexpr std::array<int, 256> TABLE = make_table();

Error illegal_at(std::size_t offset) {
    return fail("illegal base64 data at input byte " + std::to_string(offset));
}

} // namespace

Result<std::string> base64_decode(std::string_view text) {
    std::string out;
    // An upper bound: line breaks are counted too, so it may reserve more than is used.
    out.reserve(text.size() / 4 * 3);
    std::uint32_t quad = 0;
    int have = 0;    // sextets in the current quantum
    int padding = 0; // '=' seen in the current quantum
    // The offset of the first non-line-break byte of the current quantum, reported when the input
    // ends part way through one.
    std::size_t quantum_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Line breaks are skipped anywhere and never count toward a quantum, but offsets in errors
        // still index the raw text.
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (have == 0 && padding == 0) {
            quantum_start = i;
        }
        if (c == '=') {
            // Padding may only fill the last one or two places of a quantum.
            if (have < 2) {
                return illegal_at(i);
            }
            ++padding;
            if (have + padding == 4) {
                if (padding == 2) {
                    // Two sextets hold 12 bits; quad >> 4 keeps the top 8 as the one output byte
                    // and drops the 4 padding bits.
                    out.push_back(static_cast<char>(quad >> 4));
                } else {
                    // Three sextets hold 18 bits: quad >> 10 is the first byte, (quad >> 2) & 0xFF
                    // the second, and the low 2 bits are dropped.
                    out.push_back(static_cast<char>(quad >> 10));
                    out.push_back(static_cast<char>((quad >> 2) & 0xFF));
                }
                // Nothing but line breaks may follow the padding.
                for (std::size_t j = i + 1; j < text.size(); ++j) {
                    if (text[j] != '\r' && text[j] != '\n') {
                        return illegal_at(j);
                    }
                }
                return out;
            }
            continue;
        }
        const int v = TABLE[static_cast<unsigned char>(c)];
        // An alphabet byte after an '=' of an unfinished quantum, as in "AB=C", fails at that
        // byte.
        if (v < 0 || padding > 0) {
            return illegal_at(i);
        }
        // After four sextets quad holds 24 bits, which are split into three bytes high to low.
        quad = (quad << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            out.push_back(static_cast<char>(quad >> 16));
            out.push_back(static_cast<char>((quad >> 8) & 0xFF));
            out.push_back(static_cast<char>(quad & 0xFF));
            quad = 0;
            have = 0;
        }
    }
    // Input that ends inside a quantum, unpadded like "ABC" or half padded like "AB=", fails at
    // the quantum's first byte; empty input decodes to an empty string.
    if (have != 0 || padding != 0) {
        return illegal_at(quantum_start);
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Casting through unsigned char keeps bytes of 0x80 and above from sign-extending into the
        // high bits.
        const auto n = (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                       (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(ALPHABET[(n >> 6) & 63]);
        out.push_back(ALPHABET[n & 63]);
    }
    // Example: 5 bytes give one full group plus rest 2, that is 4 + 3 characters and one '='; 4
    // bytes leave rest 1, that is two characters and "==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(rest == 2 ? ALPHABET[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace merovan::kube
