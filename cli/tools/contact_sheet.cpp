// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Assembles rendered images into one labelled contact sheet (an 8-bit PNG).
// Each image is shown over a checkerboard, so transparency stays visible,
// scaled down to fit its tile when larger, with its label underneath in the
// built-in bitmap font.
//
// Usage: qel-contact-sheet [--columns N] [--tile WxH] [--title TEXT] OUTPUT FILE=LABEL...
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/tools/bitmap_font.h"

namespace {

struct Entry {
    std::string file;
    std::string label;
};

struct Layout {
    int columns = 4;
    int tile_w = 320;
    int tile_h = 240;
    int margin = 16;
    int label_scale = 2;
    std::string title;
};

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<float> px;  // three floats a pixel
};

// The image over a checkerboard: OpenImageIO hands out associated colour, so
// the composite is colour + (1 - alpha) × background.
bool load_over_checker(const std::string& path, Rgb& out) {
    auto in = OIIO::ImageInput::open(path);
    if (!in) {
        std::fprintf(stderr, "qel-contact-sheet: cannot read %s: %s\n", path.c_str(),
                     OIIO::geterror().c_str());
        return false;
    }
    const OIIO::ImageSpec& spec = in->spec();
    const int nc = spec.nchannels;
    std::vector<float> data(static_cast<size_t>(spec.width) * spec.height * nc);
    if (!in->read_image(0, 0, 0, nc, OIIO::TypeDesc::FLOAT, data.data())) {
        std::fprintf(stderr, "qel-contact-sheet: cannot read %s: %s\n", path.c_str(),
                     in->geterror().c_str());
        return false;
    }
    out.width = spec.width;
    out.height = spec.height;
    out.px.assign(static_cast<size_t>(out.width) * out.height * 3, 0.0f);
    const int alpha = spec.alpha_channel >= 0 ? spec.alpha_channel : (nc == 2 || nc >= 4 ? nc - 1 : -1);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const float* s = &data[(static_cast<size_t>(y) * out.width + x) * nc];
            const float a = alpha >= 0 ? std::clamp(s[alpha], 0.0f, 1.0f) : 1.0f;
            const float bg = ((x / 8 + y / 8) % 2) ? 0.32f : 0.24f;
            for (int c = 0; c < 3; ++c) {
                const float v = s[nc >= 3 && alpha != 1 ? c : 0];
                out.px[(static_cast<size_t>(y) * out.width + x) * 3 + c] =
                    std::clamp(v + (1.0f - a) * bg, 0.0f, 1.0f);
            }
        }
    }
    return true;
}

// Box-filtered reduction to fit within w × h (never enlarged).
Rgb fit(const Rgb& img, int w, int h) {
    const double scale = std::min({1.0, static_cast<double>(w) / img.width,
                                   static_cast<double>(h) / img.height});
    Rgb out;
    out.width = std::max(1, static_cast<int>(img.width * scale + 0.5));
    out.height = std::max(1, static_cast<int>(img.height * scale + 0.5));
    out.px.assign(static_cast<size_t>(out.width) * out.height * 3, 0.0f);
    for (int y = 0; y < out.height; ++y) {
        const int y0 = y * img.height / out.height;
        const int y1 = std::max(y0 + 1, (y + 1) * img.height / out.height);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = x * img.width / out.width;
            const int x1 = std::max(x0 + 1, (x + 1) * img.width / out.width);
            double sum[3]{};
            for (int sy = y0; sy < y1; ++sy) {
                for (int sx = x0; sx < x1; ++sx) {
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += img.px[(static_cast<size_t>(sy) * img.width + sx) * 3 + c];
                    }
                }
            }
            const double n = static_cast<double>(y1 - y0) * (x1 - x0);
            for (int c = 0; c < 3; ++c) {
                out.px[(static_cast<size_t>(y) * out.width + x) * 3 + c] = static_cast<float>(sum[c] / n);
            }
        }
    }
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qel-contact-sheet [--columns N] [--tile WxH] [--title TEXT] OUTPUT "
                 "FILE=LABEL...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Layout layout;
    std::string output;
    std::vector<Entry> entries;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--columns" && i + 1 < argc) {
            layout.columns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--tile" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &layout.tile_w, &layout.tile_h) != 2 ||
                layout.tile_w < 16 || layout.tile_h < 16) {
                return usage();
            }
        } else if (arg == "--title" && i + 1 < argc) {
            layout.title = argv[++i];
        } else if (output.empty()) {
            output = arg;
        } else {
            const size_t eq = arg.find('=');
            entries.push_back(eq == std::string::npos ? Entry{arg, arg}
                                                      : Entry{arg.substr(0, eq), arg.substr(eq + 1)});
        }
    }
    if (output.empty() || entries.empty()) {
        return usage();
    }

    const int label_h = kGlyphHeight * layout.label_scale + 10;
    const int title_scale = 3;
    const int title_h = layout.title.empty() ? 0 : kGlyphHeight * title_scale + layout.margin;
    const int columns = std::min(layout.columns, static_cast<int>(entries.size()));
    const int rows = (static_cast<int>(entries.size()) + columns - 1) / columns;
    Rgb sheet;
    sheet.width = layout.margin + columns * (layout.tile_w + layout.margin);
    sheet.height = layout.margin + title_h + rows * (layout.tile_h + label_h + layout.margin);
    sheet.px.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0.11f);
    const float text_colour[3] = {0.92f, 0.92f, 0.92f};
    if (!layout.title.empty()) {
        draw_text(sheet.px, sheet.width, sheet.height, layout.margin, layout.margin, layout.title,
                  title_scale, text_colour);
    }

    bool ok = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int col = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const int tx = layout.margin + col * (layout.tile_w + layout.margin);
        const int ty = layout.margin + title_h + row * (layout.tile_h + label_h + layout.margin);
        Rgb img;
        if (!load_over_checker(entries[i].file, img)) {
            ok = false;
            continue;
        }
        const Rgb tile = fit(img, layout.tile_w, layout.tile_h);
        const int ox = tx + (layout.tile_w - tile.width) / 2;
        const int oy = ty + (layout.tile_h - tile.height) / 2;
        for (int y = 0; y < tile.height; ++y) {
            std::copy_n(&tile.px[static_cast<size_t>(y) * tile.width * 3], tile.width * 3,
                        &sheet.px[(static_cast<size_t>(oy + y) * sheet.width + ox) * 3]);
        }
        std::string label = entries[i].label;
        while (label.size() > 1 && text_width(label, layout.label_scale) > layout.tile_w) {
            label.pop_back();
        }
        draw_text(sheet.px, sheet.width, sheet.height, tx, ty + layout.tile_h + 6, label,
                  layout.label_scale, text_colour);
    }

    OIIO::ImageSpec spec(sheet.width, sheet.height, 3, OIIO::TypeDesc::UINT8);
    auto out = OIIO::ImageOutput::create(output);
    if (!out || !out->open(output, spec) ||
        !out->write_image(OIIO::TypeDesc::FLOAT, sheet.px.data()) || !out->close()) {
        std::fprintf(stderr, "qel-contact-sheet: cannot write %s: %s\n", output.c_str(),
                     OIIO::geterror().c_str());
        return 1;
    }
    return ok ? 0 : 1;
}
