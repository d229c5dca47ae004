using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VantuEngine
{
    // Where a character of a generated text starts and how far it advances.
    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    // The first character and the height of a generated line.
    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
    }

    // A glyph as a font holds it: its texture rectangle and its box relative
    // to the pen, whose height is stored negated.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
        public int ascent;

        public int advance { get { return (int)width; } }
        public int glyphWidth { get { return (int)vert.width; } }
        public int glyphHeight { get { return (int)(-vert.height); } }
        public int bearing { get { return (int)vert.x; } }
        public int minX { get { return (int)vert.x; } }
        public int maxX { get { return (int)(vert.x + vert.width); } }
        public int minY { get { return (int)(ascent + (vert.y + vert.height)); } }
        public int maxY { get { return (int)(ascent + vert.y); } }

        Vector2 UnflippedBottomRight { get { return new Vector2(uv.x + uv.width, uv.y); } }
        Vector2 UnflippedTopLeft { get { return new Vector2(uv.x, uv.y + uv.height); } }

        public Vector2 uvBottomLeft { get { return new Vector2(uv.x, uv.y); } }
        public Vector2 uvTopRight { get { return new Vector2(uv.x + uv.width, uv.y + uv.height); } }
        public Vector2 uvBottomRight { get { return flipped ? UnflippedTopLeft : UnflippedBottomRight; } }
        public Vector2 uvTopLeft { get { return flipped ? UnflippedBottomRight : UnflippedTopLeft; } }
    }

    // Lays text out with a font and keeps the result. A populate with the
    // text and settings of the last one answers the last result without
    // laying out again; the result lists are filled when first read.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;
        string m_LastString;
        TextGenerationSettings m_LastSettings;
        bool m_HasGenerated;
        bool m_LastValid;
        readonly List<UIVertex> m_Verts;
        readonly List<UICharInfo> m_Characters;
        readonly List<UILineInfo> m_Lines;
        bool m_CachedVerts;
        bool m_CachedCharacters;
        bool m_CachedLines;

        public TextGenerator() : this(50) {}

        public TextGenerator(int initialCapacity)
        {
            m_Verts = new List<UIVertex>((initialCapacity + 1) * 4);
            m_Characters = new List<UICharInfo>(initialCapacity + 1);
            m_Lines = new List<UILineInfo>(20);
            Init();
        }

        // The compiler wraps the body so the base finaliser runs even when
        // disposal raised.
        ~TextGenerator()
        {
            ((IDisposable)this).Dispose();
        }

        void IDisposable.Dispose()
        {
            Dispose_cpp();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Dispose_cpp();

        TextGenerationSettings ValidatedSettings(TextGenerationSettings settings)
        {
            if (settings.font != null && settings.font.dynamic)
                return settings;
            if (settings.fontSize != 0 || settings.fontStyle != FontStyle.Normal)
            {
                Debug.LogWarning("Font size and style overrides are only supported for dynamic fonts.");
                settings.fontSize = 0;
                settings.fontStyle = FontStyle.Normal;
            }
            if (settings.resizeTextForBestFit)
            {
                Debug.LogWarning("BestFit is only supported for dynamic fonts.");
                settings.resizeTextForBestFit = false;
            }
            return settings;
        }

        public void Invalidate()
        {
            m_HasGenerated = false;
        }

        public void GetCharacters(List<UICharInfo> characters)
        {
            GetCharactersInternal(characters);
        }

        public void GetLines(List<UILineInfo> lines)
        {
            GetLinesInternal(lines);
        }

        public void GetVertices(List<UIVertex> vertices)
        {
            GetVerticesInternal(vertices);
        }

        public float GetPreferredWidth(string str, TextGenerationSettings settings)
        {
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.width;
        }

        public float GetPreferredHeight(string str, TextGenerationSettings settings)
        {
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.height;
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            if (m_HasGenerated && str == m_LastString && settings.Equals(m_LastSettings))
                return m_LastValid;
            return PopulateAlways(str, settings);
        }

        bool PopulateAlways(string str, TextGenerationSettings settings)
        {
            m_LastString = str;
            m_HasGenerated = true;
            m_CachedVerts = false;
            m_CachedCharacters = false;
            m_CachedLines = false;
            m_LastSettings = settings;
            TextGenerationSettings validated = ValidatedSettings(settings);
            m_LastValid = Populate_Internal(str, validated.font, validated.color, validated.fontSize,
                                            validated.lineSpacing, validated.fontStyle, validated.richText,
                                            validated.resizeTextForBestFit, validated.resizeTextMinSize,
                                            validated.resizeTextMaxSize, validated.verticalOverflow,
                                            validated.horizontalOverflow, validated.updateBounds,
                                            validated.textAnchor, validated.generationExtents, validated.pivot,
                                            validated.generateOutOfBounds);
            return m_LastValid;
        }

        public IList<UIVertex> verts
        {
            get
            {
                if (!m_CachedVerts)
                {
                    GetVertices(m_Verts);
                    m_CachedVerts = true;
                }
                return m_Verts;
            }
        }

        public IList<UICharInfo> characters
        {
            get
            {
                if (!m_CachedCharacters)
                {
                    GetCharacters(m_Characters);
                    m_CachedCharacters = true;
                }
                return m_Characters;
            }
        }

        public IList<UILineInfo> lines
        {
            get
            {
                if (!m_CachedLines)
                {
                    GetLines(m_Lines);
                    m_CachedLines = true;
                }
                return m_Lines;
            }
        }

        public int characterCountVisible
        {
            get
            {
                if (string.IsNullOrEmpty(m_LastString))
                    return 0;
                return Math.Min(m_LastString.Length, Math.Max(0, (vertexCount - 4) / 4));
            }
        }

        bool Populate_Internal(string str, Font font, Color color, int fontSize, float lineSpacing, FontStyle style,
                               bool richText, bool resizeTextForBestFit, int resizeTextMinSize,
                               int resizeTextMaxSize, VerticalWrapMode verticalOverFlow,
                               HorizontalWrapMode horizontalOverflow, bool updateBounds, TextAnchor anchor,
                               Vector2 extents, Vector2 pivot, bool generateOutOfBounds)
        {
            return Populate_Internal_cpp(str, font, color, fontSize, lineSpacing, style, richText,
                                         resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize,
                                         (int)verticalOverFlow, (int)horizontalOverflow, updateBounds, anchor,
                                         extents.x, extents.y, pivot.x, pivot.y, generateOutOfBounds);
        }

        bool Populate_Internal_cpp(string str, Font font, Color color, int fontSize, float lineSpacing,
                                   FontStyle style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize,
                                   int resizeTextMaxSize, int verticalOverFlow, int horizontalOverflow,
                                   bool updateBounds, TextAnchor anchor, float extentsX, float extentsY,
                                   float pivotX, float pivotY, bool generateOutOfBounds)
        {
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, font, ref color, fontSize, lineSpacing, style,
                                                       richText, resizeTextForBestFit, resizeTextMinSize,
                                                       resizeTextMaxSize, verticalOverFlow, horizontalOverflow,
                                                       updateBounds, anchor, extentsX, extentsY, pivotX, pivotY,
                                                       generateOutOfBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(
            TextGenerator self, string str, Font font, ref Color color, int fontSize, float lineSpacing,
            FontStyle style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize, int resizeTextMaxSize,
            int verticalOverFlow, int horizontalOverflow, bool updateBounds, TextAnchor anchor, float extentsX,
            float extentsY, float pivotX, float pivotY, bool generateOutOfBounds);

        public extern Rect rectExtents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int characterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int lineCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int fontSizeUsedForBestFit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(object vertices);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCharactersInternal(object characters);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLinesInternal(object lines);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UIVertex[] GetVerticesArray();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UICharInfo[] GetCharactersArray();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UILineInfo[] GetLinesArray();
    }
}
