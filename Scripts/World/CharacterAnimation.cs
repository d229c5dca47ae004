using VantuEngine;

// Bends a player's upper spine with the camera's pitch and shares that pose
// with the other peers.
public class CharacterAnimation : ScriptBehaviour
{
    Animator animator;
    public Transform upperSpine;
    public Transform headCamera;
    public Quaternion CameraRotation;
    CharacterSystem character;

    void Start()
    {
        animator = GetComponent<Animator>();
        character = GetComponent<CharacterSystem>();
    }

    void Update()
    {
        if (!animator || !character || !upperSpine)
            return;
        if (character.IsMine)
        {
            Vector3 spine = upperSpine.localRotation.eulerAngles;
            float pitch = headCamera ? headCamera.rotation.eulerAngles.x : 0;
            CameraRotation = Quaternion.Euler(spine.x, spine.y, -pitch);
            NetworkView view = character.networkViewer;
            if (view && DamageManager.IsNetworked)
                view.RPC("UpdateHeadRotation", RPCMode.Others, CameraRotation);
        }
        upperSpine.localRotation = CameraRotation;
        Animation legacy = animator.GetComponent<Animation>();
        if (legacy && legacy.clip)
        {
            AnimationState state = legacy[legacy.clip.name];
            if (state != null)
                state.AddMixingTransform(upperSpine);
        }
    }

    [RPC]
    void UpdateHeadRotation(Quaternion rotation, NetworkMessageInfo info)
    {
        if (RemoteSender.FromOwnerOrServer(GetComponent<NetworkView>(), info, "UpdateHeadRotation"))
            CameraRotation = rotation;
    }
}
