using System;
using System.Collections.Generic;
using VantuEngine.EventSystems;
using VantuEngine.Events;
using VantuEngine.Serialization;
using VantuEngine.UI.Collections;
using VantuEngine.UI.CoroutineTween;

namespace VantuEngine.UI
{
    public interface IGraphicEnabledDisabled
    {
        void OnSiblingGraphicEnabledDisabled();
    }

    public interface IMaterialModifier
    {
        Material GetModifiedMaterial(Material baseMaterial);
    }

    public interface IVertexModifier
    {
        void ModifyVertices(List<UIVertex> verts);
    }

    // The base of everything drawn on a canvas. Changes only set flags and
    // queue the graphic; the registry rebuilds it once before the canvases
    // render.
    [DisallowMultipleComponent]
    [RequireComponent(typeof(CanvasRenderer))]
    [RequireComponent(typeof(RectTransform))]
    [ExecuteInEditMode]
    public abstract class Graphic : UIBehaviour, ICanvasElement
    {
        protected static Material s_DefaultUI;
        protected static Texture2D s_WhiteTexture;

        // Geometry is built on the main thread only, so one pool serves every
        // graphic; 300 vertices hold a nine-slice or a fill without growing.
        protected static readonly ObjectPool<List<UIVertex>> s_VboPool = new ObjectPool<List<UIVertex>>(
            list =>
            {
                if (list.Capacity < 300)
                    list.Capacity = 300;
            },
            list => list.Clear());

        [FormerlySerializedAs("m_Mat")]
        [SerializeField]
        protected Material m_Material;

        [SerializeField]
        Color m_Color = Color.white;

        [NonSerialized]
        RectTransform m_RectTransform;
        [NonSerialized]
        CanvasRenderer m_CanvasRender;
        [NonSerialized]
        Canvas m_Canvas;
        [NonSerialized]
        bool m_VertsDirty;
        [NonSerialized]
        bool m_MaterialDirty;
        [NonSerialized]
        protected VantuAction m_OnDirtyLayoutCallback;
        [NonSerialized]
        protected VantuAction m_OnDirtyVertsCallback;
        [NonSerialized]
        protected VantuAction m_OnDirtyMaterialCallback;
        [NonSerialized]
        readonly TweenRunner<ColorTween> m_ColorTweenRunner;

        protected Graphic()
        {
            m_Color = Color.white;
            m_ColorTweenRunner = new TweenRunner<ColorTween>();
            m_ColorTweenRunner.Init(this);
        }

        public Color color
        {
            get { return m_Color; }
            set
            {
                if (SetPropertyUtility.SetColor(ref m_Color, value))
                    SetVerticesDirty();
            }
        }

        public virtual void SetAllDirty()
        {
            SetLayoutDirty();
            SetVerticesDirty();
            SetMaterialDirty();
        }

        public virtual void SetLayoutDirty()
        {
            if (!IsActive())
                return;
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
            if (m_OnDirtyLayoutCallback != null)
                m_OnDirtyLayoutCallback();
        }

        public virtual void SetVerticesDirty()
        {
            if (!IsActive())
                return;
            m_VertsDirty = true;
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(this);
            if (m_OnDirtyVertsCallback != null)
                m_OnDirtyVertsCallback();
        }

        public virtual void SetMaterialDirty()
        {
            if (!IsActive())
                return;
            m_MaterialDirty = true;
            CanvasUpdateRegistry.RegisterCanvasElementForGraphicRebuild(this);
            if (m_OnDirtyMaterialCallback != null)
                m_OnDirtyMaterialCallback();
        }

        protected override void OnRectTransformDimensionsChange()
        {
            if (!gameObject.activeInHierarchy)
                return;
            // Inside the layout pass the layout itself changed the size: only
            // the geometry follows.
            if (CanvasUpdateRegistry.IsRebuildingLayout())
            {
                SetVerticesDirty();
                return;
            }
            SetVerticesDirty();
            SetLayoutDirty();
        }

        protected override void OnBeforeTransformParentChanged()
        {
            GraphicRegistry.UnregisterGraphicForCanvas(canvas, this);
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
        }

        protected override void OnTransformParentChanged()
        {
            if (!IsActive())
                return;
            CacheCanvas();
            GraphicRegistry.RegisterGraphicForCanvas(canvas, this);
            SetAllDirty();
        }

        public int depth
        {
            get { return canvasRenderer.absoluteDepth; }
        }

        public RectTransform rectTransform
        {
            get
            {
                if (ReferenceEquals(m_RectTransform, null))
                    m_RectTransform = GetComponent<RectTransform>();
                return m_RectTransform;
            }
        }

        public Canvas canvas
        {
            get
            {
                if (m_Canvas == null)
                    CacheCanvas();
                return m_Canvas;
            }
        }

        void CacheCanvas()
        {
            List<Canvas> list = CanvasListPool.Get();
            gameObject.GetComponentsInParent(false, list);
            if (list.Count > 0)
                m_Canvas = list[0];
            CanvasListPool.Release(list);
        }

        public CanvasRenderer canvasRenderer
        {
            get
            {
                if (m_CanvasRender == null)
                    m_CanvasRender = GetComponent<CanvasRenderer>();
                return m_CanvasRender;
            }
        }

        public static Material defaultGraphicMaterial
        {
            get
            {
                if (s_DefaultUI == null)
                    s_DefaultUI = Canvas.GetDefaultCanvasMaterial();
                return s_DefaultUI;
            }
        }

        public virtual Material defaultMaterial
        {
            get { return defaultGraphicMaterial; }
        }

        public virtual Material material
        {
            get { return m_Material != null ? m_Material : defaultMaterial; }
            set
            {
                if (m_Material == value)
                    return;
                m_Material = value;
                SetMaterialDirty();
            }
        }

        public virtual Material materialForRendering
        {
            get
            {
                List<Component> components = ComponentListPool.Get();
                GetComponents(typeof(IMaterialModifier), components);
                Material current = material;
                for (int i = 0; i < components.Count; ++i)
                {
                    var modifier = components[i] as IMaterialModifier;
                    if (modifier != null)
                        current = modifier.GetModifiedMaterial(current);
                }
                ComponentListPool.Release(components);
                return current;
            }
        }

        public virtual Texture mainTexture
        {
            get { return s_WhiteTexture; }
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            CacheCanvas();
            GraphicRegistry.RegisterGraphicForCanvas(canvas, this);
            if (s_WhiteTexture == null)
                s_WhiteTexture = Texture2D.whiteTexture;
            SetAllDirty();
            SendGraphicEnabledDisabled();
        }

        protected override void OnDisable()
        {
            GraphicRegistry.UnregisterGraphicForCanvas(canvas, this);
            CanvasUpdateRegistry.UnRegisterCanvasElementForRebuild(this);
            if (canvasRenderer != null)
                canvasRenderer.Clear();
            LayoutRebuilder.MarkLayoutForRebuild(rectTransform);
            SendGraphicEnabledDisabled();
            base.OnDisable();
        }

        void SendGraphicEnabledDisabled()
        {
            List<Component> components = ComponentListPool.Get();
            GetComponents(typeof(IGraphicEnabledDisabled), components);
            for (int i = 0; i < components.Count; ++i)
            {
                var listener = components[i] as IGraphicEnabledDisabled;
                if (listener != null)
                    listener.OnSiblingGraphicEnabledDisabled();
            }
            ComponentListPool.Release(components);
        }

        public virtual void Rebuild(CanvasUpdate update)
        {
            if (update != CanvasUpdate.PreRender)
                return;
            if (m_VertsDirty)
            {
                UpdateGeometry();
                m_VertsDirty = false;
            }
            if (m_MaterialDirty)
            {
                UpdateMaterial();
                m_MaterialDirty = false;
            }
        }

        protected virtual void UpdateGeometry()
        {
            List<UIVertex> vbo = s_VboPool.Get();
            RectTransform rect = rectTransform;
            if (rect != null)
            {
                Rect bounds = rect.rect;
                if (bounds.width >= 0 && bounds.height >= 0)
                    OnFillVBO(vbo);
            }
            List<Component> components = ComponentListPool.Get();
            GetComponents(typeof(IVertexModifier), components);
            for (int i = 0; i < components.Count; ++i)
            {
                var modifier = components[i] as IVertexModifier;
                if (modifier != null)
                    modifier.ModifyVertices(vbo);
            }
            ComponentListPool.Release(components);
            canvasRenderer.SetVertices(vbo);
            s_VboPool.Release(vbo);
        }

        protected virtual void UpdateMaterial()
        {
            if (IsActive())
                canvasRenderer.SetMaterial(materialForRendering, mainTexture);
        }

        protected virtual void OnFillVBO(List<UIVertex> vbo)
        {
            Rect r = GetPixelAdjustedRect();
            float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
            UIVertex vert = UIVertex.simpleVert;
            vert.color = color;
            vert.position = new Vector3(x0, y0, 0);
            vert.uv0 = new Vector2(0, 0);
            vbo.Add(vert);
            vert.position = new Vector3(x0, y1, 0);
            vert.uv0 = new Vector2(0, 1);
            vbo.Add(vert);
            vert.position = new Vector3(x1, y1, 0);
            vert.uv0 = new Vector2(1, 1);
            vbo.Add(vert);
            vert.position = new Vector3(x1, y0, 0);
            vert.uv0 = new Vector2(1, 0);
            vbo.Add(vert);
        }

        protected override void OnDidApplyAnimationProperties()
        {
            SetAllDirty();
        }

        public virtual void SetNativeSize()
        {
        }

        // Every raycast filter on this object and its ancestors must accept
        // the point; groups above the first one that ignores its parents are
        // not asked.
        public virtual bool Raycast(Vector2 sp, Camera eventCamera)
        {
            Transform t = transform;
            List<Component> components = ComponentListPool.Get();
            bool ignoreParentGroups = false;
            while (t != null)
            {
                t.GetComponents(components);
                for (int i = 0; i < components.Count; ++i)
                {
                    var filter = components[i] as ICanvasRaycastFilter;
                    if (filter == null)
                        continue;
                    var group = components[i] as CanvasGroup;
                    if (group != null)
                    {
                        if (ignoreParentGroups)
                            continue;
                        ignoreParentGroups = group.ignoreParentGroups;
                    }
                    if (!filter.IsRaycastLocationValid(sp, eventCamera))
                    {
                        ComponentListPool.Release(components);
                        return false;
                    }
                }
                t = t.parent;
            }
            ComponentListPool.Release(components);
            return true;
        }

        public Vector2 PixelAdjustPoint(Vector2 point)
        {
            Canvas c = canvas;
            if (c == null || !c.pixelPerfect)
                return point;
            return RectTransformUtility.PixelAdjustPoint(point, transform, c);
        }

        protected Rect GetPixelAdjustedRect()
        {
            Canvas c = canvas;
            if (c == null || !c.pixelPerfect)
                return rectTransform.rect;
            return RectTransformUtility.PixelAdjustRect(rectTransform, c);
        }

        public virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            CrossFadeColor(targetColor, duration, ignoreTimeScale, useAlpha, true);
        }

        public virtual void CrossFadeColor(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                                           bool useRGB)
        {
            CanvasRenderer renderer = canvasRenderer;
            if (renderer == null || (!useRGB && !useAlpha))
                return;
            Color currentColor = renderer.GetColor();
            if (currentColor.Equals(targetColor))
                return;
            ColorTween.ColorTweenMode mode = useRGB && useAlpha ? ColorTween.ColorTweenMode.All
                                             : useRGB           ? ColorTween.ColorTweenMode.RGB
                                                                : ColorTween.ColorTweenMode.Alpha;
            var colorTween = new ColorTween { duration = duration, startColor = currentColor, targetColor = targetColor };
            colorTween.AddOnChangedCallback(renderer.SetColor);
            colorTween.ignoreTimeScale = ignoreTimeScale;
            colorTween.tweenMode = mode;
            m_ColorTweenRunner.StartTween(colorTween);
        }

        static Color CreateColorFromAlpha(float alpha)
        {
            Color alphaColor = Color.black;
            alphaColor.a = alpha;
            return alphaColor;
        }

        public virtual void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale)
        {
            CrossFadeColor(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
        }

        public void RegisterDirtyLayoutCallback(VantuAction action)
        {
            m_OnDirtyLayoutCallback += action;
        }

        public void UnregisterDirtyLayoutCallback(VantuAction action)
        {
            m_OnDirtyLayoutCallback -= action;
        }

        public void RegisterDirtyVerticesCallback(VantuAction action)
        {
            m_OnDirtyVertsCallback += action;
        }

        public void UnregisterDirtyVerticesCallback(VantuAction action)
        {
            m_OnDirtyVertsCallback -= action;
        }

        public void RegisterDirtyMaterialCallback(VantuAction action)
        {
            m_OnDirtyMaterialCallback += action;
        }

        public void UnregisterDirtyMaterialCallback(VantuAction action)
        {
            m_OnDirtyMaterialCallback -= action;
        }
    }

    // For every canvas, the enabled graphics under it: the raycaster's
    // candidates.
    public class GraphicRegistry
    {
        static GraphicRegistry s_Instance;

        readonly Dictionary<Canvas, IndexedSet<Graphic>> m_Graphics = new Dictionary<Canvas, IndexedSet<Graphic>>();

        // One read-only empty list for every canvas without graphics: nothing
        // can be added to it through the answer.
        static readonly IList<Graphic> s_EmptyList = new List<Graphic>().AsReadOnly();

        protected GraphicRegistry()
        {
        }

        public static GraphicRegistry instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new GraphicRegistry();
                return s_Instance;
            }
        }

        public static void RegisterGraphicForCanvas(Canvas c, Graphic graphic)
        {
            if (c == null)
                return;
            IndexedSet<Graphic> graphics;
            instance.m_Graphics.TryGetValue(c, out graphics);
            if (graphics != null)
            {
                graphics.Add(graphic);
                return;
            }
            graphics = new IndexedSet<Graphic>();
            graphics.Add(graphic);
            instance.m_Graphics.Add(c, graphics);
        }

        public static void UnregisterGraphicForCanvas(Canvas c, Graphic graphic)
        {
            if (c == null)
                return;
            IndexedSet<Graphic> graphics;
            if (instance.m_Graphics.TryGetValue(c, out graphics))
                graphics.Remove(graphic);
        }

        public static IList<Graphic> GetGraphicsForCanvas(Canvas canvas)
        {
            IndexedSet<Graphic> graphics;
            if (canvas != null && instance.m_Graphics.TryGetValue(canvas, out graphics))
                return graphics;
            return s_EmptyList;
        }
    }

    // Setters that report whether the stored value changed, so that a
    // property marks its graphic dirty only then.
    public static class SetPropertyUtility
    {
        public static bool SetColor(ref Color currentValue, Color newValue)
        {
            if (currentValue.r == newValue.r && currentValue.g == newValue.g && currentValue.b == newValue.b &&
                currentValue.a == newValue.a)
                return false;
            currentValue = newValue;
            return true;
        }

        // Compared through the type's own equality: Equals(object) would box
        // the new value at every set.
        public static bool SetStruct<T>(ref T currentValue, T newValue) where T : struct
        {
            if (EqualityComparer<T>.Default.Equals(currentValue, newValue))
                return false;
            currentValue = newValue;
            return true;
        }

        public static bool SetClass<T>(ref T currentValue, T newValue) where T : class
        {
            if ((currentValue == null && newValue == null) || (currentValue != null && currentValue.Equals(newValue)))
                return false;
            currentValue = newValue;
            return true;
        }
    }
}
