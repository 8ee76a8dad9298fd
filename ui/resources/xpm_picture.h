// The program's icon picture, read from its XPM text with the C++ library
// alone: the window icon at run time and the desktop icons at build time
// are drawn from it. Not with scanf: start-up would map 64 kB of the C
// library's code for that call alone.
//
// The XPM: "W H COLOURS CHARS", then one line per colour ("K c #RRGGBB" or
// "K c None"), then the rows.
//   {"2 1 2 1", "  c None", ". c #0B1E4A", " ."}  ->  2 x 1, {0x00000000, 0xFF0B1E4A}
//   {"2 1 2 1", "  c None", ". c blue", " ."}     ->  false (named colours are not read)
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace cohensf2::icon {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// The XPM's first line, "W H COLOURS CHARS", each above 0; anything after
// them (an optional hot spot) is left unread.
struct XpmHeader {
    int width = 0, height = 0, colours = 0, chars = 0;
};

inline bool ReadXpmHeader(const char* const* xpm, std::size_t lines, XpmHeader& header) {
    if (lines < 1) return false;
    const std::string_view text = xpm[0];
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    int numbers[4] = {};
    for (int& number : numbers) {
        while (at != end && (*at == ' ' || *at == '\t')) ++at;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc() || next == at || number <= 0) return false;
        at = next;
    }
    header = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

inline bool ReadXpm(const char* const* xpm, std::size_t lines, Picture& picture) {
    XpmHeader header;
    if (!ReadXpmHeader(xpm, lines, header)) return false;
    const auto [width, height, colours, chars] = header;
    if (lines < static_cast<std::size_t>(1) + static_cast<std::size_t>(colours) + static_cast<std::size_t>(height)) {
        return false;
    }
    const auto key_length = static_cast<std::size_t>(chars);
    std::map<std::string_view, std::uint32_t> palette;
    for (int i = 1; i <= colours; ++i) {
        const std::string_view line = xpm[i];
        if (line.size() < key_length) return false;
        const std::size_t c = line.find(" c ", key_length);
        if (c == std::string_view::npos) return false;
        const std::string_view value = line.substr(c + 3);
        std::uint32_t argb = 0;
        if (value != "None") {
            std::uint32_t rgb = 0;
            if (value.size() != 7 || value[0] != '#') return false;
            const auto [next, error] = std::from_chars(value.data() + 1, value.data() + value.size(), rgb, 16);
            if (error != std::errc() || next != value.data() + value.size()) return false;
            argb = 0xFF000000U | rgb;
        }
        palette[line.substr(0, key_length)] = argb;
    }
    // One-character keys, the usual case, are looked up by their byte: a
    // search of the palette per pixel made reading the icon most of the
    // work of showing the window.
    std::array<std::uint32_t, 256> by_byte{};
    std::array<bool, 256> known{};
    if (key_length == 1) {
        for (const auto& [key, argb] : palette) {
            by_byte[static_cast<unsigned char>(key[0])] = argb;
            known[static_cast<unsigned char>(key[0])] = true;
        }
    }
    Picture read;
    read.width = width;
    read.height = height;
    read.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::string_view row = xpm[1 + colours + y];
        if (row.size() != static_cast<std::size_t>(width) * key_length) return false;
        if (key_length == 1) {
            for (const char key : row) {
                if (!known[static_cast<unsigned char>(key)]) return false;
                read.pixels.push_back(by_byte[static_cast<unsigned char>(key)]);
            }
            continue;
        }
        for (std::size_t x = 0; x < row.size(); x += key_length) {
            const auto found = palette.find(row.substr(x, key_length));
            if (found == palette.end()) return false;
            read.pixels.push_back(found->second);
        }
    }
    picture = std::move(read);
    return true;
}

}  // namespace cohensf2::icon
