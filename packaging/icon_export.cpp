// Draws the desktop icons from the program's own icon picture (MAINICON):
// a scalable SVG, one rectangle per run of a colour, and PNGs at the
// hicolor sizes, each pixel the picture's pixel under its centre.
// It runs during the build, so it needs nothing but the C++ library and
// zlib: a cross build compiles it for the machine that runs the build.
// Usage: icon_export OUTPUT-DIR   -> cohensf2.svg, cohensf2-<size>.png
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ui/resources/MAINICON.xpm"
#include "ui/resources/xpm_picture.h"

namespace {

using cohensf2::icon::Picture;
using cohensf2::icon::ReadXpm;

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string Svg(const Picture& p) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << p.width << "\" height=\"" << p.height
        << "\" viewBox=\"0 0 " << p.width << ' ' << p.height << "\" shape-rendering=\"crispEdges\">\n"
        << "  <title>cohensf2</title>\n";
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width;) {
            const std::uint32_t c = p.At(x, y);
            int end = x + 1;
            while (end < p.width && p.At(end, y) == c) ++end;
            if ((c >> 24) != 0) {
                char colour[8];
                std::snprintf(colour, sizeof colour, "#%06x", c & 0xFFFFFFU);
                out << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
                    << colour << "\"/>\n";
            }
            x = end;
        }
    }
    out << "</svg>\n";
    return out.str();
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An RGBA PNG of `size` x `size` pixels, each the picture's pixel under its
// centre, so the squares stay sharp.
bool Png(const Picture& p, int size, std::string& png) {
    std::string rows;
    for (int y = 0; y < size; ++y) {
        rows.push_back('\0');  // no filter
        const int sy = (2 * y + 1) * p.height / (2 * size);
        for (int x = 0; x < size; ++x) {
            const std::uint32_t c = p.At((2 * x + 1) * p.width / (2 * size), sy);
            for (const int shift : {16, 8, 0, 24}) rows.push_back(static_cast<char>((c >> shift) & 0xFFU));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(size));
    PutBigEndian(header, static_cast<std::uint32_t>(size));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", std::string());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_export OUTPUT-DIR\n");
        return 2;
    }
    Picture picture;
    if (!ReadXpm(MAINICON, sizeof MAINICON / sizeof MAINICON[0], picture)) {
        std::fprintf(stderr, "icon_export: the icon picture cannot be read\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(dir.c_str());
        return 1;
    }
    bool ok = WriteFile(dir + "/cohensf2.svg", Svg(picture));
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        std::string png;
        ok = Png(picture, size, png) && WriteFile(dir + "/cohensf2-" + std::to_string(size) + ".png", png) && ok;
    }
    if (!ok) std::fprintf(stderr, "icon_export: the icons could not all be written to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
