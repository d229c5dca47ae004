using VantuEngine;

// Switches a character between the owner's first-person view and the body
// the other players see.
public class PlayerView : ScriptBehaviour
{
    public FPSCamera FPScamera;
    public GameObject[] PlayerObjects = new GameObject[0];
    CharacterSystem character;

    void Awake()
    {
        character = GetComponent<CharacterSystem>();
        Transform rig = transform.Find("FPScamera");
        if (rig && rig.gameObject)
            FPScamera = rig.GetComponent<FPSCamera>();
    }

    void Start()
    {
        SetActive();
    }

    void Update()
    {
        SetActive();
    }

    public void SetActive()
    {
        bool mine = character && character.IsMine;
        if (PlayerObjects != null)
            foreach (GameObject part in PlayerObjects)
                if (part)
                    part.SetActive(!mine);
        if (FPScamera)
            FPScamera.gameObject.SetActive(mine);
    }

    public void Hide(Transform trans, bool hide)
    {
        if (!trans)
            return;
        trans.gameObject.SetActive(hide);
        foreach (Transform child in trans)
            child.gameObject.SetActive(hide);
    }
}
