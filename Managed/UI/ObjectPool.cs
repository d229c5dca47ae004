using System.Collections.Generic;
using VantuEngine.Events;

namespace VantuEngine.UI
{
    // Reusable objects for the lists the UI needs every frame, so that a
    // steady frame allocates none.
    public class ObjectPool<T> where T : new()
    {
        readonly Stack<T> m_Stack = new Stack<T>();
        readonly VantuAction<T> m_ActionOnGet;
        readonly VantuAction<T> m_ActionOnRelease;

        public int countAll { get; private set; }
        public int countActive { get { return countAll - countInactive; } }
        public int countInactive { get { return m_Stack.Count; } }

        public ObjectPool(VantuAction<T> actionOnGet, VantuAction<T> actionOnRelease)
        {
            m_ActionOnGet = actionOnGet;
            m_ActionOnRelease = actionOnRelease;
        }

        public T Get()
        {
            T element;
            if (m_Stack.Count == 0)
            {
                element = new T();
                countAll++;
            }
            else
            {
                element = m_Stack.Pop();
            }
            if (m_ActionOnGet != null)
                m_ActionOnGet(element);
            return element;
        }

        public void Release(T element)
        {
            // Pushing the element again would hand it to two callers at once,
            // so the repeated release stops at the message.
            if (m_Stack.Count > 0 && ReferenceEquals(m_Stack.Peek(), element))
            {
                Debug.LogError("Internal error. Trying to destroy object that is already released to pool.");
                return;
            }
            if (m_ActionOnRelease != null)
                m_ActionOnRelease(element);
            m_Stack.Push(element);
        }
    }

    internal static class ListPool<T>
    {
        static readonly ObjectPool<List<T>> s_ListPool = new ObjectPool<List<T>>(null, list => list.Clear());

        public static List<T> Get()
        {
            return s_ListPool.Get();
        }

        public static void Release(List<T> toRelease)
        {
            s_ListPool.Release(toRelease);
        }
    }

    public static class ComponentListPool
    {
        static readonly ObjectPool<List<Component>> s_ComponentListPool =
            new ObjectPool<List<Component>>(null, list => list.Clear());

        public static List<Component> Get()
        {
            return s_ComponentListPool.Get();
        }

        public static void Release(List<Component> toRelease)
        {
            s_ComponentListPool.Release(toRelease);
        }
    }

    public static class CanvasListPool
    {
        static readonly ObjectPool<List<Canvas>> s_CanvasListPool =
            new ObjectPool<List<Canvas>>(null, list => list.Clear());

        public static List<Canvas> Get()
        {
            return s_CanvasListPool.Get();
        }

        public static void Release(List<Canvas> toRelease)
        {
            s_CanvasListPool.Release(toRelease);
        }
    }
}
