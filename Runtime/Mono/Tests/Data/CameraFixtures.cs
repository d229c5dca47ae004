// Script code asking the cameras, each answer written down in turn.
using System;
using System.Collections.Generic;
using VantuEngine;

namespace Fixtures
{
    // Logs the camera messages it gets and, once subscribed, the camera
    // class's events; in "again" mode it asks its camera to cull again from
    // OnPreCull, which the camera must refuse.
    public class CameraEventUser : ScriptBehaviour
    {
        public static string mode = "plain";

        public static void SetMode(string value) { mode = value; }

        public static void Subscribe()
        {
            Camera.onPreCull = c => CallLog.Add("fire:PreCull");
            Camera.onPreRender = c => CallLog.Add("fire:PreRender");
            Camera.onPostRender = c => CallLog.Add("fire:PostRender");
        }

        public static void Unsubscribe()
        {
            Camera.onPreCull = null;
            Camera.onPreRender = null;
            Camera.onPostRender = null;
        }

        void OnPreCull()
        {
            CallLog.Add("OnPreCull");
            if (mode == "disable")
                GetComponent<Camera>().enabled = false;
        }

        void OnPreRender() { CallLog.Add("OnPreRender"); }
        void OnPostRender()
        {
            CallLog.Add("OnPostRender");
            if (mode == "again")
                GetComponent<Camera>().Render();
        }

        public static void RenderNow(Camera camera) { camera.Render(); }
        void OnRenderObject() { CallLog.Add("OnRenderObject"); }
    }

    public static class CameraQueries
    {
        static string Try(Func<object> body)
        {
            try
            {
                return body().ToString();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Describe(Camera camera)
        {
            var parts = new List<string>();
            camera.fieldOfView = 90.0f;
            parts.Add(camera.fieldOfView + " " + camera.nearClipPlane + " " + camera.farClipPlane + " " +
                      camera.depth + " " + camera.aspect);
            parts.Add(camera.cullingMask + " " + camera.eventMask + " " + camera.clearFlags);
            camera.pixelRect = new Rect(10, 20, 100, 50);
            Rect rect = camera.pixelRect;
            parts.Add(rect.x + "," + rect.y + "," + rect.width + "," + rect.height + " " + camera.pixelWidth + "x" +
                      camera.pixelHeight);
            parts.Add((camera.targetTexture == null).ToString());
            Vector3 viewport = camera.ScreenToViewportPoint(new Vector3(60, 45, 7));
            parts.Add(viewport.x + "," + viewport.y + "," + viewport.z);
            Vector3 screen = camera.WorldToScreenPoint(new Vector3(0, 0, 5));
            parts.Add(screen.x + "," + screen.y + "," + screen.z);
            Ray ray = camera.ScreenPointToRay(new Vector3(60, 45, 0));
            parts.Add(Math.Round(ray.direction.x, 3) + "," + Math.Round(ray.direction.y, 3) + "," +
                      Math.Round(ray.direction.z, 3));
            parts.Add(camera == Camera.main ? "main" : "not main");
            return String.Join("|", parts.ToArray());
        }

        public static string Lists()
        {
            var parts = new List<string>();
            parts.Add(Camera.allCamerasCount.ToString());
            parts.Add(Try(() => Camera.GetAllCameras(null)));
            parts.Add(Try(() => Camera.GetAllCameras(new Camera[Camera.allCamerasCount - 1])));
            Camera[] exact = new Camera[Camera.allCamerasCount + 1];
            exact[exact.Length - 1] = Camera.main;
            parts.Add(Camera.GetAllCameras(exact) + " " + (exact[exact.Length - 1] == null));
            return String.Join("|", parts.ToArray());
        }

        public static string Pick(Camera camera, float distance, float dz)
        {
            GameObject hit = camera.RaycastTry2D(new Ray(new Vector3(0, 0, -10), new Vector3(0, 0, dz)), distance, 0);
            return hit == null ? "none" : hit.name;
        }

        public static void Tint(Light light)
        {
            light.color = new Color(0.25f, 0.5f, 1.0f, 1.0f);
        }

        public static string Pick3D(Camera camera, float distance, float dz)
        {
            GameObject hit = camera.RaycastTry(new Ray(new Vector3(0, 0, -10), new Vector3(0, 0, dz)), distance, 0);
            return hit == null ? "none" : hit.name;
        }
    }
}
