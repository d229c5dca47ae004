using System;
using System.Collections.Generic;
using VantuEngine.Serialization;
using VantuEngine.Sprites;

namespace VantuEngine.UI
{
    // Draws a sprite inside its rect transform: stretched, nine-sliced,
    // tiled or partly filled, and can restrict pointer hits to its opaque
    // pixels.
    [AddComponentMenu("UI/Image", 10)]
    public class Image : MaskableGraphic, ISerializationCallbackReceiver, ILayoutElement, ICanvasRaycastFilter
    {
        public enum Type
        {
            Simple = 0,
            Sliced = 1,
            Tiled = 2,
            Filled = 3,
        }

        public enum FillMethod
        {
            Horizontal = 0,
            Vertical = 1,
            Radial90 = 2,
            Radial180 = 3,
            Radial360 = 4,
        }

        public enum OriginHorizontal
        {
            Left = 0,
            Right = 1,
        }

        public enum OriginVertical
        {
            Bottom = 0,
            Top = 1,
        }

        public enum Origin90
        {
            BottomLeft = 0,
            TopLeft = 1,
            TopRight = 2,
            BottomRight = 3,
        }

        public enum Origin180
        {
            Bottom = 0,
            Left = 1,
            Top = 2,
            Right = 3,
        }

        public enum Origin360
        {
            Bottom = 0,
            Right = 1,
            Top = 2,
            Left = 3,
        }

        [FormerlySerializedAs("m_Frame")]
        [SerializeField]
        Sprite m_Sprite;

        [NonSerialized]
        Sprite m_OverrideSprite;

        [SerializeField]
        Type m_Type = Type.Simple;

        [SerializeField]
        bool m_PreserveAspect;

        [SerializeField]
        bool m_FillCenter = true;

        [SerializeField]
        FillMethod m_FillMethod = FillMethod.Radial360;

        [Range(0, 1)]
        [SerializeField]
        float m_FillAmount = 1.0f;

        [SerializeField]
        bool m_FillClockwise = true;

        [SerializeField]
        int m_FillOrigin;

        float m_EventAlphaThreshold = 1;

        // Tiles per side of a tiled image. The loops also stop one past it: a
        // step too small to move a far-off start (huge borders) or no step at
        // all would otherwise never end.
        const int kMaxTiles = 100;

        // Shared by every image: geometry is built on the main thread only.
        static readonly Vector2[] s_VertScratch = new Vector2[4];
        static readonly Vector2[] s_UVScratch = new Vector2[4];
        static readonly Vector2[] s_Xy = new Vector2[4];
        static readonly Vector2[] s_Uv = new Vector2[4];

        protected Image()
        {
            m_Maskable = true;
            m_ShouldRecalculate = true;
        }

        public Sprite sprite
        {
            get { return m_Sprite; }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_Sprite, value))
                    SetAllDirty();
            }
        }

        public Sprite overrideSprite
        {
            get { return activeSprite; }
            set
            {
                if (SetPropertyUtility.SetClass(ref m_OverrideSprite, value))
                    SetAllDirty();
            }
        }

        Sprite activeSprite
        {
            get { return m_OverrideSprite != null ? m_OverrideSprite : m_Sprite; }
        }

        public Type type
        {
            get { return m_Type; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_Type, value))
                    SetVerticesDirty();
            }
        }

        public bool preserveAspect
        {
            get { return m_PreserveAspect; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_PreserveAspect, value))
                    SetVerticesDirty();
            }
        }

        public bool fillCenter
        {
            get { return m_FillCenter; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FillCenter, value))
                    SetVerticesDirty();
            }
        }

        public FillMethod fillMethod
        {
            get { return m_FillMethod; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FillMethod, value))
                {
                    SetVerticesDirty();
                    m_FillOrigin = 0;
                }
            }
        }

        public float fillAmount
        {
            get { return m_FillAmount; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FillAmount, Mathf.Clamp01(value)))
                    SetVerticesDirty();
            }
        }

        public bool fillClockwise
        {
            get { return m_FillClockwise; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FillClockwise, value))
                    SetVerticesDirty();
            }
        }

        public int fillOrigin
        {
            get { return m_FillOrigin; }
            set
            {
                if (SetPropertyUtility.SetStruct(ref m_FillOrigin, value))
                    SetVerticesDirty();
            }
        }

        public float eventAlphaThreshold
        {
            get { return m_EventAlphaThreshold; }
            set { m_EventAlphaThreshold = value; }
        }

        public override Texture mainTexture
        {
            get
            {
                Sprite active = activeSprite;
                return active == null ? s_WhiteTexture : active.texture;
            }
        }

        public bool hasBorder
        {
            get
            {
                Sprite active = activeSprite;
                return active != null && active.border.sqrMagnitude > 0f;
            }
        }

        public float pixelsPerUnit
        {
            get
            {
                float spritePixelsPerUnit = 100;
                if (m_Sprite != null)
                    spritePixelsPerUnit = m_Sprite.pixelsPerUnit;
                float referencePixelsPerUnit = 100;
                if (canvas != null)
                    referencePixelsPerUnit = canvas.referencePixelsPerUnit;
                return spritePixelsPerUnit / referencePixelsPerUnit;
            }
        }

        public virtual void OnBeforeSerialize()
        {
        }

        public virtual void OnAfterDeserialize()
        {
            if (m_FillOrigin < 0)
                m_FillOrigin = 0;
            else if (m_FillMethod == FillMethod.Horizontal && m_FillOrigin > 1)
                m_FillOrigin = 0;
            else if (m_FillMethod == FillMethod.Vertical && m_FillOrigin > 1)
                m_FillOrigin = 0;
            else if (m_FillOrigin > 3)
                m_FillOrigin = 0;
            m_FillAmount = Mathf.Clamp(m_FillAmount, 0f, 1f);
        }

        Vector4 GetDrawingDimensions(Sprite active, bool shouldPreserveAspect)
        {
            Vector4 padding = DataUtility.GetPadding(active);
            Rect spriteRect = active.rect;
            Vector2 size = new Vector2(spriteRect.width, spriteRect.height);
            Rect r = GetPixelAdjustedRect();
            int spriteW = Mathf.RoundToInt(size.x);
            int spriteH = Mathf.RoundToInt(size.y);
            var v = new Vector4(padding.x / spriteW, padding.y / spriteH, (spriteW - padding.z) / spriteW,
                                (spriteH - padding.w) / spriteH);
            if (shouldPreserveAspect && size.sqrMagnitude > 0.0f)
            {
                float spriteRatio = size.x / size.y;
                float rectRatio = r.width / r.height;
                Vector2 pivot = rectTransform.pivot;
                if (spriteRatio > rectRatio)
                {
                    float oldHeight = r.height;
                    r.height = r.width * (1.0f / spriteRatio);
                    r.y += (oldHeight - r.height) * pivot.y;
                }
                else
                {
                    float oldWidth = r.width;
                    r.width = r.height * spriteRatio;
                    r.x += (oldWidth - r.width) * pivot.x;
                }
            }
            return new Vector4(r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z,
                               r.y + r.height * v.w);
        }

        public override void SetNativeSize()
        {
            Sprite active = activeSprite;
            if (active == null)
                return;
            float w = active.rect.width / pixelsPerUnit;
            float h = active.rect.height / pixelsPerUnit;
            RectTransform rect = rectTransform;
            rect.anchorMax = rect.anchorMin;
            rect.sizeDelta = new Vector2(w, h);
            SetAllDirty();
        }

        protected override void OnFillVBO(List<UIVertex> vbo)
        {
            Sprite active = activeSprite;
            if (active == null)
            {
                base.OnFillVBO(vbo);
                return;
            }
            switch (m_Type)
            {
                case Type.Simple:
                    GenerateSimpleSprite(vbo, active, m_PreserveAspect);
                    break;
                case Type.Sliced:
                    GenerateSlicedSprite(vbo, active);
                    break;
                case Type.Tiled:
                    GenerateTiledSprite(vbo, active);
                    break;
                case Type.Filled:
                    GenerateFilledSprite(vbo, active, m_PreserveAspect);
                    break;
            }
        }

        void GenerateSimpleSprite(List<UIVertex> vbo, Sprite active, bool preserveAspect)
        {
            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;
            Vector4 v = GetDrawingDimensions(active, preserveAspect);
            Vector4 uv = DataUtility.GetOuterUV(active);
            AddQuad(vbo, vert, new Vector2(v.x, v.y), new Vector2(v.z, v.w), new Vector2(uv.x, uv.y),
                    new Vector2(uv.z, uv.w));
        }

        void GenerateSlicedSprite(List<UIVertex> vbo, Sprite active)
        {
            Vector4 outer, inner, padding, border;
            DataUtility.Internal_GetSliceVectors(active, out outer, out inner, out padding, out border);
            if (border.x * border.x + border.y * border.y + border.z * border.z + border.w * border.w <= 0f)
            {
                GenerateSimpleSprite(vbo, active, false);
                return;
            }
            Rect rect = GetPixelAdjustedRect();
            float ppu = pixelsPerUnit;
            border = GetAdjustedBorders(border / ppu, rect);
            padding = padding / ppu;

            s_VertScratch[0] = new Vector2(padding.x, padding.y);
            s_VertScratch[3] = new Vector2(rect.width - padding.z, rect.height - padding.w);
            s_VertScratch[1] = new Vector2(border.x, border.y);
            s_VertScratch[2] = new Vector2(rect.width - border.z, rect.height - border.w);
            for (int i = 0; i < 4; ++i)
            {
                s_VertScratch[i].x += rect.x;
                s_VertScratch[i].y += rect.y;
            }

            s_UVScratch[0] = new Vector2(outer.x, outer.y);
            s_UVScratch[1] = new Vector2(inner.x, inner.y);
            s_UVScratch[2] = new Vector2(inner.z, inner.w);
            s_UVScratch[3] = new Vector2(outer.z, outer.w);

            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;
            Vector2[] verts = s_VertScratch, uvs = s_UVScratch;
            for (int x = 0; x < 3; ++x)
            {
                int x2 = x + 1;
                for (int y = 0; y < 3; ++y)
                {
                    if (!m_FillCenter && x == 1 && y == 1)
                        continue;
                    int y2 = y + 1;
                    AddQuad(vbo, ref vert, verts[x].x, verts[y].y, verts[x2].x, verts[y2].y, uvs[x].x, uvs[y].y,
                            uvs[x2].x, uvs[y2].y);
                }
            }
        }

        void GenerateTiledSprite(List<UIVertex> vbo, Sprite active)
        {
            Vector4 outer = DataUtility.GetOuterUV(active);
            Vector4 inner = DataUtility.GetInnerUV(active);
            Vector4 border = active.border;
            Vector2 spriteSize = active.rect.size;
            Rect rect = GetPixelAdjustedRect();
            float ppu = pixelsPerUnit;
            float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
            float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
            border = GetAdjustedBorders(border / ppu, rect);

            var uvMin = new Vector2(inner.x, inner.y);
            var uvMax = new Vector2(inner.z, inner.w);

            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;

            float xMin = border.x;
            float xMax = rect.width - border.z;
            float yMin = border.y;
            float yMax = rect.height - border.w;

            // At most 100 tiles a side, whatever the sprite and the rect.
            if ((xMax - xMin) > tileWidth * kMaxTiles || (yMax - yMin) > tileHeight * kMaxTiles)
            {
                tileWidth = (xMax - xMin) / kMaxTiles;
                tileHeight = (yMax - yMin) / kMaxTiles;
            }

            Vector2 clipped = uvMax;
            var offset = new Vector2(rect.x, rect.y);
            if (m_FillCenter)
            {
                int rows = 0;
                for (float y1 = yMin; y1 < yMax && tileHeight > 0 && rows++ <= kMaxTiles; y1 += tileHeight)
                {
                    float y2 = y1 + tileHeight;
                    if (y2 > yMax)
                    {
                        clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                        y2 = yMax;
                    }
                    clipped.x = uvMax.x;
                    int columns = 0;
                    for (float x1 = xMin; x1 < xMax && tileWidth > 0 && columns++ <= kMaxTiles; x1 += tileWidth)
                    {
                        float x2 = x1 + tileWidth;
                        if (x2 > xMax)
                        {
                            clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                            x2 = xMax;
                        }
                        AddQuad(vbo, vert, new Vector2(x1, y1) + offset, new Vector2(x2, y2) + offset, uvMin, clipped);
                    }
                }
            }

            if (!hasBorder)
                return;

            clipped = uvMax;
            int strips = 0;
            for (float y1 = yMin; y1 < yMax && tileHeight > 0 && strips++ <= kMaxTiles; y1 += tileHeight)
            {
                float y2 = y1 + tileHeight;
                if (y2 > yMax)
                {
                    clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                    y2 = yMax;
                }
                AddQuad(vbo, vert, new Vector2(0, y1) + offset, new Vector2(xMin, y2) + offset,
                        new Vector2(outer.x, uvMin.y), new Vector2(uvMin.x, clipped.y));
                AddQuad(vbo, vert, new Vector2(xMax, y1) + offset, new Vector2(rect.width, y2) + offset,
                        new Vector2(uvMax.x, uvMin.y), new Vector2(outer.z, clipped.y));
            }

            clipped = uvMax;
            strips = 0;
            for (float x1 = xMin; x1 < xMax && tileWidth > 0 && strips++ <= kMaxTiles; x1 += tileWidth)
            {
                float x2 = x1 + tileWidth;
                if (x2 > xMax)
                {
                    clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                    x2 = xMax;
                }
                AddQuad(vbo, vert, new Vector2(x1, 0) + offset, new Vector2(x2, yMin) + offset,
                        new Vector2(uvMin.x, outer.y), new Vector2(clipped.x, uvMin.y));
                AddQuad(vbo, vert, new Vector2(x1, yMax) + offset, new Vector2(x2, rect.height) + offset,
                        new Vector2(uvMin.x, uvMax.y), new Vector2(clipped.x, outer.w));
            }

            AddQuad(vbo, vert, new Vector2(0, 0) + offset, new Vector2(xMin, yMin) + offset,
                    new Vector2(outer.x, outer.y), new Vector2(uvMin.x, uvMin.y));
            AddQuad(vbo, vert, new Vector2(xMax, 0) + offset, new Vector2(rect.width, yMin) + offset,
                    new Vector2(uvMax.x, outer.y), new Vector2(outer.z, uvMin.y));
            AddQuad(vbo, vert, new Vector2(0, yMax) + offset, new Vector2(xMin, rect.height) + offset,
                    new Vector2(outer.x, uvMax.y), new Vector2(uvMin.x, outer.w));
            AddQuad(vbo, vert, new Vector2(xMax, yMax) + offset, new Vector2(rect.width, rect.height) + offset,
                    new Vector2(uvMax.x, uvMax.y), new Vector2(outer.z, outer.w));
        }

        static void AddQuad(List<UIVertex> vbo, UIVertex v, Vector2 posMin, Vector2 posMax, Vector2 uvMin,
                            Vector2 uvMax)
        {
            AddQuad(vbo, ref v, posMin.x, posMin.y, posMax.x, posMax.y, uvMin.x, uvMin.y, uvMax.x, uvMax.y);
        }

        // The vertex is the template of all four corners; only its position
        // and first coordinates change.
        static void AddQuad(List<UIVertex> vbo, ref UIVertex v, float x0, float y0, float x1, float y1, float u0,
                            float v0, float u1, float v1)
        {
            v.position.x = x0;
            v.position.y = y0;
            v.position.z = 0;
            v.uv0.x = u0;
            v.uv0.y = v0;
            vbo.Add(v);
            v.position.y = y1;
            v.uv0.y = v1;
            vbo.Add(v);
            v.position.x = x1;
            v.uv0.x = u1;
            vbo.Add(v);
            v.position.y = y0;
            v.uv0.y = v0;
            vbo.Add(v);
        }

        // Borders wider than the rect shrink in proportion so they exactly
        // fill it.
        static Vector4 GetAdjustedBorders(Vector4 border, Rect rect)
        {
            AdjustBorderPair(ref border.x, ref border.z, rect.width);
            AdjustBorderPair(ref border.y, ref border.w, rect.height);
            return border;
        }

        static void AdjustBorderPair(ref float start, ref float end, float size)
        {
            float combinedBorders = start + end;
            if (size < combinedBorders && combinedBorders != 0)
            {
                float borderScaleRatio = size / combinedBorders;
                start *= borderScaleRatio;
                end *= borderScaleRatio;
            }
        }

        void GenerateFilledSprite(List<UIVertex> vbo, Sprite active, bool preserveAspect)
        {
            if (m_FillAmount < 0.001f)
                return;

            Vector4 v = GetDrawingDimensions(active, preserveAspect);
            Vector4 outer = DataUtility.GetOuterUV(active);
            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;

            float tx0 = outer.x;
            float ty0 = outer.y;
            float tx1 = outer.z;
            float ty1 = outer.w;

            if (m_FillMethod == FillMethod.Horizontal || m_FillMethod == FillMethod.Vertical)
            {
                if (m_FillMethod == FillMethod.Horizontal)
                {
                    float fill = (tx1 - tx0) * m_FillAmount;
                    if (m_FillOrigin == 1)
                    {
                        v.x = v.z - (v.z - v.x) * m_FillAmount;
                        tx0 = tx1 - fill;
                    }
                    else
                    {
                        v.z = v.x + (v.z - v.x) * m_FillAmount;
                        tx1 = tx0 + fill;
                    }
                }
                else
                {
                    float fill = (ty1 - ty0) * m_FillAmount;
                    if (m_FillOrigin == 1)
                    {
                        v.y = v.w - (v.w - v.y) * m_FillAmount;
                        ty0 = ty1 - fill;
                    }
                    else
                    {
                        v.w = v.y + (v.w - v.y) * m_FillAmount;
                        ty1 = ty0 + fill;
                    }
                }
            }

            s_Xy[0] = new Vector2(v.x, v.y);
            s_Xy[1] = new Vector2(v.x, v.w);
            s_Xy[2] = new Vector2(v.z, v.w);
            s_Xy[3] = new Vector2(v.z, v.y);

            s_Uv[0] = new Vector2(tx0, ty0);
            s_Uv[1] = new Vector2(tx0, ty1);
            s_Uv[2] = new Vector2(tx1, ty1);
            s_Uv[3] = new Vector2(tx1, ty0);

            if (m_FillAmount < 1f && m_FillMethod != FillMethod.Horizontal && m_FillMethod != FillMethod.Vertical)
            {
                if (m_FillMethod == FillMethod.Radial90)
                {
                    if (RadialCut(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, m_FillOrigin))
                        AddVertices(vbo, vert, s_Xy, s_Uv);
                    return;
                }

                if (m_FillMethod == FillMethod.Radial180)
                {
                    for (int side = 0; side < 2; ++side)
                    {
                        float fx0, fx1, fy0, fy1;
                        int even = m_FillOrigin > 1 ? 1 : 0;
                        if (m_FillOrigin == 0 || m_FillOrigin == 2)
                        {
                            fy0 = 0f;
                            fy1 = 1f;
                            if (side == even)
                            {
                                fx0 = 0f;
                                fx1 = 0.5f;
                            }
                            else
                            {
                                fx0 = 0.5f;
                                fx1 = 1f;
                            }
                        }
                        else
                        {
                            fx0 = 0f;
                            fx1 = 1f;
                            if (side == even)
                            {
                                fy0 = 0.5f;
                                fy1 = 1f;
                            }
                            else
                            {
                                fy0 = 0f;
                                fy1 = 0.5f;
                            }
                        }
                        PlacePart(v, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
                        float val = m_FillClockwise ? m_FillAmount * 2f - side : m_FillAmount * 2f - (1 - side);
                        if (RadialCut(s_Xy, s_Uv, Mathf.Clamp01(val), m_FillClockwise,
                                      ((side + m_FillOrigin + 3) % 4)))
                            AddVertices(vbo, vert, s_Xy, s_Uv);
                    }
                    return;
                }

                if (m_FillMethod == FillMethod.Radial360)
                {
                    for (int corner = 0; corner < 4; ++corner)
                    {
                        float fx0, fx1, fy0, fy1;
                        if (corner < 2)
                        {
                            fx0 = 0f;
                            fx1 = 0.5f;
                        }
                        else
                        {
                            fx0 = 0.5f;
                            fx1 = 1f;
                        }
                        if (corner == 0 || corner == 3)
                        {
                            fy0 = 0f;
                            fy1 = 0.5f;
                        }
                        else
                        {
                            fy0 = 0.5f;
                            fy1 = 1f;
                        }
                        PlacePart(v, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
                        int k = (corner + m_FillOrigin) % 4;
                        float val = m_FillClockwise ? m_FillAmount * 4f - k : m_FillAmount * 4f - (3 - k);
                        if (RadialCut(s_Xy, s_Uv, Mathf.Clamp01(val), m_FillClockwise, ((corner + 2) % 4)))
                            AddVertices(vbo, vert, s_Xy, s_Uv);
                    }
                    return;
                }
            }

            AddVertices(vbo, vert, s_Xy, s_Uv);
        }

        // Corners of one half or quarter of the fill quad, by fractions of the
        // drawn rectangle and of the texture rectangle.
        static void PlacePart(Vector4 v, float tx0, float ty0, float tx1, float ty1, float fx0, float fx1, float fy0,
                              float fy1)
        {
            s_Xy[0].x = Mathf.Lerp(v.x, v.z, fx0);
            s_Xy[1].x = s_Xy[0].x;
            s_Xy[2].x = Mathf.Lerp(v.x, v.z, fx1);
            s_Xy[3].x = s_Xy[2].x;

            s_Xy[0].y = Mathf.Lerp(v.y, v.w, fy0);
            s_Xy[1].y = Mathf.Lerp(v.y, v.w, fy1);
            s_Xy[2].y = s_Xy[1].y;
            s_Xy[3].y = s_Xy[0].y;

            s_Uv[0].x = Mathf.Lerp(tx0, tx1, fx0);
            s_Uv[1].x = s_Uv[0].x;
            s_Uv[2].x = Mathf.Lerp(tx0, tx1, fx1);
            s_Uv[3].x = s_Uv[2].x;

            s_Uv[0].y = Mathf.Lerp(ty0, ty1, fy0);
            s_Uv[1].y = Mathf.Lerp(ty0, ty1, fy1);
            s_Uv[2].y = s_Uv[1].y;
            s_Uv[3].y = s_Uv[0].y;
        }

        static void AddVertices(List<UIVertex> vbo, UIVertex vert, Vector2[] xy, Vector2[] uv)
        {
            for (int i = 0; i < 4; ++i)
            {
                vert.position = new Vector3(xy[i].x, xy[i].y, 0);
                vert.uv0 = uv[i];
                vbo.Add(vert);
            }
        }

        static bool RadialCut(Vector2[] xy, Vector2[] uv, float fill, bool invert, int corner)
        {
            if (fill < 0.001f)
                return false;
            if ((corner & 1) == 1)
                invert = !invert;
            if (!invert && fill > 0.999f)
                return true;
            float angle = Mathf.Clamp01(fill);
            if (invert)
                angle = 1f - angle;
            angle *= 1.5707964f;
            float cos = Mathf.Cos(angle);
            float sin = Mathf.Sin(angle);
            RadialCut(xy, cos, sin, invert, corner);
            RadialCut(uv, cos, sin, invert, corner);
            return true;
        }

        static void RadialCut(Vector2[] xy, float cos, float sin, bool invert, int corner)
        {
            int i0 = corner;
            int i1 = ((corner + 1) % 4);
            int i2 = ((corner + 2) % 4);
            int i3 = ((corner + 3) % 4);

            if ((corner & 1) == 1)
            {
                if (sin > cos)
                {
                    cos /= sin;
                    sin = 1f;
                    if (invert)
                    {
                        xy[i1].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                        xy[i2].x = xy[i1].x;
                    }
                }
                else if (cos > sin)
                {
                    sin /= cos;
                    cos = 1f;
                    if (!invert)
                    {
                        xy[i2].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                        xy[i3].y = xy[i2].y;
                    }
                }
                else
                {
                    cos = 1f;
                    sin = 1f;
                }
                if (!invert)
                    xy[i3].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                else
                    xy[i1].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
            }
            else
            {
                if (cos > sin)
                {
                    sin /= cos;
                    cos = 1f;
                    if (!invert)
                    {
                        xy[i1].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                        xy[i2].y = xy[i1].y;
                    }
                }
                else if (sin > cos)
                {
                    cos /= sin;
                    sin = 1f;
                    if (invert)
                    {
                        xy[i2].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
                        xy[i3].x = xy[i2].x;
                    }
                }
                else
                {
                    cos = 1f;
                    sin = 1f;
                }
                if (invert)
                    xy[i3].y = Mathf.Lerp(xy[i0].y, xy[i2].y, sin);
                else
                    xy[i1].x = Mathf.Lerp(xy[i0].x, xy[i2].x, cos);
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
                Sprite active = activeSprite;
                if (active == null)
                    return 0;
                if (m_Type == Type.Sliced || m_Type == Type.Tiled)
                    return DataUtility.GetMinSize(active).x / pixelsPerUnit;
                return active.rect.size.x / pixelsPerUnit;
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
                Sprite active = activeSprite;
                if (active == null)
                    return 0;
                if (m_Type == Type.Sliced || m_Type == Type.Tiled)
                    return DataUtility.GetMinSize(active).y / pixelsPerUnit;
                return active.rect.size.y / pixelsPerUnit;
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

        // The point is mapped through the sprite that is drawn, so an override
        // sprite is tested against its own pixels.
        public virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera eventCamera)
        {
            if (m_EventAlphaThreshold >= 1)
                return true;
            Sprite active = activeSprite;
            if (active == null)
                return true;

            Vector2 local;
            RectTransformUtility.ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera,
                                                                    out local);
            Rect rect = GetPixelAdjustedRect();
            Vector2 pivot = rectTransform.pivot;
            local.x += pivot.x * rect.width;
            local.y += pivot.y * rect.height;
            local = MapCoordinate(active, local, rect);

            // A sprite packed without a rectangle has no texture rectangle to
            // map into: like an unreadable texture, it cannot be tested.
            try
            {
                Rect spriteRect = active.textureRect;
                var normalized = new Vector2(local.x / spriteRect.width, local.y / spriteRect.height);
                Texture2D texture = active.texture;
                if (texture == null)
                    return true;
                float x = Mathf.Lerp(spriteRect.x, spriteRect.xMax, normalized.x) / texture.width;
                float y = Mathf.Lerp(spriteRect.y, spriteRect.yMax, normalized.y) / texture.height;
                // A rect of no size maps nowhere; the rect test decides then.
                if (float.IsNaN(x) || float.IsNaN(y) || float.IsInfinity(x) || float.IsInfinity(y))
                    return true;
                return texture.GetPixelBilinear(x, y).a >= m_EventAlphaThreshold;
            }
            catch (VantuException e)
            {
                // Once per image: the pointer may rest over it for many frames.
                if (!m_ReportedUnreadable)
                {
                    m_ReportedUnreadable = true;
                    Debug.LogError("Using eventAlphaThreshold lower than 1 on Image whose sprite texture cannot be read. " +
                                       e.Message + " Also make sure to disable sprite packing for this sprite.",
                                   this);
                }
                return true;
            }
        }

        [NonSerialized]
        bool m_ReportedUnreadable;

        Vector2 MapCoordinate(Sprite active, Vector2 local, Rect rect)
        {
            Rect spriteRect = active.rect;
            if (m_Type == Type.Simple || m_Type == Type.Filled)
                return new Vector2(local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height);

            Vector4 border = active.border;
            Vector4 adjustedBorder = GetAdjustedBorders(border / pixelsPerUnit, rect);
            for (int i = 0; i < 2; i++)
            {
                if (local[i] <= adjustedBorder[i])
                    continue;
                if (rect.size[i] - local[i] <= adjustedBorder[i + 2])
                {
                    local[i] -= (rect.size[i] - spriteRect.size[i]);
                    continue;
                }
                if (m_Type == Type.Sliced)
                {
                    float lerp = Mathf.InverseLerp(adjustedBorder[i], rect.size[i] - adjustedBorder[i + 2], local[i]);
                    local[i] = Mathf.Lerp(border[i], spriteRect.size[i] - border[i + 2], lerp);
                }
                else
                {
                    local[i] -= adjustedBorder[i];
                    local[i] = Mathf.Repeat(local[i], spriteRect.size[i] - border[i] - border[i + 2]);
                    local[i] += border[i];
                }
            }
            return local;
        }
    }
}
