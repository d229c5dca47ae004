using System.Collections;
using VantuEngine.Events;

namespace VantuEngine.UI.CoroutineTween
{
    public interface ITweenValue
    {
        void TweenValue(float floatPercentage);
        bool ignoreTimeScale { get; }
        float duration { get; }
        bool ValidTarget();
    }

    // One colour fade. A value type: the running fade works on its own copy.
    public struct ColorTween : ITweenValue
    {
        public enum ColorTweenMode
        {
            All = 0,
            RGB = 1,
            Alpha = 2,
        }

        public class ColorTweenCallback : VantuEvent<Color>
        {
        }

        ColorTweenCallback m_Target;
        Color m_StartColor;
        Color m_TargetColor;
        ColorTweenMode m_TweenMode;
        float m_Duration;
        bool m_IgnoreTimeScale;

        public Color startColor
        {
            get { return m_StartColor; }
            set { m_StartColor = value; }
        }

        public Color targetColor
        {
            get { return m_TargetColor; }
            set { m_TargetColor = value; }
        }

        public ColorTweenMode tweenMode
        {
            get { return m_TweenMode; }
            set { m_TweenMode = value; }
        }

        public float duration
        {
            get { return m_Duration; }
            set { m_Duration = value; }
        }

        public bool ignoreTimeScale
        {
            get { return m_IgnoreTimeScale; }
            set { m_IgnoreTimeScale = value; }
        }

        public void TweenValue(float floatPercentage)
        {
            if (!ValidTarget())
                return;
            Color color = Color.Lerp(m_StartColor, m_TargetColor, floatPercentage);
            if (m_TweenMode == ColorTweenMode.Alpha)
            {
                color.r = m_StartColor.r;
                color.g = m_StartColor.g;
                color.b = m_StartColor.b;
            }
            else if (m_TweenMode == ColorTweenMode.RGB)
            {
                color.a = m_StartColor.a;
            }
            m_Target.Invoke(color);
        }

        public void AddOnChangedCallback(VantuAction<Color> callback)
        {
            if (m_Target == null)
                m_Target = new ColorTweenCallback();
            m_Target.AddListener(callback);
        }

        public bool GetIgnoreTimescale()
        {
            return m_IgnoreTimeScale;
        }

        public float GetDuration()
        {
            return m_Duration;
        }

        public bool ValidTarget()
        {
            return m_Target != null;
        }
    }

    // Runs at most one tween at a time on a host component; starting one
    // stops the previous one where it was.
    public class TweenRunner<T> where T : struct, ITweenValue
    {
        protected ScriptBehaviour m_CoroutineContainer;
        protected IEnumerator m_Tween;

        public static IEnumerator Start(T tweenInfo)
        {
            if (!tweenInfo.ValidTarget())
                yield break;
            float elapsedTime = 0.0f;
            while (elapsedTime < tweenInfo.duration)
            {
                elapsedTime += tweenInfo.ignoreTimeScale ? Time.unscaledDeltaTime : Time.deltaTime;
                float percentage = Mathf.Clamp01(elapsedTime / tweenInfo.duration);
                tweenInfo.TweenValue(percentage);
                yield return null;
            }
            tweenInfo.TweenValue(1.0f);
        }

        public void Init(ScriptBehaviour coroutineContainer)
        {
            m_CoroutineContainer = coroutineContainer;
        }

        public void StartTween(T info)
        {
            if (m_CoroutineContainer == null)
            {
                Debug.LogWarning("Coroutine container not configured... did you forget to call Init?");
                return;
            }
            if (m_Tween != null)
            {
                m_CoroutineContainer.StopCoroutine(m_Tween);
                m_Tween = null;
            }
            if (!m_CoroutineContainer.gameObject.activeInHierarchy)
            {
                info.TweenValue(1.0f);
                return;
            }
            m_Tween = Start(info);
            m_CoroutineContainer.StartCoroutine(m_Tween);
        }
    }
}
