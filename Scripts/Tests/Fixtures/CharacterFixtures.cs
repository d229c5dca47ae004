using System.Collections.Generic;
using VantuEngine;

// Records the messages an object of the character test level receives.
public class HitCounter : ScriptBehaviour
{
    public int Hits;
    public DamagePackage LastHit;
    public int Pickups;
    public CharacterSystem PickedBy;
    public int Infos;

    void OnHit(DamagePackage package)
    {
        ++Hits;
        LastHit = package;
    }

    void Pickup(CharacterSystem character)
    {
        ++Pickups;
        PickedBy = character;
    }

    void GetInfo()
    {
        ++Infos;
    }

    public void Clear()
    {
        Hits = Pickups = Infos = 0;
        PickedBy = null;
    }
}

// Counts a motor's and a damageable object's messages.
public class MotorEvents : ScriptBehaviour
{
    public int Falls, Lands, Jumps, ExternalVelocities, Deaths;
    public float JumpTime, LandTime;

    void OnFall() { ++Falls; }
    void OnLand() { ++Lands; LandTime = Time.time; }
    void OnJump() { ++Jumps; JumpTime = Time.time; }
    void OnExternalVelocity() { ++ExternalVelocities; }
    void OnThisThingDead() { ++Deaths; }
}

// Moves its object along +z in fixed steps, at Speed units per second.
public class PlatformMover : ScriptBehaviour
{
    public float Speed;

    void FixedUpdate()
    {
        transform.position = transform.position + new Vector3(0, 0, Speed * Time.deltaTime);
    }
}

// Marks the dead replacement template and its copies.
public class ReplacementMarker : ScriptBehaviour
{
}

// A character whose animations are only recorded.
public class RecordingCharacter : CharacterSystem
{
    public readonly List<string> Played = new List<string>();

    public override void PlayAttackAnimation(bool attacking, int attacktype)
    {
        Played.Add(attacking + " " + attacktype);
    }

    public override void PlayMoveAnimation(float magnitude)
    {
        Played.Add("move " + magnitude);
    }
}

// Holds the game's character prefabs for the character tests.
public class PrefabShelf : ScriptBehaviour
{
    public GameObject Player;
    public GameObject Animal;
}
