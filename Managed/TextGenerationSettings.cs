using System;

namespace VantuEngine
{
    public enum FontStyle
    {
        Normal = 0,
        Bold = 1,
        Italic = 2,
        BoldAndItalic = 3,
    }

    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1,
    }

    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1,
    }

    // What a text generation depends on; the generator skips a populate when
    // neither the text nor these changed.
    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;

        private static byte ToByte(float channel)
        {
            return (byte)(Mathf.Clamp01(channel) * 255.0f);
        }

        private bool CompareColors(Color left, Color right)
        {
            return ToByte(left.r) == ToByte(right.r) && ToByte(left.g) == ToByte(right.g) &&
                   ToByte(left.b) == ToByte(right.b) && ToByte(left.a) == ToByte(right.a);
        }

        private bool CompareVector2(Vector2 left, Vector2 right)
        {
            return Mathf.Approximately(left.x, right.x) && Mathf.Approximately(left.y, right.y);
        }

        // generateOutOfBounds takes no part: it changes what is kept, not how
        // the text is laid out.
        public bool Equals(TextGenerationSettings other)
        {
            return CompareColors(color, other.color) && fontSize == other.fontSize &&
                   resizeTextMinSize == other.resizeTextMinSize && resizeTextMaxSize == other.resizeTextMaxSize &&
                   Mathf.Approximately(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle &&
                   richText == other.richText && textAnchor == other.textAnchor &&
                   resizeTextForBestFit == other.resizeTextForBestFit &&
                   resizeTextMinSize == other.resizeTextMinSize && resizeTextMaxSize == other.resizeTextMaxSize &&
                   updateBounds == other.updateBounds && horizontalOverflow == other.horizontalOverflow &&
                   verticalOverflow == other.verticalOverflow &&
                   CompareVector2(generationExtents, other.generationExtents) && CompareVector2(pivot, other.pivot) &&
                   font == other.font;
        }
    }
}
