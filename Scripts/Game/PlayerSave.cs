using VantuEngine;

// The device's user id, its characters and their per-level records.
public class PlayerSave : ScriptBehaviour
{
}
