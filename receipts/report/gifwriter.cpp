/*
 * Encodes a QImage as a single-frame GIF with giflib, writing through the caller's
 * FileBesideTarget. Each pixel is mapped to a fixed 256-colour palette of a 6x6x6 cube plus 40
 * greys, built once and shared by all calls, so no per-image quantisation is done.
 */
#include "receipts/report/export.h"

#include "core/util/durablewriter.h"

#include <gif_lib.h>

#include <vector>

namespace report {

namespace {

// 6x6x6 colour cube (216) plus 40 greys.
struct Palette {
    GifColorType colors[256];
    Palette()
    {
        int n = 0;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    colors[n++] = {GifByteType(r * 51), GifByteType(g * 51), GifByteType(b * 51)};
        for (int i = 0; i < 40; ++i) {
            const auto v = GifByteType((i + 1) * 255 / 41);
            colors[n++] = {v, v, v};
        }
    }
};

// Nearest cube level for a channel: 25 gives 0, 26 gives 1, 255 gives 5.
inline int cubeIndex(int v) { return (v + 25) / 51; }

GifByteType nearest(QRgb px)
{
    const int r = qRed(px), g = qGreen(px), b = qBlue(px);
    const int cr = cubeIndex(r), cg = cubeIndex(g), cb = cubeIndex(b);
    const int cube = cr * 36 + cg * 6 + cb;
    const int dr = r - cr * 51, dg = g - cg * 51, db = b - cb * 51;
    const int cubeDist = dr * dr + dg * dg + db * db;
    if (cubeDist == 0)
        return GifByteType(cube);
    // greys: a closer grey wins for near-neutral pixels (anti-aliased text)
    const int avg = (r + g + b) / 3;
    // Worked example: grey (128,128,128) is 25 from cube level 153 in each channel (distance
    // 1875); grey index 20 has value 130 (distance 12), so palette entry 236 is used.
    const int gi = std::clamp((avg * 41 + 127) / 255 - 1, 0, 39);
    const int gv = (gi + 1) * 255 / 41;
    const int greyDist = (r - gv) * (r - gv) + (g - gv) * (g - gv) + (b - gv) * (b - gv);
    return GifByteType(greyDist < cubeDist ? 216 + gi : cube);
}

int writeToFile(GifFileType *gif, const GifByteType *bytes, int length)
{
    auto *file = static_cast<FileBesideTarget *>(gif->UserData);
    // Returning 0 instead of length on failure makes the count short, which giflib reports as a
    // write error.
    return file->write(reinterpret_cast<const char *>(bytes), length) ? length : 0;
}

} // namespace

bool writeGif(const QImage &src, FileBesideTarget &out, QString *error)
{
    // GIF stores width and height in 16 bits.
    if (src.isNull() || src.width() > 65535 || src.height() > 65535) {
        *error = QStringLiteral("图片尺寸超出 GIF 的范围");
        return false;
    }
    // RGB32 lets each scan line be read as QRgb values.
    const QImage img = src.convertToFormat(QImage::Format_RGB32);
    static const Palette pal;
    int err = 0;
    // Written through the caller's file (giflib's own open would make the
    // file readable by its owner only, and check nothing).
    GifFileType *gif = EGifOpen(&out, writeToFile, &err);
    if (!gif) {
        *error = QStringLiteral("GIF 编码失败（%1）").arg(QString::fromUtf8(GifErrorString(err)));
        return false;
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject *map = GifMakeMapObject(256, pal.colors);
    bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    std::vector<GifByteType> line(size_t(img.width()));
    for (int y = 0; ok && y < img.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[size_t(x)] = nearest(row[x]);
        ok = EGifPutLine(gif, line.data(), img.width()) == GIF_OK;
    }
    // Read before EGifCloseFile, which releases the handle; a close failure replaces the code only
    // when encoding had succeeded.
    int code = ok ? 0 : gif->Error;
    if (map)
        GifFreeMapObject(map);
    if (EGifCloseFile(gif, &err) != GIF_OK && ok) {
        code = err;
        ok = false;
    }
    if (!ok) // a failed write of the file says why; giflib's code otherwise
        *error = !out.error().isEmpty() ? out.error()
                                        : QStringLiteral("GIF 编码失败（%1）").arg(QString::fromUtf8(GifErrorString(code)));
    return ok;
}

} // namespace report
