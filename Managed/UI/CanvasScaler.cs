using System;
using VantuEngine.EventSystems;

namespace VantuEngine.UI
{
    // Sets its root canvas's scale factor and reference pixels per unit every
    // frame: a constant factor, the screen against a reference resolution,
    // or the screen's density for sizes in physical units.
    [ExecuteInEditMode]
    public class CanvasScaler : UIBehaviour
    {
        public enum ScaleMode
        {
            ConstantPixelSize = 0,
            ScaleWithScreenSize = 1,
            ConstantPhysicalSize = 2
        }

        public enum ScreenMatchMode
        {
            MatchWidthOrHeight = 0,
            Expand = 1,
            Shrink = 2
        }

        public enum Unit
        {
            Centimeters = 0,
            Millimeters = 1,
            Inches = 2,
            Points = 3,
            Picas = 4
        }

        const float kLogBase = 2;

        [SerializeField]
        ScaleMode m_UiScaleMode = ScaleMode.ConstantPixelSize;

        [SerializeField]
        protected float m_ReferencePixelsPerUnit = 100;

        [SerializeField]
        protected float m_ScaleFactor = 1;

        [SerializeField]
        protected Vector2 m_ReferenceResolution = new Vector2(800, 600);

        [SerializeField]
        protected ScreenMatchMode m_ScreenMatchMode = ScreenMatchMode.MatchWidthOrHeight;

        [Range(0, 1)]
        [SerializeField]
        protected float m_MatchWidthOrHeight = 0;

        [SerializeField]
        protected Unit m_PhysicalUnit = Unit.Points;

        [SerializeField]
        protected float m_FallbackScreenDPI = 96;

        [SerializeField]
        protected float m_DefaultSpriteDPI = 96;

        [SerializeField]
        protected float m_DynamicPixelsPerUnit = 1;

        Canvas m_Canvas;

        [NonSerialized]
        float m_PrevScaleFactor = 1;

        [NonSerialized]
        float m_PrevReferencePixelsPerUnit = 100;

        public ScaleMode uiScaleMode { get { return m_UiScaleMode; } set { m_UiScaleMode = value; } }
        public float referencePixelsPerUnit
        {
            get { return m_ReferencePixelsPerUnit; }
            set { m_ReferencePixelsPerUnit = value; }
        }
        public float scaleFactor { get { return m_ScaleFactor; } set { m_ScaleFactor = value; } }
        public Vector2 referenceResolution
        {
            get { return m_ReferenceResolution; }
            set { m_ReferenceResolution = value; }
        }
        public ScreenMatchMode screenMatchMode
        {
            get { return m_ScreenMatchMode; }
            set { m_ScreenMatchMode = value; }
        }
        public float matchWidthOrHeight
        {
            get { return m_MatchWidthOrHeight; }
            set { m_MatchWidthOrHeight = value; }
        }
        public Unit physicalUnit { get { return m_PhysicalUnit; } set { m_PhysicalUnit = value; } }
        public float fallbackScreenDPI
        {
            get { return m_FallbackScreenDPI; }
            set { m_FallbackScreenDPI = value; }
        }
        public float defaultSpriteDPI { get { return m_DefaultSpriteDPI; } set { m_DefaultSpriteDPI = value; } }
        public float dynamicPixelsPerUnit
        {
            get { return m_DynamicPixelsPerUnit; }
            set { m_DynamicPixelsPerUnit = value; }
        }

        protected CanvasScaler()
        {
        }

        protected override void OnEnable()
        {
            base.OnEnable();
            m_Canvas = GetComponent<Canvas>();
            Handle();
        }

        // The canvas gets its neutral values back.
        protected override void OnDisable()
        {
            SetScaleFactor(1);
            SetReferencePixelsPerUnit(100);
            base.OnDisable();
        }

        protected virtual void Update()
        {
            Handle();
        }

        protected virtual void Handle()
        {
            if (m_Canvas == null || !m_Canvas.isRootCanvas)
                return;
            if (m_Canvas.renderMode == RenderMode.WorldSpace)
            {
                HandleWorldCanvas();
                return;
            }
            switch (m_UiScaleMode)
            {
                case ScaleMode.ConstantPixelSize: HandleConstantPixelSize(); break;
                case ScaleMode.ScaleWithScreenSize: HandleScaleWithScreenSize(); break;
                case ScaleMode.ConstantPhysicalSize: HandleConstantPhysicalSize(); break;
            }
        }

        protected virtual void HandleWorldCanvas()
        {
            SetScaleFactor(m_DynamicPixelsPerUnit);
            SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        protected virtual void HandleConstantPixelSize()
        {
            SetScaleFactor(m_ScaleFactor);
            SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        protected virtual void HandleScaleWithScreenSize()
        {
            var screenSize = new Vector2(Screen.width, Screen.height);
            float scale = 0;
            switch (m_ScreenMatchMode)
            {
                case ScreenMatchMode.MatchWidthOrHeight:
                {
                    // Matched in logarithmic space: a screen twice as wide and
                    // half as high comes out at 1 halfway between.
                    float logWidth = Mathf.Log(screenSize.x / m_ReferenceResolution.x, kLogBase);
                    float logHeight = Mathf.Log(screenSize.y / m_ReferenceResolution.y, kLogBase);
                    float logWeightedAverage = Mathf.Lerp(logWidth, logHeight, m_MatchWidthOrHeight);
                    scale = Mathf.Pow(kLogBase, logWeightedAverage);
                    break;
                }
                case ScreenMatchMode.Expand:
                    scale = Mathf.Min(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
                    break;
                case ScreenMatchMode.Shrink:
                    scale = Mathf.Max(screenSize.x / m_ReferenceResolution.x, screenSize.y / m_ReferenceResolution.y);
                    break;
            }
            SetScaleFactor(scale);
            SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
        }

        static float UnitsPerInch(Unit unit)
        {
            switch (unit)
            {
                case Unit.Centimeters: return 2.54f;
                case Unit.Millimeters: return 25.4f;
                case Unit.Inches: return 1;
                case Unit.Points: return 72;
                case Unit.Picas: return 6;
                default: return 1;
            }
        }

        // A density of 0 or less means the screen does not know its own.
        protected virtual void HandleConstantPhysicalSize()
        {
            float currentDpi = Screen.dpi;
            float dpi = currentDpi > 0 ? currentDpi : m_FallbackScreenDPI;
            float targetDPI = UnitsPerInch(m_PhysicalUnit);
            SetScaleFactor(dpi / targetDPI);
            SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * targetDPI / m_DefaultSpriteDPI);
        }

        // A value that is not a finite positive number (a reference
        // resolution or sprite density of 0) would leave the canvas unusable:
        // it keeps what it had.
        static bool Usable(float value)
        {
            return value > 0 && !float.IsInfinity(value);
        }

        protected void SetScaleFactor(float scaleFactor)
        {
            if (scaleFactor == m_PrevScaleFactor || !Usable(scaleFactor) || m_Canvas == null)
                return;
            m_Canvas.scaleFactor = scaleFactor;
            m_PrevScaleFactor = scaleFactor;
        }

        protected void SetReferencePixelsPerUnit(float referencePixelsPerUnit)
        {
            if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit || !Usable(referencePixelsPerUnit) ||
                m_Canvas == null)
                return;
            m_Canvas.referencePixelsPerUnit = referencePixelsPerUnit;
            m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
        }
    }
}
