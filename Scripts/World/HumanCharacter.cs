using VantuEngine;

// A human character: shoots and walks through its animator, dies by a fast
// fall, and books its death.
public class HumanCharacter : CharacterSystem
{
    // Falling faster than this (units per second) kills.
    public const float DeadlyFallSpeed = -20;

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
        CheckFall(this);
    }

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        PlayHumanAttackAnimation(this, attacking, attacktype);
    }

    public override void PlayMoveAnimation(float magnitude)
    {
        if (animator)
            animator.SetInteger("LowerState", magnitude > 0.4f ? 1 : 0);
    }

    public override void OnThisThingDead()
    {
        BookDeath(this);
    }

    internal static void PlayHumanAttackAnimation(CharacterSystem character, bool attacking, int attacktype)
    {
        if (!character.animator)
            return;
        if (attacking)
            character.animator.SetTrigger("Shoot");
        character.animator.SetInteger("Shoot_Type", attacktype);
    }

    // The hit direction is the fall velocity, so the dead replacement is
    // thrown along the fall. The motor caps a fall at its own largest speed,
    // which is this limit by default: a fall that reaches the cap (within
    // the controller's rounding) is deadly, or no fall would ever kill. A
    // character below the kill height has fallen out of the world and dies
    // however it got there.
    internal static void CheckFall(CharacterSystem character)
    {
        if (character.HP <= 0)
            return;
        CharacterMotor motor = character.Motor;
        if (!motor || !motor.controller)
            return;
        Vector3 velocity = motor.controller.velocity;
        float limit = DeadlyFallSpeed + 0.01f;
        if (velocity.y <= limit || character.transform.position.y < CharacterMotor.KillHeight)
            character.ApplyDamage(10000, velocity.y < 0 ? velocity : Vector3.down, "", "");
    }

    // A dead character starts afresh: its save goes, its death and its
    // killer's score are booked (an empty killer id too), its items drop.
    internal static void BookDeath(CharacterSystem character)
    {
        if (IsAuthority)
        {
            PlayerSave save = GameRegistry.playerSave;
            if (save)
                save.DeleteSave(character.UserID, character.CharacterKey, character.UserName);
        }
        ScoreManager scores = GameRegistry.scoreManager;
        if (scores)
        {
            scores.AddDead(1, character.ID);
            if (character.LastHitByID != character.ID)
                scores.AddScore(1, character.LastHitByID);
        }
        CharacterItemDroper droper = character.GetComponent<CharacterItemDroper>();
        if (droper)
            droper.DropItem();
    }
}
