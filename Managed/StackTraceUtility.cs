using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace VantuEngine
{
    // Turns managed stack traces and exceptions into the text the engine log
    // shows. The engine calls these methods by name.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        public static void SetProjectFolder(string folder)
        {
            projectFolder = folder;
        }

        public static string ExtractStackTrace()
        {
            StackTrace trace = new StackTrace(1, true);
            return ExtractFormattedStackTrace(trace);
        }

        // The log's form of the caller's stack: the trace, and through
        // stripped the form the log's entries show, made in one call so the
        // trace does not travel to the engine and back between the two.
        public static string ExtractStackTraceForLog(out string stripped)
        {
            StackTrace trace = new StackTrace(1, true);
            string text = ExtractFormattedStackTrace(trace);
            stripped = text.Length != 0 ? PostprocessStacktrace(text, true) : "";
            return text;
        }

        public static bool IsSystemStacktraceType(object name)
        {
            string text = (string)name;
            return text.StartsWith("VantuEditor.", StringComparison.Ordinal) || text.StartsWith("VantuEngine.", StringComparison.Ordinal) ||
                   text.StartsWith("System.", StringComparison.Ordinal) || text.StartsWith("VantuScript.Lang.", StringComparison.Ordinal) ||
                   text.StartsWith("Boo.Lang.", StringComparison.Ordinal) || text.StartsWith("VantuEngine.SetupCoroutine", StringComparison.Ordinal);
        }

        public static string ExtractStringFromException(object exception)
        {
            string message = "", stackTrace = "";
            ExtractStringFromExceptionInternal(exception, out message, out stackTrace);
            return message + "\n" + stackTrace;
        }

        public static void ExtractStringFromExceptionInternal(object exceptiono, out string message,
                                                                out string stackTrace)
        {
            if (exceptiono == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException(
                    "ExtractStringFromExceptionInternal called with an exceptoin that was not of type System.Exception");

            StringBuilder builder =
                new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string traceString = "";
            while (exception != null)
            {
                if (traceString.Length == 0)
                    traceString = exception.StackTrace;
                else
                    traceString = exception.StackTrace + "\n" + traceString;

                string thisMessage = exception.GetType().Name;
                string exceptionMessage = exception.Message == null ? "" : exception.Message;
                if (exceptionMessage.Trim().Length != 0)
                    thisMessage = thisMessage + ": " + exceptionMessage;
                message = thisMessage;
                if (exception.InnerException != null)
                    traceString = "Rethrow as " + thisMessage + "\n" + traceString;
                exception = exception.InnerException;
            }

            builder.Append(traceString + "\n");
            StackTrace trace = new StackTrace(1, true);
            builder.Append(ExtractFormattedStackTrace(trace));
            stackTrace = builder.ToString();
        }

        public static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;

            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n' || line.StartsWith("in (unmanaged)", StringComparison.Ordinal))
                    continue;

                if (stripEngineInternalInformation)
                {
                    if (line.StartsWith("VantuEditor.EditorGUIUtility:RenderGameViewCameras", StringComparison.Ordinal))
                        break;
                    if (i < lines.Length - 1 && IsSystemStacktraceType(line))
                    {
                        if (IsSystemStacktraceType(lines[i + 1]))
                            continue;
                        int at = line.IndexOf(" (at", StringComparison.Ordinal);
                        if (at != -1)
                            line = line.Substring(0, at);
                    }
                }

                if (line.IndexOf("(wrapper managed-to-native)", StringComparison.Ordinal) != -1 ||
                    line.IndexOf("(wrapper delegate-invoke)", StringComparison.Ordinal) != -1 ||
                    line.IndexOf("at <0x00000> <unknown method>", StringComparison.Ordinal) != -1)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("[", StringComparison.Ordinal) && line.EndsWith("]", StringComparison.Ordinal))
                    continue;

                if (line.StartsWith("at ", StringComparison.Ordinal))
                    line = line.Remove(0, 3);

                int brace = line.IndexOf("[0x", StringComparison.Ordinal);
                int braceEnd = -1;
                if (brace != -1)
                    braceEnd = line.IndexOf("]", brace, StringComparison.Ordinal);
                if (brace != -1 && braceEnd > brace)
                    line = line.Remove(brace, braceEnd - brace + 1);

                line = line.Replace("  in <filename unknown>:0", "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');

                int inStart = line.LastIndexOf("  in ", StringComparison.Ordinal);
                if (inStart != -1)
                {
                    line = line.Remove(inStart, 5);
                    line = line.Insert(inStart, " (at ");
                    line = line + ")";
                }

                builder.Append(line);
                builder.Append("\n");
            }
            return builder.ToString();
        }

        // A method's part of a frame's line ("Namespace.Type:Method(Parameters)")
        // and whether the frame's file is left out (the log's own frames), made
        // once per method: a log line walks the same few methods every call, and
        // the reflection behind the text allocates each time. The cache is let
        // go when it grows past what a program's log sites name.
        struct FrameMethod
        {
            public string text;
            public bool hideFile;
        }

        static readonly Dictionary<IntPtr, FrameMethod> frameMethods = new Dictionary<IntPtr, FrameMethod>();
        const int MaxFrameMethods = 4096;

        static bool DescribeMethod(MethodBase method, out FrameMethod described)
        {
            // Methods made at run time have no handle: they are described
            // every time.
            IntPtr key = IntPtr.Zero;
            try
            {
                key = method.MethodHandle.Value;
            }
            catch (Exception)
            {
            }
            if (key != IntPtr.Zero)
                lock (frameMethods)
                {
                    if (frameMethods.TryGetValue(key, out described))
                        return described.text != null;
                }
            described = new FrameMethod();
            Type type = method.DeclaringType;
            if (type != null)
            {
                StringBuilder builder = new StringBuilder(64);
                string typeNamespace = type.Namespace;
                if (typeNamespace != null && typeNamespace.Length != 0)
                {
                    builder.Append(typeNamespace);
                    builder.Append(".");
                }
                builder.Append(type.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append("(");
                ParameterInfo[] parameters = method.GetParameters();
                for (int j = 0; j < parameters.Length; j++)
                {
                    if (j != 0)
                        builder.Append(", ");
                    builder.Append(parameters[j].ParameterType.Name);
                }
                builder.Append(")");
                described.text = builder.ToString();
                described.hideFile = type.Name == "Debug" && type.Namespace == "VantuEngine";
            }
            if (key != IntPtr.Zero)
                lock (frameMethods)
                {
                    if (frameMethods.Count >= MaxFrameMethods)
                        frameMethods.Clear();
                    frameMethods[key] = described;
                }
            return described.text != null;
        }

        public static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                FrameMethod described;
                if (method == null || !DescribeMethod(method, out described))
                    continue;
                builder.Append(described.text);

                string fileName = frame.GetFileName();
                if (fileName != null && !described.hideFile)
                {
                    builder.Append(" (at ");
                    if (projectFolder.Length != 0 && fileName.StartsWith(projectFolder, StringComparison.Ordinal))
                        fileName = fileName.Substring(projectFolder.Length);
                    builder.Append(fileName);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(")");
                }
                builder.Append("\n");
            }
            return builder.ToString();
        }
    }
}
