using System;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    // The pixel layouts a script may ask for when it makes a texture.
    public enum TextureFormat
    {
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
    }

    // A two-dimensional texture. Made in script code it is a run-time object
    // of its own, owned by the engine like any other.
    public sealed class Texture2D : Texture
    {
        public Texture2D(int width, int height)
        {
            Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D mono, int width, int height, TextureFormat format, bool mipmap,
                                           bool linear, IntPtr nativeTex);
    }
}
