using System;
using System.Collections.Generic;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // A string drawn with a font. The generator lays it out in the canvas's
    // pixels; the vertices are scaled back into the rectangle's units. Layout
    // queries ask a generator of their own, so that measuring at other
    // extents never throws away the drawn layout.
    public class Text : MaskableGraphic, ILayoutElement
    {
        [SerializeField]
        FontData m_FontData = FontData.defaultFontData;

        [TextArea(3, 10)]
        [SerializeField]
        protected string m_Text = String.Empty;

        TextGenerator m_TextCache;
        TextGenerator m_TextCacheForLayout;

        static protected Material s_DefaultText = null;

        // Set while the text fills its own vertices: a glyph texture rebuilt
        // by that fill is already what the fill reads.
        [NonSerialized]
        protected bool m_DisableFontTextureRebuiltCallback = false;

        static readonly float kEpsilon;

        static Text()
        {
            kEpsilon = 0.0001f;
        }

        protected Text()
        {
            m_Maskable = true;
            m_ShouldRecalculate = true;
        }

        public TextGenerator cachedTextGenerator
        {
            get
            {
                if (m_TextCache == null)
                    m_TextCache = m_Text.Length != 0 ? new TextGenerator(m_Text.Length) : new TextGenerator();
                return m_TextCache;
            }
        }

        public TextGenerator cachedTextGeneratorForLayout
        {
            get
            {
                if (m_TextCacheForLayout == null)
                    m_TextCacheForLayout = new TextGenerator();
                return m_TextCacheForLayout;
            }
        }

        public override Material defaultMaterial
        {
            get
            {
                if (s_DefaultText == null)
                    s_DefaultText = Canvas.GetDefaultCanvasTextMaterial();
                return s_DefaultText;
            }
        }

        public override Texture mainTexture
        {
            get
            {
                Font f = font;
                if (f != null)
                {
                    var fontMaterial = f.material as Material;
                    if (fontMaterial != null && fontMaterial.mainTexture != null)
                        return fontMaterial.mainTexture;
                }
                if (m_Material != null)
                    return m_Material.mainTexture;
                return base.mainTexture;
            }
        }

        public void FontTextureChanged()
        {
            // A destroyed text's wrapper can still be in a font's list.
            if (!this)
            {
                FontUpdateTracker.UntrackText(this);
                return;
            }
            if (m_DisableFontTextureRebuiltCallback)
                return;
            cachedTextGenerator.Invalidate();
            if (!IsActive())
                return;
            // Inside the registry's passes a queued rebuild would wait for the
            // next frame: this frame would draw the old glyph coordinates.
            if (CanvasUpdateRegistry.IsRebuildingGraphics() || CanvasUpdateRegistry.IsRebuildingLayout())
                UpdateGeometry();
            else
                SetAllDirty();
        }

        public Font font
        {
            get { return m_FontData.font; }
            set
            {
                if (m_FontData.font == value)
                    return;
                FontUpdateTracker.UntrackText(this);
                m_FontData.font = value;
                FontUpdateTracker.TrackText(this);
                SetAllDirty();
            }
        }

        public virtual string text
        {
            get { return m_Text; }
            set
            {
                if (String.IsNullOrEmpty(value))
                {
                    if (String.IsNullOrEmpty(m_Text))
                        return;
                    m_Text = "";
                    SetVerticesDirty();
                }
                else if (m_Text != value)
                {
                    m_Text = value;
                    SetVerticesDirty();
                    SetLayoutDirty();
                }
            }
        }

        void Changed()
        {
            SetVerticesDirty();
            SetLayoutDirty();
        }

        public bool supportRichText
        {
            get { return m_FontData.richText; }
            set
            {
                if (m_FontData.richText == value)
                    return;
                m_FontData.richText = value;
                Changed();
            }
        }

        public bool resizeTextForBestFit
        {
            get { return m_FontData.bestFit; }
            set
            {
                if (m_FontData.bestFit == value)
                    return;
                m_FontData.bestFit = value;
                Changed();
            }
        }

        public int resizeTextMinSize
        {
            get { return m_FontData.minSize; }
            set
            {
                if (m_FontData.minSize == value)
                    return;
                m_FontData.minSize = value;
                Changed();
            }
        }

        public int resizeTextMaxSize
        {
            get { return m_FontData.maxSize; }
            set
            {
                if (m_FontData.maxSize == value)
                    return;
                m_FontData.maxSize = value;
                Changed();
            }
        }

        public TextAnchor alignment
        {
            get { return m_FontData.alignment; }
            set
            {
                if (m_FontData.alignment == value)
                    return;
                m_FontData.alignment = value;
                Changed();
            }
        }

        public int fontSize
        {
            get { return m_FontData.fontSize; }
            set
            {
                if (m_FontData.fontSize == value)
                    return;
                m_FontData.fontSize = value;
                Changed();
            }
        }

        public HorizontalWrapMode horizontalOverflow
        {
            get { return m_FontData.horizontalOverflow; }
            set
            {
                if (m_FontData.horizontalOverflow == value)
                    return;
                m_FontData.horizontalOverflow = value;
                Changed();
            }
        }

        public VerticalWrapMode verticalOverflow
        {
            get { return m_FontData.verticalOverflow; }
            set
            {
                if (m_FontData.verticalOverflow == value)
                    return;
                m_FontData.verticalOverflow = value;
                Changed();
            }
        }

        public float lineSpacing
        {
            get { return m_FontData.lineSpacing; }
            set
            {
                if (m_FontData.lineSpacing == value)
                    return;
                m_FontData.lineSpacing = value;
                Changed();
            }
        }

        public FontStyle fontStyle
        {
            get { return m_FontData.fontStyle; }
            set
            {
                if (m_FontData.fontStyle == value)
                    return;
                m_FontData.fontStyle = value;
                Changed();
            }
        }

        // Device pixels per rectangle unit: a dynamic font renders at the
        // canvas's scale, a fixed one at the ratio of its own size to the
        // size asked for.
        public float pixelsPerUnit
        {
            get
            {
                Canvas localCanvas = canvas;
                if (!localCanvas)
                    return 1;
                Font f = font;
                if (!f || f.dynamic)
                    return localCanvas.scaleFactor;
                int fontDataSize = m_FontData.fontSize;
                int ownSize = f.fontSize;
                if (fontDataSize <= 0 || ownSize <= 0)
                    return 1;
                return ownSize / (float)fontDataSize;
            }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            cachedTextGenerator.Invalidate();
            FontUpdateTracker.TrackText(this);
        }

        protected override void OnDisable()
        {
            FontUpdateTracker.UntrackText(this);
            base.OnDisable();
        }

        protected override void UpdateGeometry()
        {
            if (font != null)
                base.UpdateGeometry();
        }

        // Sizes past 1000 pixels would make one glyph fill the font's texture.
        static int CappedSize(float pixels, int size)
        {
            return Mathf.Min(Mathf.FloorToInt(pixels * size), 1000);
        }

        public TextGenerationSettings GetGenerationSettings(Vector2 extents)
        {
            return GetGenerationSettings(extents, pixelsPerUnit);
        }

        TextGenerationSettings GetGenerationSettings(Vector2 extents, float scale)
        {
            var settings = new TextGenerationSettings();
            settings.generationExtents = extents * scale + Vector2.one * kEpsilon;
            Font f = font;
            if (f != null && f.dynamic)
            {
                settings.fontSize = CappedSize(scale, m_FontData.fontSize);
                settings.resizeTextMinSize = CappedSize(scale, m_FontData.minSize);
                settings.resizeTextMaxSize = CappedSize(scale, m_FontData.maxSize);
            }
            settings.textAnchor = m_FontData.alignment;
            settings.color = color;
            settings.font = f;
            settings.pivot = rectTransform.pivot;
            settings.richText = m_FontData.richText;
            settings.lineSpacing = m_FontData.lineSpacing;
            settings.fontStyle = m_FontData.fontStyle;
            settings.resizeTextForBestFit = m_FontData.bestFit;
            settings.updateBounds = false;
            settings.horizontalOverflow = m_FontData.horizontalOverflow;
            settings.verticalOverflow = m_FontData.verticalOverflow;
            return settings;
        }

        public static Vector2 GetTextAnchorPivot(TextAnchor anchor)
        {
            switch (anchor)
            {
                case TextAnchor.LowerLeft: return new Vector2(0, 0);
                case TextAnchor.LowerCenter: return new Vector2(0.5f, 0);
                case TextAnchor.LowerRight: return new Vector2(1, 0);
                case TextAnchor.MiddleLeft: return new Vector2(0, 0.5f);
                case TextAnchor.MiddleCenter: return new Vector2(0.5f, 0.5f);
                case TextAnchor.MiddleRight: return new Vector2(1, 0.5f);
                case TextAnchor.UpperLeft: return new Vector2(0, 1);
                case TextAnchor.UpperCenter: return new Vector2(0.5f, 1);
                case TextAnchor.UpperRight: return new Vector2(1, 1);
                default: return Vector2.zero;
            }
        }

        protected override void OnFillVBO(List<UIVertex> vbo)
        {
            if (font == null)
                return;
            m_DisableFontTextureRebuiltCallback = true;
            try
            {
                Rect inputRect = rectTransform.rect;
                Vector2 extents = inputRect.size;
                float scale = pixelsPerUnit;
                TextGenerationSettings settings = GetGenerationSettings(extents, scale);
                cachedTextGenerator.Populate(m_Text, settings);

                // Centred alignments take the left or top edge: only an
                // exact right or bottom anchor moves the reference corner.
                Vector2 textAnchorPivot = GetTextAnchorPivot(m_FontData.alignment);
                Vector2 refPoint = Vector2.zero;
                refPoint.x = textAnchorPivot.x == 1 ? inputRect.xMax : inputRect.xMin;
                refPoint.y = textAnchorPivot.y == 0 ? inputRect.yMin : inputRect.yMax;
                Vector2 roundingOffset = PixelAdjustPoint(refPoint) - refPoint;

                IList<UIVertex> verts = cachedTextGenerator.verts;
                float unitsPerPixel = 1 / scale;
                if (roundingOffset != Vector2.zero)
                {
                    for (int i = 0; i < verts.Count; i++)
                    {
                        UIVertex uiv = verts[i];
                        uiv.position *= unitsPerPixel;
                        uiv.position.x += roundingOffset.x;
                        uiv.position.y += roundingOffset.y;
                        vbo.Add(uiv);
                    }
                }
                else
                {
                    for (int i = 0; i < verts.Count; i++)
                    {
                        UIVertex uiv = verts[i];
                        uiv.position *= unitsPerPixel;
                        vbo.Add(uiv);
                    }
                }
            }
            finally
            {
                m_DisableFontTextureRebuiltCallback = false;
            }
        }

        public virtual void CalculateLayoutInputHorizontal()
        {
        }

        public virtual void CalculateLayoutInputVertical()
        {
        }

        public virtual float minWidth
        {
            get { return 0; }
        }

        public virtual float preferredWidth
        {
            get
            {
                TextGenerationSettings settings = GetGenerationSettings(Vector2.zero);
                return cachedTextGeneratorForLayout.GetPreferredWidth(m_Text, settings) / pixelsPerUnit;
            }
        }

        public virtual float flexibleWidth
        {
            get { return -1; }
        }

        public virtual float minHeight
        {
            get { return 0; }
        }

        public virtual float preferredHeight
        {
            get
            {
                TextGenerationSettings settings = GetGenerationSettings(new Vector2(rectTransform.rect.size.x, 0.0f));
                return cachedTextGeneratorForLayout.GetPreferredHeight(m_Text, settings) / pixelsPerUnit;
            }
        }

        public virtual float flexibleHeight
        {
            get { return -1; }
        }

        public virtual int layoutPriority
        {
            get { return 0; }
        }
    }
}
