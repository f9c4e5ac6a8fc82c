#pragma once
// How a surface looks. Materials are shared through shared_ptr and may be edited at run time
// (a light bar flashes by changing its emissive colour); renderers that share one mesh and one
// material are drawn in one instanced call.

#include "platform/core/Color.h"
#include "platform/render/Texture.h"

#include <memory>
#include <string>

namespace ic {

struct Material {
    std::string name = "material";
    // Multiplies the texture; replaces the vertex colour where the mesh is painted.
    Color baseColor = Color::white();
    std::shared_ptr<Texture> texture;  // optional
    float textureScale = 1;            // texture repeats per world unit on ground pieces
    // Light the surface gives off by itself, added after lighting (lamps, light bars).
    Color emissive = Color::black();
    bool unlit = false;        // shows its colour as is, no light or shadow
    bool transparent = false;  // alpha-blended with baseColor.a, drawn after opaque surfaces
    bool doubleSided = false;
    bool fog = true;
    bool receiveShadows = true;
    float specular = 0;    // 0..1 strength of the sun's highlight
    float shininess = 32;  // highlight sharpness
    // Lamps worked out at the mesh's corners and blended across its faces instead of at every
    // pixel: for floors divided into cells of a metre or less, where it looks the same and
    // costs the software rasteriser a fraction.
    bool lampsPerVertex = false;

    static std::shared_ptr<Material> make(std::string name, Color base) {
        auto m = std::make_shared<Material>();
        m->name = std::move(name);
        m->baseColor = base;
        return m;
    }
};

}  // namespace ic
