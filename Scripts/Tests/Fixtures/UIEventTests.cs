using System;
using System.Collections;
using VantuEngine;
using VantuEngine.EventSystems;

// Counts the pointer events a box in front of the test camera receives.
public class UIEventReceiver : ScriptBehaviour, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler
{
    public int Downs, Ups, Clicks;

    public void OnPointerDown(PointerEventData eventData)
    {
        ++Downs;
    }

    public void OnPointerUp(PointerEventData eventData)
    {
        ++Ups;
    }

    public void OnPointerClick(PointerEventData eventData)
    {
        ++Clicks;
    }
}

// The event side over the player's own input: the behaviour run's input
// script taps the middle of the screen at frames 560 and 562, where the test
// camera sees a box; the touch module turns the tap into one press, one
// release and one click on it, and a tap beside it at 570 and 572 reaches
// nothing.
public static class UIEventTests
{
    public static IEnumerator Run(Action<string, object, object> expect)
    {
        expect("scripted UI taps come later", true, GameTestDriver.CurrentFrame < 555);

        GameObject eye = new GameObject("UIEye");
        eye.transform.position = new Vector3(0f, 0f, -10f);
        eye.AddComponent<Camera>();
        eye.AddComponent<PhysicsRaycaster>();

        GameObject box = new GameObject("UIBox");
        box.transform.localScale = new Vector3(2f, 2f, 2f);
        box.AddComponent<BoxCollider>();
        UIEventReceiver receiver = box.AddComponent<UIEventReceiver>();

        GameObject events = new GameObject("UIEventSystem");
        events.AddComponent<EventSystem>();
        events.AddComponent<TouchInputModule>();

        while (GameTestDriver.CurrentFrame < 566)
            yield return null;
        expect("a scripted tap presses the box once", 1, receiver.Downs);
        expect("a scripted tap releases on the box once", 1, receiver.Ups);
        expect("a scripted tap clicks the box once", 1, receiver.Clicks);

        while (GameTestDriver.CurrentFrame < 576)
            yield return null;
        expect("a tap beside the box reaches nothing", "1 1 1",
               receiver.Downs + " " + receiver.Ups + " " + receiver.Clicks);

        VantuEngine.Object.Destroy(events);
        VantuEngine.Object.Destroy(box);
        VantuEngine.Object.Destroy(eye);
    }
}
