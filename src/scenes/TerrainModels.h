#pragma once
// Procedural models for generated landscapes: trees (a trunk with a crown) and boulders, as
// templates with their colliders, and the low-detail forms drawn for far trees.
#include <memory>

#include "engine/core/GameObject.h"
#include "terrain/Landweave.h"

namespace korvath {

/// A conifer: a trunk and three stacked cones; a capsule collider around the trunk. Its far
/// form (`lowDetail`) is one cone over a stub.
engine::GameObject* ConiferTemplate(bool lowDetail = false);
/// A broadleaf tree: a trunk and a round crown; a capsule collider around the trunk.
engine::GameObject* BroadleafTemplate(bool lowDetail = false);
/// A boulder: a lumpy, flattened sphere with a convex mesh collider of the same shape.
engine::GameObject* BoulderTemplate(uint32_t seed);

/// A texture layer laid `tile` units a repeat, blending in over heights (or steepness)
/// `start`..`end`.
Tarnwell::PropertiesSplatTexture SplatLayer(std::shared_ptr<engine::Texture> texture, float start, float end,
                                            float tile);
/// A tree layer of conifers in noise-shaped stands with glades between them (`frequency` sets
/// the stands' size, `falloff` how softly they thin out), in two tints of green.
Tarnwell::PropertiesTree ConiferStands(float density, float frequency, float falloff, float minScale, float maxScale);
/// A tree layer of broadleaf trees spread evenly, a little browner than the conifers.
Tarnwell::PropertiesTree BroadleafTrees(float density);

}  // namespace korvath
