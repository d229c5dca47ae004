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

    // Makes its own signal: a source without a clip plays it.
    public class ToneFilter : ScriptBehaviour
    {
        void OnAudioFilterRead(float[] data, int channels)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.25f;
        }
    }

    public class ScaledFilter : ScriptBehaviour
    {
        static int s_Reads;

        void OnAudioFilterRead(float[] data, int channels)
        {
            ++s_Reads;
            for (int i = 0; i < data.Length; ++i)
                data[i] *= 0.5f;
        }

        public static int Reads() { return s_Reads; }
    }
}

namespace Fixtures
{
    // The samples of a script clip: a ramp of four steps, and the last
    // position the clip was moved to.
    // Stand-ins for a clip's script wrapper: the engine writes the wrapper's
    // own fields into them, so they must have them.
    public class ClipSamples : VantuEngine.Object
    {
        public int position = -1;

        public void OnRead(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 0.125f * (i % 4);
        }

        public void OnSetPosition(int newPosition) { position = newPosition; }
    }

    public class ThrowingClipSamples : VantuEngine.Object
    {
        public void OnRead(float[] data)
        {
            for (int i = 0; i < data.Length; ++i)
                data[i] = 9.0f;
            throw new InvalidOperationException("reader broke");
        }

        public void OnSetPosition(int newPosition) { throw new InvalidOperationException("seek broke"); }
    }
}
