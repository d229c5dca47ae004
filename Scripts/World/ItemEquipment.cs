using System.Collections.Generic;
using VantuEngine;

// Kinds of equipment; an item fits an attachment point of the same kind.
public enum EquipType
{
    None,
    Weapon,
    Head,
    Armor,
    BackPack,
    Foot,
    FPSItemView
}

// A third-person model hung on a character's body.
public class ItemEquipment : ScriptBehaviour
{
    public EquipType itemType = EquipType.None;

    public virtual void Action() {}

    // The character wearing the model sits at the root of its hierarchy.
    protected CharacterSystem FindWearer()
    {
        Transform top = transform;
        while (top.parent != null)
            top = top.parent;
        return top.GetComponent<CharacterSystem>();
    }
}

// A point on a character's body that takes one kind of equipment; the
// inventory reads and writes its fields.
public class AttachPoint : ScriptBehaviour
{
    public EquipType equipType = EquipType.None;
    public bool Primary;
    public int ItemIndex;
    public Vector3 RotationOffset = Vector3.zero;
}

// Switches a part of its model when the character attacks.
public class ItemToggleEquipment : ItemEquipment
{
    CharacterSystem character;
    public GameObject ItemToggle;
    public bool IsActive;
    AudioSource audioSource;
    public AudioClip SoundFire;
    public List<AudioClip> DamageSound = new List<AudioClip>();

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        character = FindWearer();
        if (character)
            character.DamageSound = DamageSound;
    }

    public override void Action()
    {
        if (audioSource && SoundFire && audioSource.enabled)
            audioSource.PlayOneShot(SoundFire);
        if (ItemToggle)
            ItemToggle.SetActive(IsActive);
    }
}

// Shows others a character's shot: a sound and a short-lived muzzle flash.
public class ItemWeaponEquipment : ItemEquipment
{
    CharacterSystem character;
    public GameObject MuzzleFX;
    AudioSource audioSource;
    public AudioClip SoundFire;
    public List<AudioClip> DamageSound = new List<AudioClip>();

    void Start()
    {
        audioSource = GetComponent<AudioSource>();
        character = FindWearer();
        if (character)
            character.DamageSound = DamageSound;
    }

    public override void Action()
    {
        if (audioSource && SoundFire && audioSource.enabled)
            audioSource.PlayOneShot(SoundFire);
        if (!MuzzleFX)
            return;
        GameObject flash = (GameObject)Instantiate(MuzzleFX, transform.position, transform.rotation);
        flash.transform.parent = transform;
        Destroy(flash, 2);
    }
}
