using VantuEngine;

// An animal: walks and attacks through its animator, never jumps, and after
// its first attack stops moving (it can still turn and attack).
public class AnimalCharacter : CharacterSystem
{
    public float DamageDirection = 0.5f;
    public float Force = 70;

    protected override void Start()
    {
        transform.position = transform.position + new Vector3(0, 1, 0);
    }

    protected override void Update()
    {
        UpdateFunction();
        if (Motor)
            Motor.inputJump = false;
        HumanCharacter.CheckFall(this);
    }

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        if (animator && attacking)
        {
            animator.SetTrigger("Attacking");
            spdMovAtkMult = 0;
        }
    }

    public override void PlayMoveAnimation(float magnitude)
    {
        if (animator)
            animator.SetInteger("StateAnimation", magnitude > 0.4f ? 1 : 0);
    }

    // The forward direction is not normalised: times Force against the
    // threshold it hits everything in front within reach.
    public void DoAttack()
    {
        DoOverlapDamage(transform.position + DamageOffset, transform.forward * Force, Damage, DamageLength,
                        DamageDirection, "", Team);
    }

    public void Leap()
    {
    }

    public void AfterAttack()
    {
    }
}
