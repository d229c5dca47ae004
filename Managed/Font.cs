using System;
using System.Runtime.CompilerServices;

namespace VantuEngine
{
    // A font asset. Dynamic fonts render their glyphs into a texture of their
    // own; when that texture is rebuilt, every text drawn with the font must
    // be laid out again.
    public sealed class Font : Object
    {
        public delegate void FontTextureRebuildCallback();

        // Raised with the font whose glyph texture was rebuilt.
        public static event Action<Font> textureRebuilt;

        // The font's own listener, called after the static event.
        private event FontTextureRebuildCallback m_FontTextureRebuildCallback;

        // The font's default material (a material object).
        public extern Object material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool dynamic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasCharacter(char c);

        // Called by the engine once per outermost texture rebuild.
        private static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
            if (font.m_FontTextureRebuildCallback != null)
                font.m_FontTextureRebuildCallback();
        }
    }
}
