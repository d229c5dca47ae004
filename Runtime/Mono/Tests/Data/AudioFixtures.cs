// Script components that take part in the audio mixer's blocks.
using System;
using VantuEngine;

namespace Fixtures
{
    public class NegatingFilter : ScriptBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = -data[i];
        }
    }

    public class ThrowingFilter : ScriptBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 7.0f;
            throw new InvalidOperationException("filter broke");
        }
    }

    public class ScaledFilter : ScriptBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }
    }
}
