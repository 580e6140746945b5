// Draws the site's image-code digits: six styles of the digits 0 to 9, written as PNG pictures
// back to back into the digit archive, with a header giving each picture's size and offset.
//   make_digits <archive> <table header>
// The pictures are drawn from a 5 x 7 dot pattern of each digit; nothing random, so every build
// writes the same archive.
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int Width = 30;
constexpr int Height = 40;
constexpr int Scale = 4;
constexpr int Left = 5;
constexpr int Top = 6;

const char* const Glyphs[10][7] = {
    {"01110", "10001", "10011", "10101", "11001", "10001", "01110"},
    {"00100", "01100", "00100", "00100", "00100", "00100", "01110"},
    {"01110", "10001", "00001", "00010", "00100", "01000", "11111"},
    {"11111", "00010", "00100", "00010", "00001", "10001", "01110"},
    {"00010", "00110", "01010", "10010", "11111", "00010", "00010"},
    {"11111", "10000", "11110", "00001", "00001", "10001", "01110"},
    {"00110", "01000", "10000", "11110", "10001", "10001", "01110"},
    {"11111", "00001", "00010", "00100", "01000", "01000", "01000"},
    {"01110", "10001", "10001", "01110", "10001", "10001", "01110"},
    {"01110", "10001", "10001", "01111", "00001", "00010", "01100"},
};

struct Rgb {
    std::uint8_t R, G, B;
};

// Whether the point (x, y) of the picture, in picture pixels, lies on the digit's dot pattern.
bool On_Glyph(int digit, double x, double y) {
    int gx = static_cast<int>(std::floor((x - Left) / Scale));
    int gy = static_cast<int>(std::floor((y - Top) / Scale));
    if (gx < 0 || gx >= 5 || gy < 0 || gy >= 7) return false;
    return Glyphs[digit][gy][gx] == '1';
}

bool Near_Glyph(int digit, double x, double y, int reach) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (On_Glyph(digit, x + dx, y + dy)) return true;
    return false;
}

// The six drawing styles; each gives the colour of one pixel.
Rgb Pixel(int style, int digit, int x, int y) {
    double cx = x + 0.5, cy = y + 0.5;
    switch (style) {
    case 0:  // plain blocks
        return On_Glyph(digit, cx, cy) ? Rgb{20, 20, 20} : Rgb{255, 255, 255};
    case 1:  // bold, on a light ground
        return Near_Glyph(digit, cx, cy, 1) ? Rgb{16, 40, 140} : Rgb{226, 232, 240};
    case 2:  // hollow: only the rim of each stroke
        if (!On_Glyph(digit, cx, cy)) return {250, 246, 232};
        return Near_Glyph(digit, cx, cy, 1) && !(On_Glyph(digit, cx - 1, cy) && On_Glyph(digit, cx + 1, cy) &&
                                                  On_Glyph(digit, cx, cy - 1) && On_Glyph(digit, cx, cy + 1))
                   ? Rgb{150, 30, 30}
                   : Rgb{250, 246, 232};
    case 3:  // slanted
        return On_Glyph(digit, cx - (Height - cy) / 5.0 + 3, cy) ? Rgb{10, 100, 40} : Rgb{255, 255, 255};
    case 4: {  // round dots on a grid
        double gx = (cx - Left) / Scale, gy = (cy - Top) / Scale;
        double fx = gx - std::floor(gx) - 0.5, fy = gy - std::floor(gy) - 0.5;
        bool dot = On_Glyph(digit, cx, cy) && fx * fx + fy * fy < 0.26;
        if (dot) return {90, 20, 110};
        return (x % 6 == 0 || y % 6 == 0) ? Rgb{214, 214, 230} : Rgb{248, 248, 255};
    }
    default: {  // wavy, on a striped ground
        double shift = 1.6 * std::sin(cx / 3.0);
        if (On_Glyph(digit, cx, cy + shift)) return {0, 0, 0};
        return ((x + y) / 3) % 2 ? Rgb{236, 224, 200} : Rgb{250, 240, 222};
    }
    }
}

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

std::vector<std::uint8_t> Picture(int style, int digit) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_digits: libpng failed\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(Width * 3);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            Rgb c = Pixel(style, digit, x, y);
            row[x * 3] = c.R;
            row[x * 3 + 1] = c.G;
            row[x * 3 + 2] = c.B;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_digits <archive> <table header>\n");
        return 2;
    }
    std::vector<std::uint8_t> archive;
    std::string table;
    for (int style = 0; style < 6; ++style) {
        for (int digit = 0; digit < 10; ++digit) {
            std::vector<std::uint8_t> picture = Picture(style, digit);
            table += "    {" + std::to_string(picture.size()) + ", " + std::to_string(archive.size()) + "},\n";
            archive.insert(archive.end(), picture.begin(), picture.end());
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    out.close();
    // Data only: never a program, whatever the umask.
    if (!out || chmod(argv[1], 0644) != 0) return 1;
    std::ofstream header(argv[2], std::ios::trunc);
    header << "// Made by make_digits with the digit archive: the size and offset of each picture,\n"
              "// entry (style - 1) * 10 + digit.\n"
              "#pragma once\n#include <cstdint>\n\nnamespace kivo {\n\n"
              "struct Digit_Picture {\n    std::uint32_t Size;\n    std::uint32_t Offset;\n};\n\n"
              "inline constexpr std::uint32_t Digit_Archive_Size = "
           << archive.size() << ";\n\ninline constexpr Digit_Picture Digit_Archive_Table[60] = {\n"
           << table << "};\n\n}  // namespace kivo\n";
    return header ? 0 : 1;
}
