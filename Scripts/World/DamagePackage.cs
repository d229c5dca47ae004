using VantuEngine;

// One hit, copied whole wherever it goes: the single argument of "OnHit"
// and "DirectDamage". Direction keeps its length: it becomes the velocity
// change given to the dead replacement.
public struct DamagePackage
{
    public Vector3 Position;
    public Vector3 Direction;
    public Vector3 Normal;
    public int Damage;
    public string ID;
    public string Team;
}

// Whoever fired or set off a damage dealer (projectiles, explosions).
public class DamageBase : ScriptBehaviour
{
    public string OwnerID = "";
    public string OwnerTeam = "";
}
