#pragma once
// Textures (RGBA8, procedurally generated or from code) and surface materials.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace engine {

class Texture {
public:
    Texture() = default;
    Texture(int width, int height, Color fill = Color::White());
    std::string name;
    int width() const { return width_; }
    int height() const { return height_; }
    /// Row-major RGBA8, row 0 at the bottom.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;
    /// Call after SetPixel so that the renderer re-uploads the texture.
    void Apply() { ++version_; }
    uint64_t version() const { return version_; }
    /// Bilinear filtering and repeat wrapping when true (the default), nearest when false.
    bool smooth = true;

    /// A two-colour checker board of `cells` × `cells` squares.
    static std::shared_ptr<Texture> Checker(int size, int cells, Color a, Color b);
    /// Value noise between two colours (grass, dirt, rock looks); `seed` makes it reproducible.
    static std::shared_ptr<Texture> Noise(int size, float frequency, Color a, Color b, uint32_t seed);
    /// A soft round spot (white with alpha falling to 0 at the edge): the default particle sprite.
    static std::shared_ptr<Texture> SoftDisc(int size);

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    uint64_t version_ = 1;
};

enum class ShaderKind {
    Lit,          ///< sun + ambient + fog, optional texture and emission
    Unlit,        ///< colour × texture, no lighting
    Transparent,  ///< lit, alpha blended, drawn after the opaque objects
    Additive      ///< unlit, added onto the picture (fire, muzzle flashes)
};

class Material {
public:
    Material() = default;
    explicit Material(Color c, ShaderKind k = ShaderKind::Lit) : shader(k), color(c) {}
    std::string name;
    ShaderKind shader = ShaderKind::Lit;
    Color color = Color::White();
    std::shared_ptr<Texture> mainTexture;  ///< null: plain colour
    Vector2 textureScale{1, 1};
    /// Light the surface gives off by itself (added after lighting, feeds bloom).
    Color emissionColor = Color::Black();
    float smoothness = 0.2f;  ///< 0..1, strength of the sun's highlight

    static std::shared_ptr<Material> Create(Color c, ShaderKind k = ShaderKind::Lit) {
        return std::make_shared<Material>(c, k);
    }
};

}  // namespace engine
