using System;
using VantuEngine.UI.Collections;

namespace VantuEngine.UI
{
    public enum CanvasUpdate
    {
        Prelayout = 0,
        Layout = 1,
        PostLayout = 2,
        PreRender = 3,
        LatePreRender = 4,
        MaxUpdateValue = 5,
    }

    public interface ICanvasElement
    {
        void Rebuild(CanvasUpdate executing);
        Transform transform { get; }
        bool IsDestroyed();
    }

    // Elements whose layout or geometry went stale queue here and are rebuilt
    // once per stage when the canvases are about to render, however often
    // they were marked in between.
    public class CanvasUpdateRegistry
    {
        static CanvasUpdateRegistry s_Instance;

        bool m_PerformingLayoutUpdate;
        bool m_PerformingGraphicUpdate;

        readonly IndexedSet<ICanvasElement> m_LayoutRebuildQueue = new IndexedSet<ICanvasElement>();
        readonly IndexedSet<ICanvasElement> m_GraphicRebuildQueue = new IndexedSet<ICanvasElement>();

        static readonly Comparison<ICanvasElement> s_SortLayoutFunction = SortLayoutList;

        Predicate<ICanvasElement> m_LayoutInvalid;
        Predicate<ICanvasElement> m_GraphicInvalid;

        protected CanvasUpdateRegistry()
        {
            Canvas.willRenderCanvases += PerformUpdate;
        }

        public static CanvasUpdateRegistry instance
        {
            get
            {
                if (s_Instance == null)
                    s_Instance = new CanvasUpdateRegistry();
                return s_Instance;
            }
        }

        bool ObjectValidForUpdate(ICanvasElement element)
        {
            // A destroyed engine object still has its wrapper: only the engine's
            // comparison sees that it is gone.
            if (element is Object)
                return (Object)element != null;
            return element != null;
        }

        static bool IsInvalid(ICanvasElement element)
        {
            return element == null || element.IsDestroyed();
        }

        void PerformUpdate()
        {
            if (m_LayoutInvalid == null)
            {
                m_LayoutInvalid = IsInvalid;
                m_GraphicInvalid = IsInvalid;
            }
            m_LayoutRebuildQueue.RemoveAll(m_LayoutInvalid);
            m_GraphicRebuildQueue.RemoveAll(m_GraphicInvalid);

            m_PerformingLayoutUpdate = true;
            m_LayoutRebuildQueue.Sort(s_SortLayoutFunction);
            for (int stage = (int)CanvasUpdate.Prelayout; stage <= (int)CanvasUpdate.PostLayout; ++stage)
                RunStage(m_LayoutRebuildQueue, (CanvasUpdate)stage);
            m_LayoutRebuildQueue.Clear();

            m_PerformingLayoutUpdate = false;
            m_PerformingGraphicUpdate = true;
            for (int stage = (int)CanvasUpdate.PreRender; stage < (int)CanvasUpdate.MaxUpdateValue; ++stage)
                RunStage(m_GraphicRebuildQueue, (CanvasUpdate)stage);
            m_GraphicRebuildQueue.Clear();
            m_PerformingGraphicUpdate = false;
        }

        // The count is read again for every element: a rebuild may queue more
        // elements, which then run in this stage and the later ones.
        void RunStage(IndexedSet<ICanvasElement> queue, CanvasUpdate stage)
        {
            for (int i = 0; i < queue.Count; ++i)
            {
                ICanvasElement element = queue[i];
                if (!ObjectValidForUpdate(element))
                    continue;
                try
                {
                    element.Rebuild(stage);
                }
                catch (Exception e)
                {
                    Debug.LogException(e, element.transform);
                }
            }
        }

        static int ParentCount(Transform child)
        {
            if (child == null)
                return 0;
            int count = 0;
            Transform parent = child.parent;
            while (parent != null)
            {
                count++;
                parent = parent.parent;
            }
            return count;
        }

        static int SortLayoutList(ICanvasElement x, ICanvasElement y)
        {
            return ParentCount(x.transform) - ParentCount(y.transform);
        }

        public static void RegisterCanvasElementForLayoutRebuild(ICanvasElement element)
        {
            instance.InternalRegisterCanvasElementForLayoutRebuild(element);
        }

        void InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement element)
        {
            m_LayoutRebuildQueue.Add(element);
        }

        public static void RegisterCanvasElementForGraphicRebuild(ICanvasElement element)
        {
            instance.InternalRegisterCanvasElementForGraphicRebuild(element);
        }

        void InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement element)
        {
            if (m_PerformingGraphicUpdate)
            {
                Debug.LogError(string.Format(
                    "Trying to add {0} for graphic rebuild while we are already inside a graphic rebuild loop. This is not supported.",
                    element));
                return;
            }
            m_GraphicRebuildQueue.Add(element);
        }

        public static void UnRegisterCanvasElementForRebuild(ICanvasElement element)
        {
            instance.InternalUnRegisterCanvasElementForLayoutRebuild(element);
            instance.InternalUnRegisterCanvasElementForGraphicRebuild(element);
        }

        void InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement element)
        {
            if (m_PerformingLayoutUpdate)
            {
                LogRemovalRefused(element);
                return;
            }
            m_LayoutRebuildQueue.Remove(element);
        }

        void InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement element)
        {
            if (m_PerformingGraphicUpdate)
            {
                LogRemovalRefused(element);
                return;
            }
            m_GraphicRebuildQueue.Remove(element);
        }

        static void LogRemovalRefused(ICanvasElement element)
        {
            Debug.LogError(string.Format(
                "Trying to remove {0} from rebuild list while we are already inside a rebuild loop. This is not supported.",
                element));
        }

        public static bool IsRebuildingLayout()
        {
            return instance.m_PerformingLayoutUpdate;
        }

        public static bool IsRebuildingGraphics()
        {
            return instance.m_PerformingGraphicUpdate;
        }
    }
}
