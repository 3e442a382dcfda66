/*
 * Holds the shader text for the whole frame, from shadow depth to final picture. kDepthVs fills
 * the shadow map that Shadow() compares against; sky, lit, terrain and billboard stages then write
 * unclamped colour into the scene. The bloom stage extracts what exceeds a threshold from it, and
 * the composite stage joins both, grades the result and clamps it. The strings are tied to the C++
 * side by uniform names, attribute locations (0 to 3 per vertex, 4 to 7 per instance) and the
 * three-texel billboard record, so a change to one of these must be made on both sides.
 */
#pragma once
#include <string>
// GLSL 3.30 sources of the renderer.
namespace engine::shaders {

// Vertex stage for both the mesh and the terrain programs. The mat4 at location 4 occupies
// locations 4 to 7, one column each, as UploadMesh() sets them up. The normal goes through the
// matrix's upper 3x3 part and takes on its scale, so the fragment stages normalise it again.
// vLight is the position in the light's clip space, left undivided because Shadow() does the
// division by w per pixel. The terrain stage ignores vUV and derives its coordinates from vWorld
// instead.
inline constexpr const char* kLitVs = R"(#version 330 core
layout(location=0) in vec3 aPos;
layout(location=1) in vec3 aNormal;
layout(location=2) in vec2 aUV;
layout(location=3) in vec4 aColor;
layout(location=4) in mat4 aModel;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec2 uTexScale;
out vec3 vWorld; out vec3 vNormal; out vec2 vUV; out vec4 vColor; out vec4 vLight;
void main() {
  vec4 w = aModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(aModel) * aNormal;
  vUV = aUV * uTexScale;
  vColor = aColor;
  vLight = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";

// What every lit fragment stage shares: the lit vertex stage's outputs, the sun, ambient light,
// camera, fog and shadow uniforms, Shadow() and ApplyFog(). Put in front of a stage's own code by
// LitFragment().
inline constexpr const char* kLitFragmentCommon = R"(#version 330 core
in vec3 vWorld; in vec3 vNormal; in vec2 vUV; in vec4 vColor; in vec4 vLight;
uniform vec3 uSunDir;          // direction the light travels
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform int uFogMode;          // -1 off, 0 linear, 1 exp, 2 exp2
uniform vec3 uFogColor;
uniform vec3 uFogParams;       // density, start, end
uniform sampler2DShadow uShadow;
uniform int uShadowMode;       // 0 none, 1 hard, 2 soft
uniform float uShadowTexel;
out vec4 frag;
// `ndl`: cosine of the sun's angle to the surface. The depth bias grows on slopes, where one
// shadow texel spans a range of depths; the soft mode samples a Poisson disc turned per pixel,
// so the filter's steps turn into fine noise instead of bands.
float Shadow(float ndl) {
  if (uShadowMode == 0) return 1.0;
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  float slope = sqrt(max(1.0 - ndl * ndl, 0.0)) / max(ndl, 0.2);
  float bias = 0.0008 + 0.0012 * min(slope, 4.0);
  if (uShadowMode == 1) return texture(uShadow, vec3(p.xy, p.z - bias));
  const vec2 kDisc[12] = vec2[](vec2(-0.326, -0.406), vec2(-0.840, -0.074), vec2(-0.696, 0.457), vec2(-0.203, 0.621),
                                vec2(0.962, -0.195), vec2(0.473, -0.480), vec2(0.519, 0.767), vec2(0.185, -0.893),
                                vec2(0.507, 0.064), vec2(0.896, 0.412), vec2(-0.322, -0.933), vec2(-0.792, -0.598));
  float a = 6.2831853 * fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  mat2 r = mat2(cos(a), sin(a), -sin(a), cos(a));
  float s = 0.0;
  for (int i = 0; i < 12; ++i) s += texture(uShadow, vec3(p.xy + r * kDisc[i] * (2.0 * uShadowTexel), p.z - bias));
  return s / 12.0;
}
vec3 ApplyFog(vec3 c) {
  if (uFogMode < 0) return c;
  float d = length(vWorld - uCamPos);
  float f = 0.0;
  if (uFogMode == 0) f = clamp((d - uFogParams.y) / max(uFogParams.z - uFogParams.y, 1e-4), 0.0, 1.0);
  else if (uFogMode == 1) f = 1.0 - exp(-uFogParams.x * d);
  else { float k = uFogParams.x * d; f = 1.0 - exp(-k * k); }
  return mix(c, uFogColor, f);
}
)";

/// A lit fragment stage: the shared part, then `body`.
inline std::string LitFragment(const char* body) { return std::string(kLitFragmentCommon) + body; }

// Has no #version line because LitFragment() puts the shared part, which begins with one, in
// front. Surfaces turned away from the sun skip the shadow lookup: their diffuse term is zero
// anyway. The highlight uses the half vector between light and view; uSmooth raises both its
// exponent and its strength, so 0.5 gives an exponent of 36 at half strength and 0 removes it. It
// takes the sun's colour, not the surface's. Emission is added for unlit surfaces too, and before
// the fog, so distant glowing things fade like the rest.
inline constexpr const char* kLitFs = R"(
uniform vec4 uColor;
uniform sampler2D uTex;
uniform bool uHasTex;
uniform int uShading;          // 0 lit, 1 unlit
uniform vec3 uEmission;
uniform float uSmooth;
void main() {
  vec4 base = uColor * vColor;
  if (uHasTex) base *= texture(uTex, vUV);
  vec3 c = base.rgb;
  if (uShading == 0) {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCamPos - vWorld);
    if (dot(n, v) < 0.0) n = -n;  // thin and open meshes are lit from the side seen
    vec3 l = -uSunDir;
    float ndl = max(dot(n, l), 0.0);
    float sh = ndl > 0.0 ? Shadow(ndl) : 1.0;
    float spec = pow(max(dot(n, normalize(l + v)), 0.0), 8.0 + uSmooth * 56.0) * uSmooth;
    c = base.rgb * (uAmbient + uSunColor * ndl * sh) + uSunColor * spec * sh * 0.5;
  }
  c += uEmission;
  frag = vec4(ApplyFog(c), base.a);
}
)";

// Terrain: up to eight layer textures, tiled in world space, blended per pixel by the tile's
// texture weights (two RGBA8 maps of four weights each). Shares the lit vertex stage.
inline constexpr const char* kTerrainFs = R"(
uniform sampler2D uWeights0, uWeights1;
uniform sampler2D uLayer0, uLayer1, uLayer2, uLayer3, uLayer4, uLayer5, uLayer6, uLayer7;
uniform vec4 uLayerST[8];      // world xz to layer uv: scale xy, offset zw
uniform vec4 uWeightST;        // tile-local xz to weight-map uv: scale xy, offset zw
uniform vec3 uTileOrigin;
uniform int uLayerCount;
vec2 LayerUV(int i) { return vWorld.xz * uLayerST[i].xy + uLayerST[i].zw; }
// A layer at its own scale mixed with itself at about a quarter of it (turned and shifted), so
// that its repeat does not show as a grid; `relief` is the fine sample's brightness against the
// coarse one's, a stand-in for the surface's small bumps.
vec3 LayerColour(sampler2D s, int i, out float relief) {
  vec2 uv = LayerUV(i);
  vec3 fine = texture(s, uv).rgb;
  vec3 coarse = texture(s, mat2(0.83, -0.56, 0.56, 0.83) * uv * 0.23 + vec2(0.31, 0.17)).rgb;
  relief = dot(fine - coarse, vec3(0.333));
  return mix(fine, coarse, 0.4);
}
// Blend weight sharpened by the relief: where two layers meet, the bumps of each decide which
// shows, so the border is a crisp, irregular line instead of a smear across a weight cell.
float Sharpen(float w, float relief) {
  float b = w * max(1.0 + 2.5 * relief, 0.1);
  b *= b;
  return b * b;
}
void main() {
  vec2 wuv = (vWorld.xz - uTileOrigin.xz) * uWeightST.xy + uWeightST.zw;
  vec4 w0 = texture(uWeights0, wuv);
  vec4 w1 = uLayerCount > 4 ? texture(uWeights1, wuv) : vec4(0.0);
  // Layers with (almost) no weight here are not sampled: most pixels see one or two layers.
  const float kMin = 0.004;
  vec3 acc = vec3(0.0);
  float sum = 0.0, r, b;
  if (w0.x > kMin) { vec3 t = LayerColour(uLayer0, 0, r); b = Sharpen(w0.x, r); acc += b * t; sum += b; }
  if (w0.y > kMin) { vec3 t = LayerColour(uLayer1, 1, r); b = Sharpen(w0.y, r); acc += b * t; sum += b; }
  if (w0.z > kMin) { vec3 t = LayerColour(uLayer2, 2, r); b = Sharpen(w0.z, r); acc += b * t; sum += b; }
  if (w0.w > kMin) { vec3 t = LayerColour(uLayer3, 3, r); b = Sharpen(w0.w, r); acc += b * t; sum += b; }
  if (w1.x > kMin) { vec3 t = LayerColour(uLayer4, 4, r); b = Sharpen(w1.x, r); acc += b * t; sum += b; }
  if (w1.y > kMin) { vec3 t = LayerColour(uLayer5, 5, r); b = Sharpen(w1.y, r); acc += b * t; sum += b; }
  if (w1.z > kMin) { vec3 t = LayerColour(uLayer6, 6, r); b = Sharpen(w1.z, r); acc += b * t; sum += b; }
  if (w1.w > kMin) { vec3 t = LayerColour(uLayer7, 7, r); b = Sharpen(w1.w, r); acc += b * t; sum += b; }
  vec3 base = sum > 1e-6 ? acc / sum : texture(uLayer0, LayerUV(0)).rgb;
  vec3 n = normalize(vNormal);
  vec3 l = -uSunDir;
  float ndl = max(dot(n, l), 0.0);
  float sh = ndl > 0.0 ? Shadow(ndl) : 1.0;
  vec3 c = base * (uAmbient + uSunColor * ndl * sh);
  frag = vec4(ApplyFog(c), 1.0);
}
)";

// Draws meshes from the light's point of view into the shadow map. Position and model matrix use
// the same locations as in kLitVs, so the vertex arrays built by UploadMesh() serve both passes
// unchanged. The transform must stay equivalent to the one behind vLight there: Shadow() compares
// the two depths, and a difference larger than its bias would show as false or missing shadows.
inline constexpr const char* kDepthVs = R"(#version 330 core
layout(location=0) in vec3 aPos;
layout(location=4) in mat4 aModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * aModel * vec4(aPos, 1.0); }
)";

// Empty on purpose: the rasteriser writes depth by itself, and the shadow framebuffer has no
// colour buffer to receive an output. As nothing is sampled or discarded here, a mesh casts the
// shadow of its full triangles, whatever the alpha of its texture or colour.
inline constexpr const char* kDepthFs = R"(#version 330 core
void main() {}
)";

// Builds one triangle larger than the screen from the vertex index alone, so it is drawn as three
// vertices with no attributes. Indices 0, 1 and 2 give p = (0,0), (2,0) and (0,2), hence clip
// positions (-1,-1), (3,-1) and (-1,3). After clipping, vUV runs from 0 to 1 across the visible
// part. A single triangle also has no diagonal seam, along which two would shade some pixel blocks
// twice.
inline constexpr const char* kFullscreenVs = R"(#version 330 core
out vec2 vUV;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUV = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Each pixel's view ray is the difference between its unprojected points on the near and far
// planes, which cancels the camera position. The ground colour is reached in full at y = -0.25.
// The sun is tested on the cosine of the angle: with uSunSize 0.1, s2 is 0.01, so the disc starts
// at 0.99 and is full at about 0.995; the 1e-6 keeps the divisor above zero for tiny sizes.
// Exposure scales sky and sun but not the fog colour, which is mixed in afterwards and fades out
// where |y| reaches one third.
inline constexpr const char* kSkyFs = R"(#version 330 core
in vec2 vUV;
uniform mat4 uInvViewProj;
uniform vec3 uTop, uHorizon, uGround, uSunColor, uSunDir;
uniform float uSunSize, uExposure;
uniform int uFogMode; uniform vec3 uFogColor; uniform float uFogHorizon;
out vec4 frag;
void main() {
  vec4 a = uInvViewProj * vec4(vUV * 2.0 - 1.0, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(vUV * 2.0 - 1.0, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float y = dir.y;
  vec3 c = y >= 0.0 ? mix(uHorizon, uTop, pow(clamp(y, 0.0, 1.0), 0.6)) : mix(uHorizon, uGround, clamp(-y * 4.0, 0.0, 1.0));
  if (uSunSize > 0.0) {
    float d = dot(dir, -uSunDir);
    float s2 = uSunSize * uSunSize;
    c = mix(c, uSunColor, clamp((d - (1.0 - s2)) / (s2 * 0.5 + 1e-6), 0.0, 1.0));
  }
  c *= uExposure;
  if (uFogMode >= 0) c = mix(c, uFogColor, uFogHorizon * (1.0 - clamp(abs(y) * 3.0, 0.0, 1.0)));
  frag = vec4(c, 1.0);
}
)";

// Billboards without vertex attributes: vertex 4q + c is corner c of record q counted from
// texel uBase, a record being three texels of uData (position and size, colour, and the cosine
// and sine of the rotation, found once per billboard rather than per corner).
inline constexpr const char* kParticleVs = R"(#version 330 core
uniform samplerBuffer uData;
uniform int uBase;             // first texel of the draw's first record
uniform mat4 uViewProj;
uniform vec3 uCamRight, uCamUp;
out vec2 vUV; out vec4 vColor;
void main() {
  int rec = uBase + (gl_VertexID >> 2) * 3;
  vec4 aPosSize = texelFetch(uData, rec);
  vec4 aColor = texelFetch(uData, rec + 1);
  vec2 cs = texelFetch(uData, rec + 2).xy;
  vec2 corner = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) - 0.5;
  vec2 rc = vec2(corner.x * cs.x - corner.y * cs.y, corner.x * cs.y + corner.y * cs.x);
  vec3 w = aPosSize.xyz + (uCamRight * rc.x + uCamUp * rc.y) * aPosSize.w;
  vUV = corner + 0.5;
  vColor = aColor;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Shared by blended particles and cut-out grass. The alpha tested is the product of texture,
// record colour and tint, so at a texel alpha of 0.8 a tint alpha of 0.5 gives 0.4 and the pixel
// is dropped. Discarded pixels write no depth either, which lets cut-out billboards overlap
// without being sorted. Pixels that pass keep their alpha as computed. Neither light nor fog is
// applied in this stage.
inline constexpr const char* kParticleFs = R"(#version 330 core
in vec2 vUV; in vec4 vColor;
uniform sampler2D uTex;
uniform vec4 uTint;
uniform int uAlphaTest;  // grass: cut out instead of blending
out vec4 frag;
void main() {
  frag = texture(uTex, vUV) * vColor * uTint;
  if (uAlphaTest == 1 && frag.a < 0.5) discard;
}
)";

// The bright pass folded into the horizontal blur: one pass (and one render target switch,
// which makes a software driver flush its scene) fewer per frame.
// Bright pass and glow in one pass straight from the scene: a 5 x 5 Gaussian over taps one
// glow texel apart, each tap a bilinear average of the scene there.
inline constexpr const char* kBloomFs = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uSrc;
uniform sampler2DMS uSrcMS;    // the multisampled scene, read when uSamples > 1
uniform int uSamples;
uniform vec2 uStep;
uniform float uThreshold;
out vec4 frag;
// The scene at uv, bilinear; from a multisampled scene, its first sample (the glow is far
// softer than the edges its other samples would smooth).
vec3 Scene(vec2 uv) {
  if (uSamples <= 1) return texture(uSrc, uv).rgb;
  ivec2 size = textureSize(uSrcMS);
  vec2 p = uv * vec2(size) - 0.5;
  ivec2 i = ivec2(floor(p));
  vec2 f = p - vec2(i);
  ivec2 hi = size - 1;
  vec3 a = texelFetch(uSrcMS, clamp(i, ivec2(0), hi), 0).rgb;
  vec3 b = texelFetch(uSrcMS, clamp(i + ivec2(1, 0), ivec2(0), hi), 0).rgb;
  vec3 c = texelFetch(uSrcMS, clamp(i + ivec2(0, 1), ivec2(0), hi), 0).rgb;
  vec3 d = texelFetch(uSrcMS, clamp(i + ivec2(1, 1), ivec2(0), hi), 0).rgb;
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
vec3 Bright(vec2 uv) {
  vec3 c = Scene(uv);
  float l = max(c.r, max(c.g, c.b));
  return c * (max(l - uThreshold, 0.0) / max(l, 1e-4));
}
void main() {
  const float w[3] = float[](0.375, 0.25, 0.0625);
  vec3 c = vec3(0.0);
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x)
      c += Bright(vUV + uStep * vec2(float(x), float(y))) * (w[abs(x)] * w[abs(y)]);
  frag = vec4(c, 1.0);
}
)";

// The order matters: the scene is resolved or smoothed first, then bloom is added, graded,
// vignetted and grained, and the clamp comes last. In Fxaa(), distances of 2 and 6 to the edge's
// ends shift the lookup by 0.5 - 2/8 = 0.25 pixel across the edge; if neither end is found both
// stay 8, the shift is 0 and only `sub` counts. A contrast or saturation of 0 changes nothing;
// -100 gives flat mid-grey or a grey picture, before the filter tints it. Grain moves a channel by
// at most a quarter of uGrain either way.
inline constexpr const char* kCompositeFs = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uScene;
uniform sampler2DMS uSceneMS;  // the multisampled scene, averaged per pixel when uSamples > 1
uniform int uSamples;
uniform sampler2D uBloom;
uniform float uBloomIntensity;   // 0: off
uniform int uGrading;            // 0/1
uniform float uExposure, uSaturation, uContrast;
uniform vec3 uFilter;
uniform vec3 uGreyWeights;
uniform int uFxaa;               // 0/1: smooth edges of the single-sampled scene
uniform float uVignette;         // 0: off
uniform vec3 uVignetteColor;
uniform float uGrain;            // 0: off
uniform float uTime;
uniform vec2 uResolution;
out vec4 frag;
float Hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
float Luma(vec2 uv) { return dot(min(texture(uScene, uv).rgb, vec3(1.0)), vec3(0.299, 0.587, 0.114)); }
// Edge smoothing after drawing: where the local contrast is high, the pixel is blended with
// its neighbour across the edge, by how far along the edge (searched a few pixels each way)
// the pixel sits from the edge's end, and by how much it differs from its surroundings.
vec3 Fxaa(vec2 uv) {
  vec2 px = 1.0 / uResolution;
  vec3 cM = texture(uScene, uv).rgb;
  float lM = dot(min(cM, vec3(1.0)), vec3(0.299, 0.587, 0.114));
  float lN = Luma(uv + vec2(0.0, px.y)), lS = Luma(uv - vec2(0.0, px.y));
  float lE = Luma(uv + vec2(px.x, 0.0)), lW = Luma(uv - vec2(px.x, 0.0));
  float lMax = max(lM, max(max(lN, lS), max(lE, lW))), lMin = min(lM, min(min(lN, lS), min(lE, lW)));
  float range = lMax - lMin;
  if (range < max(0.0312, lMax * 0.125)) return cM;
  float lNE = Luma(uv + px), lSW = Luma(uv - px), lNW = Luma(uv + vec2(-px.x, px.y)), lSE = Luma(uv + vec2(px.x, -px.y));
  float avg = (2.0 * (lN + lS + lE + lW) + lNE + lNW + lSE + lSW) / 12.0;
  float sub = smoothstep(0.0, 1.0, clamp(abs(avg - lM) / range, 0.0, 1.0));
  sub = sub * sub * 0.75;
  float horz = abs(lN + lS - 2.0 * lM) * 2.0 + abs(lNE + lSE - 2.0 * lE) + abs(lNW + lSW - 2.0 * lW);
  float vert = abs(lE + lW - 2.0 * lM) * 2.0 + abs(lNE + lNW - 2.0 * lN) + abs(lSE + lSW - 2.0 * lS);
  bool horizontal = horz >= vert;
  float l1 = horizontal ? lN : lE, l2 = horizontal ? lS : lW;
  vec2 across = horizontal ? vec2(0.0, px.y) : vec2(px.x, 0.0);
  float lOther = l1;
  if (abs(l2 - lM) > abs(l1 - lM)) { across = -across; lOther = l2; }
  float edgeL = 0.5 * (lM + lOther), grad = 0.25 * abs(lOther - lM);
  vec2 along = horizontal ? vec2(px.x, 0.0) : vec2(0.0, px.y);
  vec2 edge = uv + across * 0.5;
  float dPos = 8.0, dNeg = 8.0;
  for (int i = 1; i <= 8; ++i) {
    if (dPos > 7.5 && abs(Luma(edge + along * float(i)) - edgeL) >= grad) dPos = float(i);
    if (dNeg > 7.5 && abs(Luma(edge - along * float(i)) - edgeL) >= grad) dNeg = float(i);
  }
  float blend = 0.5 - min(dPos, dNeg) / (dPos + dNeg);
  blend = max(blend, sub);
  return texture(uScene, uv + across * blend).rgb;
}
void main() {
  vec3 c = vec3(0.0);
  if (uSamples <= 1) c = uFxaa == 1 ? Fxaa(vUV) : texture(uScene, vUV).rgb;
  else {
    ivec2 p = ivec2(gl_FragCoord.xy);
    for (int i = 0; i < uSamples; ++i) c += texelFetch(uSceneMS, p, i).rgb;
    c /= float(uSamples);
  }
  if (uBloomIntensity > 0.0) c += texture(uBloom, vUV).rgb * uBloomIntensity;
  if (uGrading == 1) {
    // Exposure, contrast, saturation, then the filter, so a desaturated picture can be tinted.
    c *= exp2(uExposure);
    c = (c - 0.5) * (1.0 + uContrast / 100.0) + 0.5;
    float l = max(dot(c, uGreyWeights), 0.0);
    c = mix(vec3(l), c, 1.0 + uSaturation / 100.0);
    c *= uFilter;
  }
  if (uVignette > 0.0) {
    vec2 d = (vUV - 0.5) * vec2(uResolution.x / uResolution.y, 1.0);
    float v = smoothstep(0.35, 0.95, length(d) * (0.6 + uVignette));
    c = mix(c, uVignetteColor, v * uVignette * 1.5);
  }
  if (uGrain > 0.0) c += (Hash(floor(vUV * uResolution) + fract(uTime) * 91.7) - 0.5) * uGrain * 0.5;
  frag = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

}  // namespace engine::shaders
