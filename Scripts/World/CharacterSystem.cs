using System.Collections.Generic;
using System.Globalization;
using System.Text;
using VantuEngine;

// The base of every character: turns a wanted direction or a target point
// into motor input, performs attacks and interaction rays, and keeps network
// copies in step with the owner. The kinds fill in the animations and death.
public class CharacterSystem : DamageManager
{
    public string CharacterKey = "";
    public CharacterInventory inventory;
    public Animator animator;
    public CharacterRays rayActive;
    public CharacterController controller;
    public CharacterMotor Motor;
    public bool Sprint;
    public float MoveSpeed = 0.7f;
    public float MoveSpeedMax = 5;
    public float TurnSpeed = 5;
    public float PrimaryWeaponDistance = 1;
    public int PrimaryItemType;
    public int AttackType;
    public int Damage = 2;
    public float DamageLength = 1;
    public int Penetrate = 1;
    public Vector3 DamageOffset = new Vector3(0, 1, 0);
    public List<AudioClip> DamageSound = new List<AudioClip>();
    public List<AudioClip> SoundIdle = new List<AudioClip>();
    public float spdMovAtkMult = 1;

    public virtual void PlayAttackAnimation(bool attacking, int attacktype)
    {
    }

    public virtual void PlayMoveAnimation(float magnitude)
    {
    }

    public virtual void OnThisThingDead()
    {
    }

    protected virtual void Awake()
    {
        SetupAwake();
    }

    protected override void Update()
    {
        UpdateFunction();
    }

    public void SetupAwake()
    {
        DontDestroyOnLoad(gameObject);
        networkViewer = GetComponent<NetworkView>();
        Motor = GetComponent<CharacterMotor>();
        controller = GetComponent<CharacterController>();
        Audiosource = GetComponent<AudioSource>();
        animator = GetComponent<Animator>();
        rayActive = GetComponent<CharacterRays>();
        inventory = GetComponent<CharacterInventory>();
        spdMovAtkMult = 1;
    }

    bool Networked
    {
        get { return networkViewer && IsNetworked; }
    }

    public void UpdateFunction()
    {
        if (Motor)
            Motor.ID = ID;
        UpdatePosition();
        DamageUpdate();
    }

    // Whether this peer plays the object: a player's character is its
    // player's, whichever peer made its view (the host makes every joined
    // player's); any other object is played where its view was made.
    public static bool IsPlayedHere(Component component)
    {
        CharacterSystem character = component.GetComponent<CharacterSystem>();
        if (character && character.ID != "")
            return character.IsMine;
        NetworkView view = component.GetComponent<NetworkView>();
        return view && view.isMine;
    }

    // The peer that tells the others where this character is and what it
    // does: its player's, or for a character of no player the view's maker.
    // The other copies only follow.
    bool SendsOwnState
    {
        get { return networkViewer && (IsMine || (ID == "" && networkViewer.isMine)); }
    }

    public void UpdatePosition()
    {
        if (!SendsOwnState || !IsNetworked)
            return;
        networkViewer.RPC("UpdateTransform", RPCMode.Others, transform.position, transform.rotation,
                          Motor ? Motor.ObjectVelocity : Vector3.zero);
    }

    [RPC]
    void UpdateTransform(Vector3 position, Quaternion rotation, Vector3 velocity, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromOwnerOrServer(networkViewer, info, "UpdateTransform"))
            return;
        ReceiveTransform(position, rotation, velocity);
    }

    // Each update closes half the remaining gap; a copy seated in a vehicle
    // (parented) takes only the rotation.
    public void ReceiveTransform(Vector3 position, Quaternion rotation, Vector3 velocity)
    {
        if (!RemoteSender.IsFinite(position) || !RemoteSender.IsFinite(rotation) || !RemoteSender.IsFinite(velocity))
            return;
        if (transform.parent == null)
            transform.position = Vector3.Lerp(transform.position, position, 0.5f);
        transform.rotation = Quaternion.Lerp(transform.rotation, rotation, 0.5f);
        if (Motor)
            Motor.ObjectVelocity = velocity;
        MoveAnimation();
    }

    public void Move(Vector3 directionVector)
    {
        if (Motor)
            Motor.inputMoveDirection = directionVector;
    }

    public void MoveTo(Vector3 dir)
    {
        Move(dir * (Sprint ? MoveSpeedMax : MoveSpeed) * spdMovAtkMult);
        MoveAnimation();
    }

    // Where a computer-driven character walks is the server's decision.
    [RPC]
    void MoveToPosition(Vector3 position, NetworkMessageInfo info)
    {
        if (RemoteSender.FromServer(info, "MoveToPosition") && RemoteSender.IsFinite(position))
            MoveToPosition(position);
    }

    public void MoveToPosition(Vector3 position)
    {
        float speed = Sprint ? MoveSpeedMax : MoveSpeed;
        Vector3 direction = Vector3.ClampMagnitude(position - transform.position, 1);
        direction.y = 0;
        Move(direction.normalized * speed * direction.magnitude * spdMovAtkMult);
        if (direction != Vector3.zero)
            transform.rotation = Quaternion.Slerp(transform.rotation, Quaternion.LookRotation(direction),
                                                  Time.deltaTime * TurnSpeed * direction.magnitude);
        MoveAnimation();
    }

    public void MoveAnimation()
    {
        if (Motor)
            PlayMoveAnimation(Motor.ObjectVelocity.magnitude);
    }

    public void AttackAnimation(int attacktype)
    {
        AttackType = attacktype;
        AttackAnimation();
    }

    public void AttackAnimation()
    {
        if (Networked)
            networkViewer.RPC("attackAnimation", RPCMode.All, AttackType);
        else
            PlayAttackAnimation(true, AttackType);
    }

    [RPC]
    void attackAnimation(int attacktype, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "attackAnimation"))
            PlayAttackAnimation(true, attacktype);
    }

    public void AttackTo(Vector3 direction, int attacktype)
    {
        if (Networked)
            networkViewer.RPC("attackTo", RPCMode.All, direction, attacktype);
        else
            PlayAttackAnimation(true, attacktype);
    }

    [RPC]
    void attackTo(Vector3 direction, int attacktype, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "attackTo"))
            PlayAttackAnimation(true, attacktype);
    }

    public void UpdateAnimationState()
    {
        if (Networked && SendsOwnState)
            networkViewer.RPC("updateAnimation", RPCMode.Others, AttackType);
    }

    [RPC]
    void updateAnimation(int attacktype, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "updateAnimation"))
            PlayAttackAnimation(false, attacktype);
    }

    public void DoDamage(Vector3 origin, Vector3[] direction, int damage, float distance, int penetrate, string id,
                         string team)
    {
        if (!Networked)
        {
            doDamage(origin, direction, damage, distance, penetrate, id, team);
            return;
        }
        networkViewer.RPC("doDamage", RPCMode.All, origin, direction, damage, distance, penetrate, id, team);
        if (rayActive && rayActive.ShootRayTest(origin, direction, damage, distance, penetrate, id, team))
            PlayDamageSound();
    }

    public void DoDamage()
    {
        Vector3 origin = transform.position + DamageOffset;
        Vector3[] direction = { transform.forward };
        if (Networked)
            networkViewer.RPC("doDamage", RPCMode.All, origin, direction, Damage, DamageLength, Penetrate, ID, Team);
        else
            doDamage(origin, direction, Damage, DamageLength, Penetrate, ID, Team);
    }

    // The attack is cast again on every peer; each target's own authority
    // rule decides whether it changes hit points.
    public void doDamage(Vector3 origin, Vector3[] direction, int damage, float distance, int penetrate, string id,
                         string team)
    {
        if (rayActive && rayActive.ShootRay(origin, direction, damage, distance, penetrate, id, team))
            PlayDamageSound();
        if (inventory && !IsMine)
            inventory.EquipmentOnAction();
    }

    [RPC]
    void doDamage(Vector3 origin, Vector3[] direction, int damage, float distance, int penetrate, string id,
                  string team, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "doDamage"))
            doDamage(origin, direction, damage, distance, penetrate, id, team);
    }

    public void DoOverlapDamage(Vector3 origin, Vector3 direction, int damage, float distance, float dot, string id,
                                string team)
    {
        if (!Networked)
        {
            doOverlapDamage(origin, direction, damage, distance, dot, id, team);
            return;
        }
        networkViewer.RPC("doOverlapDamage", RPCMode.All, origin, direction, damage, distance, dot, id, team);
        if (rayActive && rayActive.OverlapTest(origin, direction, damage, distance, dot, id, team))
            PlayDamageSound();
    }

    public void doOverlapDamage(Vector3 origin, Vector3 direction, int damage, float distance, float dot, string id,
                                string team)
    {
        if (rayActive && rayActive.Overlap(origin, direction, damage, distance, dot, id, team))
            PlayDamageSound();
        if (inventory && !IsMine)
            inventory.EquipmentOnAction();
    }

    [RPC]
    void doOverlapDamage(Vector3 origin, Vector3 direction, int damage, float distance, float dot, string id,
                         string team, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "doOverlapDamage"))
            doOverlapDamage(origin, direction, damage, distance, dot, id, team);
    }

    public void Interactive(Vector3 origin, Vector3 direction)
    {
        if (rayActive)
            rayActive.ActiveRay(origin, direction);
    }

    public void Checking(Vector3 origin, Vector3 direction)
    {
        if (rayActive)
            rayActive.CheckingRay(origin, direction);
    }

    void PlayOneOf(List<AudioClip> clips)
    {
        if (!Audiosource || clips.Count == 0)
            return;
        AudioClip clip = clips[Random.Range(0, clips.Count)];
        if (clip)
            Audiosource.PlayOneShot(clip);
    }

    public void PlayDamageSound()
    {
        PlayOneOf(DamageSound);
    }

    public void PlayIdleSound()
    {
        PlayOneOf(SoundIdle);
    }

    public void ReceivePlayerInfo(string id, string team, string characterKey, string userName, string userID)
    {
        Team = team;
        ID = id;
        CharacterKey = characterKey;
        UserID = userID;
        UserName = userName;
        if (Network.isServer && networkViewer)
            networkViewer.RPC("receivePlayerInfo", RPCMode.Others, ID, Team, CharacterKey, UserName, UserID);
    }

    // A player who joins later gets the characters from the server's
    // buffer, but not whose they are: the server tells it.
    void OnPlayerConnected(NetworkPlayer player)
    {
        if (Network.isServer && networkViewer && ID != "")
            networkViewer.RPC("receivePlayerInfo", player, ID, Team, CharacterKey, UserName, UserID);
    }

    [RPC]
    void receivePlayerInfo(string id, string team, string characterKey, string userName, string userID,
                           NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "receivePlayerInfo"))
            return;
        ID = id;
        CharacterKey = characterKey;
    }

    // Only the host holds the saves: a record from anyone else is refused.
    [RPC]
    void ApplyData(string saveData, NetworkMessageInfo info)
    {
        if (!RemoteSender.FromServer(info, "ApplyData"))
            return;
        PlayerSave save = GameRegistry.playerSave;
        if (save)
            save.ReceiveDataAndApply(saveData, this);
    }

    public string ConvertArrayToString(Vector3[] vector3s)
    {
        var text = new StringBuilder();
        for (int i = 0; i < vector3s.Length; ++i)
        {
            if (i > 0)
                text.Append('|');
            text.Append(vector3s[i].x.ToString(CultureInfo.InvariantCulture)).Append(',');
            text.Append(vector3s[i].y.ToString(CultureInfo.InvariantCulture)).Append(',');
            text.Append(vector3s[i].z.ToString(CultureInfo.InvariantCulture));
        }
        return text.ToString();
    }

    // Text of another form is refused whole: no partial list.
    public Vector3[] ReadArrayFromString(string vector3stext)
    {
        if (string.IsNullOrEmpty(vector3stext))
            return new Vector3[0];
        string[] parts = vector3stext.Split('|');
        var result = new Vector3[parts.Length];
        for (int i = 0; i < parts.Length; ++i)
        {
            string[] numbers = parts[i].Split(',');
            float x, y, z;
            if (numbers.Length != 3 || !ReadFloat(numbers[0], out x) || !ReadFloat(numbers[1], out y) ||
                !ReadFloat(numbers[2], out z))
                return null;
            result[i] = new Vector3(x, y, z);
        }
        return result;
    }

    static bool ReadFloat(string text, out float value)
    {
        return float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value);
    }
}
