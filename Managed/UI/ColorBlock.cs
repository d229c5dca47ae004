using System;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // The tint of each selection state and how fast a control fades between
    // them.
    [Serializable]
    public struct ColorBlock : IEquatable<ColorBlock>
    {
        [FormerlySerializedAs("normalColor")]
        [SerializeField]
        Color m_NormalColor;

        [FormerlySerializedAs("highlightedColor")]
        [FormerlySerializedAs("m_SelectedColor")]
        [SerializeField]
        Color m_HighlightedColor;

        [FormerlySerializedAs("pressedColor")]
        [SerializeField]
        Color m_PressedColor;

        [FormerlySerializedAs("disabledColor")]
        [SerializeField]
        Color m_DisabledColor;

        [Range(1, 5)]
        [SerializeField]
        float m_ColorMultiplier;

        [FormerlySerializedAs("fadeDuration")]
        [SerializeField]
        float m_FadeDuration;

        public Color normalColor { get { return m_NormalColor; } set { m_NormalColor = value; } }
        public Color highlightedColor { get { return m_HighlightedColor; } set { m_HighlightedColor = value; } }
        public Color pressedColor { get { return m_PressedColor; } set { m_PressedColor = value; } }
        public Color disabledColor { get { return m_DisabledColor; } set { m_DisabledColor = value; } }
        public float colorMultiplier { get { return m_ColorMultiplier; } set { m_ColorMultiplier = value; } }
        public float fadeDuration { get { return m_FadeDuration; } set { m_FadeDuration = value; } }

        // The colours are bytes over 255, as an artist picks them.
        public static ColorBlock defaultColorBlock
        {
            get
            {
                var block = new ColorBlock();
                block.m_NormalColor = new Color32(255, 255, 255, 255);
                block.m_HighlightedColor = new Color32(245, 245, 245, 255);
                block.m_PressedColor = new Color32(200, 200, 200, 255);
                block.m_DisabledColor = new Color32(200, 200, 200, 128);
                block.m_ColorMultiplier = 1.0f;
                block.m_FadeDuration = 0.1f;
                return block;
            }
        }

        public bool Equals(ColorBlock other)
        {
            return m_NormalColor.Equals(other.m_NormalColor) && m_HighlightedColor.Equals(other.m_HighlightedColor) &&
                   m_PressedColor.Equals(other.m_PressedColor) && m_DisabledColor.Equals(other.m_DisabledColor) &&
                   m_ColorMultiplier == other.m_ColorMultiplier && m_FadeDuration == other.m_FadeDuration;
        }

        public override bool Equals(object obj)
        {
            return obj is ColorBlock && Equals((ColorBlock)obj);
        }

        public override int GetHashCode()
        {
            return m_NormalColor.GetHashCode() ^ (m_HighlightedColor.GetHashCode() << 2) ^
                   (m_PressedColor.GetHashCode() >> 2) ^ (m_DisabledColor.GetHashCode() << 4) ^
                   m_ColorMultiplier.GetHashCode() ^ (m_FadeDuration.GetHashCode() >> 4);
        }

        public static bool operator ==(ColorBlock lhs, ColorBlock rhs) { return lhs.Equals(rhs); }
        public static bool operator !=(ColorBlock lhs, ColorBlock rhs) { return !lhs.Equals(rhs); }
    }
}
