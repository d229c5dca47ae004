using System;
using VantuEngine.Serialization;

namespace VantuEngine.UI
{
    // How keyboard and controller navigation leaves a selectable.
    [Serializable]
    public struct Navigation
    {
        public enum Mode
        {
            None = 0,
            Horizontal = 1,
            Vertical = 2,
            Automatic = 3,
            Explicit = 4,
        }

        [FormerlySerializedAs("mode")] [SerializeField] Mode m_Mode;
        [FormerlySerializedAs("selectOnUp")] [SerializeField] Selectable m_SelectOnUp;
        [FormerlySerializedAs("selectOnDown")] [SerializeField] Selectable m_SelectOnDown;
        [FormerlySerializedAs("selectOnLeft")] [SerializeField] Selectable m_SelectOnLeft;
        [FormerlySerializedAs("selectOnRight")] [SerializeField] Selectable m_SelectOnRight;

        public Mode mode { get { return m_Mode; } set { m_Mode = value; } }
        public Selectable selectOnUp { get { return m_SelectOnUp; } set { m_SelectOnUp = value; } }
        public Selectable selectOnDown { get { return m_SelectOnDown; } set { m_SelectOnDown = value; } }
        public Selectable selectOnLeft { get { return m_SelectOnLeft; } set { m_SelectOnLeft = value; } }
        public Selectable selectOnRight { get { return m_SelectOnRight; } set { m_SelectOnRight = value; } }

        public static Navigation defaultNavigation
        {
            get
            {
                var navigation = new Navigation();
                navigation.m_Mode = Mode.Automatic;
                return navigation;
            }
        }
    }

    // Destruction that the UI code uses wherever it runs: while playing a
    // game object leaves its parent at once, so the hierarchy the UI walks
    // no longer holds it, and goes at the end of the frame.
    public static class Misc
    {
        public static void Destroy(Object obj)
        {
            if (obj == null)
                return;
            if (Application.isPlaying)
            {
                var go = obj as GameObject;
                if (go != null)
                    go.transform.parent = null;
                Object.Destroy(obj);
            }
            else
                Object.DestroyImmediate(obj);
        }

        public static void DestroyImmediate(Object obj)
        {
            if (obj == null)
                return;
            if (Application.isEditor)
                Object.DestroyImmediate(obj);
            else
                Object.Destroy(obj);
        }
    }
}
