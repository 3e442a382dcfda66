/*
 * Creates, refreshes and deletes the GL objects that drawing reads, so it all has to run with the
 * context current on the calling thread, the destructor included. The constructor builds the
 * programs and fixed objects and reads the driver's limits, which later uploads and targets obey.
 * UpdateResources then applies a packet's uploads and frees to the maps keyed by Key, where the
 * lookups find them. Targets, shadow map, quad indices and grass texture are made on first demand
 * and rebuilt only when what is asked for no longer fits. Per-frame data goes through WriteRing,
 * which spreads successive frames over separate segments of one buffer.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/Debug.h"
#include "engine/window/GlGpu.h"
#include "engine/window/Shaders.h"

namespace engine::gldraw {

namespace {

// A failed compile is logged, not thrown: the shader name is returned all the same, and the link
// in Program() then fails and logs as well. Messages are cut to the 2048 bytes of the local
// buffer.
GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Debug::LogErrorFormat("Shader compile failed: {}", log);
    }
    return s;
}

GLuint Program(const char* vs, const char* fs) {
    GLuint p = glCreateProgram();
    GLuint a = Compile(GL_VERTEX_SHADER, vs), b = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, a);
    glAttachShader(p, b);
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Debug::LogErrorFormat("Shader link failed: {}", log);
    }
    // Deleting an attached shader only marks it; GL keeps it until the program itself is deleted,
    // so the destructor has just the programs to release.
    glDeleteShader(a);
    glDeleteShader(b);
    return p;
}

// At most 8 samples along a footprint. A software rasterizer filters every sample on the CPU:
// ground seen at a grazing angle then costs a hundredfold (a level took seconds per frame), so
// there it is off. KORVATH_ANISOTROPY=N (1..16) sets the limit on any driver.
float AnisotropyLimit() {
    if (const char* e = std::getenv("KORVATH_ANISOTROPY"); e && *e) {
        char* end = nullptr;
        float v = std::strtof(e, &end);
        // The whole string must be a number: "4" passes, while "4x" leaves `end` on the x and is
        // refused, as is "0.5" for its range. An unset or empty variable goes on to the driver
        // check without a warning.
        if (end != e && *end == 0 && v >= 1 && v <= 16) return v;
        Debug::LogWarning("KORVATH_ANISOTROPY must be a number from 1 to 16; using the default");
    }
    // glGetString may return null, for instance on an error; the empty name then matches no
    // software driver and the limit is 8.
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = r ? r : "";
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
        if (renderer.find(software) != std::string::npos) return 1.0f;
    return 8.0f;
}

}  // namespace

GpuState::GpuState() {
    lit.program = Program(shaders::kLitVs, shaders::LitFragment(shaders::kLitFs).c_str());
    terrainLit.program = Program(shaders::kLitVs, shaders::LitFragment(shaders::kTerrainFs).c_str());
    // Initialised by position, so the order here must match the order of litLoc's fields.
    litLoc = {lit["uColor"], lit["uShading"], lit["uEmission"], lit["uSmooth"], lit["uTexScale"], lit["uHasTex"]};
    // epoxy reports a version as major * 10 + minor, so 42 is GL 4.2, where base instance became
    // core.
    baseInstance = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    depth.program = Program(shaders::kDepthVs, shaders::kDepthFs);
    sky.program = Program(shaders::kFullscreenVs, shaders::kSkyFs);
    particle.program = Program(shaders::kParticleVs, shaders::kParticleFs);
    bloom.program = Program(shaders::kFullscreenVs, shaders::kBloomFs);
    composite.program = Program(shaders::kFullscreenVs, shaders::kCompositeFs);
    // A core profile refuses to draw without a vertex array bound, even when the vertex stage
    // takes everything from gl_VertexID as kFullscreenVs does. This one stays without attributes.
    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceVbo);
    // Billboards (particles, grass) read their records from a buffer texture by vertex
    // index: one indexed draw of plain quads instead of an instance per billboard, which a
    // software driver runs through its whole vertex pipeline once per instance.
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glGenBuffers(1, &quadEbo);
    glGenTextures(1, &particleTbo);
    // One white texel is the neutral factor in a shader that multiplies by its texture;
    // TextureFor() hands it out whenever it has nothing better.
    Texture white(1, 1, Color::White());
    whiteTex = Upload(white);
    auto disc = Texture::SoftDisc(64);
    discTex = Upload(*disc);
    // GlRenderer's constructor passes this limit to the frame preparer, so it must be known by the
    // time this constructor returns.
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &maxBufferTexels);
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
        // The smaller of both limits wins: a driver offering 16 gets 8 by default, and llvmpipe
        // gets 1, at which Upload() leaves the parameter alone.
        maxAnisotropy = std::min(maxAnisotropy, AnisotropyLimit());
    }
    // A colour texture may take fewer samples than a renderbuffer.
    GLint colour = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // With 8 renderbuffer samples but only 4 for colour textures the result is 4, as both
    // attachments of a target need the same count. The floor of 1 means no multisampling to
    // EnsureMultisampleTarget().
    maxSamples = std::max(std::min(maxSamples, colour), 1);
}

GpuState::~GpuState() {
    for (auto& [k, m] : meshes) Free(m);
    for (auto& [k, t] : textures) glDeleteTextures(1, &t);
    for (auto& [k, w] : weights) glDeleteTextures(2, w.maps);
    FreeTarget(scene);
    FreeTarget(sceneMsaa);
    FreeTarget(glow);
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    // Names may still be zero here, such as grassTex when no grass was drawn; glDeleteTextures
    // ignores zeros.
    GLuint texs[] = {whiteTex, discTex, grassTex};
    glDeleteTextures(3, texs);
    glDeleteBuffers(1, &instanceVbo);
    glDeleteBuffers(1, &particleVbo);
    glDeleteBuffers(1, &quadEbo);
    glDeleteTextures(1, &particleTbo);
    glDeleteVertexArrays(1, &emptyVao);
    glDeleteVertexArrays(1, &particleVao);
    for (auto* u : {&lit, &terrainLit, &depth, &sky, &particle, &bloom, &composite}) glDeleteProgram(u->program);
}

// Clearing the struct after the delete leaves zero names, so a second Free() does nothing and
// UploadMesh() would generate new ones.
void GpuState::Free(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
    m = {};
}

// Serves both kinds of target, since each keeps its colour in a texture and its depth in a
// renderbuffer. The reset also clears size and sample count, so the next Ensure call cannot
// mistake the empty target for a match.
void GpuState::FreeTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.color) glDeleteTextures(1, &t.color);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    t = {};
}

// With an id of 0 a new texture is made; otherwise the given one is respecified under the same
// name, possibly at another size. The texture stays bound to the active unit on return.
GLuint GpuState::Upload(const Texture& t, GLuint id) {
    if (!id) glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The pixel rows are packed without padding. An alignment of 8 left by other code would make
    // GL read a 3-pixel row of 12 bytes as 16 and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
    // Has to follow the upload of level 0, on a refresh too, or the smaller levels would still
    // show the old picture.
    glGenerateMipmap(GL_TEXTURE_2D);
    // Crisp (nearest) textures stay crisp up close; seen smaller than their texels every texture
    // blends its mip levels, else a checker turns to moiré in the distance.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.smooth ? GL_LINEAR : GL_NEAREST);
    // Ground seen at a grazing angle stays sharp instead of smearing into its smallest level.
    if (maxAnisotropy > 1) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

GLuint GpuState::TextureFor(Key k) {
    if (!k) return whiteTex;
    auto it = textures.find(k);
    return it != textures.end() ? it->second : whiteTex;
}

// Null when the key has no mesh on the GPU. The pointer refers to the map's own entry, so it must
// not be kept past an UpdateResources() that frees the key.
const GpuMesh* GpuState::MeshFor(Key k) const {
    auto it = meshes.find(k);
    return it != meshes.end() ? &it->second : nullptr;
}

// The first upload of a key creates the vertex array and buffers; later ones refill the same
// names, so a changed mesh needs no new objects.
void GpuState::UploadMesh(Key key, const Mesh& m) {
    GpuMesh& g = meshes[key];
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
    }
    // Interleaved position, normal, uv, colour; missing normals are computed here.
    std::vector<Vector3> normals = m.normals;
    // A count that differs from the vertex count, not just an empty list, triggers the
    // recalculation. It runs on a copy because the source mesh is const, and it guarantees that
    // normals[i] below stays in range.
    if (normals.size() != m.vertices.size()) {
        Mesh copy = m;
        copy.RecalculateNormals();
        normals = copy.normals;
    }
    size_t n = m.vertices.size();
    std::vector<float> data;
    data.reserve(n * 12);
    for (size_t i = 0; i < n; ++i) {
        Vector3 p = m.vertices[i], nn = normals[i];
        Vector2 uv = i < m.uv.size() ? m.uv[i] : Vector2{};
        Color c = i < m.colors.size() ? m.colors[i] : Color::White();
        data.insert(data.end(), {p.x, p.y, p.z, nn.x, nn.y, nn.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
    }
    std::vector<uint32_t> idx;
    idx.reserve(m.triangles.size());
    // Writing i + 2 < size drops an incomplete last triangle (7 indices give two triangles) and
    // avoids the unsigned wrap that size - 2 would have on an empty list. Triangles pointing past
    // the last vertex are left out, so the GPU never fetches beyond the buffer.
    for (size_t i = 0; i + 2 < m.triangles.size(); i += 3)
        if (m.triangles[i] < n && m.triangles[i + 1] < n && m.triangles[i + 2] < n)
            idx.insert(idx.end(), {m.triangles[i], m.triangles[i + 1], m.triangles[i + 2]});
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    // Twelve floats make 48 bytes per vertex, with position at byte 0, normal at 12, uv at 24 and
    // colour at 32. Offsets, the insert order above and the locations in kLitVs must change
    // together.
    const GLsizei stride = 12 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
    // The element buffer binding is part of the vertex array's state, so it must be made while
    // g.vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    // Per-instance model matrices come from the shared instance buffer (attributes 4..7).
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // A mat4 attribute takes four locations, one column each, here at bytes 0, 16, 32 and 48 of a
    // 64-byte matrix; divisor 1 advances them per instance. The pointers record the buffer's name,
    // so they survive WriteRing() giving instanceVbo larger storage.
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(4 + c);
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, 16 * sizeof(float),
                              reinterpret_cast<void*>(c * 4 * sizeof(float)));
        glVertexAttribDivisor(4 + c, 1);
    }
    glBindVertexArray(0);
    // Counts the indices that passed the range check, so it can be lower than the mesh's own
    // count, down to zero.
    g.indexCount = static_cast<GLsizei>(idx.size());
    g.closed = m.closed;
}

// `u.maps` must hold two RGBA8 images one after the other. At resolution 64 a map has 4096 cells,
// so the second begins at byte 16384.
void GpuState::UploadWeights(const WeightsUpload& u) {
    Weights& w = weights[u.key];
    // Both names are generated together, so testing the first is enough.
    if (!w.maps[0]) glGenTextures(2, w.maps);
    const size_t cells = static_cast<size_t>(u.resolution) * u.resolution;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, w.maps[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, u.resolution, u.resolution, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     u.maps.data() + i * cells * 4);
        // These maps have no mip levels, and the default minifying filter would make them
        // incomplete. Clamping keeps weights from the opposite edge out of a tile's border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

// A rebuild leaves the new framebuffer bound, while a match returns without binding anything, so
// callers must bind the target themselves. `withDepth` is not compared: ask for a given target
// with the same value each time.
void GpuState::EnsureTarget(Target& t, int w, int h, bool withDepth) {
    if (t.fbo && t.w == w && t.h == h) return;
    FreeTarget(t);
    t.w = w;
    t.h = h;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D, t.color);
    // Half floats keep colours above 1, which the bloom threshold and the exposure step work on
    // before the composite pass clamps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    if (withDepth) {
        glGenRenderbuffers(1, &t.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Debug::LogError("Render target is incomplete");
}

// The scene drawn with `samples` coverage samples per pixel (half-float colour, as the
// single-sampled target). The post passes read its samples directly: a separate resolve
// would be one more pass, and a software driver finishes the scene before each pass.
void GpuState::EnsureMultisampleTarget(Target& t, int w, int h, int samples) {
    if (samples <= 1) {
        FreeTarget(t);
        return;
    }
    if (t.fbo && t.w == w && t.h == h && t.samples == samples) return;
    FreeTarget(t);
    t.w = w;
    t.h = h;
    t.samples = samples;
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glGenTextures(1, &t.color);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, t.color);
    // The fixed sample locations (GL_TRUE) are required for completeness when a multisampled
    // texture is combined with a renderbuffer. Filter and wrap settings do not exist for this
    // texture type; shaders read it with texelFetch.
    glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGBA16F, w, h, GL_TRUE);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, t.color, 0);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        Debug::LogError("Multisampled render target is incomplete; drawing without anti-aliasing");
        // Leaves fbo at zero, which shows that no multisampled target exists, and the cleared size
        // makes the next call try again.
        FreeTarget(t);
    }
}

// A size of zero or less releases the map. The size is stored before that return, so repeating the
// same request costs nothing.
void GpuState::EnsureShadowMap(int size) {
    if (size == shadowSize) return;
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    shadowFbo = shadowTex = 0;
    shadowSize = size;
    if (size <= 0) return;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a sampler2DShadow lookup return the comparison instead of the depth: 1 where the
    // reference is at or nearer than the stored depth, meaning lit. Linear filtering then blends
    // neighbouring comparisons.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // The framebuffer has no colour attachment; with a draw or read buffer still selected GL 3.3
    // would count it as incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
}

// Two triangles per quad over vertices 4q..4q+3 (corners in the order a strip would take
// them), for `quads` quads; kept in the billboard VAO, grown by doubling.
void GpuState::EnsureQuadIndices(size_t quads) {
    if (quads <= quadCapacity) return;
    // Starting from zero, 10 quads allocate 1024; 1500 then double that to 2048, and 5000 are
    // taken as they are.
    quadCapacity = std::max({quads, quadCapacity * 2, size_t{1024}});
    std::vector<uint32_t> idx;
    idx.reserve(quadCapacity * 6);
    for (uint32_t q = 0; q < quadCapacity; ++q) {
        // Quad 1 gives 4, 5, 6 and 6, 5, 7: the triangles share the edge 5-6 and wind the same
        // way, given the corner order in kParticleVs.
        uint32_t v = q * 4;
        idx.insert(idx.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    // Bound first because the vertex array records the element buffer; it stays bound on return.
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadEbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
}

// Writes `floats` floats at segment (frame % kRing) of `vbo`, growing the ring when needed;
// returns the float offset of the segment.
// `maxCap` bounds the growth (the caller keeps `floats` within it).
size_t GpuState::WriteRing(GLuint vbo, size_t& cap, size_t floats, const std::function<void(float*)>& fill,
                           size_t maxCap) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    if (floats > cap) {
        // With a capacity of 4096 and 5000 floats to write, doubling gives 8192, or 6000 if maxCap
        // is 6000.
        cap = std::max(floats, std::min(std::max(cap * 2, size_t{4096}), maxCap));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kRing * cap * sizeof(float)), nullptr, GL_DYNAMIC_DRAW);
    }
    // Computed after the growth, since a new capacity moves the segments.
    const size_t seg = (frame % kRing) * cap;
    // Mapping an empty range is a GL error.
    if (floats == 0) return seg;
    void* p = glMapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(seg * sizeof(float)),
                               static_cast<GLsizeiptr>(floats * sizeof(float)),
                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (p) {
        fill(static_cast<float*>(p));
        glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        // If mapping fails, the same callback fills a temporary array that is copied in, so `fill`
        // runs once on either path.
        std::vector<float> tmp(floats);
        fill(tmp.data());
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(seg * sizeof(float)),
                        static_cast<GLsizeiptr>(floats * sizeof(float)), tmp.data());
    }
    return seg;
}

// All instance matrices of the frame in one upload: re-specifying one small buffer per
// draw makes a software driver wait for the previous draw before every upload.
size_t GpuState::UploadInstances(const std::vector<float>& instances) {
    return WriteRing(instanceVbo, instanceCap, instances.size(),
                     [&](float* out) { std::memcpy(out, instances.data(), instances.size() * sizeof(float)); });
}

// Uploads go before frees, so a key listed in both ends up gone. Frees of unknown keys are
// skipped, but the mesh and texture pointers of uploads must be set.
void GpuState::UpdateResources(const FramePacket& p) {
    for (const MeshUpload& u : p.meshUploads) UploadMesh(u.key, *u.mesh);
    // An unknown key first gets a zero entry, which tells Upload() to make a new name; a known key
    // keeps its texture name.
    for (const TextureUpload& u : p.textureUploads) textures[u.key] = Upload(*u.texture, textures[u.key]);
    for (const WeightsUpload& u : p.weightUploads) UploadWeights(u);
    for (Key k : p.meshFrees)
        if (auto it = meshes.find(k); it != meshes.end()) {
            Free(it->second);
            meshes.erase(it);
        }
    for (Key k : p.textureFrees)
        if (auto it = textures.find(k); it != textures.end()) {
            glDeleteTextures(1, &it->second);
            textures.erase(it);
        }
    for (Key k : p.weightFrees)
        if (auto it = weights.find(k); it != weights.end()) {
            glDeleteTextures(2, it->second.maps);
            weights.erase(it);
        }
}

// Five blades in white on clear, tinted per blade by the billboard's colour.
void GpuState::EnsureGrassTexture() {
    if (grassTex) return;
    Texture blades(32, 32, Color::Clear());
    for (int b = 0; b < 5; ++b) {
        // Gives columns 4, 10, 16, 22 and 28 with heights 18, 25, 19, 26 and 20.
        int x0 = 4 + b * 6, top = 18 + (b * 7) % 13;
        // Integer division sets the shape: a blade of height 18 is three texels wide up to row 9
        // and one above. The lean adds a texel of shift every 12 rows, left for even blades and
        // right for odd ones.
        for (int y = 0; y < top; ++y)
            for (int w = -1; w <= 1; ++w)
                if (std::abs(w) <= (top - y) * 2 / top)
                    blades.SetPixel(x0 + w + (y * (b % 2 ? 1 : -1)) / 12, y, {1, 1, 1, 1});
    }
    grassTex = Upload(blades);
}

}  // namespace engine::gldraw
