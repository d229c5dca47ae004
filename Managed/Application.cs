using System;
using System.Collections;
using System.Runtime.CompilerServices;

// Fields the engine reads by name.
#pragma warning disable 169, 414, 649

namespace VantuEngine
{
    // The kind of a log message as the log callbacks receive it.
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    public enum RuntimePlatform
    {
        OSXWebPlayer = 3,
        WindowsWebPlayer = 5,
        IPhonePlayer = 8
    }

    // The running application: quitting, platform queries, opening addresses,
    // the frame rate and the log callbacks.
    public sealed partial class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        static LogCallback s_LogCallbackHandler;
        static LogCallback s_LogCallbackHandlerThreaded;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isEditor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isWebPlayer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern RuntimePlatform platform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static void ExternalEval(string script)
        {
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExternalCall(string script);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Called by the engine's log for every message.
        static void CallLogCallback(string logString, string stackTrace, LogType type, bool invokedOnMainThread)
        {
            if (invokedOnMainThread)
            {
                LogCallback handler = s_LogCallbackHandler;
                if (handler != null)
                    handler(logString, stackTrace, type);
            }
            LogCallback threaded = s_LogCallbackHandlerThreaded;
            if (threaded != null)
                threaded(logString, stackTrace, type);
        }
    }

    // Writing to the engine log.
    public sealed class Debug
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Log(int level, string msg, Object obj);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LogException(Exception exception, Object obj);

        public static void Log(object message)
        {
            Internal_Log(0, message != null ? message.ToString() : "Null", null);
        }

        public static void LogWarning(object message)
        {
            Internal_Log(1, message.ToString(), null);
        }

        public static void LogWarning(object message, Object context)
        {
            Internal_Log(1, message.ToString(), context);
        }

        public static void LogError(object message)
        {
            Internal_Log(2, message != null ? message.ToString() : "Null", null);
        }

        public static void LogError(object message, Object context)
        {
            Internal_Log(2, message.ToString(), context);
        }

        public static void LogException(Exception exception)
        {
            Internal_LogException(exception, null);
        }

        public static void LogException(Exception exception, Object context)
        {
            Internal_LogException(exception, context);
        }
    }

    public sealed class VantuString
    {
        public static string Format(string fmt, params object[] args)
        {
            return String.Format(fmt, args);
        }
    }

    // The script component that would ask the user for an authorisation; it
    // shows nothing on this player.
    public class UserAuthorizationDialog : ScriptBehaviour
    {
        const int width = 385;
        const int height = 155;
        Rect windowRect;
        Texture warningIcon;

        void Start()
        {
        }

        void OnGUI()
        {
        }

        void DoUserAuthorizationDialog(int windowID)
        {
        }
    }
}

namespace VantuEngineInternal
{
    public class GenericStack : System.Collections.Stack
    {
    }
}
