using VantuEngine;

// Base of every first-person held item: the input controller drives it
// through these operations, which each kind of item overrides.
public class HeldItem : ScriptBehaviour
{
    // The catalogue id of the item this view belongs to, written by the
    // catalogue into the prefab.
    public string ItemID = "";

    public virtual void Trigger() {}

    public virtual void Trigger2() {}

    public virtual void OnTriggerRelease() {}

    public virtual void OnTrigger2Release() {}

    public virtual void Reload() {}

    public virtual void ReloadComplete() {}

    public virtual void OnAction() {}
}
