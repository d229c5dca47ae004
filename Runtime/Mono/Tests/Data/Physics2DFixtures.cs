// Scripts that ask the 2D physics from script code and write down the answers.
using System;
using VantuEngine;

namespace Fixtures
{
    public class Raycaster2D : ScriptBehaviour
    {
        void Cast(float x, float y, float dx, float dy, float distance)
        {
            RaycastHit2D hit = Physics2D.Raycast(new Vector2(x, y), new Vector2(dx, dy), distance);
            if (hit.collider == null)
            {
                CallLog.Add("miss " + hit.point.x + "," + hit.point.y + " " + hit.fraction + " " +
                            (hit.rigidbody == null) + " " + (hit.transform == null));
                return;
            }
            CallLog.Add("hit " + hit.collider.GetType().Name + " body=" +
                        (hit.rigidbody == null ? "none" : hit.rigidbody.GetType().Name) + " at " +
                        hit.transform.gameObject.name + " y=" + Math.Round(hit.point.y, 2) + " f=" +
                        Math.Round(hit.fraction, 2) + " ny=" + hit.normal.y);
            RaycastHit2D[] all = Physics2D.RaycastAll(new Vector2(x, y), new Vector2(dx, dy), distance);
            string names = "";
            foreach (RaycastHit2D each in all)
                names += " " + each.transform.gameObject.name;
            CallLog.Add("all" + names);
        }
    }
}

namespace Fixtures
{
    public class MouseRecorder : VantuEngine.ScriptBehaviour
    {
        void OnMouseEnter() { CallLog.Add("Enter"); }
        void OnMouseOver() { CallLog.Add("Over"); }
        void OnMouseExit() { CallLog.Add("Exit"); }
        void OnMouseDown() { CallLog.Add("Down"); }
        void OnMouseDrag() { CallLog.Add("Drag"); }
        void OnMouseUp() { CallLog.Add("Up"); }
        void OnMouseUpAsButton() { CallLog.Add("UpAsButton"); }
    }
}
