#pragma once

// Ogg Vorbis streams made from samples with libvorbisenc: the data-folder
// writer encodes the game's generated sounds this way, and the audio tests
// their clips. Only the kit's readers are part of the kit; this header is
// for the programs that make clips, and each one that includes it links
// vorbisenc.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AudioKit
{
// frames of interleaved samples (channels to a frame, each from -1 to 1)
// at rate, encoded at the variable-bit-rate quality given (-0.1 to 1).
// Empty when the encoder refuses the channel count or rate.
inline std::vector<uint8_t> EncodeOggVorbis(const float* samples, size_t frames, int channels, int rate, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    auto append = [&out](const ogg_page& page)
    {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    auto drain = [&]()
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append(page);
            }
        }
    };
    const size_t chunk = 1024;
    for (size_t done = 0; done < frames; done += chunk)
    {
        const size_t n = std::min(chunk, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
        for (size_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = samples[(done + f) * (size_t)channels + (size_t)c];
        vorbis_analysis_wrote(&dsp, (int)n);
        drain();
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
}  // namespace AudioKit
