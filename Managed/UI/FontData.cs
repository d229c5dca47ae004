using System;
using System.Collections.Generic;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // The font settings a text carries. The accessors are plain: the text's
    // own setters decide what a change makes dirty.
    [Serializable]
    public class FontData : ISerializationCallbackReceiver
    {
        [SerializeField]
        [FormerlySerializedAs("font")]
        Font m_Font;

        [SerializeField]
        [FormerlySerializedAs("fontSize")]
        int m_FontSize;

        [SerializeField]
        [FormerlySerializedAs("fontStyle")]
        FontStyle m_FontStyle;

        [SerializeField]
        bool m_BestFit;

        [SerializeField]
        int m_MinSize;

        [SerializeField]
        int m_MaxSize;

        [SerializeField]
        [FormerlySerializedAs("alignment")]
        TextAnchor m_Alignment;

        [SerializeField]
        [FormerlySerializedAs("richText")]
        bool m_RichText;

        [SerializeField]
        HorizontalWrapMode m_HorizontalOverflow;

        [SerializeField]
        VerticalWrapMode m_VerticalOverflow;

        [SerializeField]
        float m_LineSpacing;

        public static FontData defaultFontData
        {
            get
            {
                var fontData = new FontData();
                fontData.m_FontSize = 14;
                fontData.m_LineSpacing = 1.0f;
                fontData.m_FontStyle = FontStyle.Normal;
                fontData.m_BestFit = false;
                fontData.m_MinSize = 10;
                fontData.m_MaxSize = 40;
                fontData.m_Alignment = TextAnchor.UpperLeft;
                fontData.m_HorizontalOverflow = HorizontalWrapMode.Wrap;
                fontData.m_VerticalOverflow = VerticalWrapMode.Truncate;
                fontData.m_RichText = true;
                return fontData;
            }
        }

        public Font font { get { return m_Font; } set { m_Font = value; } }
        public int fontSize { get { return m_FontSize; } set { m_FontSize = value; } }
        public FontStyle fontStyle { get { return m_FontStyle; } set { m_FontStyle = value; } }
        public bool bestFit { get { return m_BestFit; } set { m_BestFit = value; } }
        public int minSize { get { return m_MinSize; } set { m_MinSize = value; } }
        public int maxSize { get { return m_MaxSize; } set { m_MaxSize = value; } }
        public TextAnchor alignment { get { return m_Alignment; } set { m_Alignment = value; } }
        public bool richText { get { return m_RichText; } set { m_RichText = value; } }
        public HorizontalWrapMode horizontalOverflow
        {
            get { return m_HorizontalOverflow; }
            set { m_HorizontalOverflow = value; }
        }
        public VerticalWrapMode verticalOverflow
        {
            get { return m_VerticalOverflow; }
            set { m_VerticalOverflow = value; }
        }
        public float lineSpacing { get { return m_LineSpacing; } set { m_LineSpacing = value; } }

        public void OnBeforeSerialize()
        {
        }

        // Stored sizes are not trusted: a size past 300 would make the glyph
        // texture grow for one text.
        public void OnAfterDeserialize()
        {
            m_FontSize = Mathf.Clamp(m_FontSize, 0, 300);
            m_MinSize = Mathf.Clamp(m_MinSize, 0, 300);
            m_MaxSize = Mathf.Clamp(m_MaxSize, 0, 300);
        }
    }

    // Which enabled texts use which font, so that a rebuilt glyph texture
    // makes exactly those texts lay out again: their glyphs' coordinates
    // moved.
    public static class FontUpdateTracker
    {
        static readonly Dictionary<Font, List<Text>> m_Tracked = new Dictionary<Font, List<Text>>();

        // A notification walks a copy of the font's list, because a destroyed
        // text found on the way untracks itself; one copy serves every
        // notification.
        static readonly List<Text> s_Notified = new List<Text>();

        static bool s_Subscribed;

        public static void TrackText(Text t)
        {
            if (t.font == null)
                return;
            List<Text> exists;
            m_Tracked.TryGetValue(t.font, out exists);
            if (exists == null)
            {
                // One subscription whatever the number of fonts: the handler
                // picks the rebuilt font's list itself.
                if (!s_Subscribed)
                {
                    Font.textureRebuilt += RebuildForFont;
                    s_Subscribed = true;
                }
                exists = new List<Text>();
                m_Tracked.Add(t.font, exists);
            }
            for (int i = 0; i < exists.Count; ++i)
            {
                if (exists[i] == t)
                    return;
            }
            exists.Add(t);
        }

        static void RebuildForFont(Font f)
        {
            List<Text> texts;
            if (f == null || !m_Tracked.TryGetValue(f, out texts))
                return;
            // A notice raised from inside another one's walk keeps a copy of
            // its own.
            List<Text> walk = s_Notified.Count == 0 ? s_Notified : new List<Text>();
            walk.AddRange(texts);
            try
            {
                for (int i = 0; i < walk.Count; i++)
                    walk[i].FontTextureChanged();
            }
            finally
            {
                walk.Clear();
            }
        }

        public static void UntrackText(Text t)
        {
            if (t.font == null)
                return;
            List<Text> texts;
            m_Tracked.TryGetValue(t.font, out texts);
            if (texts == null)
                return;
            texts.Remove(t);
        }
    }
}
