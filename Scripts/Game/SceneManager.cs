using VantuEngine;

// The level's day time and felled trees, kept in step by the host.
public partial class SceneManager : ScriptBehaviour
{
}
