namespace VantuEngine
{
    // A GUI layer draws its camera's GUI elements and answers which one lies
    // under a screen point.
    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition);
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }

    public class GUIElement : Behaviour
    {
    }

    // Once a frame the engine sends the mouse messages to the objects under
    // the pointer: through each camera's GUI layer, by a 3D ray and by a 2D ray.
    class SendMouseEvents
    {
        struct HitInfo
        {
            public GameObject target;
            public Camera camera;

            public void SendMessage(string name)
            {
                target.SendMessage(name, null, SendMessageOptions.DontRequireReceiver);
            }

            public static implicit operator bool(HitInfo exists)
            {
                return exists.target != null && exists.camera != null;
            }

            public static bool Compare(HitInfo lhs, HitInfo rhs)
            {
                return lhs.target == rhs.target && lhs.camera == rhs.camera;
            }
        }

        const int m_HitIndexGUI = 0;
        const int m_HitIndexPhysics3D = 1;
        const int m_HitIndexPhysics2D = 2;

        static HitInfo[] m_LastHit = { new HitInfo(), new HitInfo(), new HitInfo() };
        static HitInfo[] m_MouseDownHit = { new HitInfo(), new HitInfo(), new HitInfo() };
        static HitInfo[] m_CurrentHit = { new HitInfo(), new HitInfo(), new HitInfo() };
        static Camera[] m_Cameras;

        static void DoSendMouseEvents(int mouseUsed, int skipRTCameras)
        {
            Vector3 mousePosition = Input.mousePosition;
            int count = Camera.allCamerasCount;
            if (m_Cameras == null || m_Cameras.Length != count)
                m_Cameras = new Camera[count];
            Camera.GetAllCameras(m_Cameras);
            for (int i = 0; i < m_CurrentHit.Length; ++i)
                m_CurrentHit[i] = new HitInfo();

            if (mouseUsed == 0)
            {
                foreach (Camera camera in m_Cameras)
                {
                    if (camera == null || (skipRTCameras != 0 && camera.targetTexture != null))
                        continue;
                    if (!camera.pixelRect.Contains(mousePosition))
                        continue;

                    GUILayer layer = (GUILayer)camera.GetComponent(typeof(GUILayer));
                    if (layer != null)
                    {
                        GUIElement element = layer.HitTest(mousePosition);
                        if (element != null)
                        {
                            m_CurrentHit[m_HitIndexGUI].target = element.gameObject;
                            m_CurrentHit[m_HitIndexGUI].camera = camera;
                        }
                        else
                        {
                            m_CurrentHit[m_HitIndexGUI].target = null;
                            m_CurrentHit[m_HitIndexGUI].camera = null;
                        }
                    }

                    if (camera.eventMask == 0)
                        continue;

                    Ray ray = camera.ScreenPointToRay(mousePosition);
                    float z = ray.direction.z;
                    float distance = Mathf.Approximately(0.0f, z)
                                         ? float.PositiveInfinity
                                         : System.Math.Abs((camera.farClipPlane - camera.nearClipPlane) / z);
                    int mask = camera.cullingMask & camera.eventMask;
                    Pick(m_HitIndexPhysics3D, camera, camera.RaycastTry(ray, distance, mask));
                    Pick(m_HitIndexPhysics2D, camera, camera.RaycastTry2D(ray, distance, mask));
                }
            }

            for (int i = 0; i < m_CurrentHit.Length; ++i)
                SendEvents(i, m_CurrentHit[i]);
        }

        // A camera that sees nothing behind the pointer clears the slot only
        // when it draws a background of its own.
        static void Pick(int slot, Camera camera, GameObject hit)
        {
            if (hit != null)
            {
                m_CurrentHit[slot].target = hit;
                m_CurrentHit[slot].camera = camera;
            }
            else if (camera.clearFlags == CameraClearFlags.Skybox || camera.clearFlags == CameraClearFlags.SolidColor)
            {
                m_CurrentHit[slot].target = null;
                m_CurrentHit[slot].camera = null;
            }
        }

        static void SendEvents(int i, HitInfo hit)
        {
            bool down = Input.GetMouseButtonDown(0);
            bool held = Input.GetMouseButton(0);

            if (down)
            {
                if (hit)
                {
                    m_MouseDownHit[i] = hit;
                    m_MouseDownHit[i].SendMessage("OnMouseDown");
                }
            }
            else if (held)
            {
                if (m_MouseDownHit[i])
                    m_MouseDownHit[i].SendMessage("OnMouseDrag");
            }
            else if (m_MouseDownHit[i])
            {
                if (HitInfo.Compare(hit, m_MouseDownHit[i]))
                    m_MouseDownHit[i].SendMessage("OnMouseUpAsButton");
                m_MouseDownHit[i].SendMessage("OnMouseUp");
                m_MouseDownHit[i] = new HitInfo();
            }

            if (HitInfo.Compare(hit, m_LastHit[i]))
            {
                if (hit)
                    hit.SendMessage("OnMouseOver");
            }
            else
            {
                if (m_LastHit[i])
                    m_LastHit[i].SendMessage("OnMouseExit");
                if (hit)
                {
                    hit.SendMessage("OnMouseEnter");
                    hit.SendMessage("OnMouseOver");
                }
            }
            m_LastHit[i] = hit;
        }
    }
}
