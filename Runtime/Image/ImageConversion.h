#pragma once

class ImageRef;

// Encodes an RGB24 or RGBA32 image as PNG (8 bits per channel, the image's
// first row first) and writes it to path. False when the format is not one of the two
// or when encoding or writing fails; a failed write may leave a partial file.
bool EncodeImageToPNGFile(const ImageRef& image, const char* path);
