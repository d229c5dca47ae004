#pragma once

#include <cstdint>

struct ChartMap;

// GI input images: four bytes per texel, row-major, the fourth byte coverage.
// The Meta pass renders them at twice the system's input-texture size; they
// are dilated into the empty texels around the charts and halved before the
// GI kit reads them.

// dilationPasses passes of DilateGIInputImage, then downsampleSteps halvings,
// then (width >> steps) x (height >> steps) texels into destination. With a
// chart map, dilation only spreads within a chart: the map is either at the
// image's size or at half of it (the system's input-texture size, read at
// (x / 2, y / 2)); a map of any other size restricts nothing.
void PostProcessGIInputImage(const uint8_t* image, int width, int height, int downsampleSteps, int dilationPasses,
                             uint8_t* destination, const ChartMap* chartMap);

// One dilation pass from source into destination (which must not overlap):
// covered texels are copied, an empty texel takes the coverage-weighted
// colour of its covered 3 x 3 neighbours, and an empty texel without any is
// left as destination holds it.
void DilateGIInputImage(const uint8_t* source, uint8_t* destination, int width, int height, const ChartMap* chartMap);

// One 2 x 2 box halving in place; an odd last column or row is dropped.
void DownsampleGIInputImage(uint8_t* texels, int width, int height);

// The instruction sets the post-processing can run on; each gives the same
// bytes. The fastest the build and the CPU offer is used unless a test picks
// another to check it against the rest.
enum class GIInputImageCode
{
    kScalar,
    kSSE2,
    kAVX2,
};
GIInputImageCode BestGIInputImageCode();
// Uses code from now on; one the build or the CPU lacks is refused (false).
bool UseGIInputImageCode(GIInputImageCode code);

// Alpha-first read-back texels (A, R, G, B) to alpha-last (R, G, B, A).
void SwizzleARGBToRGBA(uint8_t* texels, int width, int height);
