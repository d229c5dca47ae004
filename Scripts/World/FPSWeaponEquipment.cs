using System.Collections.Generic;
using VantuEngine;

// The held gun: bursts of hit-scan bullets from a clip whose loaded count
// lives in the inventory slot it was taken from, so it survives unequipping,
// dropping and saving.
public class FPSWeaponEquipment : HeldItem
{
    CharacterSystem character;
    FPSController fpsController;
    float timeTemp;
    AudioSource audioSource;
    Animator animator;
    public bool HoldFire = true;
    public float FireRate = 0.09f;
    public float Spread = 20;
    public int BulletNum = 1;
    public int Damage = 10;
    public float Force = 10;
    public Vector2 KickPower = Vector2.zero;
    public int MaxPenetrate = 1;
    public float Distance = 100;
    public int Ammo = 30;
    public int AmmoMax = 30;
    public int ClipSize = 30;
    public int AmmoHave;
    public AudioClip SoundFire;
    public AudioClip SoundReload;
    public AudioClip SoundReloadComplete;
    public List<AudioClip> DamageSound = new List<AudioClip>();
    public GameObject MuzzleFX;
    public Transform MuzzlePoint;
    public ItemData ItemUsed;
    public int UsingType;
    public bool InfinityAmmo;
    public bool OnAnimationEvent;
    public float AnimationSpeed = 1;
    float animationSpeedTemp = 1;
    public float panicfire;
    public float PanicFireMult = 0.1f;
    public float FOVZoom = 65;
    public float SpreadZoomMult = 1;
    public bool HideWhenZoom;
    public GameObject ProjectileFX;
    public GUISkin Skin;
    bool reloading;
    float spreadmult;

    public bool Reloading
    {
        get {
            return reloading;
        }
    }

    void Start()
    {
        reloading = false;
        animator = GetComponent<Animator>();
        audioSource = GetComponent<AudioSource>();
        character = FindOnRoot<CharacterSystem>(transform);
        fpsController = FindOnRoot<FPSController>(transform);
        if (character)
            character.DamageSound = DamageSound;
        if (fpsController)
            fpsController.zooming = false;
        Hide(true);
        timeTemp = Time.time;
        StyleManager styles = FindObjectOfType<StyleManager>();
        if (styles && !Skin)
            Skin = styles.GetSkin(0);
        if (animator)
            animationSpeedTemp = animator.speed;
    }

    void Update()
    {
        if (!reloading && Ammo <= 0)
            Reload();
        Hide(true);
        spreadmult = 1;
        if (HideWhenZoom && fpsController && fpsController.zooming)
        {
            Hide(false);
            spreadmult = SpreadZoomMult;
        }
        if (panicfire < 0.01f)
            panicfire = 0;
        panicfire += Time.deltaTime * ((0 - panicfire) * 5);
        if (animator)
            animator.SetInteger("shoot_type", UsingType);
        if (character && character.inventory && ItemUsed)
            AmmoHave = character.inventory.GetItemNum(ItemUsed);
        if (CollectorSlot != null)
            CollectorSlot.NumTag = Ammo;
    }

    public override void Trigger()
    {
        if (HoldFire || !OnFire1)
        {
            if (character && fpsController && Time.time > timeTemp + FireRate)
            {
                Shoot();
                timeTemp = Time.time;
            }
        }
        OnFire1 = true;
    }

    public override void OnTriggerRelease() { OnFire1 = false; }

    public override void Trigger2()
    {
        if (fpsController)
            fpsController.Zoom(FOVZoom);
        OnFire2 = true;
    }

    public override void OnTrigger2Release() { OnFire2 = false; }

    public void Shoot()
    {
        if (animator)
            animator.speed = AnimationSpeed;
        if (Ammo <= 0 && !InfinityAmmo)
            return;
        if (!OnAnimationEvent)
            OnAction();
        if (character)
            character.AttackAnimation(UsingType);
        if (animator)
            animator.SetTrigger("shoot");
    }

    Transform Aim
    {
        get {
            return fpsController.FPSCamera ? fpsController.FPSCamera.transform : fpsController.transform;
        }
    }

    // One shot's bullet directions, each of length Force; spread grows with
    // rapid fire for guns of several bullets.
    public Vector3[] BulletDirections()
    {
        if (BulletNum < 1)
            BulletNum = 1;
        var directions = new Vector3[BulletNum];
        for (int i = 0; i < BulletNum; i++)
        {
            if (BulletNum == 1)
                panicfire = 1;
            if (fpsController)
            {
                int p = (int)panicfire;
                var offset = new Vector3(Random.Range(p - Spread, p + Spread), Random.Range(p - Spread, p + Spread),
                                         Random.Range(p - Spread, p + Spread));
                directions[i] = Aim.forward + offset * 0.001f * spreadmult;
                if (ProjectileFX)
                    Create(ProjectileFX, Aim.position + directions[i] * 5, Quaternion.LookRotation(directions[i]), 0);
            }
            directions[i] = directions[i] * Force;
        }
        return directions;
    }

    public override void OnAction()
    {
        if (animator)
            animator.speed = animationSpeedTemp;
        if (Ammo <= 0 && !InfinityAmmo)
            return;
        if (Ammo > 0 && !InfinityAmmo)
            Ammo -= 1;
        if (audioSource && SoundFire && audioSource.enabled)
            audioSource.PlayOneShot(SoundFire);
        if (!MuzzlePoint)
            MuzzlePoint = transform;
        Vector3[] directions = BulletDirections();
        if (fpsController)
            fpsController.Kick(KickPower);
        if (character)
            character.DoDamage(fpsController ? Aim.position : transform.position, directions, Damage, Distance,
                               MaxPenetrate, character.ID, character.Team);
        if (MuzzleFX)
        {
            GameObject flash = Instantiate(MuzzleFX, MuzzlePoint.position, MuzzlePoint.rotation) as GameObject;
            if (flash)
            {
                flash.transform.parent = transform;
                Destroy(flash, 2);
            }
        }
        panicfire += PanicFireMult;
    }

    public override void Reload()
    {
        if (Ammo >= AmmoMax)
            return;
        if (Ammo <= 0 && AmmoHave < 1)
            return;
        if (!reloading && audioSource && SoundReload)
            audioSource.PlayOneShot(SoundReload);
        if (ItemUsed)
        {
            int count = character && character.inventory ? character.inventory.GetItemNum(ItemUsed) : 0;
            if (!InfinityAmmo && character && count <= 0 && character.inventory)
                return;
        }
        if (animator)
            animator.SetTrigger("reloading");
        reloading = true;
    }

    public override void ReloadComplete()
    {
        int n = Mathf.Min(AmmoMax - Ammo, ClipSize);
        if (character && character.inventory && ItemUsed)
        {
            if (AmmoHave <= 0)
            {
                reloading = false;
                return;
            }
            n = Mathf.Min(n, AmmoHave);
            character.inventory.RemoveItem(ItemUsed, n);
            // The reserve must follow at once: the next step may run in this frame.
            AmmoHave = character.inventory.GetItemNum(ItemUsed);
        }
        Ammo += n;
        if (Ammo < AmmoMax)
            Reload();
        else
            reloading = false;
        if (audioSource && SoundReloadComplete)
            audioSource.PlayOneShot(SoundReloadComplete);
    }

    public void SetCollectorSlot(ItemCollector collector)
    {
        CollectorSlot = collector;
        if (collector != null && collector.NumTag != -1)
            Ammo = collector.NumTag;
    }

    public static Rect AmmoLabelRect(int screenWidth, int screenHeight)
    {
        return new Rect(screenWidth - 230, screenHeight - 90, 200, 60);
    }

    public string AmmoText() { return Ammo + "/" + AmmoHave; }

    void OnGUI()
    {
        if (InfinityAmmo)
            return;
        if (Skin)
            GUI.skin = Skin;
        GUI.skin.label.alignment = TextAnchor.LowerRight;
        GUI.skin.label.fontSize = 35;
        GUI.Label(AmmoLabelRect(Screen.width, Screen.height), AmmoText());
    }
}
