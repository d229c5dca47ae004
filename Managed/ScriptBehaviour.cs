using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Values that the engine fills from native code.
#pragma warning disable 649

namespace VantuEngine
{
    public partial class Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void Destroy(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);

        public static void DestroyImmediate(Object obj)
        {
            DestroyImmediate(obj, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
    }

    public partial class Behaviour
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isActiveAndEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class ScriptBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);

        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine_Auto(Coroutine routine);
    }

    public partial class ScriptableObject
    {
        public ScriptableObject()
        {
            Internal_CreateScriptableObject(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ScriptableObject CreateInstance(string className);

        public static ScriptableObject CreateInstance(Type type)
        {
            return CreateInstanceFromType(type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern ScriptableObject CreateInstanceFromType(Type type);
    }

    // The base of the values a coroutine yields to the engine.
    [StructLayout(LayoutKind.Sequential)]
    public class YieldInstruction
    {
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    public sealed class WaitForFixedUpdate : YieldInstruction
    {
    }

    public sealed class WaitForEndOfFrame : YieldInstruction
    {
    }

    // A running coroutine; made only by the engine, which keeps its native
    // record in m_Ptr.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine()
        {
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseCoroutine();

        ~Coroutine()
        {
            ReleaseCoroutine();
        }
    }

    // An operation that a coroutine can wait for; its native operation sits in
    // m_Ptr, with the reference this object holds until it is finalised.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float progress
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern int priority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern bool allowSceneActivation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // Static members the engine calls by name.
    public sealed class SetupCoroutine
    {
        public static object InvokeMember(object behaviour, string name, object variable)
        {
            if (behaviour == null)
                throw new NullReferenceException();
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, (BindingFlags)0x134, null, behaviour, args, null, null, null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return klass.InvokeMember(name, (BindingFlags)0x138, null, null, args, null, null, null);
        }
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }

    // Thrown to leave an OnGUI call at once; the engine ends the GUI call
    // without reporting it.
    public sealed class ExitGUIException : Exception
    {
    }

    // The begin and end of every OnGUI call.
    public partial class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;
        // The layout cache the pass began with, so that its end points back at
        // it without a look-up; null for a pass without layout.
        static GUILayoutUtility.LayoutCache s_OriginalCache;

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            s_OriginalCache = null;
            // The GUI manager does this before every pass; a script's OnGUI
            // run on its own needs it as much.
            Event.Internal_MakeMasterEventCurrent();
            SelectPassSkin();
            if (useGUILayout != 0)
                s_OriginalCache = GUILayoutUtility.BeginOwned(instanceID, Event.current.type == EventType.Layout);
            GUI.changed = false;
        }

        // BeginGUI for a pass the GUI host began: it made the master event's
        // record current and cleared GUI.changed on its side, and tells
        // whether the pass is a Layout one and whether the default skin is
        // selected already, made current last with its font the default one
        // and no one to tell: selecting it again would change nothing.
        internal static void BeginHostedGUI(int skinMode, int instanceID, int useGUILayout, int layoutEvent,
                                            int skinSelected)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            s_OriginalCache = null;
            Event.Internal_MakeMasterEventCurrentHosted();
            if (skinSelected == 0)
                SelectPassSkin();
            if (useGUILayout != 0)
                s_OriginalCache = GUILayoutUtility.BeginOwned(instanceID, layoutEvent != 0);
        }

        internal static void EndGUI(int layoutType)
        {
            EndPass(layoutType, layoutType != 0 && Event.current != null && Event.current.type == EventType.Layout);
        }

        // EndGUI for a pass the GUI host began: it tells whether the event
        // current now is a Layout one, which its record of that event says.
        internal static void EndHostedGUI(int layoutType, int layoutEvent)
        {
            EndPass(layoutType, layoutType != 0 && layoutEvent != 0 && Event.current != null);
        }

        static void EndPass(int layoutType, bool layoutEvent)
        {
            if (layoutEvent)
            {
                if (layoutType == 1)
                    GUILayoutUtility.Layout();
                else if (layoutType == 2)
                    GUILayoutUtility.LayoutFromEditorWindow();
            }
            // A cache is never dropped from the maps, so the one the pass
            // began with is still the owner's.
            if (s_OriginalCache != null)
                GUILayoutUtility.PointAt(s_OriginalCache);
            else
                GUILayoutUtility.SelectIDList(s_OriginalID, false);
            GUIContent.ClearStaticCache();
        }

        // True when the exception is the GUI's own exit signal, thrown
        // directly or wrapped once.
        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is ExitGUIException) && !(exception.InnerException is ExitGUIException))
                return false;
            Internal_ExitGUI();
            return true;
        }

        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }
    }
}
