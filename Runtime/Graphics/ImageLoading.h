#pragma once

#include <cstddef>
#include <cstdint>

class ImageRef;
class Texture2D;

// PNG and JPEG bytes into a 2D texture. The decoder is chosen by the first
// byte (0xFF JPEG, 0x89 PNG). When nothing decodes, the texture becomes the
// 8 x 8 question-mark picture and the answer is false. Load-time compression
// is not offered on this host: a compress request decodes uncompressed.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable);
// Each answers true when its decoder filled the texture. A compress request
// is refused up front; temporaryImage is then left null.
bool LoadJPEGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** temporaryImage);
bool LoadPNGIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool compress, uint8_t** temporaryImage);
// Sizes the texture for a decoded image (kept when it already matches) and
// gives the view the decoder writes into.
bool PrepareTextureForLoadedImage(Texture2D& texture, int format, int width, int height, bool compress,
                                  ImageRef& imageOut, uint8_t** temporaryImage);
