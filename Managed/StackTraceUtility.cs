using System;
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

        public static bool IsSystemStacktraceType(object name)
        {
            string text = (string)name;
            return text.StartsWith("VantuEditor.") || text.StartsWith("VantuEngine.") || text.StartsWith("System.") ||
                   text.StartsWith("VantuScript.Lang.") || text.StartsWith("Boo.Lang.") ||
                   text.StartsWith("VantuEngine.SetupCoroutine");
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
                if (line.Length == 0 || line[0] == '\n' || line.StartsWith("in (unmanaged)"))
                    continue;

                if (stripEngineInternalInformation)
                {
                    if (line.StartsWith("VantuEditor.EditorGUIUtility:RenderGameViewCameras"))
                        break;
                    if (i < lines.Length - 1 && IsSystemStacktraceType(line))
                    {
                        if (IsSystemStacktraceType(lines[i + 1]))
                            continue;
                        int at = line.IndexOf(" (at");
                        if (at != -1)
                            line = line.Substring(0, at);
                    }
                }

                if (line.IndexOf("(wrapper managed-to-native)") != -1 || line.IndexOf("(wrapper delegate-invoke)") != -1 ||
                    line.IndexOf("at <0x00000> <unknown method>") != -1)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("[") && line.EndsWith("]"))
                    continue;

                if (line.StartsWith("at "))
                    line = line.Remove(0, 3);

                int brace = line.IndexOf("[0x");
                int braceEnd = -1;
                if (brace != -1)
                    braceEnd = line.IndexOf("]", brace);
                if (brace != -1 && braceEnd > brace)
                    line = line.Remove(brace, braceEnd - brace + 1);

                line = line.Replace("  in <filename unknown>:0", "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');

                int inStart = line.LastIndexOf("  in ");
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

        public static string ExtractFormattedStackTrace(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;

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

                string fileName = frame.GetFileName();
                if (fileName != null && !(type.Name == "Debug" && type.Namespace == "VantuEngine"))
                {
                    builder.Append(" (at ");
                    if (projectFolder.Length != 0 && fileName.StartsWith(projectFolder))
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
