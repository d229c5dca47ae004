using VantuEngine;

// The character a player plays, the local one and the copies of other
// players: a human character with a shared head rotation and flashlight.
public class PlayerCharacter : CharacterSystem
{
    public bool ToggleFlashlight;
    public Transform headCamera;
    public Quaternion CameraRotation = new Quaternion(0, 0, 0, 0);

    protected override void Start()
    {
        if (animator)
            animator.SetInteger("Shoot_Type", AttackType);
    }

    protected override void Update()
    {
        if (!animator)
            return;
        animator.SetInteger("UpperState", 1);
        UpdateFunction();
        HumanCharacter.CheckFall(this);
    }

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        HumanCharacter.PlayHumanAttackAnimation(this, attacking, attacktype);
    }

    public override void PlayMoveAnimation(float magnitude)
    {
        if (animator)
            animator.SetInteger("LowerState", magnitude > 0.4f ? 1 : 0);
    }

    public override void OnThisThingDead()
    {
        HumanCharacter.BookDeath(this);
    }

    public void ToggleFlash()
    {
        if (networkViewer && CharacterSystem.IsPlayedHere(this) && IsNetworked)
            networkViewer.RPC("toggleFlash", RPCMode.Others, ToggleFlashlight);
    }

    [RPC]
    void toggleFlash(bool active, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "toggleFlash"))
            ToggleFlashlight = active;
    }

    [RPC]
    void UpdateHeadRotation(Quaternion rotation, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(networkViewer, info, "UpdateHeadRotation"))
            CameraRotation = rotation;
    }
}
