#pragma once

#include <cstdint>

#include "Runtime/Containers/dynamic_array.h"

class ImageRef;

// Encodes an RGB24 or RGBA32 image (bottom row first, as every image here
// is) as PNG (8 bits per channel, top row first, like EncodeImageToPNG) and
// writes it to path. False when the format is not one of the two
// or when encoding or writing fails; a failed write may leave a partial file.
bool EncodeImageToPNGFile(const ImageRef& image, const char* path);

// Encodes an image (bottom row first) as an 8-bit PNG, top row first: RGBA
// when the image's format has alpha, RGB otherwise, converting other formats
// first. True when the array holds bytes afterwards.
bool EncodeImageToPNG(const ImageRef& image, dynamic_array<uint8_t>& bytes);
// EncodeImageToPNG, then the whole file written at path.
bool WriteImageToPNGFile(const ImageRef& image, const char* path);
