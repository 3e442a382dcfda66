/*
 * Fills RGBA8 textures on the CPU and builds three procedural patterns: a checker board, tiling
 * noise and a soft disc. Each generator computes a colour per pixel and stores it through
 * SetPixel, which does the bounds check and the conversion to bytes. Writing pixels leaves the
 * version unchanged, so edits to a texture already uploaded need Apply.
 */
#include "engine/render/Material.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Rounds to nearest: 0.5 gives 127.5 and is stored as 128. Clamping first keeps values above 1
// from wrapping round in the byte.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); }

float Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps 24 bits because a float holds them exactly; the result spans 0..1 with both ends
    // possible.
    return static_cast<float>((h ^ (h >> 16)) & 0xffffff) / static_cast<float>(0xffffff);
}
}  // namespace

Texture::Texture(int width, int height, Color fill) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) SetPixel(x, y, fill);
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = ToByte(c.r);
    p[1] = ToByte(c.g);
    p[2] = ToByte(c.b);
    p[3] = ToByte(c.a);
}

Color Texture::GetPixel(int x, int y) const {
    // A default-constructed texture has no pixels, and its clamp range below would run from 0 to
    // -1.
    if (pixels_.empty()) return Color::Clear();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::shared_ptr<Texture> Texture::Checker(int size, int cells, Color a, Color b) {
    auto t = std::make_shared<Texture>(size, size);
    t->name = "Checker";
    // Integer division: 10 pixels in 3 cells gives squares of 3 pixels and a strip of one pixel
    // left over.
    int cell = std::max(1, size / std::max(cells, 1));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t->SetPixel(x, y, ((x / cell + y / cell) % 2) ? b : a);
    t->smooth = false;
    return t;
}

std::shared_ptr<Texture> Texture::Noise(int size, float frequency, Color a, Color b, uint32_t seed) {
    auto t = std::make_shared<Texture>(size, size);
    t->name = "Noise";
    // Tileable value noise: the lattice wraps at `period` cells, three octaves.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float v = 0, amp = 0.5f, total = 0;
            int period = std::max(1, static_cast<int>(frequency));
            for (int o = 0; o < 3; ++o) {
                float fx = static_cast<float>(x) / size * period, fy = static_cast<float>(y) / size * period;
                int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
                float tx = fx - x0, ty = fy - y0;
                tx = tx * tx * (3 - 2 * tx);
                ty = ty * ty * (3 - 2 * ty);
                // Lattice indices wrap, so with period 4 column 4 reuses column 0 and the right
                // edge of the texture meets the left.
                auto h = [&](int ix, int iy) {
                    return Hash(((ix % period) + period) % period, ((iy % period) + period) % period, seed + o);
                };
                float top = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * tx;
                float bot = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * tx;
                v += (top + (bot - top) * ty) * amp;
                total += amp;
                amp *= 0.5f;
                period *= 2;
            }
            // The weights 0.5, 0.25 and 0.125 sum to 0.875; dividing by that sum brings v back to
            // 0..1.
            t->SetPixel(x, y, Color::Lerp(a, b, v / total));
        }
    return t;
}

std::shared_ptr<Texture> Texture::SoftDisc(int size) {
    auto t = std::make_shared<Texture>(size, size, Color::Clear());
    t->name = "SoftDisc";
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            // Alpha is 0 from the inscribed circle outwards; squaring steepens the falloff, so d =
            // 0.5 gives 0.25.
            float a = Mathf::Clamp01(1 - d);
            t->SetPixel(x, y, {1, 1, 1, a * a});
        }
    return t;
}

}  // namespace engine
