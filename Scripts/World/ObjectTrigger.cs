using VantuEngine;

// The base of world objects used by looking at them: shows a prompt while
// the interaction ray touches the object and follows the character that
// used it until it walks farther than DistanceLimit.
public class ObjectTrigger : ScriptBehaviour
{
    public string ActiveText = "Interactive";
    protected bool ShowInfo;
    public float DistanceLimit = 2;
    public Vector3 Offset;
    protected CharacterSystem characterTemp;

    public bool PromptShown
    {
        get {
            return ShowInfo;
        }
    }

    public CharacterSystem User
    {
        get {
            return characterTemp;
        }
    }

    protected virtual void Start() {}

    protected virtual void Update() { UpdateFunction(); }

    public void UpdateFunction()
    {
        if (!characterTemp)
            return;
        float distance = Vector3.Distance(transform.position, characterTemp.transform.position + Offset);
        if (distance > DistanceLimit)
            OnExit();
        else
            OnStay();
    }

    public virtual void OnStay() {}

    public virtual void OnExit()
    {
        characterTemp = null;
        ShowInfo = false;
    }

    public void GetInfo() { ShowInfo = true; }

    public virtual void Pickup(CharacterSystem character) { characterTemp = character; }

    void FixedUpdate() { ShowInfo = false; }

    void OnGUI()
    {
        Camera camera = Camera.main;
        if (!ShowInfo || !camera)
            return;
        Vector3 screen = camera.WorldToScreenPoint(transform.position + Offset);
        GUI.skin.label.alignment = TextAnchor.MiddleCenter;
        GUI.Label(new Rect(screen.x, Screen.height - screen.y, 200, 60), ActiveText);
    }
}
