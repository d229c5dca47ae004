using System.Collections.Generic;
using VantuEngine;

// Base of every first-person held item: the input controller drives it
// through these operations, which each kind of item overrides.
public class HeldItem : ScriptBehaviour
{
    // The catalogue id of the item this view belongs to, written by the
    // catalogue into the prefab.
    public string ItemID = "";
    public ItemCollector CollectorSlot;
    public bool OnFire1;
    public bool OnFire2;

    public virtual void Trigger() { OnFire1 = true; }

    public virtual void Trigger2() { OnFire2 = true; }

    public virtual void OnTriggerRelease() { OnFire1 = false; }

    public virtual void OnTrigger2Release() { OnFire2 = false; }

    public virtual void Reload() {}

    public virtual void ReloadComplete() {}

    public virtual void OnAction() {}

    public void Hide(bool visible)
    {
        foreach (Renderer renderer in GetComponentsInChildren<Renderer>(true))
            renderer.enabled = visible;
    }

    public void SetItemID(string id) { ItemID = id; }

    // The character a view belongs to sits at the root of its hierarchy, or
    // below it when the root is only a holder.
    public static T FindOnRoot<T>(Transform view)
        where T : Component
    {
        Transform root = view.root;
        T found = root.GetComponent<T>();
        return found ? found : root.GetComponentInChildren<T>();
    }

    // Online, every peer must see what a held item creates.
    public static GameObject Create(GameObject prefab, Vector3 position, Quaternion rotation, int group)
    {
        Object made = Network.isServer || Network.isClient ? Network.Instantiate(prefab, position, rotation, group)
                                                           : Instantiate(prefab, position, rotation);
        return made as GameObject;
    }
}

// What the placing, throwing and using kinds share: the fire-rate gate, the
// use that tests the item it consumes and the consumption when the action runs.
public class HeldItemUse : HeldItem
{
    public bool HoldFire;
    public GameObject Item;
    public float FireRate = 0.1f;
    public int UsingType;
    public ItemData ItemUsed;
    public bool InfinityAmmo;
    public bool OnAnimationEvent;

    protected CharacterSystem character;
    protected FPSController fpsController;
    protected float timeTemp;
    protected AudioSource audioSource;
    protected Animator animator;

    protected virtual void Start()
    {
        animator = GetComponent<Animator>();
        audioSource = GetComponent<AudioSource>();
        character = FindOnRoot<CharacterSystem>(transform);
        fpsController = FindOnRoot<FPSController>(transform);
        timeTemp = Time.time;
    }

    // A press (or, with HoldFire, every held frame) uses once the rate allows.
    protected void Gate(bool held)
    {
        if (!HoldFire && held)
            return;
        if (character && fpsController && Time.time > timeTemp + FireRate)
        {
            Use();
            timeTemp = Time.time;
        }
    }

    public override void Trigger()
    {
        Gate(OnFire1);
        OnFire1 = true;
    }

    bool Consumes
    {
        get {
            return ItemUsed && !InfinityAmmo && character && character.inventory;
        }
    }

    protected void Use()
    {
        if (Consumes && !character.inventory.CheckItem(ItemUsed, 1))
            return;
        if (!OnAnimationEvent)
            OnAction();
        if (animator)
        {
            animator.SetInteger("shoot_type", UsingType);
            animator.SetTrigger("shoot");
        }
        if (character)
            character.AttackAnimation(UsingType);
    }

    protected void Consume()
    {
        if (Consumes)
            character.inventory.RemoveItem(ItemUsed, 1);
    }

    protected void PlayOnce(AudioClip clip)
    {
        if (clip && audioSource && audioSource.enabled)
            audioSource.PlayOneShot(clip);
    }
}

// The held placing item: shows a preview where the player aims and builds
// Item there.
public class FPSItemPlacing : HeldItemUse
{
    public GameObject ItemIndicator;
    public bool PlacingNormal = true;
    public AudioClip SoundPlaced;
    public float Ranged = 4;
    public List<string> KeyPair = new List<string> { "" };
    GameObject preplacingObject;
    GameObject objectToSnap;

    protected override void Start()
    {
        base.Start();
        if (ItemIndicator)
            preplacingObject =
                Instantiate(ItemIndicator, transform.position, ItemIndicator.transform.rotation) as GameObject;
    }

    public GameObject Preview
    {
        get {
            return preplacingObject;
        }
    }

    public RaycastHit GroundPlacing()
    {
        string[] keys = KeyPair != null ? KeyPair.ToArray() : new string[0];
        foreach (RaycastHit hit in Physics.RaycastAll(transform.position, transform.forward, Ranged))
        {
            PlacingArea area = hit.collider ? hit.collider.GetComponent<PlacingArea>() : null;
            if (!area || !area.KeyPairChecker(keys))
                continue;
            if (area.Snap)
                objectToSnap = area.gameObject;
            return hit;
        }
        objectToSnap = null;
        return new RaycastHit();
    }

    void Update()
    {
        if (!preplacingObject)
            return;
        RaycastHit hit = GroundPlacing();
        if (hit.distance == 0)
        {
            preplacingObject.SetActive(false);
            return;
        }
        preplacingObject.SetActive(true);
        Transform preview = preplacingObject.transform;
        if (objectToSnap)
        {
            preview.position = objectToSnap.transform.position;
            preview.rotation = objectToSnap.transform.rotation;
            return;
        }
        preview.position = hit.point;
        if (PlacingNormal)
            preview.rotation = Quaternion.LookRotation(hit.normal);
    }

    void OnDestroy()
    {
        if (preplacingObject)
            Destroy(preplacingObject);
    }

    public override void OnAction()
    {
        RaycastHit hit = GroundPlacing();
        if (hit.distance == 0)
            return;
        if (Item)
        {
            Quaternion rotation = PlacingNormal ? Quaternion.LookRotation(hit.normal) : Item.transform.rotation;
            Vector3 position = hit.point;
            if (objectToSnap)
            {
                position = objectToSnap.transform.position;
                rotation = objectToSnap.transform.rotation;
            }
            GameObject placed = Create(Item, position, rotation, 2);
            if (placed)
            {
                placed.SendMessage("SetItemID", ItemID, SendMessageOptions.DontRequireReceiver);
                placed.SendMessage("GenItemUID", SendMessageOptions.DontRequireReceiver);
            }
            PlayOnce(SoundPlaced);
        }
        Consume();
    }
}

// Throws Item forward, harder after fire button 1 than after button 2.
public class FPSItemThrow : HeldItemUse
{
    public float Force1 = 15;
    public float Force2 = 5;
    public AudioClip SoundThrow;
    int throwType;

    public override void Trigger()
    {
        if (HoldFire || !OnFire1)
            throwType = 0;
        Gate(OnFire1);
        OnFire1 = true;
    }

    public override void Trigger2()
    {
        if (HoldFire || !OnFire2)
            throwType = 1;
        Gate(OnFire2);
        OnFire2 = true;
    }

    void Update() {}

    public override void OnAction()
    {
        if (Item)
        {
            GameObject thrown = Create(Item, transform.position, transform.rotation, 3);
            if (thrown)
            {
                DamageBase damage = thrown.GetComponent<DamageBase>();
                if (damage && character && GameRegistry.gameManager)
                {
                    damage.OwnerID = character.ID;
                    damage.OwnerTeam = character.Team;
                }
                Rigidbody body = thrown.GetComponent<Rigidbody>();
                if (body)
                    body.AddForce(transform.forward * (throwType == 1 ? Force2 : Force1), ForceMode.Impulse);
            }
            PlayOnce(SoundThrow);
        }
        Consume();
    }
}

// Consumes the item and hangs its effect object on the character.
public class FPSItemUsing : HeldItemUse
{
    public AudioClip SoundUse;

    void Update() {}

    public override void OnAction()
    {
        if (Item)
        {
            GameObject effect = Create(Item, transform.position, transform.rotation, 3);
            if (effect && character)
                effect.transform.parent = character.transform;
            PlayOnce(SoundUse);
        }
        Consume();
    }
}

// The aiming mark in the middle of the screen; the zoomed one while zooming,
// none while a panel of the HUD covers the middle of the view.
public class Crosshair : ScriptBehaviour
{
    public Texture2D CrosshairImg;
    public Texture2D CrosshairZoomImg;
    FPSController fpsController;

    void Start() { fpsController = transform.root.GetComponent<FPSController>(); }

    void Update() {}

    public static Rect Place(int screenWidth, int screenHeight, int width, int height)
    {
        return new Rect(screenWidth / 2 - width / 2, screenHeight / 2 - height / 2, width, height);
    }

    void OnGUI()
    {
        // The mark would sit over the panel's own contents.
        CharacterHUDCanvas hud = GameRegistry.Hud;
        if (hud && hud.AimCovered())
            return;
        Texture2D image = fpsController && fpsController.zooming ? CrosshairZoomImg : CrosshairImg;
        if (image)
            GUI.DrawTexture(Place(Screen.width, Screen.height, image.width, image.height), image);
    }
}
